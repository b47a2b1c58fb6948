/*
 * Drives the tip-of-the-day dialog through ShowTipAtStartup and ShowTipDialog, then checks what it
 * showed and what it left in the profile's "Tip" section. Both entry points open the dialog
 * modally, so each test first registers a ModalDriver callback for CTipDlg that inspects, clicks
 * and closes it. Fired() then tells whether the dialog appeared at all. The fixture points
 * XDG_CONFIG_HOME at a fresh temporary directory, so no profile value carries over from one test
 * to the next.
 */
#include "ModalDriver.h"
#include "dialogs/TipDlg.h"
#include "platform/Ini.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using orv::CTipDlg;
using orv::g_Tips;
using orv::test::ModalDriver;

namespace {

// Each test gets its own application profile.
class TipDlgTest : public ::testing::Test {
protected:
    // Keeps the previous XDG_CONFIG_HOME so TearDown can put it back once the test has redirected
    // it into the temporary directory.
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_oldHome); }

    // The stored text of a key of section "Tip", "<none>" when missing.
    static std::string Stored(const char* key) {
        return orv::GetPrivateProfileString("Tip", QString::fromLatin1(key), "<none>",
                                            orv::ApplicationProfilePath())
            .toStdString();
    }
    static void Store(const char* key, const QString& value) {
        // A fresh temporary home has no profile directory yet, so it is created before writing; a
        // failing assertion here ends the helper, not the test.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(orv::ApplicationProfilePath()).absolutePath()));
        ASSERT_TRUE(orv::WritePrivateProfileString("Tip", QString::fromLatin1(key), value,
                                                   orv::ApplicationProfilePath()));
    }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
};

} // namespace

TEST_F(TipDlgTest, FirstRunShowsTipOneAndNextCyclesThroughAll) {
    QStringList shown;
    int ticked = -1;
    auto driver = ModalDriver::When<CTipDlg>([&](CTipDlg* dlg) {
        ticked = dlg->StartupCheck()->isChecked() ? 1 : 0;
        shown << dlg->TipText()->text();
        for (int i = 0; i < 9; ++i) {
            QTest::mouseClick(dlg->NextButton(), Qt::LeftButton);
            shown << dlg->TipText()->text();
        }
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    orv::ShowTipAtStartup({"orvandel"});
    ASSERT_TRUE(driver->Fired());
    EXPECT_EQ(ticked, 1);
    // A first run opens on tip 1, and Next steps one tip at a time: the eighth click wraps from
    // tip 8 to tip 0 and the ninth reaches tip 1 again.
    const int order[] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 1};
    ASSERT_EQ(shown.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(shown[i], QString::fromLatin1(g_Tips[order[i]])) << "step " << i;
    }
    EXPECT_EQ(Stored("TipPos"), "1");
    EXPECT_EQ(Stored("StartUp"), "<none>");
}

TEST_F(TipDlgTest, StartUpChoiceIsSavedOnlyByClose) {
    struct Case {
        const char* name;
        std::function<void(CTipDlg*)> finish;
        const char* wantStartUp;
    };
    // The stored StartUp value is the inverse of the box: unticking and pressing Close writes "1",
    // which the startup test below reads as "do not show".
    const Case cases[] = {
        {"untick, Close", [](CTipDlg* d) { QTest::mouseClick(d->CloseButton(), Qt::LeftButton); },
         "1"},
        {"untick, Escape", [](CTipDlg* d) { QTest::keyClick(d, Qt::Key_Escape); }, "<none>"},
        {"untick, close box", [](CTipDlg* d) { d->close(); }, "<none>"},
        // Next rewrites the box from the last exchanged value: ticked again.
        {"untick, Next, Close",
         [](CTipDlg* d) {
             QTest::mouseClick(d->NextButton(), Qt::LeftButton);
             EXPECT_TRUE(d->StartupCheck()->isChecked());
             QTest::mouseClick(d->CloseButton(), Qt::LeftButton);
         },
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::remove(orv::ApplicationProfilePath()) ||
                    !QFile::exists(orv::ApplicationProfilePath()));
        auto driver = ModalDriver::When<CTipDlg>([&](CTipDlg* d) {
            QTest::mouseClick(d->StartupCheck(), Qt::LeftButton);
            ASSERT_FALSE(d->StartupCheck()->isChecked());
            c.finish(d);
        });
        orv::ShowTipDialog(nullptr);
        EXPECT_TRUE(driver->Fired());
        EXPECT_EQ(Stored("StartUp"), c.wantStartUp);
        // TipPos is written however the dialog ends, because opening the dialog already stores the
        // position.
        EXPECT_NE(Stored("TipPos"), "<none>");
    }
}

TEST_F(TipDlgTest, StoredPositionOutsideTheTableGivesTipZero) {
    // The constructor reads TipPos, moves one tip on and wraps to 0 past the table's end: "7"
    // gives 8, "8" gives 0, and so do "-3", "40" and the largest int. Text that is not a number
    // acts like "0" and gives 1, and the shown position is also the one written back.
    const struct {
        const char* stored;
        int want;
    } cases[] = {{"8", 0}, {"40", 0}, {"-3", 0},      {"2147483647", 0},
                 {"0", 1}, {"7", 8},  {"rubbish", 1}, {"", 1}};
    for (const auto& c : cases) {
        Store("TipPos", QString::fromLatin1(c.stored));
        {
            CTipDlg dlg;
            EXPECT_EQ(dlg.m_nTipPos, c.want) << c.stored;
            EXPECT_EQ(dlg.m_strTip, QString::fromLatin1(g_Tips[c.want])) << c.stored;
        }
        EXPECT_EQ(Stored("TipPos"), std::to_string(c.want)) << c.stored;
    }
}

TEST_F(TipDlgTest, StartupShowsOnlyWhenWantedButAlwaysMovesOn) {
    // Each case stores TipPos 3 first. When the dialog appears, and also when StartUp "1"
    // suppresses it, the position still moves on to 4. An Embedding or Automation switch skips the
    // whole startup step and leaves 3; as the cases show, it may use either a - or a / prefix and
    // any letter case. "-embeddings" is not that switch, so the dialog shows.
    const struct {
        const char* startUp; // nullptr: never stored
        QStringList args;
        bool wantShown;
        const char* wantTipPos;
    } cases[] = {
        {nullptr, {"orvandel"}, true, "4"},
        {"0", {"orvandel", "song.wav"}, true, "4"},
        {"1", {"orvandel"}, false, "4"},
        {"0", {"orvandel", "-Embedding"}, false, "3"},
        {"0", {"orvandel", "/AUTOMATION"}, false, "3"},
        {"0", {"orvandel", "/embedding"}, false, "3"},
        {"0", {"orvandel", "-embeddings"}, true, "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString() + " StartUp=" + (c.startUp ? c.startUp : "-"));
        ASSERT_TRUE(QFile::remove(orv::ApplicationProfilePath()) ||
                    !QFile::exists(orv::ApplicationProfilePath()));
        Store("TipPos", "3");
        if (c.startUp != nullptr) {
            Store("StartUp", QString::fromLatin1(c.startUp));
        }
        auto driver = ModalDriver::When<CTipDlg>(
            [](CTipDlg* d) { QTest::mouseClick(d->CloseButton(), Qt::LeftButton); });
        orv::ShowTipAtStartup(c.args);
        EXPECT_EQ(driver->Fired(), c.wantShown);
        EXPECT_EQ(Stored("TipPos"), c.wantTipPos);
    }
}

TEST_F(TipDlgTest, HelpMenuShowsTipsEvenWhenSwitchedOff) {
    // StartUp "1" switches the startup tips off; the help-menu entry point ignores that, opens the
    // dialog with the box unticked, and Close writes the same "1" back.
    Store("StartUp", "1");
    int ticked = -1;
    auto driver = ModalDriver::When<CTipDlg>([&](CTipDlg* d) {
        ticked = d->StartupCheck()->isChecked() ? 1 : 0;
        QTest::mouseClick(d->CloseButton(), Qt::LeftButton);
    });
    orv::ShowTipDialog(nullptr);
    ASSERT_TRUE(driver->Fired());
    EXPECT_EQ(ticked, 0);
    EXPECT_EQ(Stored("StartUp"), "1");
}

TEST_F(TipDlgTest, PaintsTheBulbHeadingAndWhiteTipArea) {
    QImage image;
    QRect area;
    QRect textRect;
    auto driver = ModalDriver::When<CTipDlg>([&](CTipDlg* d) {
        image = d->grab().toImage().convertToFormat(QImage::Format_RGB32);
        area = d->TipArea();
        textRect = d->TipText()->geometry();
        d->reject();
    });
    orv::ShowTipDialog(nullptr);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(area.size(), QSize(285, 181));

    auto isWhite = [&](QPoint p) { return image.pixel(p) == qRgb(255, 255, 255); };
    // Twenty pixels in from the area's corner lies the bulb's glass, a yellow: strong red and
    // green with little blue.
    const QRgb glass = image.pixel(area.topLeft() + QPoint(20, 20));
    EXPECT_GT(qRed(glass), 200);
    EXPECT_GT(qGreen(glass), 200);
    EXPECT_LT(qBlue(glass), 80);
    // The white fill reaches one pixel inside the top-left corner, two inside the bottom-right
    // one, and the right edge at mid height.
    EXPECT_TRUE(isWhite(area.topLeft() + QPoint(1, 1)));
    EXPECT_TRUE(isWhite(area.bottomRight() - QPoint(2, 2)));
    EXPECT_TRUE(isWhite(QPoint(area.right() - 2, area.top() + 60)));
    // The dialog's own background around the area is not white.
    EXPECT_FALSE(isWhite(area.topLeft() - QPoint(3, 3)));

    // The heading beside the bulb, and the tip text, are dark on white.
    auto darkPixels = [&](QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                n += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
            }
        }
        return n;
    };
    // The heading strip starts 40 pixels right of the area's left edge, beside the bulb, and spans
    // the area's top 53 rows.
    EXPECT_GT(darkPixels(QRect(area.left() + 40, area.top(), area.width() - 40, 53)), 30);
    EXPECT_GT(darkPixels(textRect), 30);
    EXPECT_TRUE(isWhite(textRect.bottomRight() - QPoint(1, 1)));
}

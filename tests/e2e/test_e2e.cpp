#include "common/TestSupport.h"
#include "mainwnd/TunerDlg.h"
#include "tone/SoundOut.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace orv::test {
namespace {

QAction* FindAction(CTunerDlg& dlg, const QString& text) {
    for (QAction* top : dlg.MenuBar()->actions()) {
        for (QAction* a : top->menu()->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
    }
    return nullptr;
}

QString ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class WholeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (PulseServer().empty()) {
            GTEST_SKIP() << "needs the private sound server (PULSE_SERVER)";
        }
        ASSERT_TRUE(m_dir.isValid());
        m_strSettings =
            OwnSettings(m_dir.path(), "[Orvandel]\nAudioSourceStr=Line In 440\nMetroTempo=300\n");
        ASSERT_FALSE(m_strSettings.isEmpty());
    }

    QTemporaryDir m_dir;
    QString m_strSettings;
};

// The modal run the application makes: the tuner names the 440 Hz line, the
// tone and the metronome play, and File > Exit stops everything and saves.
TEST_F(WholeWindow, ModalRunTunesPlaysAndExitSaves) {
    CTunerDlg dlg(nullptr, m_strSettings);
    bool sawA4 = false;
    bool tonePlayed = false;
    bool metronomeRan = false;
    QTimer::singleShot(0, &dlg, [&] {
        sawA4 = WaitFor(
            [&] {
                const CNoteDisplay::Reading r = dlg.m_noteDisplay->Read();
                return r.name == QStringLiteral("A") && r.octave == 4 && std::abs(r.fineCents) < 2;
            },
            3s);
        if (sawA4) {
            // The picture a person sees, kept for the documentation, once the
            // strips hold a few blocks of the tone.
            QTest::qWait(400);
            dlg.repaint();
            dlg.grab().save(QStringLiteral(ORV_SCREENSHOT_DIR "/screenshot.png"));
            // And as read from across the room.
            dlg.SetZoom(200);
            QTest::qWait(300);
            dlg.repaint();
            dlg.grab().save(QStringLiteral(ORV_SCREENSHOT_DIR "/screenshot-200.png"));
            dlg.SetZoom(100);
        }
        dlg.m_btnTone->click();
        dlg.m_btnMetronome->click();
        QTest::qWait(600);
        tonePlayed = dlg.m_pSoundOut && dlg.m_pSoundOut->IsPlaying();
        metronomeRan = dlg.m_metronome.TimerID() != 0;
        FindAction(dlg, QStringLiteral("&Exit"))->trigger();
    });
    // A window that never closes fails the test instead of hanging it.
    QTimer::singleShot(20000, &dlg, [&] { dlg.close(); });
    dlg.DoModal();

    EXPECT_TRUE(sawA4);
    EXPECT_TRUE(tonePlayed);
    EXPECT_TRUE(metronomeRan);
    EXPECT_TRUE(dlg.Closed());
    EXPECT_EQ(dlg.m_metronome.TimerID(), 0U);
    EXPECT_EQ(dlg.m_pSoundOut, nullptr);
    EXPECT_EQ(dlg.m_pSoundIn, nullptr);
    const QString ini = ReadFile(m_strSettings);
    EXPECT_TRUE(ini.contains(QStringLiteral("AudioSourceStr=Line In 440"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("MetroTempo=300")));
    EXPECT_TRUE(ini.contains(QStringLiteral("AFrequency=440.000000")));
}

// Precise pitch on the 392 Hz line: G3 (an octave runs A to G#) named and held within half a cent;
// the menu item (and its shortcut) toggles the method and the choice is saved.
TEST_F(WholeWindow, PrecisePitchNamesGAndIsRemembered) {
    const QString path = OwnSettings(m_dir.path(), "[Orvandel]\nAudioSourceStr=Line In 392\n");
    ASSERT_FALSE(path.isEmpty());
    {
        CTunerDlg dlg(nullptr, path);
        ASSERT_TRUE(dlg.OnInitDialog());
        dlg.show();
        QAction* precise = FindAction(dlg, QStringLiteral("&Precise Pitch\tCtrl+P"));
        ASSERT_NE(precise, nullptr);
        EXPECT_TRUE(precise->isCheckable());
        EXPECT_FALSE(precise->isChecked());
        EXPECT_EQ(dlg.m_nPitchMethod.load(), kPitchMethodClassic);
        precise->trigger();
        EXPECT_TRUE(precise->isChecked());
        EXPECT_EQ(dlg.m_nPitchMethod.load(), kPitchMethodPrecise);

        const auto onG3 = [&](double cents) {
            const CNoteDisplay::Reading r = dlg.m_noteDisplay->Read();
            return r.name == QStringLiteral("G") && r.octave == 3 && std::abs(r.fineCents) < cents;
        };
        ASSERT_TRUE(WaitFor([&] { return onG3(0.5); }, 3s))
            << dlg.m_noteDisplay->Read().name.toStdString() << dlg.m_noteDisplay->Read().octave
            << " " << dlg.m_noteDisplay->Read().fineCents;
        // Held: every reading over the next two seconds.
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(50);
            const CNoteDisplay::Reading r = dlg.m_noteDisplay->Read();
            ASSERT_TRUE(onG3(0.5)) << r.name.toStdString() << r.octave << " " << r.fineCents;
        }
        dlg.close();
    }
    EXPECT_TRUE(ReadFile(path).contains(QStringLiteral("PitchMethod=1")))
        << ReadFile(path).toStdString();
    {
        // Loaded checked; the shortcut switches it off again.
        CTunerDlg dlg(nullptr, path);
        ASSERT_TRUE(dlg.OnInitDialog());
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        QAction* precise = FindAction(dlg, QStringLiteral("&Precise Pitch\tCtrl+P"));
        ASSERT_NE(precise, nullptr);
        EXPECT_TRUE(precise->isChecked());
        EXPECT_EQ(dlg.m_noteDisplay->LowestOctave(), 0);
        QTest::keyClick(&dlg, Qt::Key_P, Qt::ControlModifier);
        EXPECT_FALSE(precise->isChecked());
        EXPECT_EQ(dlg.m_nPitchMethod.load(), kPitchMethodClassic);
        EXPECT_EQ(dlg.m_noteDisplay->LowestOctave(), NoteModel::kDefaultLowestOctave);
        dlg.close();
    }
    EXPECT_TRUE(ReadFile(path).contains(QStringLiteral("PitchMethod=0")));
}

} // namespace
} // namespace orv::test

// The main window read at a glance: the zoom, the octave numbering, the mode
// radio buttons and the keyboard focus.
#include "MainWindowFixture.h"
#include "capture/TunerEvents.h"
#include "common/FinishUnderLock.h"
#include "display/NoteDisplay.h"
#include "display/SignalView.h"
#include "platform/DialogUnits.h"
#include "platform/NamedMutex.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

namespace orv::test {
namespace {

using namespace std::chrono_literals;

QAction* FindItem(CTunerDlg& dlg, const QString& text) {
    for (QAction* top : dlg.MenuBar()->actions()) {
        if (top->menu() == nullptr) {
            continue;
        }
        for (QAction* a : top->menu()->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
    }
    return nullptr;
}

QImage Shot(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

using MainWindowView = MainWindowTest;

TEST_F(MainWindowView, ViewMenuScalesEveryControlAndTheZoomIsKept) {
    CTunerDlg& dlg = Open();
    EXPECT_EQ(dlg.ZoomPercent(), 100);
    const QSize client = dlg.Client()->size();
    const QRect needle = dlg.m_needle->geometry();
    const QRect noise = dlg.m_sliderNoise->geometry();
    const int fontPixels = dlg.m_comboNote->font().pixelSize();

    QAction* double_ = FindItem(dlg, QStringLiteral("&200 %"));
    ASSERT_NE(double_, nullptr);
    ASSERT_NE(FindItem(dlg, QStringLiteral("&100 %")), nullptr);
    ASSERT_NE(FindItem(dlg, QStringLiteral("&150 %")), nullptr);
    double_->trigger();
    EXPECT_EQ(dlg.ZoomPercent(), 200);
    EXPECT_TRUE(double_->isChecked());
    EXPECT_EQ(dlg.Client()->size(), client * 2);
    EXPECT_EQ(dlg.m_needle->geometry(), ZoomRect(needle, 200));
    EXPECT_EQ(dlg.m_sliderNoise->geometry(), ZoomRect(noise, 200));
    EXPECT_EQ(dlg.m_comboNote->font().pixelSize(), 2 * fontPixels);

    // What the window shows is the note display's picture at twice the size:
    // the letter at least 80 pixels tall.
    QCoreApplication::sendPostedEvents();
    dlg.m_noteDisplay->SetFrequencies(392.0, 392.0);
    const QImage shown = Shot(dlg.m_noteDisplay);
    EXPECT_EQ(shown.size(), DluRect(0, 0, 70, 58).size() * 2);
    int top = shown.height();
    int bottom = -1;
    for (int y = 0; y < shown.height() * 2 / 3; ++y) {
        for (int x = 0; x < shown.width() / 2; ++x) {
            if (shown.pixel(x, y) == qRgb(255, 255, 255)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_GE(bottom - top + 1, 80);

    // Ctrl+- and Ctrl++ step through the three sizes and stop at the ends.
    QTest::keyClick(&dlg, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(dlg.ZoomPercent(), 150);
    QTest::keyClick(&dlg, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(&dlg, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(dlg.ZoomPercent(), 100);
    EXPECT_EQ(dlg.Client()->size(), client);
    EXPECT_EQ(dlg.m_needle->geometry(), needle);
    QTest::keyClick(&dlg, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(dlg.ZoomPercent(), 150);
    EXPECT_EQ(dlg.m_needle->geometry(), ZoomRect(needle, 150));

    dlg.close();
    EXPECT_TRUE(ReadSettings().contains(QStringLiteral("\nZoom=150\n")))
        << ReadSettings().toStdString();
    m_dlg.reset();
    CTunerDlg& again = Open();
    EXPECT_EQ(again.ZoomPercent(), 150);
    EXPECT_EQ(again.m_needle->geometry(), ZoomRect(needle, 150));
}

TEST_F(MainWindowView, AnUnknownZoomOpensAtOneHundred) {
    WriteSettings("[Orvandel]\nZoom=175\n");
    CTunerDlg& dlg = Open();
    EXPECT_EQ(dlg.ZoomPercent(), 100);
    EXPECT_EQ(dlg.Client()->size(), QSize(DluToPxX(277), DluToPxY(279)));
}

TEST_F(MainWindowView, OctavesFromCRelabelTheDisplayAndTheToneList) {
    WriteSettings("[Orvandel]\nAudioSourceStr=Line In 392\nOctaveNumbering=1\n");
    CTunerDlg& dlg = Open();
    EXPECT_EQ(dlg.OctaveNumbering(), kOctavesFromC);
    // 392 Hz is G4 counted from C; the model keeps its own numbering.
    ASSERT_TRUE(WaitFor([&] { return dlg.m_noteDisplay->Read().name == QStringLiteral("G"); }, 4s));
    const CNoteDisplay::Reading r = dlg.m_noteDisplay->Read();
    EXPECT_EQ(r.octave, 3);
    EXPECT_EQ(r.shownOctave, 4);
    EXPECT_TRUE(r.targetText.startsWith(QStringLiteral("G4=392.00"))) << r.targetText.toStdString();

    // Tone note E (the default): the list's items stand for the same tones,
    // classic octaves 0 to 7 of E, and read 1 to 8 from C.
    auto labels = [&dlg] {
        QStringList l;
        for (int i = 0; i < dlg.m_comboOctave->count(); ++i) {
            l << dlg.m_comboOctave->itemText(i);
        }
        return l;
    };
    EXPECT_EQ(labels(), QStringList({"1", "2", "3", "4", "5", "6", "7", "8"}));
    dlg.m_comboNote->setCurrentIndex(0); // A
    emit dlg.m_comboNote->activated(0);
    EXPECT_EQ(labels(), QStringList({"0", "1", "2", "3", "4", "5", "6", "7"}));

    dlg.SetOctaveNumbering(kOctavesFromA);
    dlg.m_comboNote->setCurrentIndex(7);
    emit dlg.m_comboNote->activated(7);
    EXPECT_EQ(labels(), QStringList({"0", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(dlg.m_noteDisplay->Read().shownOctave, 3);
    dlg.close();
    EXPECT_TRUE(ReadSettings().contains(QStringLiteral("\nOctaveNumbering=0\n")));
}

TEST_F(MainWindowView, ZoomNeedleItemShowsNoShortcutItDoesNotName) {
    CTunerDlg& dlg = Open();
    QAction* item = FindItem(dlg, QStringLiteral("&Zoom Needle"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->shortcut().isEmpty());
    EXPECT_TRUE(item->shortcuts().isEmpty());
}

// The checked mode must be told from the unchecked one on the dark panel, in
// the style Qt picks and in Fusion.
TEST_F(MainWindowView, CheckedRadioButtonIsPlainlyChecked) {
    CTunerDlg& dlg = Open();
    for (const QString& styleName :
         {QString(), QStringLiteral("Fusion"), QStringLiteral("Windows")}) {
        std::unique_ptr<QStyle> style;
        if (!styleName.isEmpty()) {
            style.reset(QStyleFactory::create(styleName));
            ASSERT_NE(style, nullptr) << styleName.toStdString();
            dlg.m_radioAuto->setStyle(style.get());
            dlg.m_radioManual->setStyle(style.get());
        }
        ASSERT_TRUE(dlg.m_radioAuto->isChecked());
        // Same size boxes, one checked and one not: the indicators must differ
        // by a clearly visible mark.
        const QImage checked = Shot(dlg.m_radioAuto);
        const QImage unchecked = Shot(dlg.m_radioManual);
        const int side = std::min(checked.height(), unchecked.height());
        int differ = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QColor a = checked.pixelColor(x, y);
                const QColor b = unchecked.pixelColor(x, y);
                differ += std::abs(a.lightness() - b.lightness()) > 80 ? 1 : 0;
            }
        }
        EXPECT_GE(differ, 6) << "style " << styleName.toStdString();
        dlg.m_radioAuto->setStyle(nullptr);
        dlg.m_radioManual->setStyle(nullptr);
    }
}

// Every control the Tab key reaches shows that it has the focus.
TEST_F(MainWindowView, EveryTabStopShowsTheFocus) {
    CTunerDlg& dlg = Open();
    QList<QWidget*> stops;
    for (QWidget* child : dlg.Client()->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) != 0 && child->isVisibleTo(&dlg) &&
            child->isEnabled()) {
            stops << child;
        }
    }
    EXPECT_GE(stops.size(), 12);
    // Focus moved by the keyboard is what the styles mark.
    QTest::keyClick(dlg.focusWidget() != nullptr ? dlg.focusWidget() : &dlg, Qt::Key_Tab);
    for (QWidget* stop : stops) {
        dlg.Client()->setFocus();
        QCoreApplication::processEvents();
        const QImage without = Shot(stop);
        stop->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(stop->hasFocus()) << stop->metaObject()->className();
        const QImage with = Shot(stop);
        EXPECT_TRUE(with != without)
            << stop->metaObject()->className() << " " << stop->objectName().toStdString();
    }
}

// Both strips copy a block under the mutex the capture thread holds while it
// writes the block: a copy taken while the block is being finished waits for
// it, and shows the finished block.
TEST_F(MainWindowView, StripsCopyUnderTheCaptureThreadsMutex) {
    CTunerDlg& dlg = Open();
    for (CSignalView* view : {dlg.m_waveView, dlg.m_spectrumView}) {
        SCOPED_TRACE(view == dlg.m_waveView ? "wave" : "spectrum");
        std::array<double, CSignalView::kValues> block{};
        TunerDataEvent e(view == dlg.m_waveView ? WM_TUNER_WAVE : WM_TUNER_SPECTRUM,
                         CSignalView::kValues, block.data());
        FinishUnderLock(
            *OpenNamedMutex(kBufferMutexName), [&] { block[100] = 42.0; },
            [&] { QApplication::sendEvent(&dlg, &e); });
        EXPECT_EQ(view->Data()[100], 42.0);
    }
}

} // namespace
} // namespace orv::test

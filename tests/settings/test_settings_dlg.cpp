/*
 * Drives the settings dialog through RunSettingsDialog as a user would, with key clicks, mouse
 * events and button clicks. RunDialog starts a 10 ms timer before the modal call; once the dialog
 * is the active modal widget, the timer hands it to the test's action once, and the modal call
 * returns the accepted flag and the values written back into a DialogRun. The tests cover the
 * values shown on opening, the octave radio buttons, typed values, the slider's range, refused
 * entries with their messages, and the layout in dialog units.
 */
#include "common/TestSupport.h"
#include "platform/DialogUnits.h"
#include "settings/Settings.h"
#include "settings/SettingsDlg.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;
using orv::CSettingsDlg;
using orv::test::MessageBoxWatcher;
using orv::test::WaitFor;

// Runs the main window's settings command as a user would: `act` gets the open
// dialog while it runs modally and must end it (OK, Cancel, Escape).
struct DialogRun {
    // noise, cents and a go in and are written back on a successful OK; the checks after Cancel
    // and Escape show them left as they were.
    int noise;
    double cents;
    double a;
    bool accepted = false;
    // Starts from A numbering, so the tests that list only the first three members begin there.
    int octaves = orv::kOctavesFromA;
};

// The timer must already be running, because RunSettingsDialog does not return until the dialog
// closes; the lambda runs inside the dialog's own event loop.
void RunDialog(DialogRun& run, const std::function<void(CSettingsDlg&)>& act) {
    bool acted = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CSettingsDlg*>(QApplication::activeModalWidget());
        // acted is set before act runs, so a timer tick during a nested event loop inside act,
        // such as a message box, does not start the action again.
        if (dlg != nullptr && dlg->isVisible() && !acted) {
            acted = true;
            act(*dlg);
            // A dialog still showing would keep the modal call from returning; rejecting it
            // records the failure and lets the test go on.
            if (dlg->isVisible()) {
                ADD_FAILURE() << "the test left the dialog open";
                dlg->reject();
            }
        }
    });
    poll.start();
    run.accepted = orv::RunSettingsDialog(nullptr, run.noise, run.cents, run.a, run.octaves);
    // Fails when no tick ever found the dialog as the active modal widget.
    EXPECT_TRUE(acted);
}

// Ctrl+A selects everything and Backspace erases it, so the text replaces the box's content
// instead of being appended; an empty text leaves the box empty, which the refusal cases use.
void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

TEST(SettingsDialog, ShowsTheValuesItIsGiven) {
    DialogRun run{10, 0.0, 440.0};
    RunDialog(run, [](CSettingsDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Orvandel Settings");
        EXPECT_EQ(dlg.CalibrationEdit()->text(), "0");
        EXPECT_EQ(dlg.AFrequencyEdit()->text(), "440");
        EXPECT_EQ(dlg.NoiseSlider()->value(), 10);
        dlg.CancelButton()->click();
    });
    EXPECT_FALSE(run.accepted);

    // A stored noise filter above the scale shows at its end and survives OK.
    DialogRun odd{73, -3.25, 441.123456789012345};
    RunDialog(odd, [](CSettingsDlg& dlg) {
        EXPECT_EQ(dlg.CalibrationEdit()->text(), "-3.25");
        // The A frequency is shown to 15 significant digits: 441.123456789012345 appears as
        // "441.123456789012".
        EXPECT_EQ(dlg.AFrequencyEdit()->text(), "441.123456789012");
        EXPECT_EQ(dlg.NoiseSlider()->value(), 50);
        EXPECT_TRUE(dlg.OctavesFromAButton()->isChecked());
        EXPECT_FALSE(dlg.OctavesFromCButton()->isChecked());
        dlg.OkButton()->click();
    });
    EXPECT_TRUE(odd.accepted);
    EXPECT_EQ(odd.noise, 73);
}

TEST(SettingsDialog, OctaveNumberingIsChosenByItsRadioButtons) {
    DialogRun run{10, 0.0, 440.0};
    RunDialog(run, [](CSettingsDlg& dlg) {
        EXPECT_EQ(dlg.OctavesFromAButton()->text(), "From A (classic)");
        EXPECT_EQ(dlg.OctavesFromCButton()->text(), "From C (scientific, middle C = C4)");
        dlg.OctavesFromCButton()->click();
        dlg.OkButton()->click();
    });
    EXPECT_TRUE(run.accepted);
    EXPECT_EQ(run.octaves, orv::kOctavesFromC);
    // The same run is reused, so the dialog opens with the octave numbering saved by the first OK;
    // this checks that the setting shows in the radio buttons.
    RunDialog(run, [](CSettingsDlg& dlg) {
        EXPECT_TRUE(dlg.OctavesFromCButton()->isChecked());
        dlg.OctavesFromAButton()->click();
        dlg.CancelButton()->click();
    });
    EXPECT_EQ(run.octaves, orv::kOctavesFromC) << "Cancel changes nothing";
}

TEST(SettingsDialog, TypedValuesAreAppliedByEnterAndOk) {
    DialogRun run{10, 0.0, 440.0};
    RunDialog(run, [](CSettingsDlg& dlg) {
        Type(dlg.CalibrationEdit(), QStringLiteral("-5.5"));
        Type(dlg.AFrequencyEdit(), QStringLiteral("442"));
        // Return in a line edit triggers the dialog's default button, OK, so the typed values are
        // checked and given back without a click.
        QTest::keyClick(dlg.AFrequencyEdit(), Qt::Key_Return); // the default button
    });
    EXPECT_TRUE(run.accepted);
    EXPECT_DOUBLE_EQ(run.a, 442.0);
    EXPECT_DOUBLE_EQ(run.cents, -5.5);
    EXPECT_EQ(run.noise, 10);
}

// The scale runs 0 to 50, as its labels and the main window's slider do.
TEST(SettingsDialog, SliderEndsMatchTheLabels) {
    DialogRun run{10, 0.0, 440.0};
    RunDialog(run, [](CSettingsDlg& dlg) {
        QSlider* slider = dlg.NoiseSlider();
        // The option is filled as the slider fills it for painting, so the style reports where the
        // handle is drawn; the press must land on the handle to start a drag.
        QStyleOptionSlider opt;
        opt.initFrom(slider);
        opt.orientation = slider->orientation();
        opt.minimum = slider->minimum();
        opt.maximum = slider->maximum();
        opt.sliderPosition = slider->sliderPosition();
        opt.sliderValue = slider->value();
        const QPoint handle =
            slider->style()
                ->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider)
                .center();
        // A drag ending 40 pixels past the slider's right edge drives it to its maximum, showing
        // the top of the scale is 50.
        const QPoint beyond(slider->width() + 40, handle.y());
        QMouseEvent press(QEvent::MouseButtonPress, handle, slider->mapToGlobal(handle),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // Events go straight to the slider, so no window focus or real pointer is needed; the move
        // carries LeftButton among its held buttons, so it counts as a drag.
        QApplication::sendEvent(slider, &press);
        QMouseEvent move(QEvent::MouseMove, beyond, slider->mapToGlobal(beyond), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, beyond, slider->mapToGlobal(beyond),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &release);
        EXPECT_EQ(slider->value(), 50);
        dlg.OkButton()->click();
    });
    EXPECT_TRUE(run.accepted);
    EXPECT_EQ(run.noise, 50);
    // Home on the focused slider jumps to its minimum, checking that the lower end is 0.
    RunDialog(run, [](CSettingsDlg& dlg) {
        dlg.NoiseSlider()->setFocus();
        QTest::keyClick(dlg.NoiseSlider(), Qt::Key_Home);
        EXPECT_EQ(dlg.NoiseSlider()->value(), 0);
        dlg.OkButton()->click();
    });
    EXPECT_EQ(run.noise, 0);
}

// One refused entry: the two texts typed, the single message expected, and whether the A frequency
// box (true) or the calibration box (false) gets the focus.
struct Refusal {
    const char* calibration;
    const char* a;
    const char* message;
    bool inA;
};

// Every refusal keeps the dialog open with the focus in the box at fault; the
// user can then correct it, or leave with Escape and nothing changed.
TEST(SettingsDialog, BadEntriesAreRefusedWithAMessage) {
    // Calibration is only checked to be a number, while the A frequency must also be above zero:
    // "nan" in the calibration box gives the generic message, but in the A box the range message,
    // as "inf", "0" and "-440" do.
    const Refusal cases[] = {
        {"0", "abc", "Please enter a number.", true},
        {"0", "", "Please enter a number.", true},
        {"zwei", "440", "Please enter a number.", false},
        {"nan", "440", "Please enter a number.", false},
        {"0", "0", "Please enter an A frequency above 0 Hz.", true},
        {"0", "-440", "Please enter an A frequency above 0 Hz.", true},
        {"0", "inf", "Please enter an A frequency above 0 Hz.", true},
        {"0", "nan", "Please enter an A frequency above 0 Hz.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.calibration) + " / " + c.a);
        // Each case runs twice: leaving with Escape, where all three values, including the moved
        // slider, stay as given; and correcting the box to 442, where OK then succeeds and gives
        // back the slider's 30 and the corrected value.
        for (const bool correctIt : {false, true}) {
            DialogRun run{10, 1.5, 440.0};
            RunDialog(run, [&](CSettingsDlg& dlg) {
                dlg.NoiseSlider()->setValue(30);
                Type(dlg.CalibrationEdit(), QString::fromLatin1(c.calibration));
                Type(dlg.AFrequencyEdit(), QString::fromLatin1(c.a));
                QStringList shown;
                {
                    // The watcher lives only around this one click; the check below allows exactly
                    // one message from it.
                    MessageBoxWatcher watcher;
                    dlg.OkButton()->click();
                    shown = watcher.Texts();
                }
                EXPECT_EQ(shown, QStringList{QString::fromLatin1(c.message)});
                EXPECT_TRUE(dlg.isVisible());
                QLineEdit* atFault = c.inA ? dlg.AFrequencyEdit() : dlg.CalibrationEdit();
                EXPECT_EQ(dlg.focusWidget(), atFault);
                if (correctIt) {
                    // 442 is a number above 0, so it is accepted in either box and the same
                    // correction serves both kinds of case.
                    Type(atFault, QStringLiteral("442"));
                    dlg.OkButton()->click();
                } else {
                    QTest::keyClick(atFault, Qt::Key_Escape);
                }
            });
            EXPECT_EQ(run.accepted, correctIt);
            if (correctIt) {
                EXPECT_EQ(run.noise, 30);
                EXPECT_DOUBLE_EQ(c.inA ? run.a : run.cents, 442.0);
            } else {
                EXPECT_EQ(run.noise, 10);
                EXPECT_DOUBLE_EQ(run.cents, 1.5);
                EXPECT_DOUBLE_EQ(run.a, 440.0);
            }
        }
    }
}

// Builds the dialog directly, without running it, and compares geometry with rectangles converted
// from dialog units by the DialogUnits helpers.
TEST(SettingsDialog, ControlsSitWhereTheTemplatePutsThem) {
    CSettingsDlg dlg;
    // The octave numbering's group adds 36 units below the template's controls.
    EXPECT_EQ(dlg.size(), QSize(orv::DluToPxX(208), orv::DluToPxY(186 + 36)));
    // The buttons move down by the same 36 units the dialog grows, so the space below them stays
    // as in the template.
    EXPECT_EQ(dlg.OkButton()->geometry(), orv::DluRect(47, 165 + 36, 50, 14));
    EXPECT_TRUE(dlg.OkButton()->isDefault());
    EXPECT_EQ(dlg.CancelButton()->geometry(), orv::DluRect(109, 165 + 36, 50, 14));
    EXPECT_EQ(dlg.NoiseSlider()->geometry(), orv::DluRect(14, 137, 180, 15));
    EXPECT_EQ(dlg.NoiseSlider()->minimum(), 0);
    EXPECT_EQ(dlg.NoiseSlider()->maximum(), 50);
    EXPECT_EQ(dlg.CalibrationEdit()->geometry(), orv::DluRect(72, 22, 35, 13));
    EXPECT_EQ(dlg.AFrequencyEdit()->geometry(), orv::DluRect(71, 57, 35, 13));

    // Maps each label text and group title to its rectangle; a repeated text would overwrite the
    // earlier one, so the count at the end counts distinct texts.
    QMap<QString, QRect> texts;
    for (const QLabel* label : dlg.findChildren<QLabel*>()) {
        texts.insert(label->text(), label->geometry());
        // Nothing a user must read may be cut off.
        const int needed =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_LE(needed, label->height()) << label->text().toStdString();
    }
    for (const QGroupBox* box : dlg.findChildren<QGroupBox*>()) {
        texts.insert(box->title(), box->geometry());
    }
    const std::pair<const char*, QRect> expected[] = {
        {"Noise Filter", orv::DluRect(7, 83, 194, 75)},
        {"0%", orv::DluRect(17, 123, 15, 11)},
        {"10%", orv::DluRect(49, 123, 15, 11)},
        {"50%", orv::DluRect(177, 123, 15, 11)},
        {"The noise filter disregards samples that are below the specified percentage of the "
         "maximum volume.",
         orv::DluRect(20, 97, 171, 20)},
        {"Calibration", orv::DluRect(7, 7, 194, 34)},
        {"Cents", orv::DluRect(115, 24, 20, 10)},
        {"A Note Frequency", orv::DluRect(7, 43, 194, 37)},
        {"Hz", orv::DluRect(115, 59, 20, 10)},
        {"Octave numbers", orv::DluRect(7, 160, 194, 36)},
    };
    for (const auto& [text, rect] : expected) {
        EXPECT_EQ(texts.value(QString::fromLatin1(text)), rect) << text;
    }
    // Thirteen distinct texts against the ten rectangles checked above, so three more texts exist
    // whose places are not pinned here.
    EXPECT_EQ(texts.size(), 13);
}

} // namespace

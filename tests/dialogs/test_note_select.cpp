/*
 * Tests the note and octave picker through RunNoteSelect, which takes the note index and octave by
 * reference and returns whether OK ended it. Note buttons 0 to 11 run from A to G#/Ab, and an
 * octave of -1 stands for "Any". Each test records what the dialog showed from inside its modal
 * loop, then checks the values handed back.
 */
#include "ModalDriver.h"
#include "dialogs/NoteSelectDlg.h"
#include "platform/DialogUnits.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using orv::CNoteSelectDlg;
using orv::RunNoteSelect;
using orv::test::ModalDriver;

namespace {

int CheckedNote(const CNoteSelectDlg* dlg) {
    // Gives the index of the first checked button among the 12, or -1 when none is checked.
    for (int i = 0; i < 12; ++i) {
        if (dlg->NoteButton(i)->isChecked()) {
            return i;
        }
    }
    return -1;
}

} // namespace

TEST(NoteSelectDlg, FirstUseOffersAAndAnyAndOkGivesThatTarget) {
    int note = 0;
    int octave = -1;
    QStringList octaveItems;
    QStringList noteTexts;
    int shownNote = -2;
    QString shownOctave;
    QString caption;
    QRect okPlace;
    auto driver = ModalDriver::When<CNoteSelectDlg>([&](CNoteSelectDlg* dlg) {
        caption = dlg->windowTitle();
        for (int i = 0; i < 12; ++i) {
            noteTexts << dlg->NoteButton(i)->text();
        }
        for (int i = 0; i < dlg->OctaveList()->count(); ++i) {
            octaveItems << dlg->OctaveList()->itemText(i);
        }
        shownNote = CheckedNote(dlg);
        shownOctave = dlg->OctaveList()->currentText();
        okPlace = dlg->OkButton()->geometry();
        // Return accepts the dialog with the preselection left unchanged.
        QTest::keyClick(dlg, Qt::Key_Return);
    });
    ASSERT_TRUE(RunNoteSelect(nullptr, note, octave));
    EXPECT_EQ(caption, "Select the note and octave");
    EXPECT_EQ(noteTexts, QStringList({"A", "A#/Bb", "B", "C", "C#/Db", "D", "D#/Eb", "E", "F",
                                      "F#/Gb", "G", "G#/Ab"}));
    EXPECT_EQ(octaveItems,
              QStringList({"Any", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    // The expected rectangle is what orv::DluRect gives for these dialog-unit figures.
    EXPECT_EQ(okPlace, orv::DluRect(45, 146, 50, 14));
    EXPECT_EQ(shownNote, 0);
    EXPECT_EQ(shownOctave, "Any");
    EXPECT_EQ(note, 0);
    EXPECT_EQ(octave, -1);
}

TEST(NoteSelectDlg, ReopeningPreselectsTheLastTargetAndCancelKeepsIt) {
    int note = 0;
    int octave = -1;
    auto choose = ModalDriver::When<CNoteSelectDlg>([](CNoteSelectDlg* dlg) {
        QTest::mouseClick(dlg->NoteButton(7), Qt::LeftButton);
        // The item is found by its label, because an index would depend on where "Any" sits in the
        // list.
        dlg->OctaveList()->setCurrentIndex(dlg->OctaveList()->findText("2"));
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    });
    // The first run chooses note 7 in octave 2; the second run starts from that result.
    ASSERT_TRUE(RunNoteSelect(nullptr, note, octave));
    EXPECT_EQ(note, 7);
    EXPECT_EQ(octave, 2);

    int shownNote = -2;
    QString shownOctave;
    auto cancel = ModalDriver::When<CNoteSelectDlg>([&](CNoteSelectDlg* dlg) {
        shownNote = CheckedNote(dlg);
        shownOctave = dlg->OctaveList()->currentText();
        // Changing the choice and then cancelling must leave the target alone.
        QTest::mouseClick(dlg->NoteButton(3), Qt::LeftButton);
        dlg->OctaveList()->setCurrentIndex(dlg->OctaveList()->findText("9"));
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    EXPECT_FALSE(RunNoteSelect(nullptr, note, octave));
    EXPECT_EQ(shownNote, 7);
    EXPECT_EQ(shownOctave, "2");
    EXPECT_EQ(note, 7);
    EXPECT_EQ(octave, 2);
}

TEST(NoteSelectDlg, EveryButtonAndOctaveReachesTheTarget) {
    struct Case {
        int button;
        const char* octaveItem;
        int wantOctave;
    };
    const Case cases[] = {
        {0, "Any", -1}, {1, "2", 2}, {2, "3", 3}, {3, "4", 4},   {4, "5", 5},    {5, "6", 6},
        {6, "7", 7},    {7, "8", 8}, {8, "9", 9}, {9, "10", 10}, {10, "11", 11}, {11, "12", 12},
    };
    for (const Case& c : cases) {
        // No case wants both note 5 and octave 4, so each case has to change at least one of the
        // two starting values.
        int note = 5;
        int octave = 4;
        auto driver = ModalDriver::When<CNoteSelectDlg>([&](CNoteSelectDlg* dlg) {
            QTest::mouseClick(dlg->NoteButton(c.button), Qt::LeftButton);
            dlg->OctaveList()->setCurrentIndex(dlg->OctaveList()->findText(c.octaveItem));
            QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        });
        // The streamed button index names the failing case.
        ASSERT_TRUE(RunNoteSelect(nullptr, note, octave)) << c.button;
        EXPECT_EQ(note, c.button);
        EXPECT_EQ(octave, c.wantOctave) << c.octaveItem;
    }
}

TEST(NoteSelectDlg, TargetOutsideTheListsStillYieldsAUsableAnswer) {
    // Octave 13 matches no item (the list shows nothing) and note 12 no button:
    // OK must not hand back octave 0 or note -1, which name no note frequency.
    int note = 12;
    int octave = 13;
    int shownNote = -2;
    int shownOctaveIndex = -2;
    auto driver = ModalDriver::When<CNoteSelectDlg>([&](CNoteSelectDlg* dlg) {
        shownNote = CheckedNote(dlg);
        shownOctaveIndex = dlg->OctaveList()->currentIndex();
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(RunNoteSelect(nullptr, note, octave));
    // With note 12 the dialog checks button 0, and with octave 13 it shows no item (index -1). OK
    // then gives back A and "Any".
    EXPECT_EQ(shownNote, 0);
    EXPECT_EQ(shownOctaveIndex, -1);
    EXPECT_EQ(note, 0);
    EXPECT_EQ(octave, -1);
}

TEST(NoteSelectDlg, DialogOnItsOwnKeepsItsMembersOnCancel) {
    // Built directly rather than through RunNoteSelect, the dialog starts with octave "5" and note
    // 0.
    CNoteSelectDlg dlg;
    EXPECT_EQ(dlg.m_strOctave, "5");
    EXPECT_EQ(dlg.m_nNote, 0);
    auto driver = ModalDriver::When<CNoteSelectDlg>([](CNoteSelectDlg* d) {
        QTest::mouseClick(d->NoteButton(4), Qt::LeftButton);
        // Button 4 is clicked before Cancel, so a member changed by the click alone would show up
        // in the checks below.
        QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    EXPECT_EQ(dlg.m_strOctave, "5");
    EXPECT_EQ(dlg.m_nNote, 0);
}

// Octaves from C relabel the list for the checked note; the target handed back
// stays in the numbering the note table uses.
TEST(NoteSelectDlg, ScientificNumberingRelabelsOctavesOnly) {
    int note = 3;   // C
    int octave = 3; // classic C3 = 261.63 Hz, middle C
    QString shownOctave;
    QStringList labelsForC;
    QStringList labelsForA;
    auto driver = ModalDriver::When<CNoteSelectDlg>([&](CNoteSelectDlg* dlg) {
        shownOctave = dlg->OctaveList()->currentText();
        for (int i = 0; i < dlg->OctaveList()->count(); ++i) {
            labelsForC << dlg->OctaveList()->itemText(i);
        }
        QTest::mouseClick(dlg->NoteButton(0), Qt::LeftButton);
        for (int i = 0; i < dlg->OctaveList()->count(); ++i) {
            labelsForA << dlg->OctaveList()->itemText(i);
        }
        QTest::mouseClick(dlg->NoteButton(10), Qt::LeftButton); // G
        dlg->OctaveList()->setCurrentIndex(dlg->OctaveList()->findText("4"));
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    });
    // With the extra argument 1 the list is numbered from C, as the labels checked below show.
    ASSERT_TRUE(RunNoteSelect(nullptr, note, octave, 1));
    // Stored octave 3 for C is labelled "4", because the list for C reads one higher than the list
    // for A.
    EXPECT_EQ(shownOctave, "4");
    EXPECT_EQ(labelsForC,
              QStringList({"Any", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}));
    EXPECT_EQ(labelsForA,
              QStringList({"Any", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    // Choosing G with label "4" gives back octave 3, since for G the label is one above the stored
    // octave.
    EXPECT_EQ(note, 10);
    EXPECT_EQ(octave, 3) << "G4 from C is G3 from A (392 Hz)";
}

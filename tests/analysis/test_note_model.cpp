#include "analysis/NoteModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace orv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Found {
    int note = -1;
    int octave = -1;
    double fine = 0.0;
    double coarse = 0.0;
};

Found Find(const NoteModel& model, double fineHz, double coarseHz, int mode) {
    Found r;
    r.note = 99; // the search must set both itself
    r.octave = 99;
    r.fine = model.FindNote(fineHz, coarseHz, mode, r.note, r.octave, r.coarse);
    return r;
}

TEST(NoteModel, NamesAndCents) {
    const char* expected[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(std::string(g_NoteNames[i]), expected[i]);
    }
    EXPECT_NEAR(CentsFromTarget(445.0, 440.0), 19.66, 0.005);
    EXPECT_NEAR(CentsFromTarget(441.0, 440.0), 3.93, 0.005);
    EXPECT_NEAR(CentsFromTarget(0.0, 440.0), -1730.1, 0.1);
    EXPECT_EQ(CentsFromTarget(440.0, 440.0), 0.0);
}

TEST(NoteModel, TableFromReference) {
    NoteModel model;
    struct Case {
        int note;
        int octave;
        double hz;
    };
    for (const Case c :
         {Case{0, 4, 440.0}, Case{0, 2, 110.0}, Case{7, 2, 164.81}, Case{3, 4, 523.25},
          Case{7, 1, 82.41}, Case{0, 11, 56320.0}, Case{0, 12, 112640.0}, Case{11, 12, 212636.0}}) {
        EXPECT_NEAR(model.NoteFreq(c.note, c.octave), c.hz, 0.01 * c.hz / 1000.0 + 0.005)
            << g_NoteNames[c.note] << c.octave;
    }
    for (const auto& [note, octave] : {std::pair{-1, 4}, std::pair{12, 4}, std::pair{0, 0},
                                       std::pair{0, 13}, std::pair{0, -1}}) {
        EXPECT_EQ(model.NoteFreq(note, octave), 0.0) << note << " " << octave;
    }

    // A new reference takes effect only when the table is rebuilt.
    model.m_dAFrequency = 442.0;
    EXPECT_EQ(model.NoteFreq(0, 4), 440.0);
    model.BuildNoteTable();
    EXPECT_EQ(model.NoteFreq(0, 4), 442.0);
    EXPECT_EQ(model.NoteFreq(0, 2), 110.5);
}

TEST(NoteModel, AutomaticSearch) {
    NoteModel model;
    struct Case {
        double hz;
        int note;
        int octave;
    };
    const Case cases[] = {
        {440.0, 0, 4},        {452.70, 0, 4}, // overlap of A4 and A#4 goes to the lower note
        {453.0, 1, 4},        {164.81, 7, 2},   {523.25, 3, 4},
        {110.0, 0, 2},        {107.0, 0, 2},    {106.5, -1, -1}, // below A2 less 50 cents
        {0.0, -1, -1},        {82.41, -1, -1},                   // octave 1 is not searched
        {kNaN, -1, -1},       {-440.0, -1, -1}, {(440.0 * 32) * std::pow(2.0, 11.0 / 12), 11, 9},
        {440.0 * 64, -1, -1}, // A10 is above the range
    };
    for (const Case& c : cases) {
        const Found r = Find(model, c.hz, c.hz + 1.0, NoteModel::kModeAutomatic);
        EXPECT_EQ(r.note, c.note) << c.hz;
        EXPECT_EQ(r.octave, c.octave) << c.hz;
        if (c.note < 0) {
            EXPECT_EQ(r.fine, NO_NOTE_CENTS) << c.hz;
            EXPECT_EQ(r.coarse, NO_NOTE_CENTS) << c.hz;
        } else {
            const double target = model.NoteFreq(c.note, c.octave);
            EXPECT_DOUBLE_EQ(r.fine, CentsFromTarget(c.hz, target)) << c.hz;
            EXPECT_DOUBLE_EQ(r.coarse, CentsFromTarget(c.hz + 1.0, target)) << c.hz;
            EXPECT_GE(r.fine, -50.0);
            EXPECT_LE(r.fine, 50.0);
        }
    }
    EXPECT_EQ(Find(model, 440.0, 440.0, 0).fine, 0.0);
    EXPECT_GT(Find(model, 452.70, 0.0, 0).fine, 49.9);
}

// For the precise estimate the search starts at octave 0, column 0 of the
// table; the octave numbering is the same (E1 is the guitar's low string).
TEST(NoteModel, AutomaticSearchFromOctaveZero) {
    NoteModel model;
    model.SetLowestOctave(0);
    EXPECT_EQ(model.LowestOctave(), 0);
    struct Case {
        double hz;
        int note;
        int octave;
    };
    const Case cases[] = {
        {27.5, 0, 0},  {26.8, 0, 0},   {26.7, -1, -1}, // below A0 less 50 cents
        {30.87, 2, 0}, {41.2, 7, 0},   {82.41, 7, 1},  {55.0, 0, 1},
        {110.0, 0, 2}, {164.81, 7, 2}, {440.0, 0, 4},
    };
    for (const Case& c : cases) {
        const Found r = Find(model, c.hz, c.hz, NoteModel::kModeAutomatic);
        EXPECT_EQ(r.note, c.note) << c.hz;
        EXPECT_EQ(r.octave, c.octave) << c.hz;
    }
    EXPECT_DOUBLE_EQ(model.NoteFreq(0, 0), 27.5);
    EXPECT_NEAR(model.NoteFreq(7, 0), 41.2034, 1e-3);
    // Back to the described search: octave 0 and 1 are not searched, column 0 reads 0.
    model.SetLowestOctave(2);
    EXPECT_EQ(Find(model, 82.41, 82.41, NoteModel::kModeAutomatic).note, -1);
    EXPECT_EQ(model.NoteFreq(0, 0), 0.0);
}

TEST(NoteModel, ManualFixedOctaveHasNoWindow) {
    NoteModel model;
    model.SetManualTarget(4, 0);
    EXPECT_EQ(model.m_nManualOctave, 4);
    EXPECT_EQ(model.m_nManualNote, 0);
    Found r = Find(model, 466.16, 440.0, NoteModel::kModeManual);
    EXPECT_EQ(r.note, 0);
    EXPECT_EQ(r.octave, 4);
    EXPECT_NEAR(r.fine, 102.9, 0.05);
    EXPECT_EQ(r.coarse, 0.0);

    // Octave 12 is a real column, so its target is a real frequency.
    model.SetManualTarget(12, 0);
    r = Find(model, 112640.0, 112640.0 * 1.001, NoteModel::kModeManual);
    EXPECT_EQ(r.octave, 12);
    EXPECT_NEAR(r.fine, 0.0, 1e-9);
    EXPECT_NEAR(r.coarse, 0.1 / 0.0578, 1e-6);
}

TEST(NoteModel, ManualAnyOctave) {
    NoteModel model;
    model.SetManualTarget(-1, 7);
    Found r = Find(model, 329.63, 330.0, NoteModel::kModeManual);
    EXPECT_EQ(r.note, 7);
    EXPECT_EQ(r.octave, 3);
    EXPECT_NEAR(r.fine, 0.0, 0.1);
    EXPECT_DOUBLE_EQ(r.coarse, CentsFromTarget(330.0, model.NoteFreq(7, 3)));

    // A played A4 against the target E: no octave matches.
    for (const double hz : {82.41, 440.0, kNaN}) {
        r = Find(model, hz, hz, NoteModel::kModeManual);
        EXPECT_EQ(r.octave, -1) << hz;
        EXPECT_EQ(r.fine, NO_NOTE_CENTS) << hz;
        EXPECT_EQ(r.coarse, NO_NOTE_CENTS) << hz;
    }
}

// Targets outside the table are no note, never a read past it.
TEST(NoteModel, ManualTargetOutsideTheTable) {
    NoteModel model;
    struct Case {
        int octave;
        int note;
    };
    for (const Case c : {Case{4, 12}, Case{4, -1}, Case{13, 0}, Case{0, 0}, Case{-2, 0},
                         Case{-1, 12}, Case{-1, -5}}) {
        model.SetManualTarget(c.octave, c.note);
        const Found r = Find(model, 440.0, 440.0, NoteModel::kModeManual);
        EXPECT_EQ(r.note, -1) << c.octave << " " << c.note;
        EXPECT_EQ(r.octave, -1) << c.octave << " " << c.note;
        EXPECT_EQ(r.fine, NO_NOTE_CENTS);
        EXPECT_EQ(r.coarse, NO_NOTE_CENTS);
    }
    // Nothing measured against a fixed target: no deviation that is not a number.
    model.SetManualTarget(4, 0);
    const Found r = Find(model, kNaN, kNaN, NoteModel::kModeManual);
    EXPECT_EQ(r.note, -1);
    EXPECT_EQ(r.fine, NO_NOTE_CENTS);
}

// The numbering changes the number shown, never the note found or its frequency.
TEST(NoteModel, OctaveNumberings) {
    const NoteModel model;
    struct Case {
        double hz;
        const char* name;
        int classic, scientific;
    };
    for (const Case c :
         {Case{392.0, "G", 3, 4}, Case{261.63, "C", 3, 4}, Case{440.0, "A", 4, 4},
          Case{246.94, "B", 3, 3}, Case{110.0, "A", 2, 2}, Case{415.30, "G#", 3, 4}}) {
        const Found r = Find(model, c.hz, c.hz, NoteModel::kModeAutomatic);
        ASSERT_GE(r.note, 0) << c.hz;
        EXPECT_STREQ(g_NoteNames[r.note], c.name) << c.hz;
        EXPECT_EQ(DisplayOctave(r.note, r.octave, kOctaveNumberingClassic), c.classic) << c.hz;
        EXPECT_EQ(DisplayOctave(r.note, r.octave, kOctaveNumberingScientific), c.scientific)
            << c.hz;
        EXPECT_LT(std::abs(r.fine), 1.0) << c.hz;
    }
    EXPECT_EQ(DisplayOctave(-1, -1, kOctaveNumberingScientific), -1);
    EXPECT_EQ(DisplayOctave(3, -1, kOctaveNumberingScientific), -1);
}

} // namespace
} // namespace orv

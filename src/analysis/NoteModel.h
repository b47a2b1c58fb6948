#pragma once

namespace orv {

// Note index 0..11, the same order in every list of the program. An octave
// runs from A up to G#.
extern const char* const g_NoteNames[12];

// The deviation reported when no note matches.
constexpr double NO_NOTE_CENTS = -60.0;

// Deviation of f from the target t in this program's cents: a linear scale on
// which one cent is 0.0578 % of the target.
double CentsFromTarget(double f, double t);

// Octave numberings a reading can be shown in. Classic: an octave runs from
// A up to G#. Scientific: from C up to B, middle C is C4.
constexpr int kOctaveNumberingClassic = 0;
constexpr int kOctaveNumberingScientific = 1;

// The number shown for a note in classicOctave (the numbering every
// computation uses). Frequencies never change with the numbering: in the
// scientific one C..G# (notes 3..11) count one octave higher, A, A# and B stay.
// An octave below 0 (none) stays as it is.
constexpr int DisplayOctave(int note, int classicOctave, int numbering) {
    if (numbering != kOctaveNumberingScientific || classicOctave < 0) {
        return classicOctave;
    }
    return note >= 3 && note <= 11 ? classicOctave + 1 : classicOctave;
}

// The tuner's equal-tempered note table and the search for the note a
// measured frequency belongs to.
class NoteModel {
public:
    static constexpr int kNotes = 12;
    // Columns 0..12 are filled; octave 12 exists because a manual target may
    // be chosen there. Column 0 (from A0, 27.5 Hz) is read only when the
    // automatic search starts at octave 0.
    static constexpr int kColumns = 13;
    static constexpr int kModeAutomatic = 0;
    static constexpr int kModeManual = 1;

    NoteModel();

    // Rebuilds the table from m_dAFrequency; nothing else triggers a rebuild.
    void BuildNoteTable();
    // octave -1 means any octave.
    void SetManualTarget(int octave, int note);

    // Finds the note of fineHz (mode 0 automatic from octave m_nLowestOctave,
    // A2 as described, to G#9; 1 manual target) and
    // returns its deviation in cents; coarseCents gets coarseHz against the
    // same target. note and octave are -1 and both deviations NO_NOTE_CENTS
    // when nothing matches or the inputs are not usable.
    double FindNote(double fineHz, double coarseHz, int mode, int& note, int& octave,
                    double& coarseCents) const;

    // 0.0 outside notes 0..11 and octaves 1..12 (0..12 when the automatic
    // search starts at octave 0).
    double NoteFreq(int note, int octave) const;

    // The first octave of the automatic search: 2 as described, 0 for the
    // precise estimate, which reads down to A0.
    void SetLowestOctave(int octave) { m_nLowestOctave = octave == 0 ? 0 : kDefaultLowestOctave; }
    [[nodiscard]] int LowestOctave() const { return m_nLowestOctave; }

    static constexpr int kDefaultLowestOctave = 2;

    double m_dAFrequency = 440.0;
    double m_NoteFreq[kNotes][kColumns] = {};
    int m_nManualNote = 0;
    int m_nManualOctave = -1;
    int m_nLowestOctave = kDefaultLowestOctave;
};

} // namespace orv

/*
 * Builds an equal-tempered frequency table from the A reference and finds which note a measured
 * frequency belongs to, with its deviation in this program's linear cents. BuildNoteTable fills
 * each octave column from its A upward by the semitone ratio. FindNote either scans that table
 * automatically or checks the target set by SetManualTarget. The first cell within plus or minus
 * 50 cents wins, so the table must be built before any search.
 */
#include "analysis/NoteModel.h"

#include <cmath>

namespace orv {

const char* const g_NoteNames[12] = {"A",  "A#", "B", "C",  "C#", "D",
                                     "D#", "E",  "F", "F#", "G",  "G#"};

double CentsFromTarget(double f, double t) {
    // Example: t = 440 gives a denominator of 0.25432, so f = 441 reads about 3.93 cents. A zero
    // target gives a non-finite value, which FindNote rejects.
    return (f - t) / (t * 1.000578 - t);
}

namespace {

bool InWindow(double cents) {
    return cents >= -50.0 && cents <= 50.0;
}

bool ValidCell(int note, int octave) {
    return note >= 0 && note < NoteModel::kNotes && octave >= 1 && octave < NoteModel::kColumns;
}

} // namespace

NoteModel::NoteModel() {
    BuildNoteTable();
}

void NoteModel::BuildNoteTable() {
    const double r = std::pow(2.0, 0.08333333333333333);
    for (int i = 0; i < kColumns; ++i) {
        // Column i starts at A of octave i: i = 4 gives 440 Hz, i = 2 gives 110 Hz, and i = 0
        // gives 27.5 Hz.
        m_NoteFreq[0][i] = std::pow(2.0, i - 4) * m_dAFrequency;
        for (int j = 1; j < kNotes; ++j) {
            m_NoteFreq[j][i] = r * m_NoteFreq[j - 1][i];
        }
    }
}

void NoteModel::SetManualTarget(int octave, int note) {
    m_nManualOctave = octave;
    m_nManualNote = note;
}

double NoteModel::NoteFreq(int note, int octave) const {
    // Column 0 is readable only while the automatic search starts at octave 0.
    if (octave == 0 && m_nLowestOctave == 0 && note >= 0 && note < kNotes) {
        return m_NoteFreq[note][0];
    }
    return ValidCell(note, octave) ? m_NoteFreq[note][octave] : 0.0;
}

double NoteModel::FindNote(double fineHz, double coarseHz, int mode, int& note, int& octave,
                           double& coarseCents) const {
    note = -1;
    octave = -1;
    coarseCents = NO_NOTE_CENTS;

    // A deviation that is not a finite number would reach the needle as
    // garbage; it never names a note.
    auto matched = [&](int j, int i, double fineCents) {
        const double coarse = CentsFromTarget(coarseHz, m_NoteFreq[j][i]);
        coarseCents = std::isfinite(coarse) ? coarse : NO_NOTE_CENTS;
        note = j;
        octave = i;
        return fineCents;
    };

    if (mode == kModeManual) {
        if (m_nManualOctave != -1) {
            if (!ValidCell(m_nManualNote, m_nManualOctave)) {
                return NO_NOTE_CENTS;
            }
            const double d = CentsFromTarget(fineHz, m_NoteFreq[m_nManualNote][m_nManualOctave]);
            if (!std::isfinite(d)) {
                return NO_NOTE_CENTS;
            }
            return matched(m_nManualNote, m_nManualOctave, d);
        }
        if (m_nManualNote < 0 || m_nManualNote >= kNotes) {
            return NO_NOTE_CENTS;
        }
        // With any octave allowed, only octaves 2..11 are tried, lowest first.
        for (int i = 2; i <= 11; ++i) {
            const double d = CentsFromTarget(fineHz, m_NoteFreq[m_nManualNote][i]);
            if (InWindow(d)) {
                return matched(m_nManualNote, i, d);
            }
        }
        return NO_NOTE_CENTS;
    }

    // The scan goes from the lowest octave up, notes in table order, and returns on the first
    // match.
    for (int i = m_nLowestOctave; i <= 9; ++i) {
        for (int j = 0; j < kNotes; ++j) {
            const double d = CentsFromTarget(fineHz, m_NoteFreq[j][i]);
            if (InWindow(d)) {
                return matched(j, i, d);
            }
        }
    }
    return NO_NOTE_CENTS;
}

} // namespace orv

#pragma once

#include "analysis/NoteModel.h"
#include "platform/Dc.h"

#include <QString>
#include <QWidget>

namespace orv {

class CNeedleMeter;

// Names the note of the latest pitch estimates, shows it with its octave, the
// target frequency and both estimates, and hands the deviations to the needle
// meter whenever it paints. A click switches between the note view and the
// frequency view.
class CNoteDisplay : public QWidget {
    Q_OBJECT
public:
    // What one paint shows, worked out from the estimates and the model.
    struct Reading {
        int note = -1;
        int octave = -1;      // classic numbering
        int shownOctave = -1; // in the chosen numbering
        double fineCents = NO_NOTE_CENTS;
        double coarseCents = NO_NOTE_CENTS;
        QString name;       // a note name or "-"
        QString targetText; // "A4=440.00 Hz" or "0.00 Hz"
    };

    // Where the note view puts each text, and in which font, for a client
    // rectangle in 100 % units. The two estimates share the bottom row with a
    // gap for every value up to 9999.99 Hz; the cents figure has a row of its
    // own between the letter and the estimates.
    struct NoteLayout {
        Font letter;  // the note letter
        Font sharp;   // the "#" beside it
        Font label;   // octave number and "octave"
        Font target;  // "A4=440.00 Hz", fitted to the width
        Font figures; // both estimates, fitted so two widest values fit side by side
        Font cents;   // the cents figure, fitted to the width
        QPoint letterOne, letterTwo, sharpAt, octaveAt, octaveLabelAt, targetAt, centsAt, fineAt,
            coarseAt;
        int gap = 0; // the least space between the two estimates
    };
    static NoteLayout LayoutFor(const Rect& r, const QString& target, const QString& cents);

    // "+3.2 ¢": the fine deviation signed, one decimal; "-" without a reading.
    static QString CentsText(const Reading& r);
    // "%.2f Hz", "0.00 Hz" for no estimate.
    static QString HzText(double hz);

    explicit CNoteDisplay(QWidget* parent = nullptr);

    [[nodiscard]] double AFrequency() const { return m_Model.m_dAFrequency; }
    // Takes effect at the next BuildNoteTable.
    void SetAFrequency(double hz) { m_Model.m_dAFrequency = hz; }
    void BuildNoteTable() { m_Model.BuildNoteTable(); }
    // The first octave of the automatic search (0 for the precise estimate).
    void SetLowestOctave(int octave) {
        m_Model.SetLowestOctave(octave);
        update();
    }
    [[nodiscard]] int LowestOctave() const { return m_Model.LowestOctave(); }
    void SetManualTarget(int octave, int note) { m_Model.SetManualTarget(octave, note); }
    [[nodiscard]] int ManualNote() const { return m_Model.m_nManualNote; }
    [[nodiscard]] int ManualOctave() const { return m_Model.m_nManualOctave; }
    [[nodiscard]] double NoteFreq(int note, int octave) const {
        return m_Model.NoteFreq(note, octave);
    }

    void SetFrequencies(double coarseHz, double fineHz);
    void SetNeedle(CNeedleMeter* pNeedle) { m_pNeedle = pNeedle; }
    // The owner's mode (0 automatic, 1 manual), read at every paint; nullptr means automatic.
    void SetModeSource(const int* pMode) { m_pMode = pMode; }
    // Calibration in cents, read at every paint: a positive value makes the
    // read-out and the needles that many cents flatter.
    void SetCalibrationSource(const double* pCents) { m_pCalibration = pCents; }

    // kOctaveNumberingClassic or kOctaveNumberingScientific; the number shown,
    // never the note or its frequency.
    void SetOctaveNumbering(int numbering);
    [[nodiscard]] int OctaveNumbering() const { return m_nOctaveNumbering; }

    [[nodiscard]] int ViewMode() const { return m_nViewMode; }
    [[nodiscard]] Reading Read() const;
    void Render(Dc& target, const Rect& r) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    NoteModel m_Model;
    CNeedleMeter* m_pNeedle = nullptr;
    double m_dCoarseHz = 0.0;
    double m_dFineHz = 0.0;
    int m_nViewMode = 0;
    int m_nOctaveNumbering = kOctaveNumberingClassic;
    const int* m_pMode = nullptr;
    const double* m_pCalibration = nullptr;
};

} // namespace orv

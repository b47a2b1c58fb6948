#pragma once

#include "dialogs/DialogBase.h"

#include <array>

class QButtonGroup;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace orv {

// Asks for the manual tuning target: one of the twelve notes and an octave,
// or "Any" octave.
class CNoteSelectDlg : public DialogBase {
    Q_OBJECT
public:
    explicit CNoteSelectDlg(QWidget* parent = nullptr);

    QString m_strOctave = QStringLiteral("5");
    int m_nNote = 0;

    // The octave labels in this numbering (kOctaveNumberingClassic or
    // kOctaveNumberingScientific) for the checked note; the items keep their
    // classic octave as data.
    void SetOctaveNumbering(int numbering);
    // The classic octave of the chosen item, -1 for "Any" or no item.
    [[nodiscard]] int ChosenOctave() const;

    // Controls by their template ids, for the code and tests that drive them.
    [[nodiscard]] QRadioButton* NoteButton(int note) const { return m_pNotes.at(note); }
    [[nodiscard]] QComboBox* OctaveList() const { return m_pOctave; }
    [[nodiscard]] QPushButton* OkButton() const { return m_pOk; }
    [[nodiscard]] QPushButton* CancelButton() const { return m_pCancel; }

protected:
    void DoDataExchange(DataExchange& dx) override;

private:
    void RelabelOctaves();
    int m_nOctaveNumbering = 0;
    std::array<QRadioButton*, 12> m_pNotes{};
    QButtonGroup* m_pNoteGroup = nullptr;
    QComboBox* m_pOctave = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};

// The main window's side of the "Manual" button up to the dialog's answer:
// preselects the current target, runs the dialog and, on OK, returns true with
// the chosen note (0..11) and octave (-1 for any octave). On Cancel returns
// false and leaves both values as they were. Octaves are classic numbers in
// and out; octaveNumbering (0 classic, 1 scientific) only changes the labels.
bool RunNoteSelect(QWidget* parent, int& manualNote, int& manualOctave, int octaveNumbering = 0);

} // namespace orv

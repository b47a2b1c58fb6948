#pragma once

#include <QString>
#include <QWidget>

#include <initializer_list>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QSlider;

namespace orv {

// Moves values between a dialog's controls and its members with the rules that
// dialog code written for data exchange expects. Save = controls -> members.
// A failed validation shows "Please enter a number.", puts the focus back in the
// offending box and marks the exchange failed; later steps still run but the
// caller must not close the dialog.
class DataExchange {
public:
    explicit DataExchange(bool saveAndValidate) : m_bSaveAndValidate(saveAndValidate) {}

    [[nodiscard]] bool Saving() const { return m_bSaveAndValidate; }
    [[nodiscard]] bool Failed() const { return m_bFailed; }

    // Load: selects the first item that begins with the text, without regard to
    // case (nothing when none does). Save: the selected item's text, or empty.
    void CBString(QComboBox* combo, QString& value);
    void CBIndex(QComboBox* combo, int& index);
    // The index of the checked button of the group, -1 when none is.
    void Radio(std::initializer_list<QAbstractButton*> group, int& index);
    void Check(QAbstractButton* box, int& value);
    void Slider(QSlider* slider, int& position);
    void Text(QLineEdit* edit, QString& value);
    // Shown with 15 significant digits (440.0 as "440").
    void Text(QLineEdit* edit, double& value);

private:
    bool m_bSaveAndValidate;
    bool m_bFailed = false;
};

// Formats a double the way the exchange shows it.
QString FormatDouble15(double value);

} // namespace orv

#pragma once

#include "dialogs/DialogBase.h"

class QLineEdit;

namespace orv {

// Reads a typed tempo: empty when `text` is a whole number from 1 to 350
// (then written to `tempo`), otherwise the message that says what is wrong.
QString TempoInputError(const QString& text, int& tempo);

// Asks for an exact tempo in quarter notes per minute. OK with a text that is
// not a tempo shows why and keeps the dialog open with the text selected.
class TempoDialog : public DialogBase {
    Q_OBJECT
public:
    explicit TempoDialog(QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* Edit() const { return m_edit; }

    int m_nTempo = 120;

protected:
    void DoDataExchange(DataExchange& dx) override;
    void OnOK() override;

private:
    QLineEdit* m_edit = nullptr;
};

// Runs the dialog starting at `tempo`; true and the new tempo after OK.
bool RunTempoDialog(QWidget* parent, int& tempo);

} // namespace orv

/*
 * Checks a typed tempo and asks for one in a small dialog. TempoDialog only fills its edit from
 * m_nTempo when loading; on OK it parses the edit with TempoInputError itself, shows the message
 * and stays open on error, and stores the tempo and accepts through the base OnOK only when the
 * text passes. RunTempoDialog copies the tempo in before DoModal and out after OK.
 */
#include "TempoDialog.h"

#include "platform/Desktop.h"
#include "platform/DialogUnits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace orv {

namespace {
constexpr int kMinTempo = 1;
constexpr int kMaxTempo = 350;
} // namespace

QString TempoInputError(const QString& text, int& tempo) {
    QString range =
        QStringLiteral("Please enter a tempo from %1 to %2.").arg(kMinTempo).arg(kMaxTempo);
    bool number = false;
    // Parsed as a double after trimming, so " 1.2e2 " or "120.0" pass as 120 and "120.5" reaches
    // the whole-number check.
    const double value = text.trimmed().toDouble(&number);
    // isfinite turns away infinities or NaN that the parser may accept as numbers.
    if (!number || !std::isfinite(value)) {
        return QStringLiteral("Please enter a number.\n") + range;
    }
    if (value != std::floor(value)) {
        return QStringLiteral("Please enter a whole number.\n") + range;
    }
    if (value < kMinTempo || value > kMaxTempo) {
        return range;
    }
    // The cast comes after the range check, so it never sees a value outside 1 to 350.
    tempo = static_cast<int>(value);
    return {};
}

TempoDialog::TempoDialog(QWidget* parent) : DialogBase(parent, QStringLiteral("Tempo"), 150, 58) {
    auto* label = new QLabel(QStringLiteral("Tempo (1 to 350):"), this);
    label->setGeometry(DluRect(7, 9, 90, 10));
    m_edit = new QLineEdit(this);
    m_edit->setGeometry(DluRect(100, 7, 40, 14));
    m_edit->setMaxLength(12);
    label->setBuddy(m_edit);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(DluRect(23, 36, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(DluRect(79, 36, 50, 14));
    connect(ok, &QPushButton::clicked, this, &TempoDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &TempoDialog::reject);
}

void TempoDialog::DoDataExchange(DataExchange& dx) {
    // Nothing is read back on save; OnOK parses the edit before the base exchange runs.
    if (!dx.Saving()) {
        m_edit->setText(QString::number(m_nTempo));
        m_edit->selectAll();
        m_edit->setFocus();
    }
}

void TempoDialog::OnOK() {
    // TempoInputError writes tempo only on success, so on error this keeps the old value.
    int tempo = m_nTempo;
    const QString error = TempoInputError(m_edit->text(), tempo);
    if (!error.isEmpty()) {
        AppMessageBox(error, MessageIcon::Exclamation, this);
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    m_nTempo = tempo;
    // The base runs its own exchange, which reads nothing here, then accepts.
    DialogBase::OnOK();
}

bool RunTempoDialog(QWidget* parent, int& tempo) {
    TempoDialog dlg(parent);
    dlg.m_nTempo = tempo;
    if (dlg.DoModal() != QDialog::Accepted) {
        return false;
    }
    tempo = dlg.m_nTempo;
    return true;
}

} // namespace orv

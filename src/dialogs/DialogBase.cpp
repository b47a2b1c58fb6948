#include "DialogBase.h"

#include "platform/DialogUnits.h"

namespace orv {

CDialogBase::CDialogBase(QWidget* parent, const QString& caption, int width, int height)
    : QDialog(parent) {
    setWindowTitle(caption);
    // The templates' face where it exists, else one of its widths: the
    // layouts are in units of that font and clip with a wider one.
    QFont dialogFont;
    dialogFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                            QStringLiteral("Liberation Sans")});
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    setFixedSize(DluRect(0, 0, width, height).size());
}

int CDialogBase::DoModal() {
    OnInitDialog();
    return exec();
}

bool CDialogBase::UpdateData(bool saveAndValidate) {
    DataExchange dx(saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

bool CDialogBase::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialogBase::OnOK() {
    if (UpdateData(true)) {
        QDialog::accept();
    }
}

void CDialogBase::OnCancel() {
    QDialog::reject();
}

void CDialogBase::accept() {
    OnOK();
}

void CDialogBase::reject() {
    OnCancel();
}

} // namespace orv

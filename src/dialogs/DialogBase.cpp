#include "DialogBase.h"

#include "platform/DialogUnits.h"

namespace orv {

CDialogBase::CDialogBase(QWidget* parent, const QString& caption, int width, int height)
    : QDialog(parent) {
    setWindowTitle(caption);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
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

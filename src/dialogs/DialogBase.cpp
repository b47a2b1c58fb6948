#include "DialogBase.h"

#include "platform/DialogUnits.h"

namespace orv {

DialogBase::DialogBase(QWidget* parent, const QString& caption, int width, int height)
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

int DialogBase::DoModal() {
    OnInitDialog();
    return exec();
}

bool DialogBase::UpdateData(bool saveAndValidate) {
    DataExchange dx(saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

bool DialogBase::OnInitDialog() {
    UpdateData(false);
    return true;
}

void DialogBase::OnOK() {
    if (UpdateData(true)) {
        QDialog::accept();
    }
}

void DialogBase::OnCancel() {
    QDialog::reject();
}

void DialogBase::accept() {
    OnOK();
}

void DialogBase::reject() {
    OnCancel();
}

} // namespace orv

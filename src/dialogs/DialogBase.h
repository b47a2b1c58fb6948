#pragma once

#include "platform/DataExchange.h"

#include <QDialog>

namespace orv {

// The modal-dialog protocol the dialogs of this folder share: members are
// written into the controls before the dialog shows, read back by OK, and a
// failed exchange keeps the dialog open.
class DialogBase : public QDialog {
    Q_OBJECT
public:
    // width and height in dialog units of the template.
    DialogBase(QWidget* parent, const QString& caption, int width, int height);

    // QDialog::Accepted or QDialog::Rejected.
    int DoModal();
    // true: controls -> members. False when validation failed.
    bool UpdateData(bool saveAndValidate = true);

    // OK and Cancel, by button, key or close box, go through OnOK / OnCancel.
    void accept() override;
    void reject() override;

protected:
    virtual void DoDataExchange(DataExchange& dx) = 0;
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
};

} // namespace orv

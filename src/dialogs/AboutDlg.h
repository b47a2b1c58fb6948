#pragma once

#include "dialogs/DialogBase.h"
#include "dialogs/LinkLabel.h"

class QPushButton;

namespace orv {

// Names the program and its version and links to the product's web site.
class CAboutDlg : public DialogBase {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    CLinkLabel m_link;

    [[nodiscard]] QLabel* IconLabel() const { return m_pIcon; }
    [[nodiscard]] QPushButton* OkButton() const { return m_pOk; }

protected:
    void DoDataExchange(DataExchange& dx) override;
    bool OnInitDialog() override;

private:
    QLabel* m_pIcon = nullptr;
    QPushButton* m_pOk = nullptr;
};

// The application icon in every size the resources hold.
QIcon ApplicationIcon();

} // namespace orv

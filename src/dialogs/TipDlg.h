#pragma once

#include "dialogs/DialogBase.h"

#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace orv {

inline constexpr int kTipCount = 9;
extern const char* const g_Tips[kTipCount];

// One hint about the program at a time. Every construction moves on to the
// next tip and every destruction stores the position, shown or not, so each
// start of the program shows a different tip.
class CTipDlg : public DialogBase {
    Q_OBJECT
public:
    explicit CTipDlg(QWidget* parent = nullptr);
    ~CTipDlg() override;
    CTipDlg(const CTipDlg&) = delete;
    CTipDlg& operator=(const CTipDlg&) = delete;

    int m_bStartup = 1;
    QString m_strTip;
    int m_nTipPos = 0;

    [[nodiscard]] QCheckBox* StartupCheck() const { return m_pStartup; }
    [[nodiscard]] QLabel* TipText() const { return m_pTipText; }
    [[nodiscard]] QPushButton* NextButton() const { return m_pNext; }
    [[nodiscard]] QPushButton* CloseButton() const { return m_pClose; }
    // The white area the bulb and the tip sit in, in the dialog's coordinates.
    [[nodiscard]] QRect TipArea() const;

protected:
    void DoDataExchange(DataExchange& dx) override;
    void OnOK() override;
    void OnNextTip();
    void paintEvent(QPaintEvent* event) override;

private:
    void NextTip();

    QWidget* m_pTipAreaMarker = nullptr;
    QLabel* m_pTipText = nullptr;
    QCheckBox* m_pStartup = nullptr;
    QPushButton* m_pNext = nullptr;
    QPushButton* m_pClose = nullptr;
};

// Start-up: shows the tips when the user wants them, but never for an
// embedded or automation start (arguments as QCoreApplication gives them,
// the program's name first).
void ShowTipAtStartup(const QStringList& arguments);

// The Help menu's "Tip Of The Day": shows the tips whatever the start-up choice.
void ShowTipDialog(QWidget* parent);

} // namespace orv

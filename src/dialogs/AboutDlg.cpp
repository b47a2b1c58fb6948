/*
 * Builds the About box in code: the icon, the version text, a short notice, a link to the web site
 * and an OK button, each placed with DluRect. ApplicationIcon gathers the icon in eight sizes from
 * resources. The link's target is set in OnInitDialog, after the base class's own set-up.
 */
#include "AboutDlg.h"

#include "platform/AppConfig.h"
#include "platform/DialogUnits.h"

#include <QIcon>
#include <QPushButton>

namespace orv {

QIcon ApplicationIcon() {
    QIcon icon;
    // Each size is registered under its own QSize, so Qt picks the closest file for whatever size
    // it draws.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/res/icons/orvandel-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : DialogBase(parent, QStringLiteral("About Orvandel"), 166, 87), m_link(this) {
    // A static icon shows the icon at its own size, 32 x 32, from its corner.
    m_pIcon = new QLabel(this);
    const QRect iconPlace = DluRect(11, 17, 20, 20);
    // Only the position comes from the rect; the size is fixed at 32 x 32 pixels to match the
    // file.
    m_pIcon->setGeometry(iconPlace.x(), iconPlace.y(), 32, 32);
    m_pIcon->setPixmap(QPixmap(QStringLiteral(":/res/icons/orvandel-32.png")));

    auto* version = new QLabel(QString::fromLatin1(config::kVersionText), this);
    version->setTextFormat(Qt::PlainText);
    version->setGeometry(DluRect(55, 10, 77, 8));

    auto* notice = new QLabel(QStringLiteral("Tuner, tones and metronome."), this);
    notice->setGeometry(DluRect(40, 25, 108, 8));

    m_link.setText(QString::fromLatin1(config::kWebSite));
    m_link.setGeometry(DluRect(44, 42, 87, 10));

    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setGeometry(DluRect(57, 66, 50, 14));
    m_pOk->setDefault(true);
    connect(m_pOk, &QPushButton::clicked, this, &CAboutDlg::accept);
}

void CAboutDlg::DoDataExchange(DataExchange& /*dx*/) {}

bool CAboutDlg::OnInitDialog() {
    DialogBase::OnInitDialog();
    // The link's text and its target are both the web site address.
    m_link.SetLink(QString::fromLatin1(config::kWebSite), QString::fromLatin1(config::kWebSite));
    return true;
}

} // namespace orv

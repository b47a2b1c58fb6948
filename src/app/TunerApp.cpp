#include "app/TunerApp.h"

#include "mainwnd/HelpPage.h"
#include "mainwnd/TunerDlg.h"
#include "platform/AppConfig.h"
#include "platform/Desktop.h"

#if __has_include("dialogs/TipDlg.h")
#include "dialogs/TipDlg.h"
#define ORV_HAVE_TIPDLG 1
#endif

#include <QFile>
#include <QIcon>

namespace orv {

CTunerApp::CTunerApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(config::kAppName));
    setApplicationVersion(QString::fromLatin1(config::kVersionText));
    if (QFile::exists(QStringLiteral(":/res/orvandel.png"))) {
        setWindowIcon(QIcon(QStringLiteral(":/res/orvandel.png")));
    }
}

int CTunerApp::InitInstance() {
    CTunerDlg dlg;
    m_pszHelpFilePath = HelpPageBeside(ExeDir());
    connect(&dlg, &CTunerDlg::helpRequested, this, &CTunerApp::WinHelp);
#ifdef ORV_HAVE_TIPDLG
    ShowTipAtStartup(arguments());
#endif
    dlg.DoModal();
    return 0;
}

void CTunerApp::WinHelp() {
    OpenHelpPage(m_pszHelpFilePath, activeWindow());
}

} // namespace orv

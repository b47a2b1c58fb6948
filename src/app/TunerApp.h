#pragma once

#include <QApplication>
#include <QString>

namespace orv {

// The application: runs the main window modally for the whole life of the
// process and answers every help request with the help page.
class CTunerApp : public QApplication {
    Q_OBJECT
public:
    CTunerApp(int& argc, char** argv);

    // Start-up, the main window's run and its end; the process exit code.
    int InitInstance();
    // Opens the help page beside the executable, whatever was asked for.
    void WinHelp();

    QString m_pszHelpFilePath;
};

} // namespace orv

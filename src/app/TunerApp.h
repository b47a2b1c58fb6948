#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>

namespace orv {

class CTunerDlg;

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

private:
    // SIGTERM, SIGINT and SIGHUP close the windows the ordinary way, so a
    // logout or Ctrl+C in a terminal still stops the devices and saves.
    void HandleTerminationSignals();
    void OnTerminationSignal();

    QPointer<CTunerDlg> m_pMainWnd;
    bool m_bTerminating = false;
};

} // namespace orv

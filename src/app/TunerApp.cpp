/*
 * Runs the application: the constructor names it, sets its icon and routes SIGTERM, SIGINT and
 * SIGHUP into the event loop, and InitInstance shows the start-up tip and then runs the main
 * dialog modally until it closes. The signal handler only writes one byte to a socket pair. A
 * socket notifier on the other end wakes the Qt thread, which starts a repeating sweep that closes
 * the other top-level windows and then the main window. m_bTerminating is shared by both paths, so
 * a signal that arrives during start-up keeps the main dialog from ever opening.
 */
#include "app/TunerApp.h"

#include "dialogs/AboutDlg.h"
#include "dialogs/TipDlg.h"
#include "mainwnd/HelpPage.h"
#include "mainwnd/TunerDlg.h"
#include "platform/AppConfig.h"
#include "platform/Desktop.h"

#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace orv {
namespace {

// Both ends of the socket pair; each stays -1 until HandleTerminationSignals creates it.
int g_signalPipe[2] = {-1, -1};

// Any thread, in a signal handler: only a write to the pipe.
void OnSignal(int /*signal*/) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

CTunerApp::CTunerApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(config::kAppName));
    setApplicationVersion(QString::fromLatin1(config::kVersionText));
    setWindowIcon(ApplicationIcon());
    HandleTerminationSignals();
}

int CTunerApp::InitInstance() {
    CTunerDlg dlg;
    m_pMainWnd = &dlg;
    m_pszHelpFilePath = HelpPageBeside(ExeDir());
    connect(&dlg, &CTunerDlg::helpRequested, this, &CTunerApp::WinHelp);
    ShowTipAtStartup(arguments());
    // A signal that came while the tip was showing has already set the flag, so the main window is
    // never opened.
    if (!m_bTerminating) {
        dlg.DoModal();
    }
    m_pMainWnd = nullptr;
    return 0;
}

void CTunerApp::WinHelp() {
    OpenHelpPage(m_pszHelpFilePath, activeWindow());
}

void CTunerApp::HandleTerminationSignals() {
    // If this fails, no handler is installed and the three signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &byte, 1);
        OnTerminationSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(s, &action, nullptr);
    }
}

void CTunerApp::OnTerminationSignal() {
    if (m_bTerminating) {
        return;
    }
    m_bTerminating = true;
    // Dialogs and message boxes first, also those that start-up still opens,
    // so their loops unwind; the main window's own close then does the
    // orderly shutdown.
    auto* sweep = new QTimer(this);
    connect(sweep, &QTimer::timeout, this, [this] {
        for (QWidget* w : topLevelWidgets()) {
            if (w != m_pMainWnd && w->isVisible() && w->isWindow() &&
                w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup) {
                w->close();
            }
        }
        // The main window is closed only once it is the active modal widget, that is, once no
        // other modal loop sits above it. Until then the 50 ms sweep keeps closing the others.
        if (m_pMainWnd && QApplication::activeModalWidget() == m_pMainWnd.data()) {
            m_pMainWnd->close();
        }
    });
    sweep->start(50);
}

} // namespace orv

/*
 * Starts and stops a private sound server through the pa-start and pa-stop scripts. While the
 * server runs, PULSE_SERVER points at its socket, and the destructor restores the earlier value.
 */
#include "PrivateServer.h"

#include "common/TestSupport.h"

#include <cstdlib>
#include <string>

namespace orv::test {

PrivateServer::PrivateServer() : m_oldServer(qgetenv("PULSE_SERVER")) {
    m_strScripts =
        QString::fromLocal8Bit(std::getenv("ORV_SOURCE_DIR")) + QStringLiteral("/scripts");
}

PrivateServer::~PrivateServer() {
    Stop();
    qputenv("PULSE_SERVER", m_oldServer);
}

bool PrivateServer::Start() {
    std::string out;
    const std::string cmd =
        (m_strScripts + QStringLiteral("/pa-start ") + m_dir.path()).toStdString();
    if (RunCommand(cmd, &out) != 0) {
        return false;
    }
    qputenv("PULSE_SERVER", ("unix:" + m_dir.path() + "/run/native").toUtf8());
    m_bRunning = true;
    return true;
}

void PrivateServer::Stop() {
    // Guards so the stop script runs once per successful start, even when the destructor follows
    // an explicit Stop.
    if (m_bRunning) {
        RunCommand((m_strScripts + QStringLiteral("/pa-stop ") + m_dir.path()).toStdString());
        m_bRunning = false;
    }
}

int PrivateServer::Pactl(const QString& arguments, QString* out) const {
    std::string text;
    // 2>&1 folds pactl's error output into the captured text.
    const int status = RunCommand(("pactl " + arguments + " 2>&1").toStdString(), &text);
    if (out != nullptr) {
        *out = QString::fromStdString(text);
    }
    return status;
}

} // namespace orv::test

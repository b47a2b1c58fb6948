#pragma once

#include <QString>
#include <QTemporaryDir>

namespace orv::test {

// A sound server of the test's own (scripts/pa-start), so that a test may stop,
// restart and rewire it without disturbing others; PULSE_SERVER points at it
// for this process and the commands it runs.
class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool Start();
    void Stop();
    [[nodiscard]] bool Running() const { return m_bRunning; }
    // Runs pactl with the arguments against this server; its exit status.
    int Pactl(const QString& arguments, QString* out = nullptr) const;

private:
    QTemporaryDir m_dir;
    QString m_strScripts;
    QByteArray m_oldServer;
    bool m_bRunning = false;
};

} // namespace orv::test

/*
 * Implements the shared test helpers: an event-pumping wait, a timer-driven watcher that answers
 * message boxes, environment and shell access, and a per-test settings file. WaitFor and the
 * watcher both rely on a running Qt event loop, so the watcher only sees a box while something
 * processes events, such as WaitFor or a modal dialog's own loop.
 */
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace orv::test {

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeout.count()) {
            // Past the timeout pred() is asked once more, so a condition that became true during
            // the last batch of events still counts.
            return pred();
        }
        // Each pass handles events for at most 10 ms before pred() is checked again.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct MessageBoxWatcher::Impl {
    QTimer timer;
    QStringList texts;
    QStringList details;
};

MessageBoxWatcher::MessageBoxWatcher() : m_impl(new Impl) {
    m_impl->timer.setInterval(20);
    // The lambda captures the Impl pointer rather than this; the timer lives inside Impl, so
    // deleting Impl also stops the timer and drops the connection.
    QObject::connect(&m_impl->timer, &QTimer::timeout, [impl = m_impl] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box != nullptr && box->isVisible()) {
                impl->texts << box->text();
                impl->details << box->detailedText();
                // done() closes the box and ends its modal loop, so the code that showed it
                // carries on.
                box->done(QMessageBox::Ok);
            }
        }
    });
    m_impl->timer.start();
}

MessageBoxWatcher::~MessageBoxWatcher() {
    delete m_impl;
}

QStringList MessageBoxWatcher::Texts() const {
    return m_impl->texts;
}

QStringList MessageBoxWatcher::Details() const {
    return m_impl->details;
}

std::string PulseServer() {
    const char* s = std::getenv("PULSE_SERVER");
    return s != nullptr ? std::string(s) : std::string();
}

int RunCommand(const std::string& command, std::string* out) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::array<char, 4096> chunk{};
    std::string text;
    size_t n = 0;
    // Output is read to end of file before pclose, so the command has finished by the time its
    // status is taken.
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        text.append(chunk.data(), n);
    }
    const int status = pclose(pipe);
    if (out != nullptr) {
        *out = text;
    }
    // A failed popen and a command ended by a signal both give -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QString OwnSettings(const QString& folder, const QByteArray& ini) {
    const QDir dir(folder);
    // The profile goes under folder/config, while the settings file sits directly in folder.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QString path = dir.filePath(QStringLiteral("Orvandel.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(ini) != ini.size()) {
        return {};
    }
    return path;
}

} // namespace orv::test

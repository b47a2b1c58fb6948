#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <string>

namespace orv::test {

// Sanitized builds run everything several times slower: checks of how soon
// something happens allow for that there, and keep their goal in the plain build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// Runs the Qt event loop until pred() holds or the timeout passes; returns pred().
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

// Answers the next modal dialogs as a user would: each time a message box
// shows, records its text and presses its default button. Lives for one scope.
class MessageBoxWatcher {
public:
    MessageBoxWatcher();
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
    [[nodiscard]] QStringList Texts() const;
    // The details each box held behind its button, in the same order.
    [[nodiscard]] QStringList Details() const;

private:
    struct Impl;
    Impl* m_impl;
};

// The private sound server's native socket, from scripts/pa-start; empty when
// the tests run without one.
std::string PulseServer();
// Runs a shell command with the test environment; returns its exit status and
// fills out with its standard output.
int RunCommand(const std::string& command, std::string* out = nullptr);

// Gives the test a settings file and application profile of its own inside
// `folder`: the profile becomes XDG_CONFIG_HOME and the settings file holds
// `ini`. Returns the settings file's path, empty when it cannot be written.
QString OwnSettings(const QString& folder, const QByteArray& ini);

} // namespace orv::test

// A backend's reason for failing reaches the log under its category when the
// rules ask for it, and nothing is printed when they do not.

#include "platform/Log.h"
#include "platform/Mixer.h"
#include "platform/WaveIn.h"
#include "platform/WaveOut.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

struct Logged {
    std::string category;
    std::string text;
};

std::mutex g_loggedLock;
std::vector<Logged> g_logged; // guarded by g_loggedLock

// Any thread: a device may log from its own.
void Collect(QtMsgType /*type*/, const QMessageLogContext& context, const QString& message) {
    std::lock_guard lock(g_loggedLock);
    g_logged.push_back(
        {context.category != nullptr ? context.category : "", message.toStdString()});
}

// Collects what is logged while it lives, under the rules it is given, with
// the sound server pointed at a socket nobody listens on.
class LogCapture {
public:
    explicit LogCapture(const QString& rules) {
        if (const char* old = std::getenv("PULSE_SERVER")) {
            m_server = old;
        }
        setenv("PULSE_SERVER", "unix:/nonexistent/orvandel/native", 1);
        {
            std::lock_guard lock(g_loggedLock);
            g_logged.clear();
        }
        QLoggingCategory::setFilterRules(rules);
        m_previous = qInstallMessageHandler(&Collect);
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        if (m_server) {
            setenv("PULSE_SERVER", m_server->c_str(), 1);
        } else {
            unsetenv("PULSE_SERVER");
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages of one category that contain `part`.
    static std::vector<std::string> Find(const std::string& category, const std::string& part) {
        std::lock_guard lock(g_loggedLock);
        std::vector<std::string> found;
        for (const Logged& entry : g_logged) {
            if (entry.category == category && entry.text.find(part) != std::string::npos) {
                found.push_back(entry.text);
            }
        }
        return found;
    }

    // Every message of our own categories.
    static std::size_t Ours() {
        std::lock_guard lock(g_loggedLock);
        std::size_t n = 0;
        for (const Logged& entry : g_logged) {
            n += entry.category.rfind("orvandel.", 0) == 0 ? 1 : 0;
        }
        return n;
    }

private:
    QtMessageHandler m_previous = nullptr;
    std::optional<std::string> m_server;
};

// Opens capture, playback and the mixer against the dead server; returns the
// backend texts capture and playback left for the caller.
std::vector<std::string> FailEveryOpen() {
    std::vector<std::string> reasons;
    std::unique_ptr<IWaveInDevice> in;
    EXPECT_NE(WaveInOpen(in, kWaveInMapper, AudioFormat{1, 8000, 16}, [](WaveHeader*) {}),
              kAudioOk);
    reasons.push_back(LastAudioError());
    std::unique_ptr<IWaveOutDevice> out;
    EXPECT_NE(WaveOutOpen(out, AudioFormat{}, {}), kAudioOk);
    reasons.push_back(LastAudioError());
    std::unique_ptr<IMixer> mixer;
    EXPECT_NE(MixerOpen(mixer, 0), kAudioOk);
    return reasons;
}

TEST(AudioLog, BackendTextsOfFailedOpensAreLoggedUnderTheirCategoryWhenTheRulesAskForThem) {
    LogCapture capture(QStringLiteral("orvandel.*=true"));
    const std::vector<std::string> reasons = FailEveryOpen();

    ASSERT_EQ(reasons.size(), 2U);
    for (const std::string& reason : reasons) {
        EXPECT_FALSE(reason.empty());
    }
    EXPECT_EQ(LogCapture::Find("orvandel.audio", "capture open failed: " + reasons[0]).size(), 1U);
    EXPECT_EQ(LogCapture::Find("orvandel.audio", "output open failed: " + reasons[1]).size(), 1U);
    // libpulse's own words for a socket nobody listens on.
    EXPECT_FALSE(LogCapture::Find("orvandel.mixer", "Connection refused").empty());
}

TEST(AudioLog, DefaultRulesPrintNothing) {
    if (std::getenv("QT_LOGGING_RULES") != nullptr) {
        GTEST_SKIP() << "QT_LOGGING_RULES is set for this run";
    }
    LogCapture capture{QString()};
    EXPECT_FALSE(lcAudio().isWarningEnabled());
    EXPECT_FALSE(lcMixer().isWarningEnabled());
    FailEveryOpen();
    EXPECT_EQ(LogCapture::Ours(), 0U);
}

} // namespace
} // namespace orv

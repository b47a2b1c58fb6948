#include "PrivateServer.h"
#include "Probe.h"
#include "common/TestSupport.h"
#include "mainwnd/TunerDlg.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace orv::test {
namespace {

long ResidentKiB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The window runs on the sine source while a script works every control at
// random every 100 to 500 ms, restarting the sound server about every sixtieth
// time. Each command must return within a second, the tuner must still hear
// its input at the end, and after the first minute the resident memory may grow by less than 2 MB
// (after the first third in shorter runs). Resident size swings by megabytes as tone and metronome
// streams open and close, so what is compared is its floor: the lowest
// reading in the minute after the baseline against the lowest in the last.
TEST(Soak, RandomUseForMinutes) {
    if (PulseServer().empty()) {
        GTEST_SKIP() << "needs pulseaudio (the suite's server is not running)";
    }
    const char* env = std::getenv("ORV_SOAK_SECONDS");
    const int seconds = env != nullptr ? std::atoi(env) : 60;
    PrivateServer server;
    ASSERT_TRUE(server.Start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = OwnSettings(dir.path(), "[Orvandel]\nAudioSourceStr=Line In 440\n");
    ASSERT_FALSE(settings.isEmpty());
    CTunerDlg dlg(nullptr, settings);
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    PitchProbe probe(&dlg);
    MessageBoxWatcher watcher;

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(100, 500);
    // Action 7, one draw in sixty, restarts the sound server.
    std::uniform_int_distribution<int> action(0, 7 * 60 - 1);
    std::uniform_int_distribution<int> tempo(1, 350);

    QElapsedTimer clock;
    clock.start();
    qint64 slowest = 0;
    int slowestAction = -1;
    int actions = 0;
    int restarts = 0;
    // (second, lowest, highest) per ten seconds.
    struct Bucket {
        int second;
        long low;
        long high;
    };
    std::vector<Bucket> curve;
    std::vector<std::pair<qint64, long>> samples;
    while (clock.elapsed() < seconds * 1000LL) {
        QTest::qWait(pause(random));
        const int drawn = action(random);
        const int which = drawn < 7 * 59 ? drawn % 7 : 7;
        if (which == 7) {
            // Not a command: the window is left to notice and recover by itself.
            server.Stop();
            EXPECT_TRUE(WaitFor([&] { return dlg.ServerLost(); }, 2s));
            QTest::qWait(pause(random));
            EXPECT_TRUE(server.Start());
            ++restarts;
            continue;
        }
        QElapsedTimer answer;
        answer.start();
        switch (which) {
        case 0:
            dlg.OnTunerOnOff();
            break;
        case 1:
            dlg.OnToneStartStop();
            break;
        case 2:
            dlg.OnMetronomeStartStop();
            break;
        case 3: {
            const int n = dlg.m_comboSource->count();
            if (n > 0) {
                dlg.m_comboSource->setCurrentIndex(
                    static_cast<int>(random() % static_cast<unsigned>(n)));
                dlg.OnSourceChange();
            }
            break;
        }
        case 4:
            dlg.CycleNeedleRange();
            break;
        case 5:
            dlg.m_sliderTempo->setValue(tempo(random));
            break;
        default:
            dlg.m_sliderNoise->setValue(static_cast<int>(random() % 51));
            break;
        }
        if (answer.elapsed() > slowest) {
            slowest = answer.elapsed();
            slowestAction = which;
        }
        ++actions;
        const long kib = ResidentKiB();
        samples.emplace_back(clock.elapsed(), kib);
        const int second = static_cast<int>(clock.elapsed() / 1000);
        if (curve.empty() || second / 10 > curve.back().second / 10) {
            curve.push_back({second / 10 * 10, kib, kib});
        } else {
            curve.back().low = std::min(curve.back().low, kib);
            curve.back().high = std::max(curve.back().high, kib);
        }
    }
    // Back to a known state: tuner on, on the 440 Hz line.
    EXPECT_TRUE(WaitFor([&] { return !dlg.ServerLost(); }, 3s)) << "the server's return unseen";
    QTest::qWait(500);
    if (dlg.m_bTunerOn.load() == 0) {
        dlg.OnTunerOnOff();
    }
    dlg.m_comboSource->setCurrentIndex(dlg.m_comboSource->findText(QStringLiteral("Line In 440")));
    dlg.OnSourceChange();
    probe.Reset();
    EXPECT_TRUE(WaitFor([&] { return probe.Near(440.0, 1.5); }, 5s)) << "the tuner no longer hears";
    const long end = ResidentKiB();
    const qint64 settle = std::min(60, seconds / 3) * 1000LL;
    const qint64 window = std::min(60, seconds / 3) * 1000LL;
    const qint64 last = clock.elapsed() - window;
    long baseFloor = 0;
    long endFloor = 0;
    for (const auto& [ms, kib] : samples) {
        if (ms >= settle && ms < settle + window && (baseFloor == 0 || kib < baseFloor)) {
            baseFloor = kib;
        }
        if (ms >= last && ms >= settle + window && (endFloor == 0 || kib < endFloor)) {
            endFloor = kib;
        }
    }

    std::printf("soak: %d s, %d actions, %d server restarts, slowest answer %lld ms (action %d), "
                "messages %lld\n"
                "soak: rss_kib low-high per 10 s:",
                seconds, actions, restarts, static_cast<long long>(slowest), slowestAction,
                static_cast<long long>(watcher.Texts().size()));
    for (const Bucket& b : curve) {
        std::printf(" %ds=%ld-%ld", b.second, b.low, b.high);
    }
    std::printf(" end=%ld\nsoak: floor %ld KiB after %lld s, %ld KiB in the last %lld s\n", end,
                baseFloor, static_cast<long long>(settle / 1000), endFloor,
                static_cast<long long>(window / 1000));
    // Sanitized builds run many times slower; there a command stuck for good
    // still shows, a second's answer is the plain build's promise.
    EXPECT_LT(slowest, kSanitized ? 5000 : 1000) << "a command took too long to answer";
    EXPECT_TRUE(watcher.Texts().isEmpty()) << watcher.Texts().join(" | ").toStdString();
    if (baseFloor != 0 && endFloor != 0 && !kSanitized) {
        EXPECT_LT(endFloor - baseFloor, 2048) << "resident memory grew after the first minute";
    }
    dlg.OnClose();
}

} // namespace
} // namespace orv::test

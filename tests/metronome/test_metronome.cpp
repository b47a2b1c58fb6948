#include "metronome/MetronomeThread.h"

#include "common/TestSupport.h"
#include "tone/MonitorRecorder.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using orv::CMetronomeThread;
using orv::MetronomeShared;
using orv::test::MonitorRecorder;

const QString kMeasure = QStringLiteral(ORV_BESIDE_DIR "/met2.wav");
const QString kOther = QStringLiteral(ORV_BESIDE_DIR "/met1.wav");

TEST(MetronomePeriod, QuarterTempoDividedFirstThenByTheBeatNote) {
    struct Case {
        int tempo, denominator, ms;
    };
    for (const Case c : {Case{120, 4, 500}, Case{120, 8, 250}, Case{120, 2, 1000}, Case{350, 8, 85},
                         Case{1, 2, 120000}, Case{7, 4, 8571}, Case{0, 4, 0}, Case{-3, 4, 0},
                         Case{120, 0, 0}, Case{120, -4, 0}}) {
        EXPECT_EQ(orv::MetronomePeriodMs(c.tempo, c.denominator), c.ms)
            << c.tempo << "/" << c.denominator;
    }
}

TEST(Metronome, RefusesToStartWithoutAPeriodOrOwner) {
    MetronomeShared shared;
    CMetronomeThread metronome;
    metronome.CreateThread();
    EXPECT_TRUE(metronome.ThreadRunning());
    EXPECT_TRUE(orv::test::WaitFor([&] { return metronome.ThreadPolicy() >= 0; }, 2s));
    EXPECT_TRUE(metronome.ThreadPolicy() == SCHED_FIFO || metronome.ThreadPolicy() == SCHED_OTHER);
    metronome.Start(0, 4, &shared);
    EXPECT_EQ(metronome.TimerID(), 0U);
    metronome.Start(120, 0, &shared);
    EXPECT_EQ(metronome.TimerID(), 0U);
    metronome.Start(120, 4, nullptr);
    EXPECT_EQ(metronome.TimerID(), 0U);
    metronome.Start(120, 4, &shared);
    EXPECT_NE(metronome.TimerID(), 0U);
    metronome.Stop();
    EXPECT_EQ(metronome.TimerID(), 0U);
}

TEST(Metronome, CountsBeatsWithTheNumberReadAtEachBeat) {
    MetronomeShared shared;
    // Paths that do not exist: only the counting is under test here.
    shared.SetSounds(QStringLiteral("/nonexistent/m.wav"), QStringLiteral("/nonexistent/o.wav"));
    CMetronomeThread metronome;
    shared.m_nMetroN.store(3);
    // 100 ms beats: long enough that a slow (sanitized) poller sees each one.
    metronome.Start(600, 4, &shared);
    EXPECT_EQ(CMetronomeThread::s_nBeat.load(), 0);
    std::vector<int> seen;
    const auto until = Clock::now() + 4s;
    while (seen.size() < 7 && Clock::now() < until) {
        const int beat = CMetronomeThread::s_nBeat.load();
        if (beat != 0 && (seen.empty() || seen.back() != beat)) {
            seen.push_back(beat);
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 1, 2, 3, 1}));
    // Fewer than one beat a measure: every beat is a measure beat, no crash.
    shared.m_nMetroN.store(0);
    std::this_thread::sleep_for(350ms);
    EXPECT_EQ(CMetronomeThread::s_nBeat.load(), 1);
    metronome.Stop();
}

TEST(Metronome, SoundPathsAreReadAsAConsistentPair) {
    MetronomeShared shared;
    shared.SetSounds(QStringLiteral("measure-x"), QStringLiteral("other-x"));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            const QString tag = QString::number(i);
            shared.SetSounds(QStringLiteral("measure-") + tag, QStringLiteral("other-") + tag);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        QString measure;
        QString other;
        shared.Sounds(measure, other);
        ASSERT_FALSE(measure.isEmpty());
        ASSERT_EQ(measure.mid(8), other.mid(6));
    }
    stop.store(true);
    writer.join();
}

class MetronomePlayback : public ::testing::Test {
protected:
    void SetUp() override {
        if (orv::test::PulseServer().empty()) {
            GTEST_SKIP() << "PULSE_SERVER is not set";
        }
        m_shared.SetSounds(kMeasure, kOther);
    }

    // Records a reference sound placed at m_ref and then the metronome
    // started by `run`.
    std::vector<int16_t> Record(const std::function<void()>& run) {
        MonitorRecorder rec;
        EXPECT_TRUE(rec.Start());
        orv::SoundPlayerHold hold;
        // A beat an earlier test placed before it stopped still plays out,
        // up to the player's latency later: the recording counts from 300 ms
        // of silence on.
        EXPECT_TRUE(orv::test::WaitFor(
            [&] {
                const auto y = rec.SoFar();
                return y.size() >= 13230 &&
                       orv::test::PeakAbs(y, y.size() - 13230, y.size()) < 2000;
            },
            5s))
            << "no silence before the reference";
        const size_t quiet = rec.SamplesSoFar();
        m_ref = Clock::now();
        orv::PlaySoundAt(kOther, orv::SND_FILENAME | orv::SND_ASYNC, m_ref);
        std::this_thread::sleep_until(m_ref + 400ms);
        run();
        m_metronome.Stop();
        std::this_thread::sleep_for(400ms);
        std::vector<int16_t> x = rec.Stop();
        x.erase(x.begin(), x.begin() + static_cast<ptrdiff_t>(std::min(quiet, x.size())));
        return x;
    }

    // When a call ran, in ms after the reference: the moment it took as its
    // own lies between `from` and `to`. On a loaded machine the test's thread
    // may wait its turn on either side of the call, so the span is measured,
    // not assumed.
    struct Span {
        double from = 0.0;
        double to = 0.0;
    };
    Span Timed(const std::function<void()>& call) const {
        const auto since = [this] {
            return std::chrono::duration<double, std::milli>(Clock::now() - m_ref).count();
        };
        Span span;
        span.from = since();
        call();
        span.to = since();
        return span;
    }

    static double Ms(size_t samples) { return samples * 1000.0 / MonitorRecorder::kRate; }

    // Beats are placed to the sample, so most spacings are the period to a
    // fraction of a millisecond; a wrong period moves them all. Now and then a
    // loaded machine runs the timer too late for one beat to be placed in
    // time (3 ms seen): each spacing is held only to what that costs, far
    // less than a missing or extra beat shows.
    static void ExpectSpacing(const std::vector<size_t>& onsets, size_t first, size_t last,
                              double periodMs) {
        size_t exact = 0;
        for (size_t i = first; i <= last && i < onsets.size(); ++i) {
            const double spacing = Ms(onsets[i] - onsets[i - 1]);
            EXPECT_NEAR(spacing, periodMs, 10.0) << "spacing " << i;
            exact += std::abs(spacing - periodMs) <= 0.5 ? 1 : 0;
        }
        EXPECT_GE(2 * exact, last - first + 1) << "fewer than half the spacings are the period";
    }

    static std::vector<int> Peaks(const std::vector<int16_t>& x, const std::vector<size_t>& at) {
        std::vector<int> peaks;
        for (size_t o : at) {
            peaks.push_back(orv::test::PeakAbs(x, o, o + 441));
        }
        return peaks;
    }

    MetronomeShared m_shared;
    CMetronomeThread m_metronome;
    Clock::time_point m_ref;
};

// Sounds are placed to the sample; 3 ms covers where the onset threshold falls
// in the attack of two different sounds.
constexpr double kOnsetMs = 3.0;
// The beats' timer takes its first moment on a thread of its own once that
// thread runs, after Start returns: a few ms later on a loaded machine (5 ms
// seen). A misplaced first beat is off by a period, or by the player's 250 ms.
constexpr double kTimerStartMs = 25.0;

TEST_F(MetronomePlayback, At120In4_4BeatsEvery500msWithMeasureSoundsOnOneAndFive) {
    Span start;
    const auto x = Record([&] {
        start = Timed([&] { m_metronome.Start(120, 4, &m_shared); });
        std::this_thread::sleep_for(2700ms);
    });
    const auto onsets = orv::test::Onsets(x, 2000, 882);
    ASSERT_EQ(onsets.size(), 6U) << "the reference and five beats";
    // The first beat one period after the start, behind the same fixed
    // latency as the reference sound.
    EXPECT_GE(Ms(onsets[1] - onsets[0]), start.from + 500.0 - kOnsetMs) << "first beat early";
    EXPECT_LE(Ms(onsets[1] - onsets[0]), start.to + kTimerStartMs + 500.0 + kOnsetMs)
        << "first beat late";
    ExpectSpacing(onsets, 2, onsets.size() - 1, 500.0);
    const auto peaks = Peaks(x, onsets);
    for (size_t beat : {2U, 3U, 4U}) {
        EXPECT_GT(peaks[1], 1.5 * peaks[beat]) << "beat 1 louder than beat " << beat;
        EXPECT_GT(peaks[5], 1.5 * peaks[beat]) << "beat 5 louder than beat " << beat;
    }
}

TEST_F(MetronomePlayback, TwoBeatsAlternateAndAHalvedDenominatorRestartsTheMeasure) {
    Span start;
    Span change;
    m_shared.m_nMetroN.store(2);
    const auto x = Record([&] {
        start = Timed([&] { m_metronome.Start(240, 4, &m_shared); }); // 250 ms
        // Between the third and the fourth beat, counted from when Start
        // really ran: the thread may have woken late for it.
        std::this_thread::sleep_until(
            m_ref + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(start.from + 875.0)));
        change = Timed([&] { m_metronome.Start(240, 8, &m_shared); }); // 125 ms
        std::this_thread::sleep_for(800ms);
    });
    m_shared.m_nMetroN.store(4);
    const auto onsets = orv::test::Onsets(x, 2000, 882);
    ASSERT_GE(onsets.size(), 10U) << "too few beats";
    const auto peaks = Peaks(x, onsets);
    // Beats 1-3 before the change, then the restarted measure.
    ExpectSpacing(onsets, 2, 3, 250.0);
    // One new period after the change, counted from the first beat.
    EXPECT_GE(Ms(onsets[4] - onsets[1]),
              change.from - (start.to + kTimerStartMs) - 250.0 + 125.0 - kOnsetMs)
        << "first beat after the change early";
    EXPECT_LE(Ms(onsets[4] - onsets[1]),
              change.to + kTimerStartMs - start.from - 250.0 + 125.0 + kOnsetMs)
        << "first beat after the change late";
    ExpectSpacing(onsets, 5, onsets.size() - 1, 125.0);
    // Loud on beats 1 and 3, then from the restart on beats 4, 6, 8...
    const int loudest = *std::max_element(peaks.begin() + 1, peaks.end());
    const int softest = *std::min_element(peaks.begin() + 1, peaks.end());
    EXPECT_GT(loudest, 1.5 * softest) << "two levels of beats";
    std::string heard;
    std::string expected;
    for (size_t i = 1; i < onsets.size(); ++i) {
        heard += peaks[i] * 2 > loudest + softest ? 'M' : 'o';
        expected += (i <= 3 ? i % 2 == 1 : i % 2 == 0) ? 'M' : 'o';
    }
    EXPECT_EQ(heard, expected) << "M: measure beat, o: other beat";
}

TEST_F(MetronomePlayback, At350In8BeatsEvery85ms) {
    const auto x = Record([this] {
        m_metronome.Start(350, 8, &m_shared);
        std::this_thread::sleep_for(2000ms);
    });
    const auto onsets = orv::test::Onsets(x, 2000, 882);
    EXPECT_GE(onsets.size(), 20U) << "at least 20 beats in 2 s";
    ExpectSpacing(onsets, 2, onsets.size() - 1, 85.0);
}

TEST_F(MetronomePlayback, AMissingSoundFilePlaysTheDefaultSound) {
    m_shared.SetSounds(QStringLiteral("/nonexistent/first.wav"), kOther);
    m_shared.m_nMetroN.store(2);
    const auto x = Record([this] {
        m_metronome.Start(120, 4, &m_shared);
        std::this_thread::sleep_for(1200ms);
    });
    m_shared.SetSounds(kMeasure, kOther);
    m_shared.m_nMetroN.store(4);
    const auto onsets = orv::test::Onsets(x, 2000, 882);
    ASSERT_EQ(onsets.size(), 3U) << "the reference and two beats";
    // The measure beat is the 150 ms, 880 Hz default beep; the other is a click.
    const size_t beep = onsets[1];
    EXPECT_NEAR(orv::test::ZeroCrossingFrequency(x, beep + 441, beep + 5000), 880.0, 2.0)
        << "default beep frequency";
    EXPECT_GT(orv::test::PeakAbs(x, beep + 5000, beep + 6000), 2000) << "beep lasts 120 ms";
    EXPECT_LT(orv::test::PeakAbs(x, onsets[2] + 3000, onsets[2] + 4000), 2000)
        << "the click is short";
}

} // namespace

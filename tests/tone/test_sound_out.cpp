/*
 * Tests CSoundOut in two ways. First, Synthesize is checked offline against the sine that its
 * running clock predicts. Then the playback tests record the null sink's monitor with
 * MonitorRecorder while a tone plays, and measure its frequency, level, continuity and the silence
 * after Stop, including phase continuity across Stop and Start. FailingDevice is placed between
 * CSoundOut and the real device through the wave-out factory hook, so Prepare, Unprepare and Write
 * can fail on demand. Its switches are static, so InstallFailingDevice must run before the
 * CSoundOut that should see them starts.
 */
#include "tone/SoundOut.h"

#include "common/TestSupport.h"
#include "tone/MonitorRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orv::CSoundOut;
using orv::test::MonitorRecorder;

constexpr double kPi = 3.14159265358979323846;

// The largest step a clean sine of this frequency and amplitude 16384 makes
// between two samples, plus the truncation of both samples.
int CleanStep(double hz) {
    // The steepest slope of A·sin(2πft) per sample is A·2πf/rate. For 440 Hz that is
    // 16384·2π·440/44100 ≈ 1027.1, which becomes 1028 after the ceiling and 1030 once the two
    // counts of truncation are added.
    return static_cast<int>(std::ceil(2.0 * kPi * hz / 44100.0 * 16384.0)) + 2;
}

TEST(ToneSynthesis, BlocksJoinWithoutAJumpAndPeakAtHalfScale) {
    for (double hz : {220.0, 440.0, 659.24, 1661.22}) {
        std::vector<int16_t> two(2 * CSoundOut::kBlockSamples);
        // Synthesize fills one block starting at the given clock and returns the advanced clock,
        // so chaining t1 into the second call puts the join between blocks under test.
        const double t1 = CSoundOut::Synthesize(two.data(), 123.456, hz);
        const double t2 = CSoundOut::Synthesize(two.data() + CSoundOut::kBlockSamples, t1, hz);
        // The clock moves by the whole samples written, not by 1/8 s.
        EXPECT_NEAR(t1 - 123.456, 5512.0 / 44100.0, 1e-9) << hz;
        // The second block must advance by the same whole-sample amount, so no fraction of a
        // sample builds up from block to block.
        EXPECT_NEAR(t2 - t1, 5512.0 / 44100.0, 1e-9) << hz;
        // Each sample is the running clock's sine, continuing across the join.
        for (size_t k = 0; k < two.size(); k += 997) {
            // The expected value is computed from the start clock plus k/44100 for both halves, so
            // any phase jump at the join shows up as a mismatch.
            const double t = 123.456 + static_cast<double>(k) / 44100.0;
            // A tolerance just over one count allows for converting the double to int16.
            EXPECT_NEAR(two[k], 16384.0 * std::sin(2.0 * kPi * hz * t), 1.01) << hz << " " << k;
        }
        EXPECT_LE(orv::test::LargestStep(two, 0, two.size()), CleanStep(hz)) << hz;
        // 16384 is half of 32768 full scale; the lower bound leaves room for samples that fall a
        // little short of the crest.
        EXPECT_GE(orv::test::PeakAbs(two, 0, two.size()), 16370) << hz;
        EXPECT_LE(orv::test::PeakAbs(two, 0, two.size()), 16384) << hz;
    }
}

TEST(SoundOut, ConstructedAtTheDefaultFrequencyAndIdle) {
    CSoundOut out;
    // A fresh object holds 659.24 Hz before any SetFrequency call.
    EXPECT_DOUBLE_EQ(out.m_dFrequency.load(), 659.24);
    EXPECT_FALSE(out.IsPlaying());
    out.Stop(); // stopping an idle tone is harmless
    EXPECT_EQ(out.Queued(), 0U);
}

class SoundOutPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        if (orv::test::PulseServer().empty()) {
            GTEST_SKIP() << "PULSE_SERVER is not set";
        }
    }
    // The factory is reset here as well because an ASSERT can leave a test before its own reset,
    // and a leftover injected device would reach the next test.
    void TearDown() override { orv::SetWaveOutFactoryForTest({}); }
};

// Plays `hz` for about two seconds and checks what reached the monitor.
void PlayAndMeasure(double hz) {
    MonitorRecorder rec;
    // Recording starts before the tone so the onset is captured; Start returns true only once
    // about 4410 bytes have reached the file.
    ASSERT_TRUE(rec.Start());
    CSoundOut out;
    out.SetFrequency(hz);
    EXPECT_EQ(out.Start(), 1);
    // Start queues three blocks immediately.
    EXPECT_EQ(out.Queued(), 3U) << "three blocks in flight";
    const size_t atStart = rec.SamplesSoFar();
    // This waits for 2·44100 + 22050 = 110250 new samples, about 2.5 s, with at most 10 s allowed.
    EXPECT_TRUE(
        orv::test::WaitFor([&] { return rec.SamplesSoFar() > atStart + 2 * 44100 + 22050; }, 10s))
        << "two seconds recorded";
    out.Stop();
    // Stop is expected to be synchronous, with every block returned from the device before it
    // returns.
    EXPECT_EQ(out.Queued(), 0U) << "every block back when Stop returns";
    EXPECT_FALSE(out.IsPlaying());
    // Recording continues past Stop so that the silence check on the tail has more than half a
    // second to look at.
    std::this_thread::sleep_for(600ms);
    const std::vector<int16_t> x = rec.Stop();

    const size_t onset = orv::test::FirstAbove(x, 0);
    // A threshold of 0 counts any nonzero sample, so onset and end bound all recorded sound.
    const size_t end = orv::test::LastAbove(x, 0);
    ASSERT_LT(onset, x.size()) << "no tone recorded";
    // 44100·3/2 = 66150 samples is the minimum length of tone.
    ASSERT_GE(end, onset + 44100 * 3 / 2) << "less than 1.5 s of tone";
    // Leave out the first and last 50 ms, where the stream starts and stops.
    const size_t b = onset + 2205;
    // 2205 samples is 50 ms at 44100 Hz.
    const size_t e = end - 2205;
    // HasDropout looks for runs of 32 exact zeros, which a sine crossing zero does not produce.
    EXPECT_FALSE(orv::test::HasDropout(x, b, e)) << "a gap in the stream";
    EXPECT_NEAR(orv::test::ZeroCrossingFrequency(x, b, e), hz, 0.05) << "frequency";
    const double peakDb = 20.0 * std::log10(orv::test::PeakAbs(x, b, e) / 32768.0);
    // Half scale is 20·log10(0.5) ≈ −6.02 dBFS; ±1 dB accepts peaks from roughly 14600 to 18400.
    EXPECT_NEAR(peakDb, 20.0 * std::log10(0.5), 1.0) << "peak level in dB";
    EXPECT_LE(orv::test::LargestStep(x, b, e), CleanStep(hz)) << "a discontinuity";
    // Nothing plays after Stop: the last half second is silence.
    EXPECT_GE(x.size() - end, size_t{44100 / 2}) << "sound after Stop";
}

TEST_F(SoundOutPlayback, PlaysCleanSinesAtHalfScaleAndStopsSilent) {
    for (double hz : {440.0, 1661.22}) {
        SCOPED_TRACE(hz);
        PlayAndMeasure(hz);
    }
}

TEST_F(SoundOutPlayback, StartAfterStopResumesWithTheRunningClocksPhase) {
    CSoundOut out;
    out.SetFrequency(523.25);
    ASSERT_EQ(out.Start(), 1) << "first Start";
    // The first tone plays for 300 ms so the shared clock moves well past zero.
    std::this_thread::sleep_for(300ms);
    out.Stop();
    // s_dToneClock holds where synthesis stopped, and the next Start resumes from it.
    const double clock = orv::s_dToneClock.load();
    EXPECT_GT(clock, 0.3) << "the clock ran on";
    MonitorRecorder rec;
    // The recorder starts only after the first Stop, and the onset search later begins at `quiet`,
    // so the first tone cannot be mistaken for the resumed one.
    ASSERT_TRUE(rec.Start());
    // What the first stream left at the server may still play for a while,
    // longer on a loaded machine: the second Start waits for 100 ms of
    // silence, so the first sound after it is the resumed tone's own.
    ASSERT_TRUE(orv::test::WaitFor(
        [&] {
            const auto y = rec.SoFar();
            // The last 4410 samples, 100 ms, must all be exactly zero.
            return y.size() >= 4410 && orv::test::PeakAbs(y, y.size() - 4410, y.size()) == 0;
        },
        5s))
        << "the first tone did not end";
    const size_t quiet = rec.SamplesSoFar();
    ASSERT_EQ(out.Start(), 1) << "second Start";
    std::this_thread::sleep_for(500ms);
    out.Stop();
    const std::vector<int16_t> x = rec.Stop();
    // The first block resumes at the clock's phase, sample for sample.
    std::vector<int16_t> expected(CSoundOut::kBlockSamples);
    // Synthesizing one block from the saved clock gives exactly the samples the second Start
    // should play first.
    CSoundOut::Synthesize(expected.data(), clock, 523.25);
    // The expected block can begin with zero samples, which the onset search in the recording also
    // skips, so k0 aligns the two sequences.
    const size_t k0 = orv::test::FirstAbove(expected, 0);
    const size_t onset = orv::test::FirstAbove(x, 0, quiet);
    ASSERT_LE(onset + 2000, x.size()) << "no tone recorded";
    int worst = 0;
    // 2000 samples is about 45 ms; after the two onsets are aligned, each recorded sample may
    // differ from the expected one by at most one count.
    for (size_t j = 0; j < 2000; ++j) {
        worst = std::max(worst, std::abs(x[onset + j] - expected[k0 + j]));
    }
    EXPECT_LE(worst, 1) << "recorded samples do not follow the clock's sine";
}

// Wraps the real device and fails the calls a test names.
class FailingDevice : public orv::IWaveOutDevice {
public:
    explicit FailingDevice(std::unique_ptr<orv::IWaveOutDevice> real) : m_real(std::move(real)) {}
    int Prepare(orv::WaveBlock& b) override {
        // The count is per device and starts at 1, so failPrepareAt 0 never fails; a match returns
        // kAudioNoMemory without calling the real device.
        return ++m_prepares == failPrepareAt ? orv::kAudioNoMemory : m_real->Prepare(b);
    }
    int Unprepare(orv::WaveBlock& b) override {
        // The real Unprepare always runs; only the reported result is replaced when refusal is
        // switched on.
        const int r = m_real->Unprepare(b);
        return refuseUnprepare ? orv::kAudioStillPlaying : r;
    }
    int Write(orv::WaveBlock& b) override {
        // A forced failure skips the real Write, so nothing is queued for that block.
        return failWrite ? orv::kAudioDeviceLost : m_real->Write(b);
    }
    int Reset() override { return m_real->Reset(); }
    int Close() override { return m_real->Close(); }
    [[nodiscard]] unsigned Queued() const override { return m_real->Queued(); }

    // These are static because the factory lambda builds each FailingDevice itself and has no
    // other way to pass settings to it.
    static inline int failPrepareAt = 0;
    static inline bool refuseUnprepare = false;
    static inline bool failWrite = false;

private:
    std::unique_ptr<orv::IWaveOutDevice> m_real;
    int m_prepares = 0;
};

void InstallFailingDevice(int failPrepareAt, bool refuseUnprepare, bool failWrite) {
    FailingDevice::failPrepareAt = failPrepareAt;
    FailingDevice::refuseUnprepare = refuseUnprepare;
    FailingDevice::failWrite = failWrite;
    // The real RtAudio device is opened first and then wrapped; if opening yields no device,
    // `device` is left untouched and the error result is passed on.
    orv::SetWaveOutFactoryForTest([](std::unique_ptr<orv::IWaveOutDevice>& device,
                                     const orv::AudioFormat& f, orv::WaveOutDone done) {
        std::unique_ptr<orv::IWaveOutDevice> real;
        const int result = orv::OpenRtWaveOut(real, f, std::move(done));
        if (real) {
            device = std::make_unique<FailingDevice>(std::move(real));
        }
        return result;
    });
}

TEST_F(SoundOutPlayback, ARefusedDeviceMakesStartReturnZeroAndTheNextStartTriesAgain) {
    int opens = 0;
    orv::SetWaveOutFactoryForTest(
        [&opens](std::unique_ptr<orv::IWaveOutDevice>&, const orv::AudioFormat&, orv::WaveOutDone) {
            ++opens;
            // No device is set and kAudioAllocated is returned, which makes Start fail while
            // `opens` counts the attempts.
            return static_cast<int>(orv::kAudioAllocated);
        });
    CSoundOut out;
    EXPECT_EQ(out.Start(), 0);
    EXPECT_FALSE(out.IsPlaying());
    EXPECT_EQ(out.Queued(), 0U);
    EXPECT_EQ(opens, 1);
    // With the default factory restored, the same object must open a device on its next Start.
    orv::SetWaveOutFactoryForTest({});
    EXPECT_EQ(out.Start(), 1);
    EXPECT_TRUE(out.IsPlaying());
    out.Stop();
    EXPECT_EQ(out.Queued(), 0U);
}

TEST_F(SoundOutPlayback, ABlockThatCannotBePreparedShowsTheErrorTextAndIsLeftOut) {
    orv::test::MessageBoxWatcher boxes;
    // The second Prepare call fails, so one of the three blocks never gets queued.
    InstallFailingDevice(2, false, false);
    CSoundOut out;
    ASSERT_EQ(out.Start(), 1);
    EXPECT_EQ(out.Queued(), 2U);
    ASSERT_TRUE(orv::test::WaitFor([&] { return !boxes.Texts().isEmpty(); }, 5s));
    // The message box shows the text that AudioResultText gives for the failed call's code.
    EXPECT_EQ(boxes.Texts().front(), orv::AudioResultText(orv::kAudioNoMemory));
    // The two others keep cycling.
    std::this_thread::sleep_for(400ms);
    // After 400 ms of cycling the count is still two, so the left-out block is not queued later.
    EXPECT_EQ(out.Queued(), 2U);
    out.Stop();
    EXPECT_EQ(out.Queued(), 0U);
}

TEST_F(SoundOutPlayback, StopCompletesWhenBlocksCannotBeUnpreparedOrWritten) {
    for (bool failWrite : {false, true}) {
        SCOPED_TRACE(failWrite);
        // With failWrite false, Unprepare refuses instead; each pass tests one kind of failure
        // during Stop.
        InstallFailingDevice(0, !failWrite, failWrite);
        CSoundOut out;
        // Not one block written is a failure to start, not a silent success.
        ASSERT_EQ(out.Start(), failWrite ? 0 : 1);
        EXPECT_EQ(out.IsPlaying(), !failWrite);
        EXPECT_EQ(out.Queued(), failWrite ? 0U : 3U);
        std::this_thread::sleep_for(300ms);
        const auto before = std::chrono::steady_clock::now();
        out.Stop();
        EXPECT_EQ(out.Queued(), 0U);
        // Stop must finish within 2 s even when blocks cannot be unprepared.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    }
}

} // namespace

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
    return static_cast<int>(std::ceil(2.0 * kPi * hz / 44100.0 * 16384.0)) + 2;
}

TEST(ToneSynthesis, BlocksJoinWithoutAJumpAndPeakAtHalfScale) {
    for (double hz : {220.0, 440.0, 659.24, 1661.22}) {
        std::vector<int16_t> two(2 * CSoundOut::kBlockSamples);
        const double t1 = CSoundOut::Synthesize(two.data(), 123.456, hz);
        const double t2 = CSoundOut::Synthesize(two.data() + CSoundOut::kBlockSamples, t1, hz);
        // The clock moves by the whole samples written, not by 1/8 s.
        EXPECT_NEAR(t1 - 123.456, 5512.0 / 44100.0, 1e-9) << hz;
        EXPECT_NEAR(t2 - t1, 5512.0 / 44100.0, 1e-9) << hz;
        // Each sample is the running clock's sine, continuing across the join.
        for (size_t k = 0; k < two.size(); k += 997) {
            const double t = 123.456 + static_cast<double>(k) / 44100.0;
            EXPECT_NEAR(two[k], 16384.0 * std::sin(2.0 * kPi * hz * t), 1.01) << hz << " " << k;
        }
        EXPECT_LE(orv::test::LargestStep(two, 0, two.size()), CleanStep(hz)) << hz;
        EXPECT_GE(orv::test::PeakAbs(two, 0, two.size()), 16370) << hz;
        EXPECT_LE(orv::test::PeakAbs(two, 0, two.size()), 16384) << hz;
    }
}

TEST(SoundOut, ConstructedAtTheDefaultFrequencyAndIdle) {
    CSoundOut out;
    EXPECT_DOUBLE_EQ(out.m_dFrequency.load(), 659.24);
    EXPECT_FALSE(out.IsPlaying());
    out.Stop(); // stopping an idle tone is harmless
    EXPECT_EQ(out.Queued(), 0U);
}

class SoundOutPlayback : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        if (orv::test::PulseServer().empty()) {
            GTEST_SKIP() << "PULSE_SERVER is not set";
        }
    }
};

TEST_P(SoundOutPlayback, PlaysACleanSineAtHalfScaleAndStopsSilent) {
    const double hz = GetParam();
    MonitorRecorder rec;
    ASSERT_TRUE(rec.Start());
    CSoundOut out;
    out.SetFrequency(hz);
    ASSERT_EQ(out.Start(), 1);
    EXPECT_EQ(out.Queued(), 3U);
    // Wait for two seconds of tone in the monitor, counted in samples.
    const size_t atStart = rec.SamplesSoFar();
    ASSERT_TRUE(
        orv::test::WaitFor([&] { return rec.SamplesSoFar() > atStart + 2 * 44100 + 22050; }, 10s));
    out.Stop();
    EXPECT_EQ(out.Queued(), 0U);
    EXPECT_FALSE(out.IsPlaying());
    std::this_thread::sleep_for(600ms);
    const std::vector<int16_t> x = rec.Stop();

    const size_t onset = orv::test::FirstAbove(x, 0);
    const size_t end = orv::test::LastAbove(x, 0);
    ASSERT_LT(onset, x.size());
    ASSERT_GT(end, onset + 44100 * 3 / 2) << "less than 1.5 s of tone";
    // Leave out the first and last 50 ms, where the stream starts and stops.
    const size_t b = onset + 2205;
    const size_t e = end - 2205;
    EXPECT_NEAR(orv::test::ZeroCrossingFrequency(x, b, e), hz, 0.05);
    const double peakDb = 20.0 * std::log10(orv::test::PeakAbs(x, b, e) / 32768.0);
    EXPECT_NEAR(peakDb, 20.0 * std::log10(0.5), 1.0);
    EXPECT_LE(orv::test::LargestStep(x, b, e), CleanStep(hz));
    // Nothing plays after Stop: the last half second is silence.
    EXPECT_GE(x.size() - end, size_t{44100 / 2});
}

INSTANTIATE_TEST_SUITE_P(Notes, SoundOutPlayback, ::testing::Values(440.0, 1661.22));

} // namespace

// The capture thread driven block by block through a capture-device double.

#include "CaptureDoubles.h"
#include "capture/SoundIn.h"
#include "common/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::EventSink;
using test::FakeWaveInState;
using test::WaitFor;

std::vector<std::int16_t> Sine(double hz, double amplitude) {
    std::vector<std::int16_t> block(1024);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 8000.0)));
    }
    return block;
}

class SoundInTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_scope = std::make_unique<test::FakeWaveInScope>(m_device);
        m_soundIn = std::make_unique<CSoundIn>(1, 16, 8000, 1024);
        m_soundIn->SetOwner(&m_sink, &m_noise);
    }
    void TearDown() override {
        // Stop would otherwise wait its full 10 s for buffers the double keeps.
        m_device.Drain();
        EXPECT_TRUE(WaitFor([&] { return !m_soundIn || m_soundIn->Queued() == 0; }, 5s));
        m_soundIn.reset();
        m_scope.reset();
    }

    // Delivers one block and waits until the capture thread has dealt with it.
    void Deliver(const std::vector<std::int16_t>& samples, std::size_t expectedEvents) {
        const std::size_t before = m_sink.events.size();
        ASSERT_TRUE(m_device.Deliver(samples));
        ASSERT_TRUE(WaitFor([&] { return m_sink.events.size() >= before + expectedEvents; }, 5s));
        // Nothing more may follow for this block.
        QCoreApplication::processEvents();
        ASSERT_EQ(m_sink.events.size(), before + expectedEvents);
    }

    FakeWaveInState m_device;
    std::unique_ptr<test::FakeWaveInScope> m_scope;
    EventSink m_sink;
    std::atomic<int> m_noise{10};
    std::unique_ptr<CSoundIn> m_soundIn;
};

TEST_F(SoundInTest, StartQueuesThreeBuffersAndBlockWithSoundGivesAllThreeEventsInOrder) {
    ASSERT_EQ(m_soundIn->Start(), 0);
    EXPECT_TRUE(m_soundIn->IsRunning());
    EXPECT_EQ(m_soundIn->Queued(), 3);
    EXPECT_EQ(m_device.QueuedCount(), 3U);

    Deliver(Sine(440.0, 8000.0), 3);
    ASSERT_EQ(m_sink.events[0].type, WM_TUNER_WAVE);
    ASSERT_EQ(m_sink.events[1].type, WM_TUNER_SPECTRUM);
    ASSERT_EQ(m_sink.events[2].type, WM_TUNER_PITCH);
    EXPECT_EQ(m_sink.events[0].data.size(), 1024U);
    EXPECT_EQ(m_sink.events[1].data.size(), 1024U);
    // The buffer went straight back to the device.
    EXPECT_EQ(m_device.QueuedCount(), 3U);
    EXPECT_EQ(m_soundIn->Queued(), 3);

    const auto& pitch = m_sink.events[2];
    EXPECT_NEAR(pitch.coarse, 440.0, 7.8125);
    EXPECT_NEAR(pitch.fine, 440.0, 7.8125);
    // Samples above the 10 % filter come through ten times their value.
    const auto sine = Sine(440.0, 8000.0);
    EXPECT_EQ(m_sink.events[0].data[1], 0.0); // 2710
    EXPECT_EQ(m_sink.events[0].data[2], sine[2] * 10.0);
    // Spectrum arrives band-limited by the coarse estimate.
    for (int bin = 0; bin <= 12; ++bin) {
        EXPECT_EQ(m_sink.events[1].data[static_cast<std::size_t>(bin)], 0.0) << bin;
    }
}

TEST_F(SoundInTest, QuietBlockGivesZeroWaveAndSpectrumAndNoPitch) {
    ASSERT_EQ(m_soundIn->Start(), 0);
    // Noise filter 10 % of full scale: 3276.7; the loudest sample here is 3276.
    Deliver(Sine(440.0, 3276.0), 2);
    ASSERT_EQ(m_sink.events[0].type, WM_TUNER_WAVE);
    ASSERT_EQ(m_sink.events[1].type, WM_TUNER_SPECTRUM);
    for (const auto& e : m_sink.events) {
        EXPECT_TRUE(std::all_of(e.data.begin(), e.data.end(), [](double v) { return v == 0.0; }));
    }
    EXPECT_EQ(m_sink.Count(WM_TUNER_PITCH), 0U);
}

TEST_F(SoundInTest, GateThresholdFollowsNoiseFilterOnRawSamples) {
    struct Case {
        int noise;
        std::int16_t sample;
        double stored; // 0.0: gated away, and the block is silent
    };
    const Case cases[] = {
        {0, 0, 0.0},           // threshold 0: exact zeros stay silent
        {0, 1, 10.0},          // ... anything else passes
        {0, -3, -30.0},        // the raw value is compared, ten times it is stored
        {50, 16383, 0.0},      // threshold 16383.5
        {50, 16384, 163840.0}, //
        {50, -16384, -163840.0},
        {10, 3277, 32770.0}, // threshold 3276.7
    };
    ASSERT_EQ(m_soundIn->Start(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "noise " << c.noise << " sample " << c.sample);
        m_noise.store(c.noise);
        m_sink.events.clear();
        const bool sound = c.stored != 0.0;
        Deliver({c.sample}, sound ? 3 : 2);
        EXPECT_EQ(m_sink.events[0].data[100], c.stored);
        EXPECT_EQ(m_sink.Count(WM_TUNER_PITCH), sound ? 1U : 0U);
    }
}

// The method is read for every block: a quiet note the described gate
// silences is read from the raw samples in precise mode, while the wave strip
// still gets the gated block; back in the described mode it is silent again.
TEST_F(SoundInTest, PreciseMethodSwitchesFromTheNextBlockAndReadsRawSamples) {
    std::atomic<int> method{0};
    m_soundIn->SetPitchMethodSource(&method);
    ASSERT_EQ(m_soundIn->Start(), 0);
    // 110 Hz peaking at 1000, under the described gate's 3276.7; each block
    // continues the last one.
    int first = 0;
    const auto next = [&first] {
        std::vector<std::int16_t> block(1024);
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<std::int16_t>(std::lround(
                1000.0 * std::sin(2.0 * M_PI * 110.0 * static_cast<double>(first) / 8000.0)));
            ++first;
        }
        return block;
    };
    Deliver(next(), 2);
    method.store(CSoundIn::kMethodPrecise);
    for (int block = 0; block < 3; ++block) {
        m_sink.events.clear();
        Deliver(next(), 3);
        ASSERT_EQ(m_sink.events[2].type, WM_TUNER_PITCH);
        EXPECT_NEAR(m_sink.events[2].fine, 110.0, 0.01);
        EXPECT_NEAR(m_sink.events[2].coarse, 110.0, 0.1);
        EXPECT_TRUE(std::all_of(m_sink.events[0].data.begin(), m_sink.events[0].data.end(),
                                [](double v) { return v == 0.0; }));
    }
    // Silence names nothing in precise mode either.
    m_sink.events.clear();
    Deliver(std::vector<std::int16_t>(1024, 0), 2);
    method.store(0);
    Deliver(next(), 2);
}

TEST_F(SoundInTest, BufferThatCannotBeRequeuedLeavesCirculationWithoutSpectrum) {
    m_device.refuseRequeueAfter = 1; // each header is taken once, then refused
    ASSERT_EQ(m_soundIn->Start(), 0);
    Deliver(Sine(440.0, 8000.0), 1);
    EXPECT_EQ(m_sink.events[0].type, WM_TUNER_WAVE);
    EXPECT_EQ(m_soundIn->Queued(), 2);
    EXPECT_EQ(m_device.QueuedCount(), 2U);
    // The others follow; the object stays running with nothing in circulation.
    Deliver(Sine(440.0, 8000.0), 1);
    Deliver(Sine(440.0, 8000.0), 1);
    EXPECT_EQ(m_soundIn->Queued(), 0);
    EXPECT_TRUE(m_soundIn->IsRunning());
    // Stop has nothing to wait for.
    m_soundIn->Stop();
    EXPECT_FALSE(m_soundIn->IsRunning());
    EXPECT_EQ(m_device.closes, 1);
}

TEST_F(SoundInTest, StopLetsOutstandingBuffersComeBackAndClosesTheDevice) {
    m_device.autoReturn = true;
    ASSERT_EQ(m_soundIn->Start(), 0);
    ASSERT_TRUE(WaitFor([&] { return m_sink.Count(WM_TUNER_WAVE) >= 3; }, 5s));
    m_soundIn->Stop();
    EXPECT_FALSE(m_soundIn->IsRunning());
    EXPECT_EQ(m_soundIn->Queued(), 0);
    EXPECT_EQ(m_device.QueuedCount(), 0U);
    EXPECT_EQ(m_device.closes, 1);
    EXPECT_FALSE(m_device.open);

    // A stopped object can start again.
    ASSERT_EQ(m_soundIn->Start(), 0);
    EXPECT_EQ(m_soundIn->Queued(), 3);
}

TEST_F(SoundInTest, StopReclaimsBuffersADeviceKeepsBeyondTheWait) {
    ASSERT_EQ(m_soundIn->Start(), 0);
    // The double never hands the three buffers back on its own: they must come
    // back by a reset, not stay with a closed device.
    m_soundIn->Stop();
    EXPECT_GE(m_device.resets, 1);
    EXPECT_EQ(m_device.closes, 1);
    EXPECT_EQ(m_device.QueuedCount(), 0U);
    EXPECT_EQ(m_soundIn->Queued(), 0);
}

TEST_F(SoundInTest, StopOnStoppedObjectDoesNothing) {
    m_soundIn->Stop();
    EXPECT_FALSE(m_device.open);
    EXPECT_EQ(m_device.closes, 0);
    m_device.autoReturn = true;
    ASSERT_EQ(m_soundIn->Start(), 0);
    m_soundIn->Stop();
    m_soundIn->Stop();
    EXPECT_EQ(m_device.closes, 1);
}

TEST_F(SoundInTest, FailedStartLeavesNothingRunning) {
    m_device.openResult = kAudioNoDriver;
    EXPECT_EQ(m_soundIn->Start(), kAudioNoDriver);
    EXPECT_FALSE(m_soundIn->IsRunning());
    EXPECT_FALSE(m_device.open);

    m_device.openResult = kAudioOk;
    m_device.startResult = kAudioError;
    EXPECT_EQ(m_soundIn->Start(), kAudioError);
    EXPECT_FALSE(m_soundIn->IsRunning());
    EXPECT_EQ(m_soundIn->Queued(), 0);
    EXPECT_FALSE(m_device.open);
    EXPECT_EQ(m_device.closes, 1);
}

TEST_F(SoundInTest, DestroyingARunningObjectStopsAndFreesEverything) {
    m_device.autoReturn = true;
    m_device.autoFill = 9000;
    ASSERT_EQ(m_soundIn->Start(), 0);
    ASSERT_TRUE(WaitFor([&] { return m_sink.Count(WM_TUNER_PITCH) >= 2; }, 5s));
    m_soundIn.reset();
    EXPECT_FALSE(m_device.open);
    EXPECT_EQ(m_device.QueuedCount(), 0U);
}

} // namespace
} // namespace orv

// The recording source and level operations against mixer layouts a sound
// server cannot take on: a multiple-select list, an arbitrary volume range, a
// refused connection.

#include "CaptureDoubles.h"
#include "capture/SoundIn.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::FakeMixerState;

class SoundInMixerTest : public ::testing::Test {
protected:
    // Three sources with the first selected, and volumes 100, 200 and 300 kept apart so a test can
    // see which line a call changed.
    SoundInMixerTest() {
        m_mixer.sources = {"Microphone", "Line In", "Stereo Mix"};
        m_mixer.selected = {1, 0, 0};
        m_mixer.volumes = {100, 200, 300};
    }

    FakeMixerState m_mixer;
    // Members are built in declaration order, so this scope is made after the state it refers to
    // and before the object under test.
    test::FakeMixerScope m_scope{m_mixer};
    CSoundIn m_soundIn{1, 16, 8000, 1024};
};

TEST_F(SoundInMixerTest, ListsSourcesInOrderAndAppends) {
    QStringList sources{"kept"};
    EXPECT_TRUE(m_soundIn.GetInputSources(sources));
    // GetInputSources appends to the list it is given and keeps what was already there.
    EXPECT_EQ(sources, (QStringList{"kept", "Microphone", "Line In", "Stereo Mix"}));

    // With no source list the call still reports success and adds nothing.
    m_mixer.hasList = false;
    QStringList none{"kept"};
    EXPECT_TRUE(m_soundIn.GetInputSources(none));
    EXPECT_EQ(none, QStringList{"kept"});
}

TEST_F(SoundInMixerTest, SelectingSwitchesOthersOffOnlyInAnExclusiveList) {
    struct Case {
        MixerControlType type;
        std::vector<std::uint32_t> after;
    };
    // Mux and SingleSelect lists switch the microphone off when Stereo Mix is chosen;
    // MultipleSelect and Mixer lists keep it and add Stereo Mix.
    const Case cases[] = {
        {MixerControlType::Mux, {0, 0, 1}},
        {MixerControlType::SingleSelect, {0, 0, 1}},
        {MixerControlType::MultipleSelect, {1, 0, 1}},
        {MixerControlType::Mixer, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        m_mixer.listType = c.type;
        m_mixer.selected = {1, 0, 0};
        EXPECT_EQ(m_soundIn.SelectInputSource("Stereo Mix"), 1);
        EXPECT_EQ(m_mixer.selected, c.after) << static_cast<int>(c.type);
    }
    // Names are compared exactly.
    m_mixer.listType = MixerControlType::Mux;
    m_mixer.selected = {1, 0, 0};
    // A name that matches nothing still returns 1, and in an exclusive list it switches every
    // entry off.
    EXPECT_EQ(m_soundIn.SelectInputSource("stereo mix"), 1);
    EXPECT_EQ(m_mixer.selected, (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST_F(SoundInMixerTest, LevelMapsOntoTheControlRange) {
    EXPECT_EQ(m_soundIn.SetInputLevel("Line In", 50.0), 1);
    // 50 % of 65535 is 32767.5, stored as 32767; read back, 32767 / 65535 × 100 gives 49.99924,
    // and InputLevel then holds that read value.
    EXPECT_EQ(m_mixer.volumes[1], 32767U);
    EXPECT_DOUBLE_EQ(m_soundIn.InputLevel(), 50.0);
    const double level = m_soundIn.GetInputLevel("Line In");
    EXPECT_NEAR(level, 49.99924, 0.000005);
    EXPECT_DOUBLE_EQ(m_soundIn.InputLevel(), level);

    EXPECT_EQ(m_soundIn.SetInputLevel("Line In", 100.0), 1);
    EXPECT_EQ(m_mixer.volumes[1], 65535U);
    EXPECT_EQ(m_soundIn.SetInputLevel("Line In", 0.0), 1);
    EXPECT_EQ(m_mixer.volumes[1], 0U);

    // Out-of-range levels stay within the control instead of wrapping.
    EXPECT_EQ(m_soundIn.SetInputLevel("Line In", 250.0), 1);
    // 250 % is clamped to the control maximum of 65535.
    EXPECT_EQ(m_mixer.volumes[1], 65535U);
    EXPECT_EQ(m_soundIn.SetInputLevel("Line In", -20.0), 1);
    // -20 % is clamped to 0.
    EXPECT_EQ(m_mixer.volumes[1], 0U);

    m_mixer.volumeMin = 1000;
    m_mixer.volumeMax = 3000;
    m_mixer.volumes[0] = 1500;
    // With a range of 1000 to 3000, 1500 reads as (1500 − 1000) / 2000 × 100 = 25 %, and 50 % is
    // set as 1000 + 0.5 × 2000 = 2000.
    EXPECT_DOUBLE_EQ(m_soundIn.GetInputLevel("Microphone"), 25.0);
    EXPECT_EQ(m_soundIn.SetInputLevel("Microphone", 50.0), 1);
    EXPECT_EQ(m_mixer.volumes[0], 2000U);
}

TEST_F(SoundInMixerTest, UnknownNameActsOnTheLastSourceLine) {
    EXPECT_EQ(m_soundIn.SetInputLevel("Nothing like it", 50.0), 1);
    // Only the third entry, Stereo Mix, changes from 300 to 32767.
    EXPECT_EQ(m_mixer.volumes, (std::vector<std::uint32_t>{100, 200, 32767}));
}

TEST_F(SoundInMixerTest, UnreadableVolume) {
    m_mixer.volumeUnreadable = true;
    // When the volume can't be read, the set fails with -5 and writes nothing, and the get falls
    // back to 100.
    EXPECT_EQ(m_soundIn.SetInputLevel("Line In", 50.0), -5);
    EXPECT_EQ(m_mixer.volumes[1], 200U);
    EXPECT_EQ(m_soundIn.GetInputLevel("Line In"), 100.0);
    EXPECT_EQ(m_soundIn.InputLevel(), 100.0); // untouched
}

TEST_F(SoundInMixerTest, MutesTheMicrophoneLineOnly) {
    using Line = FakeMixerState::SpeakerLine;
    m_mixer.speakers = {Line{"CD", MixerComponent::SrcLine, 0},
                        Line{"Mic", MixerComponent::SrcMicrophone, 0},
                        Line{"Aux", MixerComponent::SrcLine, 0}};
    // Only the line whose component is SrcMicrophone is muted; the count of muted lines, 1, is
    // returned.
    EXPECT_EQ(m_soundIn.MuteMicrophonePlayback(), 1);
    EXPECT_EQ(m_mixer.speakers[0].mute, 0U);
    EXPECT_EQ(m_mixer.speakers[1].mute, 1U);
    EXPECT_EQ(m_mixer.speakers[2].mute, 0U);

    // No microphone line: nothing is muted, not even the last line looked at.
    m_mixer.speakers = {Line{"CD", MixerComponent::SrcLine, 0},
                        Line{"Aux", MixerComponent::SrcLine, 0}};
    EXPECT_EQ(m_soundIn.MuteMicrophonePlayback(), 0);
    EXPECT_EQ(m_mixer.speakers[1].mute, 0U);
    m_mixer.speakers.clear();
    // An empty speaker list also returns 0.
    EXPECT_EQ(m_soundIn.MuteMicrophonePlayback(), 0);
}

TEST_F(SoundInMixerTest, RefusedConnection) {
    m_mixer.refuseOpen = true;
    // The watcher collects the texts of message boxes shown while it exists.
    test::MessageBoxWatcher watcher;
    QStringList sources{"kept"};
    EXPECT_FALSE(m_soundIn.GetInputSources(sources));
    EXPECT_EQ(sources, QStringList{"kept"});
    EXPECT_EQ(m_soundIn.SelectInputSource("Line In"), 0);
    // Said once for as long as the mixer stays out of reach.
    EXPECT_EQ(watcher.Texts(), (QStringList{"Can't open mixer"}));

    // The quiet ones beep and report their failure values, without a message.
    EXPECT_EQ(m_soundIn.SetInputLevel("Line In", 30.0), 0);
    // 100 is the failure value of the get, and InputLevel keeps its earlier value.
    EXPECT_EQ(m_soundIn.GetInputLevel("Line In"), 100.0);
    EXPECT_EQ(m_soundIn.MuteMicrophonePlayback(), 0);
    EXPECT_EQ(m_soundIn.InputLevel(), 100.0);
    EXPECT_EQ(watcher.Texts().size(), 1);
    EXPECT_EQ(m_mixer.selected, (std::vector<std::uint32_t>{1, 0, 0}));
}

// The recording level scales the noise gate: at 50 % level and a 50 % filter
// the threshold is 8191.75.
TEST_F(SoundInMixerTest, LevelScalesTheNoiseGate) {
    test::FakeWaveInState device;
    test::FakeWaveInScope deviceScope(device);
    test::EventSink sink;
    std::atomic<int> noise{50};
    m_soundIn.SetOwner(&sink, &noise);
    // The level is set before Start; the threshold is 32767 × 0.5 level × 0.5 filter = 8191.75, so
    // 8191 is gated to zero and 8192 is stored as ten times its value, 81920.
    ASSERT_EQ(m_soundIn.SetInputLevel("Line In", 50.0), 1);
    ASSERT_EQ(m_soundIn.Start(), 0);
    for (const std::int16_t sample : {std::int16_t{8191}, std::int16_t{8192}}) {
        sink.events.clear();
        ASSERT_TRUE(device.Deliver({sample}));
        // Waiting for the spectrum event means the wave event has already arrived.
        ASSERT_TRUE(test::WaitFor([&] { return sink.Count(WM_TUNER_SPECTRUM) == 1; }, 5s));
        EXPECT_EQ(sink.events[0].data[0], sample == 8192 ? 81920.0 : 0.0);
    }
    // The double keeps the buffers until drained; without this, Stop would wait for them.
    device.Drain();
    ASSERT_TRUE(test::WaitFor([&] { return m_soundIn.Queued() == 0; }, 5s));
    m_soundIn.Stop();
    // The sink and filter are locals that die before the fixture's object, so the owner is cleared
    // here.
    m_soundIn.SetOwner(nullptr, nullptr);
}

} // namespace
} // namespace orv

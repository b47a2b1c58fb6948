#include "platform/SoundSchedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <deque>
#include <vector>

namespace {

using orv::PlayableSound;
using orv::SoundCommand;
using orv::SoundSchedule;

constexpr unsigned kRate = 44100;
constexpr unsigned kBlock = 512;
constexpr double kDriftAllowance = 200e-6;

// A sound of `frames` frames all at one level, so the output shows where it
// starts and where it ends.
PlayableSound Level(float value, size_t frames) {
    PlayableSound s;
    s.frames.assign(frames * PlayableSound::kChannels, value);
    return s;
}

// An output device that asks for each block `lead` seconds before its first
// frame is heard and plays `speed` times as fast as the steady clock says.
// Frame 0 is heard at stream time `lead`.
struct Device {
    SoundSchedule schedule{kRate, kDriftAllowance};
    double speed = 1.0;
    double lead = 0.1;
    std::vector<float> left; // every frame rendered so far, left channel

    [[nodiscard]] double HeardAt(size_t frame) const { return lead + frame / (kRate * speed); }
    [[nodiscard]] double AskedAt(unsigned long long frame) const { return HeardAt(frame) - lead; }

    // Renders whole blocks until at least `frames` frames are out.
    void RunTo(unsigned long long frames) {
        std::vector<float> block(kBlock * 2, -9.0f);
        while (schedule.Written() < frames) {
            schedule.Render(AskedAt(schedule.Written()), block.data(), kBlock);
            for (unsigned i = 0; i < kBlock; ++i) {
                ASSERT_EQ(block[2 * i], block[2 * i + 1]);
                left.push_back(block[2 * i]);
            }
        }
    }

    // First frame from `from` on at `value`; -1 when none.
    [[nodiscard]] long long Find(float value, size_t from = 0) const {
        for (size_t i = from; i < left.size(); ++i) {
            if (left[i] == value) {
                return static_cast<long long>(i);
            }
        }
        return -1;
    }
};

// A sound asked for at stream time t is heard at t plus the device's lead,
// to the frame on a device that keeps time, and within a millisecond on one
// that drifts from the steady clock by 100 ppm either way (without moving
// the anchor that would be 10 ms after 100 s).
TEST(SoundSchedule, PlacesSoundsAtTheFrameOfTheirMoment) {
    struct Case {
        const char* name;
        double speed;
        double tolerance; // seconds
    };
    const Case cases[] = {
        {"on time", 1.0, 0.51 / kRate},
        {"device fast", 1.0 + 100e-6, 1e-3},
        {"device slow", 1.0 - 100e-6, 1e-3},
    };
    const double dues[] = {0.5, 1.0 + 123.0 / kRate, 30.0, 100.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device d;
        d.speed = c.speed;
        std::deque<PlayableSound> sounds;
        unsigned long long seq = 0;
        for (const double due : dues) {
            sounds.push_back(Level(static_cast<float>(sounds.size() + 1) / 8.0f, 64));
            d.RunTo(static_cast<unsigned long long>((due - 0.3) * kRate * c.speed));
            ASSERT_TRUE(d.schedule.Insert(SoundCommand{&sounds.back(), due, ++seq}));
            const auto first = d.left.size();
            d.RunTo(static_cast<unsigned long long>((due + 0.1) * kRate * c.speed));
            const long long at = d.Find(sounds.back().frames[0], first);
            ASSERT_GE(at, 0) << "due " << due;
            EXPECT_NEAR(d.HeardAt(static_cast<size_t>(at)) - d.lead, due, c.tolerance)
                << "due " << due;
            EXPECT_EQ(d.left[static_cast<size_t>(at) + 63], sounds.back().frames[0]);
            EXPECT_EQ(d.left[static_cast<size_t>(at) + 64], 0.0f) << "plays once, whole";
        }
        EXPECT_EQ(d.schedule.Late(), 0u);
        EXPECT_EQ(d.schedule.FinishedSeq(), seq);
        EXPECT_TRUE(d.schedule.Idle());
    }
}

// A moment whose frame has already gone out plays at the start of the next
// block and counts as late; "at once" plays there too but is not late, and
// goes before anything timed.
TEST(SoundSchedule, LateAndAtOnceSoundsStartWithTheNextBlock) {
    struct Case {
        const char* name;
        double due;
        unsigned late;
    };
    const Case cases[] = {
        {"a frame long gone", 0.2, 1},
        {"the last frame out", 20 * kBlock / double(kRate) - 1.0 / kRate, 1},
        {"at once", -1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device d;
        d.lead = 0.0;
        d.RunTo(20 * kBlock);
        const PlayableSound timed = Level(0.25f, 10);
        const PlayableSound sound = Level(0.5f, 10);
        // Timed for the middle of the next block: waits for its frame.
        ASSERT_TRUE(d.schedule.Insert(SoundCommand{&timed, (20 * kBlock + 200.0) / kRate, 1}));
        ASSERT_TRUE(d.schedule.Insert(SoundCommand{&sound, c.due, 2}));
        d.RunTo(22 * kBlock);
        EXPECT_EQ(d.Find(0.5f), 20 * kBlock);
        EXPECT_EQ(d.Find(0.25f), 20 * kBlock + 200);
        EXPECT_EQ(d.schedule.Late(), c.late);
    }
}

// A new sound cuts off the one playing at its own frame; a stop command cuts
// it off with silence. Either way the cut sound counts as finished.
TEST(SoundSchedule, ANewSoundOrAStopCutsOffTheOnePlaying) {
    struct Case {
        const char* name;
        bool stop;
    };
    for (const Case c : {Case{"new sound", false}, Case{"stop", true}}) {
        SCOPED_TRACE(c.name);
        Device d;
        d.lead = 0.0;
        const PlayableSound longSound = Level(0.25f, 5000);
        const PlayableSound next = Level(0.5f, 1000);
        const double start = 1000.0 / kRate;
        const double cut = 1300.0 / kRate;
        ASSERT_TRUE(d.schedule.Insert(SoundCommand{&longSound, start, 1}));
        ASSERT_TRUE(d.schedule.Insert(SoundCommand{c.stop ? nullptr : &next, cut, 2}));
        d.RunTo(1024);
        EXPECT_EQ(d.schedule.FinishedSeq(), 0u) << "still playing";
        d.RunTo(1536);
        EXPECT_EQ(d.Find(0.25f), 1000);
        EXPECT_EQ(d.left[1299], 0.25f);
        EXPECT_EQ(d.left[1300], c.stop ? 0.0f : 0.5f);
        EXPECT_EQ(d.schedule.FinishedSeq(), c.stop ? 2u : 1u);
        d.RunTo(8000);
        if (!c.stop) {
            EXPECT_EQ(d.left[2299], 0.5f);
            EXPECT_EQ(d.left[2300], 0.0f);
        }
        EXPECT_EQ(d.Find(0.25f, 1300), -1) << "the cut sound does not resume";
        EXPECT_EQ(d.schedule.FinishedSeq(), 2u);
        EXPECT_TRUE(d.schedule.Idle());
    }
}

// Requests wait ordered by their moment, whatever order they came in; past
// the pending room they are dropped and counted late, and the rest still play.
TEST(SoundSchedule, OrdersWaitingSoundsAndRefusesWhenFull) {
    Device d;
    d.lead = 0.0;
    std::deque<PlayableSound> sounds;
    const size_t n = SoundSchedule::kMaxPending;
    for (size_t i = 0; i < n; ++i) {
        sounds.push_back(Level(static_cast<float>(i + 1) / 64.0f, 10));
    }
    // Inserted from the last moment to the first.
    for (size_t i = n; i-- > 0;) {
        const double due = (1000.0 + 100.0 * static_cast<double>(i)) / kRate;
        ASSERT_TRUE(d.schedule.Insert(SoundCommand{&sounds[i], due, i + 1}));
    }
    const PlayableSound extra = Level(0.99f, 10);
    EXPECT_FALSE(d.schedule.Insert(SoundCommand{&extra, -1.0, 99}));
    EXPECT_EQ(d.schedule.Late(), 1u);
    d.RunTo(1000 + 100 * n + kBlock);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(d.Find(sounds[i].frames[0]), static_cast<long long>(1000 + 100 * i)) << i;
    }
    EXPECT_EQ(d.Find(0.99f), -1);
    EXPECT_EQ(d.schedule.FinishedSeq(), n) << "the last moment's sound ended last";
    EXPECT_TRUE(d.schedule.Idle());
}

// A reset stream starts again at frame 0 with nothing waiting or playing.
TEST(SoundSchedule, ResetForgetsTheOldStream) {
    Device d;
    const PlayableSound sound = Level(0.5f, 100000);
    ASSERT_TRUE(d.schedule.Insert(SoundCommand{&sound, -1.0, 1}));
    const PlayableSound waiting = Level(0.25f, 10);
    ASSERT_TRUE(d.schedule.Insert(SoundCommand{&waiting, 50.0, 2}));
    d.RunTo(kBlock);
    EXPECT_FALSE(d.schedule.Idle());
    d.schedule.Reset();
    EXPECT_TRUE(d.schedule.Idle());
    EXPECT_EQ(d.schedule.Written(), 0u);
    d.left.clear();
    d.RunTo(4 * kBlock);
    EXPECT_EQ(d.Find(0.5f), -1);
}

} // namespace

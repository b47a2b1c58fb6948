#include "metronome/BeatStep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kLatency = 250ms;

// Runs beats from a fresh start (count 0), N read anew for each, and writes
// 'M' for a measure beat and 'o' for another.
std::string Pattern(const std::vector<int>& nPerBeat) {
    std::string out;
    int count = 0;
    for (const int n : nPerBeat) {
        const orv::BeatStep step = orv::StepBeat(count, n, Clock::time_point{}, kLatency);
        out += step.measure ? 'M' : 'o';
        count = step.nextCount;
    }
    return out;
}

TEST(BeatStep, MeasureBeatsAsNChangesBetweenBeats) {
    struct Case {
        const char* name;
        std::vector<int> n;
        const char* pattern;
    };
    const Case cases[] = {
        {"four steady", {4, 4, 4, 4, 4, 4, 4, 4, 4}, "MoooMoooM"},
        {"one: every beat a measure", {1, 1, 1}, "MMM"},
        {"zero and negative count as one", {0, -3, 0}, "MMM"},
        {"twenty", std::vector<int>(21, 20),
         "Mooooooooooooooooooo"
         "M"},
        // Third beat plays with count 2: N falls to 2 there, a measure beat.
        {"smaller, at the position", {4, 4, 2, 2, 2}, "MoMoM"},
        // Count 3 with N 2 is not a multiple: the measure waits for count 4.
        {"smaller, below the position", {4, 4, 4, 2, 2, 2}, "MoooMo"},
        // The measure still under way grows to the new length.
        {"larger", {2, 2, 5, 5, 5, 5, 5}, "MooooMo"},
        {"larger mid-measure", {3, 3, 6, 6, 6, 6, 6}, "MoooooM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pattern(c.n), c.pattern) << c.name;
    }
}

// Each beat reports its place in the measure and the N it used; the count
// restarts at 1 after a measure beat, so it stays below N however long the
// metronome runs.
TEST(BeatStep, PositionsAndTheCountWrap) {
    struct Case {
        int count;
        int n;
        int position;
        int beats;
        bool measure;
        int next;
    };
    const Case cases[] = {
        {0, 4, 0, 4, true, 1}, {1, 4, 1, 4, false, 2},      {3, 4, 3, 4, false, 4},
        {4, 4, 0, 4, true, 1}, {5, 3, 2, 3, false, 6},      {6, 3, 0, 3, true, 1},
        {7, 0, 0, 1, true, 1}, {19, 20, 19, 20, false, 20}, {20, 20, 0, 20, true, 1},
    };
    for (const Case& c : cases) {
        const orv::BeatStep s = orv::StepBeat(c.count, c.n, Clock::time_point{}, kLatency);
        EXPECT_EQ(s.position, c.position) << c.count << "/" << c.n;
        EXPECT_EQ(s.beats, c.beats) << c.count << "/" << c.n;
        EXPECT_EQ(s.measure, c.measure) << c.count << "/" << c.n;
        EXPECT_EQ(s.nextCount, c.next) << c.count << "/" << c.n;
    }
    int count = 0;
    for (int beat = 0; beat < 10000; ++beat) {
        count = orv::StepBeat(count, 7, Clock::time_point{}, kLatency).nextCount;
        ASSERT_GE(count, 1);
        ASSERT_LE(count, 7);
    }
}

// The sound is asked for at the beat's due moment, whether the timer runs on
// time or late, and is heard the player's latency after it: the player, not
// the beat, makes up for a late callback.
TEST(BeatStep, SoundAtTheDueMomentHeardAfterTheLatency) {
    const Clock::time_point start = Clock::now();
    struct Case {
        const char* name;
        Clock::time_point due;
    };
    const Case cases[] = {
        {"on time", start + 500ms},
        {"late by a beat", start - 500ms},
        {"in the far past", Clock::time_point{}},
    };
    for (const Case& c : cases) {
        const orv::BeatStep s = orv::StepBeat(1, 4, c.due, kLatency);
        EXPECT_EQ(s.playAt, c.due) << c.name;
        EXPECT_EQ(s.heard, c.due + kLatency) << c.name;
    }
}

} // namespace

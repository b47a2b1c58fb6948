#include "metronome/TapTempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using orv::TapTempo;
using namespace std::chrono_literals;

// Feeds taps at the given moments (ms from an arbitrary origin) and returns
// what each tap answered.
std::vector<int> Feed(TapTempo& tap, const std::vector<int>& atMs, int denominator = 4) {
    const TapTempo::Clock::time_point origin{}; // no wall clock involved
    std::vector<int> answers;
    answers.reserve(atMs.size());
    for (int ms : atMs) {
        answers.push_back(tap.Tap(origin + std::chrono::milliseconds(ms), denominator));
    }
    return answers;
}

TEST(TapTempo, AveragesTheLastTapsFromTheThirdOnAndClampsToTheSlidersRange) {
    struct Case {
        const char* what;
        std::vector<int> taps;
        int denominator;
        std::vector<int> answers;
    };
    const std::vector<Case> cases = {
        {"steady 500 ms is 120", {0, 500, 1000, 1500}, 4, {0, 0, 120, 120}},
        // (625 + 625) / 2 = 625 ms -> 96
        {"uneven spacing is averaged", {0, 600, 1250}, 4, {0, 0, 96}},
        // Eight taps kept: the ninth drops the first (a 1000 ms gap), leaving
        // seven 500 ms spacings.
        {"only the last eight count",
         {0, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500},
         4,
         {0, 0, 80, 90, 96, 100, 103, 105, 120}},
        {"fast taps clamp to 350", {0, 100, 200}, 4, {0, 0, 350}},
        {"taps together clamp to 350", {0, 0, 0}, 4, {0, 0, 350}},
        // Eighth-note beats 250 ms apart are quarter notes at 120.
        {"taps are beats of the time signature's note", {0, 250, 500}, 8, {0, 0, 120}},
        {"half-note beats", {0, 1000, 2000 - 1}, 2, {0, 0, 120}},
        // A gap of 2 s starts over: the third tap is a first tap again.
        {"a pause of two seconds starts over", {0, 500, 2500, 3000, 3500}, 4, {0, 0, 0, 0, 120}},
        {"just under two seconds still counts", {0, 1999, 3998}, 4, {0, 0, 30}},
        {"a tap before the last starts over", {1000, 1500, 200, 700, 1200}, 4, {0, 0, 0, 0, 120}},
    };
    for (const Case& c : cases) {
        TapTempo tap;
        EXPECT_EQ(Feed(tap, c.taps, c.denominator), c.answers) << c.what;
    }
}

TEST(TapTempo, ResetForgetsTheTapsAndSpacingGivesTheClampedTempo) {
    TapTempo tap;
    EXPECT_EQ(Feed(tap, {0, 500}), (std::vector<int>{0, 0}));
    EXPECT_EQ(tap.Taps(), 2);
    tap.Reset();
    EXPECT_EQ(tap.Taps(), 0);
    EXPECT_EQ(Feed(tap, {1000}), (std::vector<int>{0}));

    EXPECT_EQ(TapTempo::TempoFromSpacing(500.0, 4), 120);
    EXPECT_EQ(TapTempo::TempoFromSpacing(171.43, 4), 350);
    EXPECT_EQ(TapTempo::TempoFromSpacing(10.0, 4), 350);
    EXPECT_EQ(TapTempo::TempoFromSpacing(120000.0, 2), 1);
    EXPECT_EQ(TapTempo::TempoFromSpacing(1e9, 4), 1);
    EXPECT_EQ(TapTempo::TempoFromSpacing(0.0, 4), 350);
    EXPECT_EQ(TapTempo::TempoFromSpacing(std::nan(""), 4), 0);
}

} // namespace

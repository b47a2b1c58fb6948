/*
 * Checks Summarise against hand-worked medians, notes, cents and spreads. Each estimate it is fed
 * has equal coarse and fine values. Each table row gives the fine frequencies, the expected median
 * and how many estimates should count. The warm-up rows put seven 1000 Hz values first, so
 * counting any of them would pull the median well away from about 440 Hz.
 */
#include "PitchSummary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using orv::BlockEstimate;

// Every estimate gets time 0 and the same coarse and fine value; Summarise reads only the fine
// one.
std::vector<BlockEstimate> Blocks(const std::vector<double>& fineHz) {
    std::vector<BlockEstimate> blocks;
    for (const double hz : fineHz) {
        blocks.push_back({0.0, hz, hz});
    }
    return blocks;
}

struct MedianCase {
    const char* what;
    std::vector<double> fineHz;
    double median;
    int blocks;
};

// The first seven estimates come before the history is full and are left out
// once there are eight or more; zeros never count. An even count takes the mean
// of the two middle values.
TEST(PitchSummary, MedianOfTheSustainedEstimates) {
    // With three tail values the list holds ten estimates, which is at least eight, so Summarise
    // starts at index 7 and drops exactly these seven.
    const std::vector<double> warmUp(7, 1000.0);
    auto after = [&warmUp](std::vector<double> tail) {
        std::vector<double> all = warmUp;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const MedianCase cases[] = {
        {"one", {440.0}, 440.0, 1},
        {"two", {438.0, 442.0}, 440.0, 2},
        {"odd, short", {430.0, 450.0, 440.0}, 440.0, 3},
        {"even, short", {400.0, 430.0, 420.0, 410.0}, 415.0, 4},
        {"odd after the warm-up", after({439.0, 441.0, 440.0}), 440.0, 3},
        {"even after the warm-up", after({436.0, 442.0, 440.0, 438.0}), 439.0, 4},
        {"zeros left out", after({0.0, 440.0, 0.0, 442.0}), 441.0, 2},
    };
    orv::NoteModel model;
    for (const auto& c : cases) {
        const orv::PitchSummary s = orv::Summarise(Blocks(c.fineHz), model);
        EXPECT_DOUBLE_EQ(s.m_dMedianHz, c.median) << c.what;
        EXPECT_EQ(s.m_nBlocks, c.blocks) << c.what;
    }
}

TEST(PitchSummary, NoteAndSpreadOfTheMedian) {
    orv::NoteModel model;
    const orv::PitchSummary a4 = orv::Summarise(Blocks({440.0, 440.0, 440.0}), model);
    EXPECT_EQ(a4.m_nNote, 0);
    EXPECT_EQ(a4.m_nOctave, 4);
    EXPECT_NEAR(a4.m_dCents, 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(a4.m_dSpreadCents, 0.0);

    // Quartiles of 430, 440, 450 at 435 and 445 Hz: 10 Hz against 440 Hz.
    const orv::PitchSummary spread = orv::Summarise(Blocks({430.0, 440.0, 450.0}), model);
    EXPECT_NEAR(spread.m_dSpreadCents,
                orv::CentsFromTarget(445.0, 440.0) - orv::CentsFromTarget(435.0, 440.0), 1e-9);

    // Neither zero counts, so Summarise returns the default summary unchanged.
    const orv::PitchSummary none = orv::Summarise(Blocks({0.0, 0.0}), model);
    EXPECT_EQ(none.m_nBlocks, 0);
    EXPECT_EQ(none.m_nNote, -1);
    EXPECT_EQ(none.m_dCents, orv::NO_NOTE_CENTS);
}

} // namespace

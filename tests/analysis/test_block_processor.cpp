/*
 * Tests the block processor that turns one block of 16-bit samples into scaled doubles behind a
 * noise gate, windows and transforms it, and keeps a history of sounding blocks for two pitch
 * estimates. Convert alone fills Block() and reports silence, AnalyseSpectrum adds Spectrum(), and
 * Process does both, shifts History() and writes the fine and coarse estimates only when the block
 * is not silent. Each test builds a fresh processor on the heap, and later calls in a test depend
 * on the state that earlier ones left.
 */
#include "analysis/BlockProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace orv {
namespace {

// Every helper block is exactly one processor block long.
constexpr int kN = BlockProcessor::kBlockSamples;

std::vector<int16_t> Block(int16_t value = 0) {
    return std::vector<int16_t>(kN, value);
}

// Sample indices continue across blocks through firstSample, so blocks built from 0, kN, 2·kN…
// join into one unbroken sine.
std::vector<int16_t> Sine(double hz, double amplitude, int firstSample) {
    std::vector<int16_t> b(kN);
    for (int i = 0; i < kN; ++i) {
        const double t = static_cast<double>(firstSample + i) / BlockProcessor::kSampleRate;
        // lround, not truncation, so a sample is off from the ideal sine by at most half a step.
        b[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * g_dPi * hz * t)));
    }
    return b;
}

// Exact comparison: only true zeros count, and tiny rounding leftovers do not.
bool AllZero(const double* v, int n) {
    return std::all_of(v, v + n, [](double x) { return x == 0.0; });
}

// One sample at the gate's edge among zeros.
TEST(BlockProcessor, NoiseGate) {
    // The cases show a sample passing only when its magnitude is strictly above noise% × level% ×
    // 32767. For example, at 50 and 100 the limit is 16383.5, so 16383 is gated and 16384 passes.
    // A passing sample is stored as ten times its value, and the level does not change that
    // factor.
    struct Case {
        int noise;
        double level;
        int16_t sample;
        double stored; // 0 means the block is silent
    };
    const Case cases[] = {
        {0, 100.0, 1, 10.0},
        {0, 100.0, -3, -30.0},
        {0, 100.0, 0, 0.0},
        {50, 100.0, 16383, 0.0}, // threshold 16383.5
        {50, 100.0, 16384, 163840.0},
        {50, 100.0, -16384, -163840.0},
        {50, 100.0, -16383, 0.0},
        {50, 50.0, 8191, 0.0}, // threshold 8191.75
        {50, 50.0, 8192, 81920.0},
        {10, 100.0, 3276, 0.0}, // threshold 3276.7
        {10, 100.0, 3277, 32770.0},
        {100, 100.0, 32767, 0.0},
        {100, 100.0, -32768, -327680.0},
        {-10, 100.0, 0, 0.0}, // negative filter: zeros stay silent
    };
    auto processor = std::make_unique<BlockProcessor>();
    for (const Case& c : cases) {
        auto samples = Block();
        samples[5] = c.sample;
        // Convert returns true for a silent block, which is why the expectation compares against
        // stored == 0.0.
        const bool silent = processor->Convert(samples.data(), kN, c.noise, c.level);
        EXPECT_EQ(silent, c.stored == 0.0) << c.noise << " " << c.level << " " << c.sample;
        EXPECT_EQ(processor->IsSilent(), silent);
        EXPECT_EQ(processor->Block()[5], c.stored) << c.noise << " " << c.level << " " << c.sample;
        // The neighbour of the test sample stays 0, so the gate passes single samples and does not
        // smear them.
        EXPECT_EQ(processor->Block()[4], 0.0);
    }
}

// Samples beyond one block are ignored; a short block leaves no stale values.
TEST(BlockProcessor, ConvertCountsOtherThanOneBlock) {
    auto processor = std::make_unique<BlockProcessor>();
    std::vector<int16_t> twice(2 * kN, 0);
    std::fill(twice.begin() + kN, twice.end(), int16_t{1000});
    // Only the first kN of the 2·kN samples are read: those are all zero, so the 1000s beyond them
    // never reach the gate.
    EXPECT_TRUE(processor->Convert(twice.data(), 2 * kN, 0, 100.0));

    auto loud = Block(500);
    EXPECT_FALSE(processor->Convert(loud.data(), kN, 0, 100.0));
    // With a count of 10, samples 0..9 become 5000 and the rest of the block is zero, although the
    // previous call had filled the whole block with 5000.
    EXPECT_FALSE(processor->Convert(loud.data(), 10, 0, 100.0));
    EXPECT_EQ(processor->Block()[9], 5000.0);
    EXPECT_TRUE(AllZero(processor->Block() + 10, kN - 10));
    // A null sample pointer gives a silent, all-zero block rather than a read.
    EXPECT_TRUE(processor->Convert(nullptr, kN, 0, 100.0));
    EXPECT_TRUE(AllZero(processor->Block(), kN));
}

TEST(BlockProcessor, SilentBlockLeavesHistoryAndGivesNoPitch) {
    auto processor = std::make_unique<BlockProcessor>();
    auto loud = Block(100);
    double fine = -1.0;
    double coarse = -1.0;
    // The first Process call uses a zero noise filter, so 100 passes and the history gets one
    // block.
    ASSERT_TRUE(processor->Process(loud.data(), kN, 0, 100.0, fine, coarse));
    const std::vector<double> before(processor->History(),
                                     processor->History() + BlockProcessor::kHistorySamples);

    fine = coarse = -7.0;
    auto quiet = Block(20);
    // With a filter of 10 the limit is 3276.7, so 20 is gated. Process then returns false, leaves
    // both outputs at their sentinel values and clears Block and Spectrum.
    EXPECT_FALSE(processor->Process(quiet.data(), kN, 10, 100.0, fine, coarse));
    EXPECT_EQ(fine, -7.0);
    EXPECT_EQ(coarse, -7.0);
    EXPECT_TRUE(AllZero(processor->Block(), kN));
    EXPECT_TRUE(AllZero(processor->Spectrum(), kN));
    // The history is exactly as it was after the loud block: a silent block does not shift it.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), processor->History()));
}

// The history keeps the unwindowed non-silent blocks, oldest first.
TEST(BlockProcessor, HistoryShiftsOnlyOnSoundAndStaysUnwindowed) {
    auto processor = std::make_unique<BlockProcessor>();
    const double* history = processor->History();
    constexpr int kLast = BlockProcessor::kHistorySamples - kN;
    EXPECT_TRUE(AllZero(history, BlockProcessor::kHistorySamples));

    double fine = 0.0;
    double coarse = 0.0;
    auto a = Block(100);
    auto silent = Block(0);
    auto b = Block(-200);
    processor->Process(a.data(), kN, 0, 100.0, fine, coarse);
    processor->Process(silent.data(), kN, 0, 100.0, fine, coarse);
    // The silent block between the two loud ones is not added, so a and b end up adjacent at the
    // end of the history.
    processor->Process(b.data(), kN, 0, 100.0, fine, coarse);

    EXPECT_TRUE(AllZero(history, kLast - kN));
    EXPECT_TRUE(
        std::all_of(history + kLast - kN, history + kLast, [](double x) { return x == 1000.0; }));
    EXPECT_TRUE(
        std::all_of(history + kLast, history + kLast + kN, [](double x) { return x == -2000.0; }));
}

// Eight blocks of a steady tone fill the history: the fine estimate is within
// a third of its bin, the coarse one within half of its bin, and the coarse
// estimate band-limits the spectrum it was made from.
TEST(BlockProcessor, SteadyToneGivesBothEstimates) {
    for (const double hz : {146.83, 440.0, 987.77}) {
        auto processor = std::make_unique<BlockProcessor>();
        double fine = 0.0;
        double coarse = 0.0;
        for (int block = 0; block < BlockProcessor::kHistoryBlocks; ++block) {
            // The history is full only after kHistoryBlocks sounding blocks, and the estimates are
            // checked only after that.
            auto samples = Sine(hz, 8000.0, block * kN);
            ASSERT_TRUE(processor->Process(samples.data(), kN, 10, 100.0, fine, coarse));
        }
        EXPECT_NEAR(fine, hz, 0.3);
        // The half-bin tolerance assumes the coarse bin is 7.8125 Hz wide.
        EXPECT_NEAR(coarse, hz, 7.8125 / 2);
        // Bins 0..12 and 218 onward are zeroed, which is the same band as the 1024-point case in
        // the FFT tests.
        EXPECT_TRUE(AllZero(processor->Spectrum(), 13));
        EXPECT_TRUE(AllZero(processor->Spectrum() + 218, kN - 218));
        EXPECT_GT(*std::max_element(processor->Spectrum(), processor->Spectrum() + kN), 0.0);
    }
}

// The spectrum step alone leaves the full spectrum for the strip.
TEST(BlockProcessor, SpectrumIsTheWindowedBlock) {
    auto processor = std::make_unique<BlockProcessor>();
    auto samples = Sine(50.0, 3000.0, 0);
    processor->Convert(samples.data(), kN, 0, 100.0);
    // Only Convert and AnalyseSpectrum run, so none of the band cutting in the estimation step
    // applies.
    processor->AnalyseSpectrum();
    std::vector<double> expected(processor->Block(), processor->Block() + kN);
    const double* hann = HannWindow1024();
    for (int i = 0; i < kN; ++i) {
        expected[static_cast<size_t>(i)] *= hann[i];
    }
    CFFT fft(kN, BlockProcessor::kSampleRate);
    fft.Transform(expected.data(), kN);
    // The comparison is exact, so AnalyseSpectrum must multiply by the same Hann table and use the
    // same transform, in the same order.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), processor->Spectrum()));
    const auto peak = std::max_element(processor->Spectrum(), processor->Spectrum() + kN / 2);
    // The 50 Hz peak sits near bin 6.4, below the band that the estimate zeroes, so finding it
    // proves that the spectrum was left uncut.
    EXPECT_NEAR(static_cast<double>(peak - processor->Spectrum()), 50.0 / 7.8125, 1.0);
}

} // namespace
} // namespace orv

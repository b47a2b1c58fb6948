// The capture thread has 128 ms per block; these show how little of it the
// analysis takes.

#include "analysis/BlockProcessor.h"
#include "analysis/FFT.h"
#include "analysis/PrecisePitch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace orv;

// Builds n samples of a 440 Hz sine of amplitude 8000 sampled at 8000 Hz, already multiplied by
// the window; hann must hold at least n values.
std::vector<double> WindowedSine(int n, const double* hann) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[static_cast<size_t>(i)] = 8000.0 * std::sin(2.0 * g_dPi * 440.0 * i / 8000.0) * hann[i];
    }
    return v;
}

// Transform overwrites its buffer with magnitudes and EstimateFrequency zeroes the bins outside
// its band, so every iteration starts again from a copy of the same windowed input; the copy is
// timed along with them.
void TransformAndEstimate(benchmark::State& state, int n, int width, const double* hann) {
    CFFT fft(n, 8000);
    const std::vector<double> input = WindowedSine(n, hann);
    std::vector<double> work(input.size());
    for (auto _ : state) {
        work = input;
        fft.Transform(work.data(), n);
        benchmark::DoNotOptimize(fft.EstimateFrequency(work.data(), width));
    }
}

// Length 1024 with a window of 4, the pair the coarse estimate uses.
void BM_Transform1024(benchmark::State& state) {
    TransformAndEstimate(state, 1024, 4, HannWindow1024());
}
BENCHMARK(BM_Transform1024);

// Length 8192 with a window of 8, the pair the fine estimate uses.
void BM_Transform8192(benchmark::State& state) {
    TransformAndEstimate(state, 8192, 8, HannWindow8192());
}
BENCHMARK(BM_Transform8192);

// The spectrum is made once before the loop, so only the estimate and the copy that undoes its
// zeroing are timed.
void BM_Estimate8192(benchmark::State& state) {
    CFFT fft(8192, 8000);
    std::vector<double> spectrum = WindowedSine(8192, HannWindow8192());
    fft.Transform(spectrum.data(), 8192);
    std::vector<double> work(spectrum.size());
    for (auto _ : state) {
        work = spectrum;
        benchmark::DoNotOptimize(fft.EstimateFrequency(work.data(), 8));
    }
}
BENCHMARK(BM_Estimate8192);

// Convert, 1024-point spectrum, history and both estimates: one non-silent block.
void BM_ProcessBlock(benchmark::State& state) {
    BlockProcessor processor;
    // Unwindowed 440 Hz sine at amplitude 8000: with noise 10 and level 100 in the loop, the gate
    // is 0.1 * 1.0 * 32767 = 3276.7, so the peaks pass and each iteration runs the full pitch
    // analysis.
    std::vector<int16_t> samples(BlockProcessor::kBlockSamples);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(
            std::lround(8000.0 * std::sin(2.0 * g_dPi * 440.0 * static_cast<double>(i) / 8000.0)));
    }
    double fine = 0.0;
    double coarse = 0.0;
    for (auto _ : state) {
        // The same block is fed each iteration, so the history keeps shifting in copies of it.
        processor.Convert(samples.data(), BlockProcessor::kBlockSamples, 10, 100.0);
        processor.AnalyseSpectrum();
        processor.AnalysePitch(fine, coarse);
        benchmark::DoNotOptimize(fine);
        benchmark::DoNotOptimize(coarse);
    }
}
BENCHMARK(BM_ProcessBlock);

// The precise estimate of one 1024-sample block on a held note with its full
// half second of history, for a high, a middle and a low note (sawtooth, so
// the correlation has every harmonic to sort out).
void BM_PrecisePitchBlock(benchmark::State& state) {
    // The argument is in hundredths of a hertz: 2750 gives 27.5 Hz and 176000 gives 1760 Hz.
    const double hz = static_cast<double>(state.range(0)) / 100.0;
    constexpr int kBlocks = 16;
    // 16 blocks, 16384 samples, about 2.05 s at 8000 Hz.
    std::vector<int16_t> samples(static_cast<size_t>(kBlocks) * BlockProcessor::kBlockSamples);
    for (size_t i = 0; i < samples.size(); ++i) {
        double v = 0.0;
        // Adds the harmonics below 3900 Hz at amplitude 1/k: at 27.5 Hz that is 141 of them, at
        // 1760 Hz only 2.
        for (int k = 1; k * hz < 3900.0; ++k) {
            v += std::sin(2.0 * g_dPi * k * hz * static_cast<double>(i) / 8000.0) / k;
        }
        samples[i] = static_cast<int16_t>(std::lround(4000.0 * v));
    }
    PrecisePitch pitch;
    double fine = 0.0;
    double coarse = 0.0;
    size_t block = 0;
    for (auto _ : state) {
        // Feeds the next block each iteration and wraps from block 15 back to 0.
        const int16_t* at = samples.data() + block * BlockProcessor::kBlockSamples;
        benchmark::DoNotOptimize(
            pitch.Process(at, BlockProcessor::kBlockSamples, 32.0, fine, coarse));
        block = (block + 1) % kBlocks;
    }
}
BENCHMARK(BM_PrecisePitchBlock)->Arg(2750)->Arg(8241)->Arg(39200)->Arg(176000);

} // namespace

BENCHMARK_MAIN();

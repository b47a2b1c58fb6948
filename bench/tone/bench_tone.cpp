#include "tone/SoundOut.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

// One block of the tone: the work of the tone thread per 1/8 s of sound.
// The tone thread must stay idle more than 99 % of the time.
void BM_SynthesizeBlock(benchmark::State& state) {
    std::vector<int16_t> block(orv::CSoundOut::kBlockSamples);
    double clock = 1234.5;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        clock = orv::CSoundOut::Synthesize(block.data(), clock, 659.24);
        benchmark::DoNotOptimize(block.data());
    }
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double blockSeconds =
        static_cast<double>(orv::CSoundOut::kBlockSamples) / orv::CSoundOut::kSampleRate;
    // Real-time factor: seconds of work per second of tone; idle = 1 - that.
    const double factor = spent / (blockSeconds * static_cast<double>(state.iterations()));
    state.counters["busy_percent"] = 100.0 * factor;
    state.counters["idle_percent"] = 100.0 * (1.0 - factor);
    state.SetItemsProcessed(state.iterations() * orv::CSoundOut::kBlockSamples);
}
BENCHMARK(BM_SynthesizeBlock);

} // namespace

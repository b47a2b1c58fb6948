// The mixer operations are calls on the one server connection the process
// keeps: what each costs the thread that makes it (goal: under 0.1 ms, so that
// dragging the level slider never waits on the server).

#include "capture/SoundIn.h"
#include "platform/Mixer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Checked first, since a refusing mixer would beep or show a message box.
bool HaveServer(benchmark::State& state) {
    std::unique_ptr<orv::IMixer> mixer;
    if (std::getenv("PULSE_SERVER") == nullptr || orv::MixerOpen(mixer, 0) != orv::kAudioOk) {
        state.SkipWithError("no sound server (PULSE_SERVER unset or not answering)");
        return false;
    }
    return true;
}

void BM_MixerOpenClose(benchmark::State& state) {
    if (!HaveServer(state)) {
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<orv::IMixer> mixer;
        if (orv::MixerOpen(mixer, 0) != orv::kAudioOk) {
            state.SkipWithError("mixer refused");
            return;
        }
        benchmark::DoNotOptimize(mixer.get());
    }
}
BENCHMARK(BM_MixerOpenClose)->Unit(benchmark::kMicrosecond);

// One level read as the main window makes it: open, find, read, close.
void BM_GetInputLevel(benchmark::State& state) {
    if (!HaveServer(state)) {
        return;
    }
    orv::CSoundIn soundIn(1, 16, 8000, 1024);
    QStringList sources;
    if (!soundIn.GetInputSources(sources) || sources.isEmpty()) {
        state.SkipWithError("no sources");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(soundIn.GetInputLevel(sources.front()));
    }
}
BENCHMARK(BM_GetInputLevel)->Unit(benchmark::kMicrosecond);

// One level write as a step of the slider makes it; the server hears of it
// without the caller waiting for its answer.
void BM_SetInputLevel(benchmark::State& state) {
    if (!HaveServer(state)) {
        return;
    }
    orv::CSoundIn soundIn(1, 16, 8000, 1024);
    QStringList sources;
    if (!soundIn.GetInputSources(sources) || sources.isEmpty()) {
        state.SkipWithError("no sources");
        return;
    }
    const double before = soundIn.GetInputLevel(sources.front());
    int step = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(soundIn.SetInputLevel(sources.front(), 50.0 + (step++ % 50)));
    }
    soundIn.SetInputLevel(sources.front(), before);
}
BENCHMARK(BM_SetInputLevel)->Unit(benchmark::kMicrosecond);

// The read alone, on one opened view of the mixer.
void BM_VolumeReadOnOpenMixer(benchmark::State& state) {
    if (!HaveServer(state)) {
        return;
    }
    std::unique_ptr<orv::IMixer> mixer;
    if (orv::MixerOpen(mixer, 0) != orv::kAudioOk) {
        state.SkipWithError("mixer refused");
        return;
    }
    for (auto _ : state) {
        orv::MixerLine line;
        orv::MixerControl control;
        std::vector<std::uint32_t> values;
        mixer->GetSourceLineInfo(0, 0, line);
        mixer->GetControlByType(line.nLineId, orv::MixerControlType::Volume, control);
        mixer->GetValues(control.nControlId, 1, 0, values);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_VolumeReadOnOpenMixer);

} // namespace

BENCHMARK_MAIN();

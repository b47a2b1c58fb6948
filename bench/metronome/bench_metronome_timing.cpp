// Records 60 beats at tempo 350 in 8ths from the null sink's monitor and
// prints how far the spacing of their onsets strays from the ideal 85 ms.
#include "metronome/MetronomeThread.h"
#include "tone/MonitorRecorder.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Returns 2 when no sound server or recorder is available, 1 when fewer than three onsets are
// found, and 0 after printing the results.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (std::getenv("PULSE_SERVER") == nullptr) {
        std::fprintf(stderr, "PULSE_SERVER is not set: start a sound server first\n");
        return 2;
    }
    // An optional first argument replaces the default of 60 beats.
    const int beats = argc > 1 ? std::atoi(argv[1]) : 60;
    orv::MetronomeShared shared;
    shared.SetSounds(QStringLiteral(ORV_BESIDE_DIR "/met2.wav"),
                     QStringLiteral(ORV_BESIDE_DIR "/met1.wav"));
    orv::CMetronomeThread metronome;
    metronome.CreateThread();

    orv::test::MonitorRecorder rec;
    if (!rec.Start()) {
        std::fprintf(stderr, "parec did not start\n");
        return 2;
    }
    const auto before = orv::GetSoundPlayerStats();
    metronome.Start(350, 8, &shared);
    const int period = orv::MetronomePeriodMs(350, 8);
    // Waits for one period more than the beats, plus 400 ms, so that all the requested beats have
    // time to play: 85 * 61 + 400 = 5585 ms for 60 beats.
    std::this_thread::sleep_for(std::chrono::milliseconds(period * (beats + 1) + 400));
    metronome.Stop();
    // Another 400 ms lets the last click reach the monitor before the recording stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto samples = rec.Stop();
    const auto after = orv::GetSoundPlayerStats();

    const auto onsets = orv::test::Onsets(samples, 2000, 882);
    if (onsets.size() < 3) {
        std::fprintf(stderr, "only %zu beats recorded\n", onsets.size());
        return 1;
    }
    double sum = 0.0;
    double worst = 0.0;
    int within1ms = 0;
    // n spacings lie between the first min(onsets, beats) onsets.
    const size_t n = std::min(onsets.size(), static_cast<size_t>(beats)) - 1;
    for (size_t i = 1; i <= n; ++i) {
        // Converts sample indices at 44100 Hz to milliseconds: a gap of 3749 samples is 85.01 ms,
        // an error of 0.01 ms.
        const double spacing = (onsets[i] - onsets[i - 1]) * 1000.0 / 44100.0;
        const double error = std::abs(spacing - period);
        sum += error;
        worst = std::max(worst, error);
        within1ms += error <= 1.0 ? 1 : 0;
    }
    std::printf("beats recorded: %zu, spacings measured: %zu (ideal %d ms)\n", onsets.size(), n,
                period);
    std::printf("mean error: %.3f ms, largest error: %.3f ms, within 1 ms: %d of %zu\n",
                sum / static_cast<double>(n), worst, within1ms, n);
    // Only the late starts counted during this run are reported, as the difference of the two
    // snapshots.
    std::printf("late starts: %u, output latency added: %lld ms\n", after.late - before.late,
                static_cast<long long>(orv::SoundPlayerLatency().count()));
    return 0;
}

#pragma once

#include <cstdint>
#include <memory>

namespace orv {

// The precise pitch estimate: a periodicity search in the time domain (a
// windowed normalised correlation, computed through FFTW) over the raw 8000 Hz
// samples (before the noise gate and its gain, which clip the waveform), from
// A0 (27.5 Hz) up to 1760 Hz. It keeps its own history of them. The coarse
// estimate follows the latest block (and the last 44 ms of the one before,
// which the lowest notes need); the fine one reads up to half a second since
// the note began, each block, and gives the mean of the last five such
// readings: steady on a held note, the centre of a vibrato. Not thread-safe:
// one thread drives it.
class PrecisePitch {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr double kMinHz = 27.5;
    static constexpr double kMaxHz = 1760.0;

    PrecisePitch();
    ~PrecisePitch();
    PrecisePitch(const PrecisePitch&) = delete;
    PrecisePitch& operator=(const PrecisePitch&) = delete;

    // One block of raw samples (normally 1024). A block whose peak is below
    // minPeak (in sample units, see GateLevel), or that holds no periodic
    // sound, is unvoiced: false, fineHz and coarseHz untouched. Otherwise
    // true with both estimates in Hz.
    bool Process(const int16_t* samples, int count, double minPeak, double& fineHz,
                 double& coarseHz);

    // Forgets the history, as after a restart of the capture.
    void Reset();

    // The noise filter's meaning on the raw block: the peak, in sample units,
    // below which a block is ignored, for the noise-filter slider (0..50, may
    // be stored higher) and the recording level in percent. Linear in dB:
    // (-70 + noise) dBFS, so the default 10 ignores peaks under -60 dBFS (a
    // note peaking at -40 dBFS is read) and the slider's top, 50, under -20
    // dBFS; 70 and above ignore all but full scale; 0 or less ignores nothing.
    // The result is then scaled by level/100, as the described gate is.
    static double GateLevel(int noisePercent, double levelPercent);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orv

#pragma once

#include "analysis/FFT.h"

#include <array>
#include <cstdint>
#include <vector>

namespace orv {

// The processing of one captured block of 1024 samples at 8000 Hz: noise
// gate, 1024-point spectrum, eight-block history and the two pitch estimates.
// Shared by the capture thread and the offline tool. The steps are separate so
// the capture thread can hand each result on as soon as it exists; call them
// in order Convert, AnalyseSpectrum, AnalysePitch. Not thread-safe: one thread
// drives it, readers of the buffers hold the buffer mutex.
class BlockProcessor {
public:
    static constexpr int kBlockSamples = 1024;
    static constexpr int kHistoryBlocks = 8;
    static constexpr int kHistorySamples = kBlockSamples * kHistoryBlocks;
    static constexpr int kSampleRate = 8000;
    static constexpr double kGateScale = 32767.0;
    static constexpr double kGain = 10.0;

    BlockProcessor();

    // Gates the samples into m_Block: a sample louder than
    // noise% of level% of full scale (strictly) is kept times ten, the rest
    // become 0. Samples beyond 1024 are ignored, missing ones count as 0.
    // Returns true when nothing passed the gate.
    bool Convert(const int16_t* samples, int count, int noisePercent, double levelPercent);

    // m_Spectrum = magnitudes of the Hann-windowed m_Block.
    void AnalyseSpectrum();

    // For a block that was not silent: appends it to the history, transforms
    // the windowed history and makes both estimates (this band-limits
    // m_Spectrum in place). Returns false, touching nothing, after a silent
    // block; otherwise true. A band without energy gives 0 Hz.
    bool AnalysePitch(double& fineHz, double& coarseHz);

    // The three steps in a row; true when the block produced estimates.
    bool Process(const int16_t* samples, int count, int noisePercent, double levelPercent,
                 double& fineHz, double& coarseHz);

    bool IsSilent() const { return m_bSilent; }
    const double* Block() const { return m_Block.data(); }
    const double* Spectrum() const { return m_Spectrum.data(); }
    const double* History() const { return m_History.data(); }

private:
    CFFT m_FFTSmall;
    CFFT m_FFTLarge;
    bool m_bSilent = true;
    std::array<double, kBlockSamples> m_Block{};
    std::array<double, kBlockSamples> m_Spectrum{};
    std::vector<double> m_History;
    // The windowed copy of the history; kept here so no block allocates.
    std::vector<double> m_Scratch;
};

} // namespace orv

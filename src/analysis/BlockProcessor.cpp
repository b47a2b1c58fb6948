/*
 * Turns one captured block of 16-bit samples into a gated, scaled block, its 1024-point magnitude
 * spectrum and, for a block that is not silent, a fine estimate from the 8192-sample history and a
 * coarse one from the block's spectrum. Convert writes m_Block and m_bSilent, AnalyseSpectrum
 * reads m_Block into m_Spectrum, and AnalysePitch reads both and rolls the history; Process runs
 * the three in that order. Both transforms, the history and the scratch buffer are sized once in
 * the constructor, so the per-block steps allocate nothing.
 */
#include "analysis/BlockProcessor.h"

#include <algorithm>
#include <cmath>

namespace orv {

BlockProcessor::BlockProcessor()
    : m_FFTSmall(kBlockSamples, kSampleRate), m_FFTLarge(kHistorySamples, kSampleRate),
      m_History(kHistorySamples, 0.0), m_Scratch(kHistorySamples, 0.0) {
    // Fills the shared windows now rather than during the first block.
    FillHannWindows();
}

bool BlockProcessor::Convert(const int16_t* samples, int count, int noisePercent,
                             double levelPercent) {
    if (samples == nullptr || count < 0) {
        count = 0;
    }
    count = std::min(count, kBlockSamples);
    // Example: noise 10 and level 50 give 0.1 * 0.5 * 32767 = 1638.35, so a sample of 1638 becomes
    // 0 and one of 1639 becomes 16390.
    double threshold = noisePercent * 0.01 * (levelPercent * 0.01) * kGateScale;
    // A negative or undefined threshold would let exact zeros through as sound.
    if (!(threshold >= 0.0)) {
        threshold = 0.0;
    }
    bool silent = true;
    for (int i = 0; i < count; ++i) {
        const double x = samples[i];
        if (std::fabs(x) > threshold) {
            m_Block[static_cast<std::size_t>(i)] = x * kGain;
            silent = false;
        } else {
            m_Block[static_cast<std::size_t>(i)] = 0.0;
        }
    }
    // Zeroes the tail after a short block, so samples from the previous block never stay in
    // m_Block.
    std::fill(m_Block.begin() + count, m_Block.end(), 0.0);
    m_bSilent = silent;
    return silent;
}

void BlockProcessor::AnalyseSpectrum() {
    const double* hann = HannWindow1024();
    for (int i = 0; i < kBlockSamples; ++i) {
        m_Spectrum[static_cast<std::size_t>(i)] = m_Block[static_cast<std::size_t>(i)] * hann[i];
    }
    m_FFTSmall.Transform(m_Spectrum.data(), kBlockSamples);
}

bool BlockProcessor::AnalysePitch(double& fineHz, double& coarseHz) {
    // A silent block leaves the history as it was, so gaps of silence never enter it.
    if (m_bSilent) {
        return false;
    }
    // Shifts the history left by one block, dropping the oldest 1024 samples; the new block then
    // fills the last 1024.
    std::copy(m_History.begin() + kBlockSamples, m_History.end(), m_History.begin());
    std::copy(m_Block.begin(), m_Block.end(), m_History.end() - kBlockSamples);

    const double* hann = HannWindow8192();
    for (int i = 0; i < kHistorySamples; ++i) {
        m_Scratch[static_cast<std::size_t>(i)] = m_History[static_cast<std::size_t>(i)] * hann[i];
    }
    m_FFTLarge.Transform(m_Scratch.data(), kHistorySamples);

    // EstimateFrequency zeroes the out-of-band bins of m_Spectrum in place, so Spectrum() reads
    // band-limited after this call.
    coarseHz = m_FFTSmall.EstimateFrequency(m_Spectrum.data(), 4);
    fineHz = m_FFTLarge.EstimateFrequency(m_Scratch.data(), 8);
    return true;
}

bool BlockProcessor::Process(const int16_t* samples, int count, int noisePercent,
                             double levelPercent, double& fineHz, double& coarseHz) {
    Convert(samples, count, noisePercent, levelPercent);
    AnalyseSpectrum();
    return AnalysePitch(fineHz, coarseHz);
}

} // namespace orv

#pragma once

#include <memory>
#include <vector>

namespace orv {

// 2 * asin(1.0), the value every twiddle factor and window is built from.
extern const double g_dPi;

// Plain value type: the transform writes each work entry before it reads it.
struct CComplex {
    double m_dRe = 0.0;
    double m_dIm = 0.0;
};

// Radix-2 transform of N real samples into N normalised magnitudes, and the
// band-limited centroid estimator the tuner reads its pitch from. All tables
// are built by the constructor; Transform and EstimateFrequency allocate
// nothing and call no trigonometry.
class CFFT {
public:
    // points must be a power of two (a debug build stops otherwise; a release
    // build rounds it down to one so no table is overrun).
    CFFT(int points, int sampleRate);
    virtual ~CFFT();
    CFFT(const CFFT&) = delete;
    CFFT& operator=(const CFFT&) = delete;

    // Replaces values[0..count) by |DFT| / sqrt(N). count must equal N; a
    // shorter input is zero-padded, a longer one is cut to N.
    void Transform(double* values, int count);

    // values holds the N magnitudes left by Transform. Zeroes the bins outside
    // about 100..1700 Hz in place and returns the centroid in Hz of the
    // strongest run of width + 1 bins; 0.0 when the band holds no energy.
    double EstimateFrequency(double* values, int width) const;

    int Points() const { return m_nPoints; }
    int SampleRate() const { return m_nSampleRate; }
    int Stages() const { return m_nStages; }
    double Norm() const { return m_dNorm; }
    // The last bin zeroed below the band and the last bin kept in it.
    int LowCutBin() const;
    int HighCutBin() const;

private:
    double m_dNorm = 1.0;
    int m_nSampleRate = 0;
    int m_nPoints = 0;
    int m_nStages = 0;
    std::vector<int> m_pBitRev;
    std::vector<CComplex> m_pWork;
    // Index s holds the table of stage s; index 0 stays empty.
    std::vector<std::unique_ptr<CComplex[]>> m_ppTwiddle;
};

// The two shared symmetric Hann tables (divisor L - 1). Filled once, from
// whichever thread gets there first; the pointers stay valid for the run.
constexpr int kHannSmall = 1024;
constexpr int kHannLarge = 8192;
void FillHannWindows();
const double* HannWindow1024();
const double* HannWindow8192();

} // namespace orv

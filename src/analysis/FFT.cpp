/*
 * A radix-2 decimation-in-time FFT that returns magnitudes divided by the square root of its
 * length, a frequency estimate read from such a spectrum, and shared Hann windows of 1024 and 8192
 * points. The constructor builds one twiddle table per stage and the bit-reversal permutation.
 * Transform scatters the input into m_pWork by that permutation, runs the butterfly stages and
 * writes the magnitudes back over the input. EstimateFrequency then zeroes the bins outside 100 to
 * 1700 Hz and returns the centroid of the strongest run of width + 1 bins. The windows are filled
 * once, through call_once.
 */
#include "analysis/FFT.h"

#include <array>
#include <cassert>
#include <cmath>
#include <mutex>

namespace orv {

namespace {

// Computed where it is needed too, so an object built during static
// initialisation never sees g_dPi before it is set.
double ComputePi() {
    return 2.0 * std::asin(1.0);
}

// n & (n - 1) clears the lowest set bit, so the result is zero only for a single set bit; n > 0
// rules out 0 and negatives.
bool IsPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// The largest power of two not above n, for n >= 1: 1000 gives 512.
int FloorPowerOfTwo(int n) {
    int p = 1;
    while (p <= n / 2) {
        p *= 2;
    }
    return p;
}

std::array<double, kHannSmall> s_Hann1024;
std::array<double, kHannLarge> s_Hann8192;
std::once_flag s_HannOnce;

template <std::size_t L> void FillHann(std::array<double, L>& table) {
    const double pi = ComputePi();
    const double c = 2.0 / static_cast<double>(L - 1);
    for (std::size_t i = 0; i < L; ++i) {
        table[i] = 0.5 - 0.5 * std::cos(static_cast<double>(i) * (pi * c));
    }
}

} // namespace

const double g_dPi = ComputePi();

CFFT::CFFT(int points, int sampleRate) {
    assert(IsPowerOfTwo(points) && "transform length must be a power of two");
    assert(sampleRate > 0);
    // With asserts compiled out, a bad length is rounded down instead: 1000 becomes 512, and 0 or
    // less becomes 1.
    if (!IsPowerOfTwo(points)) {
        points = FloorPowerOfTwo(points < 1 ? 1 : points);
    }
    m_nPoints = points;
    m_nSampleRate = sampleRate > 0 ? sampleRate : 1;
    m_dNorm = std::sqrt(static_cast<double>(points));

    m_nStages = 0;
    if (points != 1) {
        // The stage count is the bit length of points - 1: 1023 has 10 bits, so 1024 points take
        // 10 stages; 1 point takes none.
        for (auto rest = static_cast<unsigned>(points - 1); rest != 0; rest >>= 1) {
            ++m_nStages;
        }
    }

    const double pi = ComputePi();
    // Index 0 stays empty so that stage s reads m_ppTwiddle[s] directly.
    m_ppTwiddle.resize(static_cast<std::size_t>(m_nStages) + 1);
    for (int s = 1; s <= m_nStages; ++s) {
        const int m = 1 << s;
        auto table = std::make_unique<CComplex[]>(static_cast<std::size_t>(points));
        for (int k = 0; k < points; ++k) {
            // Holds exp(-2 pi i k / m) for stage size m; Transform reads only k < m/2.
            const double angle = 2.0 * k * pi / m;
            table[static_cast<std::size_t>(k)] = {std::cos(angle), -std::sin(angle)};
        }
        m_ppTwiddle[static_cast<std::size_t>(s)] = std::move(table);
    }

    m_pBitRev.assign(static_cast<std::size_t>(points), 0);
    // j counts in reversed binary: adding k = points/2 with carries running downward. For 8 points
    // it yields 0, 4, 2, 6, 1, 5, 3, and index 7 is set after the loop.
    int j = 0;
    for (int i = 0; i < points - 1; ++i) {
        m_pBitRev[static_cast<std::size_t>(i)] = j;
        int k = points / 2;
        while (j >= k) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    m_pBitRev[static_cast<std::size_t>(points - 1)] = points - 1;

    m_pWork.assign(static_cast<std::size_t>(points), CComplex{});
}

CFFT::~CFFT() = default;

void CFFT::Transform(double* values, int count) {
    assert(count == m_nPoints && "transform count must equal the transform length");
    if (values == nullptr || count <= 0) {
        return;
    }
    if (count > m_nPoints) {
        count = m_nPoints;
    }
    const int n = m_nPoints;
    for (int i = 0; i < n; ++i) {
        // Inputs beyond count are padded with zeros.
        const double x = i < count ? values[i] : 0.0;
        m_pWork[static_cast<std::size_t>(m_pBitRev[static_cast<std::size_t>(i)])] = {x, 0.0};
    }

    CComplex* work = m_pWork.data();
    for (int s = 1; s <= m_nStages; ++s) {
        const int half = 1 << (s - 1);
        const int m = 2 * half;
        const CComplex* twiddle = m_ppTwiddle[static_cast<std::size_t>(s)].get();
        for (int k = 0; k < half; ++k) {
            const CComplex w = twiddle[k];
            // Each butterfly pairs j with j + half inside every group of m entries: the sum goes
            // to j, the difference to j + half.
            for (int j = k; j < n; j += m) {
                const CComplex a = work[j];
                const CComplex b = work[j + half];
                const CComplex t{w.m_dRe * b.m_dRe - w.m_dIm * b.m_dIm,
                                 w.m_dIm * b.m_dRe + w.m_dRe * b.m_dIm};
                work[j + half] = {a.m_dRe - t.m_dRe, a.m_dIm - t.m_dIm};
                work[j] = {a.m_dRe + t.m_dRe, a.m_dIm + t.m_dIm};
            }
        }
    }

    for (int i = 0; i < count; ++i) {
        const CComplex& v = work[i];
        // Only the first count magnitudes are written, both halves of the spectrum included.
        values[i] = std::sqrt(v.m_dRe * v.m_dRe + v.m_dIm * v.m_dIm) / m_dNorm;
    }
}

int CFFT::LowCutBin() const {
    // Bin of 100 Hz, truncated: 1024 points at 8000 Hz give 12.8, so 12; 8192 points give 102.
    const int lo = static_cast<int>(m_nPoints * 100.0 / m_nSampleRate);
    return lo < m_nPoints - 1 ? lo : m_nPoints - 1;
}

int CFFT::HighCutBin() const {
    // Bin of 1700 Hz, truncated: 1024 points give 217, 8192 give 1740; both are capped at the last
    // bin.
    const int hi = static_cast<int>(m_nPoints * 1700.0 / m_nSampleRate);
    return hi < m_nPoints - 1 ? hi : m_nPoints - 1;
}

double CFFT::EstimateFrequency(double* values, int width) const {
    assert(width >= 0);
    if (values == nullptr) {
        return 0.0;
    }
    if (width < 0) {
        width = 0;
    }
    const int n = m_nPoints;
    const int lo = LowCutBin();
    // With 1024 points, bins 0 through 12 and 218 upward become 0, leaving 13 through 217.
    for (int i = 0; i <= lo; ++i) {
        values[i] = 0.0;
    }
    for (int i = HighCutBin() + 1; i < n; ++i) {
        values[i] = 0.0;
    }

    // Starting at -1 lets the first window win even when every bin is 0.
    double bestSum = -1.0;
    double centroid = 0.0;
    // The window ending at bin i covers bins i - width through i; only the lower half is scanned.
    // The strict comparison keeps the first of equal sums.
    for (int i = width; i <= n / 2 - 1; ++i) {
        double sum = 0.0;
        double weighted = 0.0;
        for (int j = i - width; j <= i; ++j) {
            sum += values[j];
            weighted += j * values[j];
        }
        if (sum > bestSum) {
            bestSum = sum;
            // A band without energy has no centroid: report 0 Hz, not 0/0.
            centroid = sum != 0.0 ? weighted / sum : 0.0;
        }
    }
    // Converts the centroid from bins to hertz: 56.32 bins at 1024 points and 8000 Hz give 8000 *
    // 56.32 / 1024 = 440 Hz.
    return m_nSampleRate * centroid / n;
}

void FillHannWindows() {
    // call_once lets concurrent first callers fill the tables exactly once, and later calls return
    // without filling again.
    std::call_once(s_HannOnce, [] {
        FillHann(s_Hann1024);
        FillHann(s_Hann8192);
    });
}

// Every access passes through FillHannWindows, so the tables are filled before their first read
// even if no BlockProcessor exists yet.
const double* HannWindow1024() {
    FillHannWindows();
    return s_Hann1024.data();
}

const double* HannWindow8192() {
    FillHannWindows();
    return s_Hann8192.data();
}

} // namespace orv

/*
 * Tests the in-place transform class, which replaces N values with magnitudes scaled by 1/√N, and
 * its band-limited frequency estimate, which finds the strongest window of bins and returns its
 * centroid in Hz. They also cover the shared Hann tables: their formula, their symmetry, and a
 * single fill even when several threads ask at once. Release builds are expected to clamp bad
 * counts and lengths, while debug builds are expected to abort with a message.
 */
#include "analysis/FFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace orv {
namespace {

// At this rate a 1024-point transform has bins of 8000/1024 = 7.8125 Hz.
constexpr int kRate = 8000;

TEST(FFT, StagesAndNormFollowTheLength) {
    struct Case {
        int points;
        int stages;
    };
    // Stages is log2 of the length: 1 point needs no stage, and 8192 points need 13.
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{16, 4}, Case{1024, 10}, Case{8192, 13}}) {
        CFFT fft(c.points, kRate);
        EXPECT_EQ(fft.Stages(), c.stages) << c.points;
        EXPECT_DOUBLE_EQ(fft.Norm(), std::sqrt(c.points)) << c.points;
    }
    EXPECT_EQ(g_dPi, 2.0 * std::asin(1.0));
}

// Every magnitude against a direct evaluation of the transform: a wrong
// permutation, twiddle or butterfly shows up in some bin.
TEST(FFT, MatchesDirectTransform) {
    for (const int n : {2, 8, 64, 1024}) {
        std::vector<double> x(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // The sine, the quadratic-phase cosine and the offset together put energy into every
            // bin, so no bin is trivially zero.
            x[static_cast<size_t>(i)] = std::sin(0.37 * i) + 0.5 * std::cos(1.9 * i * i) + 0.25;
        }
        std::vector<double> values = x;
        CFFT fft(n, kRate);
        fft.Transform(values.data(), n);
        for (int k = 0; k < n; ++k) {
            std::complex<double> sum;
            for (int i = 0; i < n; ++i) {
                sum += x[static_cast<size_t>(i)] * std::polar(1.0, -2.0 * g_dPi * k * i / n);
            }
            // Each output is |X_k| / √n, with the full n bins written and not only the first half.
            EXPECT_NEAR(values[static_cast<size_t>(k)], std::abs(sum) / std::sqrt(n), 1e-9)
                << "n " << n << " bin " << k;
        }
    }
}

TEST(FFT, ConstantAndZeroBlocks) {
    for (const int n : {1024, 8192}) {
        for (const double c : {0.0, 1.5, -2.0}) {
            std::vector<double> values(static_cast<size_t>(n), c);
            CFFT fft(n, kRate);
            fft.Transform(values.data(), n);
            // A constant c sums to n·c in bin 0, which scaled by 1/√n gives |c|·√n. For example, n
            // = 1024 and c = 1.5 give 48.
            EXPECT_NEAR(values[0], std::fabs(c) * std::sqrt(n), 1e-9) << n << " " << c;
            double worst = 0.0;
            for (int k = 1; k < n; ++k) {
                worst = std::max(worst, values[static_cast<size_t>(k)]);
            }
            EXPECT_LT(worst, 1e-9) << n << " " << c;
        }
    }
}

TEST(FFT, TransformIsRepeatable) {
    CFFT fft(1024, kRate);
    std::vector<double> a(1024);
    for (int i = 0; i < 1024; ++i) {
        a[static_cast<size_t>(i)] = std::sin(0.1 * i);
    }
    std::vector<double> b = a;
    fft.Transform(a.data(), 1024);
    std::vector<double> zeros(1024, 0.0);
    // Transforming zeros in between must leave no state behind that would change the second
    // result.
    fft.Transform(zeros.data(), 1024);
    fft.Transform(b.data(), 1024);
    EXPECT_EQ(a, b);
    for (const double v : zeros) {
        ASSERT_EQ(v, 0.0);
    }
}

// The worked example: the window ending at bin 101 wins; the equal sums of the
// windows ending at 102..104 must not replace it.
TEST(FFT, EstimateCentroidOfFirstStrongestWindow) {
    CFFT fft(1024, kRate);
    std::vector<double> spectrum(1024, 0.0);
    spectrum[100] = 1.0;
    spectrum[101] = 3.0;
    // The result is the centroid (100·1 + 101·3) / 4 = 100.75 bins, and 100.75 × 7.8125 =
    // 787.109375 Hz.
    EXPECT_DOUBLE_EQ(fft.EstimateFrequency(spectrum.data(), 4), 787.109375);

    // Two equal peaks apart: the lower one keeps the lead.
    std::fill(spectrum.begin(), spectrum.end(), 0.0);
    spectrum[100] = 2.0;
    spectrum[110] = 2.0;
    // The peaks are 10 bins apart, wider than the 4-bin window, so each window holds one peak. The
    // tie goes to the lower one, and its single-bin centroid is exactly bin 100 in Hz.
    EXPECT_DOUBLE_EQ(fft.EstimateFrequency(spectrum.data(), 4), 100 * 8000.0 / 1024);
}

TEST(FFT, EstimateZeroesBinsOutsideTheBand) {
    struct Case {
        int points;
        int lo;
        int hi;
    };
    for (const Case c : {Case{1024, 12, 217}, Case{8192, 102, 1740}}) {
        CFFT fft(c.points, kRate);
        EXPECT_EQ(fft.LowCutBin(), c.lo);
        EXPECT_EQ(fft.HighCutBin(), c.hi);
        std::vector<double> spectrum(static_cast<size_t>(c.points), 1.0);
        fft.EstimateFrequency(spectrum.data(), 4);
        for (int k = 0; k < c.points; ++k) {
            // The band is open at the low end and closed at the high end: bins above lo up to and
            // including hi keep their values. EstimateFrequency zeroes every other bin in the
            // caller's array.
            const bool kept = k > c.lo && k <= c.hi;
            ASSERT_EQ(spectrum[static_cast<size_t>(k)], kept ? 1.0 : 0.0)
                << c.points << " bin " << k;
        }
    }
}

// Nothing in the band: 0 Hz, never 0/0.
TEST(FFT, EstimateWithoutEnergyInTheBandIsZeroHz) {
    CFFT fft(1024, kRate);
    std::vector<double> spectrum(1024, 0.0);
    EXPECT_EQ(fft.EstimateFrequency(spectrum.data(), 4), 0.0);
    spectrum[12] = 5.0;  // 93.75 Hz, the last bin cut
    spectrum[218] = 5.0; // first bin above the band
    spectrum[700] = 5.0;
    // All three bins lie outside the band, so after cutting the sum is zero and the estimate
    // returns 0.0.
    EXPECT_EQ(fft.EstimateFrequency(spectrum.data(), 4), 0.0);
}

TEST(FFT, SineThroughHannAndTransformLandsOnItsFrequency) {
    const double* hann = HannWindow8192();
    const double* hannSmall = HannWindow1024();
    CFFT large(8192, kRate);
    CFFT small(1024, kRate);
    for (const double f : {110.0, 196.0, 440.0, 659.26, 1000.0, 1500.0}) {
        std::vector<double> x(8192);
        for (int i = 0; i < 8192; ++i) {
            // The caller multiplies by the Hann table before the transform, because the transform
            // does not window anything itself.
            x[static_cast<size_t>(i)] = 8000.0 * std::sin(2.0 * g_dPi * f * i / kRate) * hann[i];
        }
        large.Transform(x.data(), 8192);
        // The 8192-point transform with a window of 8 must come within 0.3 Hz.
        EXPECT_NEAR(large.EstimateFrequency(x.data(), 8), f, 0.3) << f;

        std::vector<double> b(1024);
        for (int i = 0; i < 1024; ++i) {
            b[static_cast<size_t>(i)] =
                8000.0 * std::sin(2.0 * g_dPi * f * i / kRate) * hannSmall[i];
        }
        small.Transform(b.data(), 1024);
        // The 1024-point transform with a window of 4 only has to come within half a bin, 3.90625
        // Hz.
        EXPECT_NEAR(small.EstimateFrequency(b.data(), 4), f, 7.8125 / 2) << f;
    }
}

TEST(FFT, HannTables) {
    struct Case {
        const double* table;
        int length;
        double c;
    };
    for (const Case t : {Case{HannWindow1024(), 1024, 0.0019550342130987292},
                         Case{HannWindow8192(), 8192, 0.00024417043096081065}}) {
        // c is 2/(length−1), so the table runs from 0 at index 0 back to almost 0 at length−1.
        EXPECT_EQ(2.0 / (t.length - 1), t.c);
        EXPECT_EQ(t.table[0], 0.0);
        EXPECT_NEAR(t.table[t.length - 1], 0.0, 1e-15);
        // For an even length the middle index is not exactly the peak, hence the tolerance.
        EXPECT_NEAR(t.table[t.length / 2], 1.0, 1e-5);
        for (const int i : {1, 7, t.length / 3, t.length / 2 - 1}) {
            EXPECT_DOUBLE_EQ(t.table[i], 0.5 - 0.5 * std::cos(i * (g_dPi * t.c))) << i;
            // Index i and length−1−i mirror each other.
            EXPECT_NEAR(t.table[i], t.table[t.length - 1 - i], 1e-12) << i;
        }
    }
    // A second fill leaves the same tables in place.
    const double* before = HannWindow1024();
    // Refilling must keep the same storage, so pointers already handed out stay valid.
    FillHannWindows();
    EXPECT_EQ(HannWindow1024(), before);
}

// Objects built on several threads at once share one fill of the tables.
TEST(FFT, HannTablesFilledOnceAcrossThreads) {
    std::vector<const double*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        // All four threads request the table at once, and the first request is what fills it.
        threads.emplace_back([&seen, t] { seen[t] = HannWindow8192(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const double* table : seen) {
        ASSERT_EQ(table, seen[0]);
    }
    // Index 4096 is checked to show that each thread saw a completely filled table, not one still
    // being written.
    EXPECT_NEAR(seen[0][4096], 1.0, 1e-7);
    EXPECT_EQ(seen[0][0], 0.0);
}

// Wrong counts stay inside the caller's array: a long count is cut to N, a
// short one is zero-padded.
TEST(FFT, CountOtherThanLengthStaysInBounds) {
    CFFT fft(1024, kRate);
    std::vector<double> padded(1024, 0.0);
    std::vector<double> shorter(600, 9.0);
    for (int i = 0; i < 512; ++i) {
        padded[static_cast<size_t>(i)] = std::cos(0.2 * i);
        shorter[static_cast<size_t>(i)] = std::cos(0.2 * i);
    }
    fft.Transform(padded.data(), 1024);
#ifdef NDEBUG
    // A count of 512 reads 512 values, pads them to 1024 with zeros (not with the 9s that follow)
    // and writes back only 512 bins.
    fft.Transform(shorter.data(), 512);
    for (int k = 0; k < 512; ++k) {
        ASSERT_EQ(shorter[static_cast<size_t>(k)], padded[static_cast<size_t>(k)]) << k;
    }
    // The value just past the count is untouched.
    EXPECT_EQ(shorter[512], 9.0);

    std::vector<double> longer(2048, 7.0);
    fft.Transform(longer.data(), 2048);
    // Only the first 1024 of the 2048 sevens are used, so bin 0 is 7·√1024 = 224.
    EXPECT_NEAR(longer[0], 7.0 * 32.0, 1e-9);
    // Nothing from index 1024 onward is written.
    EXPECT_EQ(longer[1024], 7.0);
    EXPECT_EQ(longer[2047], 7.0);
#else
    // A debug build aborts with a message that contains "count".
    EXPECT_DEATH(fft.Transform(shorter.data(), 512), "count");
#endif
}

TEST(FFT, LengthNotAPowerOfTwoIsRefused) {
#ifdef NDEBUG
    // Rounded down to a power of two, so the caller's 1000 values bound every access.
    CFFT fft(1000, kRate);
    // The length 1000 is rounded down to 512, the largest power of two below it.
    EXPECT_EQ(fft.Points(), 512);
    std::vector<double> values(1000, 1.0);
    values.push_back(-1.0);
    fft.Transform(values.data(), 1000);
    // The count of 1000 is cut to 512 ones, so bin 0 is √512 and indices 512..999 keep their 1.0.
    EXPECT_NEAR(values[0], std::sqrt(512.0), 1e-9);
    EXPECT_EQ(values[999], 1.0);
    EXPECT_EQ(values[1000], -1.0);
    const double hz = fft.EstimateFrequency(values.data(), 8);
    // The estimate stays bounded, and neither it nor the transform writes past the caller's 1000
    // values.
    EXPECT_TRUE(hz >= 0.0 && hz <= 1700.0) << hz;
    EXPECT_EQ(values[999], 1.0);
    EXPECT_EQ(values[1000], -1.0);
#else
    // A debug build refuses the length in the constructor with a message that contains "power of
    // two".
    EXPECT_DEATH(CFFT(1000, kRate), "power of two");
#endif
}

} // namespace
} // namespace orv

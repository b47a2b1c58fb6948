#include "analysis/PrecisePitch.h"

#include "analysis/BandLimited.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <vector>

namespace orv {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFullScale = 32767.0;

// Coarse: a window of 1024 samples is compared with the same stretch shifted
// by up to kCoarseLags. A0's period is 291 samples, and the window must hold
// a few periods and still have a period's worth of sound after it, which one
// block of 1024 cannot give: the segment is the latest block plus the last
// kCoarseLags samples of the one before (44 ms), and the window is its start
// (3.5 periods of A0). The fine estimate, over up to four blocks, follows.
constexpr int kCoarseWindow = 1024;
constexpr int kMaxPeriod = 304; // A0 fifty cents flat, with a little room
constexpr int kMinPeriod = 4;   // 2000 Hz
constexpr int kCoarseLags = kMaxPeriod + kSincHalf + 32;
constexpr int kCoarseSegment = kCoarseWindow + kCoarseLags;
constexpr int kCoarseFFT = 2048;

// Fine: up to half a second of history since the note began, read each block;
// the read-out is the mean of the last kFineBlocks such readings.
constexpr int kFineMax = 4096;
constexpr int kFineBlocks = 5;
constexpr int kFineFFT = 4096;

// A peak of the normalised correlation this high counts as the period when it
// is within kPickRatio of the best one; the shortest such period wins, which
// avoids naming an octave or a twelfth below.
constexpr double kPickRatio = 0.9;
// The fine correlation weighs each partial by its power over the square of
// its frequency (from this share of the fundamental down, evenly), so that
// each partial counts by its power alone: a piano's stretched upper partials,
// or a string's, no longer pull the reading above its fundamental and lower
// partials, which is what a player tunes by.
constexpr double kTiltFrom = 0.7;
// The fine refinement steps to multiples this many times longer, while the
// waveform there is at least kCoherence as alike as one period on.
constexpr int kFineStep = 2;
constexpr double kFineFirstLag = 16.0;
constexpr double kCoherence = 0.9;
// Flattening the loudness lifts no stretch by more than 30 dB.
constexpr double kFlatFloor = 1e-3;
// Its loudness is measured over at least this many samples, every kFlatHop.
constexpr double kFlatSpan = 64.0;
constexpr int kFlatHop = 16;
// Below this periodicity a block is noise.
constexpr double kVoicedClarity = 0.5;
// The period is taken as a multiple of the picked one when the correlation
// falls short of 1 there by less than this share of its shortfall at the
// other multiples, and by at least kRepeatMargin less.
constexpr double kRepeatShortfall = 0.5;
constexpr double kRepeatMargin = 0.02;
// The same while the note held so far is at that multiple.
constexpr double kHeldShortfall = 0.8;
// The coarse estimate leaving the fine one by more than this is a new note.
constexpr double kJumpCents = 30.0;

constexpr int kHannTable = 4096;
constexpr double kDcPole = 0.995;

std::mutex& PlannerMutex() {
    // The FFTW planner is not reentrant; executing a made plan is.
    static std::mutex m;
    return m;
}

struct Transform {
    int n = 0;
    double* real = nullptr;
    fftw_complex* a = nullptr;
    fftw_complex* b = nullptr;
    fftw_complex* c = nullptr;
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;

    explicit Transform(int size) : n(size) {
        const int bins = n / 2 + 1;
        real = fftw_alloc_real(static_cast<size_t>(n));
        a = fftw_alloc_complex(static_cast<size_t>(bins));
        b = fftw_alloc_complex(static_cast<size_t>(bins));
        c = fftw_alloc_complex(static_cast<size_t>(bins));
        const std::lock_guard<std::mutex> lock(PlannerMutex());
        forward = fftw_plan_dft_r2c_1d(n, real, a, FFTW_ESTIMATE);
        backward = fftw_plan_dft_c2r_1d(n, c, real, FFTW_ESTIMATE);
    }
    ~Transform() {
        const std::lock_guard<std::mutex> lock(PlannerMutex());
        fftw_destroy_plan(forward);
        fftw_destroy_plan(backward);
        fftw_free(real);
        fftw_free(a);
        fftw_free(b);
        fftw_free(c);
    }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    void Forward(fftw_complex* out) const { fftw_execute_dft_r2c(forward, real, out); }
};

double Hann(const std::vector<double>& table, double x) {
    const double pos = x * kHannTable;
    const int i = std::min(static_cast<int>(pos), kHannTable - 1);
    const double f = pos - i;
    return table[static_cast<size_t>(i)] * (1.0 - f) + table[static_cast<size_t>(i) + 1] * f;
}

double Cents(double a, double b) {
    return 1200.0 * std::log2(a / b);
}

} // namespace

struct PrecisePitch::Impl {
    Transform coarse{kCoarseFFT};
    Transform fine{kFineFFT};
    std::vector<double> history = std::vector<double>(kFineMax, 0.0);
    std::vector<double> hann = std::vector<double>(kHannTable + 1, 0.0);
    std::vector<double> coarseWindow = std::vector<double>(kCoarseWindow, 0.0);
    // The transform of the coarse window, for the energy term.
    fftw_complex* windowSpectrum = nullptr;
    std::vector<double> nsdf = std::vector<double>(kCoarseLags, 0.0);
    std::vector<double> corr = std::vector<double>(kFineMax, 0.0);
    std::vector<double> weights = std::vector<double>(kFineMax, 0.0);
    std::vector<double> sums = std::vector<double>(kFineMax + 1, 0.0);
    std::vector<double> level = std::vector<double>(kFineMax, 0.0);
    std::vector<double> flat = std::vector<double>(kFineMax, 0.0);
    // Samples of history that belong to the note being held.
    int valid = 0;
    double lastFine = 0.0;
    // The latest per-block fine readings of the note.
    double recent[kFineBlocks] = {};
    int recentNext = 0;
    int recentCount = 0;
    // A sound card's DC offset would lift the whole correlation and hide the
    // period; a first-order high-pass at about 6 Hz takes it out of the history.
    double dcIn = 0.0;
    double dcOut = 0.0;

    Impl() {
        for (int i = 0; i <= kHannTable; ++i) {
            hann[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / kHannTable);
        }
        for (int i = 0; i < kCoarseWindow; ++i) {
            coarseWindow[static_cast<size_t>(i)] =
                0.5 - 0.5 * std::cos(2.0 * kPi * (i + 0.5) / kCoarseWindow);
        }
        windowSpectrum = fftw_alloc_complex(kCoarseFFT / 2 + 1);
        std::fill(coarse.real, coarse.real + kCoarseFFT, 0.0);
        std::copy(coarseWindow.begin(), coarseWindow.end(), coarse.real);
        coarse.Forward(windowSpectrum);
    }
    ~Impl() { fftw_free(windowSpectrum); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // r[tau] = sum over j < window of w[j] x[j] x[j + tau], for tau < lags:
    // the correlation through the transform, with x zero-padded so that no
    // lag wraps round. A tilt above 0 divides the cross spectrum by the
    // square of the bin, bins below tilt counted as tilt.
    static void Correlate(Transform& t, const double* x, int length, int window,
                          const double* weights, double* r, int lags, double tilt = 0.0) {
        const int bins = t.n / 2 + 1;
        std::fill(t.real, t.real + t.n, 0.0);
        std::copy(x, x + length, t.real);
        t.Forward(t.b);
        for (int j = 0; j < window; ++j) {
            t.real[j] = x[j] * weights[j];
        }
        std::fill(t.real + window, t.real + t.n, 0.0);
        t.Forward(t.a);
        for (int k = 0; k < bins; ++k) {
            const std::complex<double> a(t.a[k][0], -t.a[k][1]);
            const std::complex<double> b(t.b[k][0], t.b[k][1]);
            std::complex<double> p = a * b;
            if (tilt > 0.0) {
                const double f = std::max(static_cast<double>(k), tilt);
                p *= (tilt * tilt) / (f * f);
            }
            t.c[k][0] = p.real();
            t.c[k][1] = p.imag();
        }
        fftw_execute_dft_c2r(t.backward, t.c, t.real);
        const double scale = 1.0 / t.n;
        for (int i = 0; i < lags; ++i) {
            r[i] = t.real[i] * scale;
        }
    }

    // The normalised correlation of the coarse segment into nsdf.
    void CoarseNsdf(const double* x) {
        Correlate(coarse, x, kCoarseSegment, kCoarseWindow, coarseWindow.data(), nsdf.data(),
                  kCoarseLags);
        // Windowed energy of the shifted stretch: the window against x^2.
        const int bins = kCoarseFFT / 2 + 1;
        for (int i = 0; i < kCoarseSegment; ++i) {
            coarse.real[i] = x[i] * x[i];
        }
        std::fill(coarse.real + kCoarseSegment, coarse.real + kCoarseFFT, 0.0);
        coarse.Forward(coarse.b);
        for (int k = 0; k < bins; ++k) {
            const std::complex<double> a(windowSpectrum[k][0], -windowSpectrum[k][1]);
            const std::complex<double> b(coarse.b[k][0], coarse.b[k][1]);
            const std::complex<double> p = a * b;
            coarse.c[k][0] = p.real();
            coarse.c[k][1] = p.imag();
        }
        fftw_execute_dft_c2r(coarse.backward, coarse.c, coarse.real);
        const double scale = 1.0 / kCoarseFFT;
        const double e0 = coarse.real[0] * scale;
        for (int i = 0; i < kCoarseLags; ++i) {
            const double den = e0 + coarse.real[i] * scale;
            nsdf[static_cast<size_t>(i)] =
                den > 0.0 ? 2.0 * nsdf[static_cast<size_t>(i)] / den : 0.0;
        }
    }

    // The period in samples, or 0 when the block holds no clear period.
    double PickPeriod(double heldPeriod) const {
        const double* n = nsdf.data();
        // Key maxima: the highest point of each stretch above zero, after the
        // first fall below zero (the lobe round lag 0 is no period).
        int peaks[kCoarseLags];
        int count = 0;
        int tau = 1;
        while (tau <= kMaxPeriod && n[tau] > 0.0) {
            ++tau;
        }
        int best = -1;
        for (; tau <= kMaxPeriod; ++tau) {
            if (n[tau] > 0.0 && n[tau - 1] <= 0.0) {
                best = tau;
            }
            if (best >= 0) {
                if (n[tau] > n[best]) {
                    best = tau;
                }
                if (n[tau] <= 0.0) {
                    peaks[count++] = best;
                    best = -1;
                }
            }
        }
        // A stretch still rising at the end of the range has its peak beyond it.
        if (best >= 0 && best < kMaxPeriod) {
            peaks[count++] = best;
        }
        // At a few samples per period the peak falls between lags and the
        // nearest lag can be far below it: compare the peaks' band-limited
        // heights.
        double height[kCoarseLags];
        double where[kCoarseLags];
        double top = 0.0;
        for (int i = 0; i < count; ++i) {
            height[i] = PeakHeight(n, kCoarseLags, peaks[i], where[i]);
            top = std::max(top, height[i]);
        }
        if (top < kVoicedClarity) {
            return 0.0;
        }
        int chosen = -1;
        for (int i = 0; i < count; ++i) {
            if (where[i] >= kMinPeriod * 0.9 && height[i] >= kPickRatio * top) {
                chosen = i;
                break;
            }
        }
        if (chosen < 0) {
            return 0.0;
        }
        // A fundamental far under its second (or third) harmonic leaves peaks
        // at every multiple of half (a third of) the period nearly as high as
        // those at the period itself. Odd harmonics tell them apart: only at
        // the true period's multiples does the waveform repeat, so there the
        // shortfall from 1 is clearly smaller than in between.
        for (bool again = true; again;) {
            again = false;
            for (const int factor : {2, 3}) {
                const int longer = Multiple(where, count, where[chosen], factor);
                // While the note held so far is at the longer period, weaker
                // evidence keeps it there: noise fills in the shortfalls.
                const bool held = longer >= 0 && heldPeriod > 0.0 &&
                                  std::fabs(Cents(heldPeriod, where[longer])) < kJumpCents;
                if (longer >= 0 && RepeatsAt(where, height, count, where[chosen], factor,
                                             held ? kHeldShortfall : kRepeatShortfall)) {
                    chosen = longer;
                    again = true;
                    break;
                }
            }
        }
        return where[chosen];
    }

    // The peak nearest m times the period p, or -1.
    static int Multiple(const double* where, int count, double p, int m) {
        int found = -1;
        double off = 0.08 * p;
        for (int i = 0; i < count; ++i) {
            const double d = std::fabs(where[i] - m * p);
            if (d < off) {
                off = d;
                found = i;
            }
        }
        return found;
    }

    // Whether the peaks at multiples of factor times p fall clearly less
    // short of 1 than those at the other multiples of p.
    static bool RepeatsAt(const double* where, const double* height, int count, double p,
                          int factor, double ratio) {
        double on = 0.0;
        double off = 0.0;
        int onCount = 0;
        int offCount = 0;
        for (int m = 1; m * p <= kMaxPeriod; ++m) {
            const int i = Multiple(where, count, p, m);
            if (i < 0) {
                continue;
            }
            const double shortfall = 1.0 - std::min(1.0, height[i]);
            if (m % factor == 0) {
                on += shortfall;
                ++onCount;
            } else {
                off += shortfall;
                ++offCount;
            }
        }
        if (onCount == 0 || offCount == 0) {
            return false;
        }
        on /= onCount;
        off /= offCount;
        return on < ratio * off && off - on > kRepeatMargin;
    }

    // RefinePeriod on the fine correlation, but a longer multiple is taken
    // only while the waveform there is still nearly as alike as one period
    // on: under vibrato, at long lags only parts of the window match and the
    // peak follows them, not the centre.
    double RefineCoherent(int lags, double p) const {
        const double* f = corr.data();
        const double limit = lags - kSincHalf - 2;
        if (!(f[0] > 0.0)) {
            return p;
        }
        // The flattened waveform has the same loudness throughout, so the
        // correlation over its value at 0 says how alike the two stretches are.
        double first = -1.0;
        // The coarse period is good to well within a peak over its own range
        // of lags, so the first multiple may be as long.
        int m = std::max(1, static_cast<int>(kFineFirstLag / p));
        int taken = 0;
        while (true) {
            double c = 0.0;
            const double t = Climb(f, lags, m * p, &c);
            if (!(t > 1.0 && t < limit)) {
                break;
            }
            c /= f[0];
            if (first < 0.0) {
                first = c;
            } else if (c < kCoherence * first) {
                break;
            }
            p = t / m;
            taken = m;
            const int most = static_cast<int>((limit - 1.0) / p);
            if (m >= most) {
                break;
            }
            m = std::min(most, m * kFineStep);
        }
        if (taken > 0) {
            const double t = Climb(f, lags, taken * p);
            if (t > 1.0 && t < limit) {
                p = t / taken;
            }
        }
        return p;
    }

    // x divided by its RMS over whole periods round each sample, into flat: a
    // correlation weighs each moment by its loudness, and under vibrato the
    // loudness swings with the pitch, so the reading would lean to the loud
    // half of the swing rather than its centre.
    const double* Flatten(const double* x, int length, double period) {
        // Whole periods spanning at least kFlatSpan samples: the loudness of a
        // periodic wave over them does not ripple.
        const int periods = std::max(1, static_cast<int>(std::ceil(kFlatSpan / period)));
        const int span = std::clamp(static_cast<int>(std::lround(periods * period)), 1, length);
        sums[0] = 0.0;
        for (int i = 0; i < length; ++i) {
            sums[static_cast<size_t>(i) + 1] = sums[static_cast<size_t>(i)] + x[i] * x[i];
        }
        // The loudness every kFlatHop samples, read in between by straight lines.
        const int points = length / kFlatHop + 2;
        double loudest = 0.0;
        for (int k = 0; k < points; ++k) {
            const int centre = std::min(k * kFlatHop, length);
            const int lo = std::clamp(centre - span / 2, 0, length - span);
            const auto first = static_cast<size_t>(lo);
            const double ms = (sums[first + static_cast<size_t>(span)] - sums[first]) / span;
            level[static_cast<size_t>(k)] = ms;
            loudest = std::max(loudest, ms);
        }
        const double floor = std::max(loudest * kFlatFloor, 1e-300);
        for (int k = 0; k < points; ++k) {
            level[static_cast<size_t>(k)] =
                1.0 / std::sqrt(std::max(level[static_cast<size_t>(k)], floor));
        }
        for (int i = 0; i < length; ++i) {
            const int k = i / kFlatHop;
            const double f = static_cast<double>(i - k * kFlatHop) / kFlatHop;
            const double g =
                level[static_cast<size_t>(k)] +
                (level[static_cast<size_t>(k) + 1] - level[static_cast<size_t>(k)]) * f;
            flat[static_cast<size_t>(i)] = x[i] * g;
        }
        return flat.data();
    }

    bool Process(const int16_t* samples, int count, double minPeak, double& fineHz,
                 double& coarseHz) {
        if (samples == nullptr || count <= 0) {
            return false;
        }
        const int take = std::min(count, kFineMax);
        const int16_t* src = samples + (count - take);
        std::copy(history.begin() + take, history.end(), history.begin());
        double peak = 0.0;
        double* into = history.data() + (kFineMax - take);
        for (int i = 0; i < take; ++i) {
            const double x = src[i];
            dcOut = x - dcIn + kDcPole * dcOut;
            dcIn = x;
            into[i] = dcOut;
            peak = std::max(peak, std::fabs(x));
        }
        valid = std::min(valid + take, kFineMax);

        const double* end = history.data() + kFineMax;
        double period = 0.0;
        if (peak > 0.0 && peak >= minPeak) {
            CoarseNsdf(end - kCoarseSegment);
            const double first = PickPeriod(lastFine > 0.0 ? kSampleRate / lastFine : 0.0);
            if (first > 0.0) {
                period = RefinePeriod(nsdf.data(), kCoarseLags, first);
            }
        }
        if (!(period >= kMinPeriod * 0.9 && period <= kMaxPeriod)) {
            valid = 0;
            lastFine = 0.0;
            recentCount = 0;
            return false;
        }
        const double coarseNow = kSampleRate / period;

        // A new note: the fine estimate reads this block alone, and the
        // history before the next block is forgotten so the old note's tail
        // cannot pull the fine read-out.
        const bool jump = lastFine <= 0.0 || std::fabs(Cents(coarseNow, lastFine)) > kJumpCents;
        const int length = jump ? std::max(take, std::min(valid, kCoarseWindow)) : valid;
        // Compare the first half with lags up to the second half.
        const int window = length / 2;
        const int lags = length - window;
        if (window >= 2 && lags > period + kSincHalf + 2) {
            const double* x = end - length;
            for (int j = 0; j < window; ++j) {
                weights[static_cast<size_t>(j)] = Hann(hann, (j + 0.5) / window);
            }
            x = Flatten(x, length, period);
            Correlate(fine, x, length, window, weights.data(), corr.data(), lags,
                      kTiltFrom * kFineFFT / period);
            const double p = RefineCoherent(lags, period);
            fineHz = kSampleRate / p;
        } else {
            fineHz = coarseNow;
        }
        // The new-note test compares with this block's own reading.
        lastFine = fineHz;
        if (jump) {
            valid = 0;
            recentCount = 0;
        } else {
            // A vibrato slower than the window still swings each block's
            // reading: the read-out is the mean of the last few since the
            // note began (the block that began it, read alone, left out).
            recent[recentNext] = fineHz;
            recentNext = (recentNext + 1) % kFineBlocks;
            recentCount = std::min(recentCount + 1, kFineBlocks);
            double sum = 0.0;
            for (int i = 0; i < recentCount; ++i) {
                sum += recent[(recentNext - 1 - i + kFineBlocks) % kFineBlocks];
            }
            fineHz = sum / recentCount;
        }
        coarseHz = coarseNow;
        return true;
    }
};

PrecisePitch::PrecisePitch() : m_impl(std::make_unique<Impl>()) {}

PrecisePitch::~PrecisePitch() = default;

bool PrecisePitch::Process(const int16_t* samples, int count, double minPeak, double& fineHz,
                           double& coarseHz) {
    return m_impl->Process(samples, count, minPeak, fineHz, coarseHz);
}

void PrecisePitch::Reset() {
    std::fill(m_impl->history.begin(), m_impl->history.end(), 0.0);
    m_impl->valid = 0;
    m_impl->lastFine = 0.0;
    m_impl->recentCount = 0;
    m_impl->dcIn = 0.0;
    m_impl->dcOut = 0.0;
}

double PrecisePitch::GateLevel(int noisePercent, double levelPercent) {
    // Linear in dB: slider 10 ignores peaks under -60 dBFS, 50 under -20
    // dBFS; 0 lets everything through, as the described gate does.
    if (noisePercent <= 0 || !(levelPercent > 0.0)) {
        return 0.0;
    }
    const double dbfs = std::min(0.0, -70.0 + noisePercent);
    return kFullScale * std::pow(10.0, dbfs / 20.0) * (levelPercent / 100.0);
}

} // namespace orv

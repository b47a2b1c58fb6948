#include "analysis/BandLimited.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orv {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Blackman-windowed sinc, half width kSincHalf, tabled finely enough that
// reading it by straight lines costs nothing measurable in accuracy.
constexpr int kKernelSteps = 1024;

const std::vector<double>& KernelTable() {
    static const std::vector<double> table = [] {
        std::vector<double> t(kSincHalf * kKernelSteps + 2, 0.0);
        for (int i = 0; i <= kSincHalf * kKernelSteps; ++i) {
            const double x = kPi * i / kKernelSteps;
            const double w =
                0.42 + 0.5 * std::cos(x / kSincHalf) + 0.08 * std::cos(2.0 * x / kSincHalf);
            t[static_cast<size_t>(i)] = i == 0 ? 1.0 : std::sin(x) / x * w;
        }
        return t;
    }();
    return table;
}

} // namespace

// The band-limited value of the sequence f at the fractional lag t. A
// correlation is nearly even in the lag, so lags below 0 mirror those above.
double Interpolate(const double* f, int size, double t) {
    const int k = static_cast<int>(std::floor(t));
    const double frac = t - k;
    const double* table = KernelTable().data();
    // The taps at and below k lie frac, frac + 1, ... away, those above
    // 1 - frac, 2 - frac, ...: each side reads the table at one fraction.
    const double pa = frac * kKernelSteps;
    const int ia = static_cast<int>(pa);
    const double fa = pa - ia;
    const double pb = (1.0 - frac) * kKernelSteps;
    const int ib = static_cast<int>(pb);
    const double fb = pb - ib;
    double s = 0.0;
    for (int n = 0; n < kSincHalf; ++n) {
        const int i = k - n;
        if (i > size - 1) {
            continue;
        }
        const double* w = table + n * kKernelSteps + ia;
        s += f[std::abs(i)] * (w[0] + (w[1] - w[0]) * fa);
    }
    for (int n = 0; n < kSincHalf; ++n) {
        const int i = k + 1 + n;
        if (i > size - 1) {
            break;
        }
        const double* w = table + n * kKernelSteps + ib;
        s += f[std::abs(i)] * (w[0] + (w[1] - w[0]) * fb);
    }
    return s;
}

// The fractional lag of the maximum of f that t lies on the slope of:
// parabolas through ever closer points of the interpolated sequence (the
// parabola's bias shrinks with the square of the spacing).
// Its height there goes to height when asked for.
double Climb(const double* f, int size, double t, double* height) {
    double top = 0.0;
    for (const double h : {0.2, 0.2, 0.05, 0.01}) {
        const double l = Interpolate(f, size, t - h);
        const double m = Interpolate(f, size, t);
        const double r = Interpolate(f, size, t + h);
        const double d = l - 2.0 * m + r;
        if (d < 0.0) {
            const double x = std::clamp(0.5 * (l - r) / d, -1.0, 1.0);
            t += x * h;
            top = m - 0.25 * (l - r) * x;
        } else {
            t += l > r ? -h : h;
            top = std::max({l, m, r});
        }
    }
    if (height != nullptr) {
        *height = top;
    }
    return t;
}

// Starting from the period p, reads the peaks of f at ever longer multiples
// of it (f holds a correlation for lags 0..size-1): a peak's position is known
// to a small fraction of a sample, so at m periods the period is known m
// times better. Each step stays short enough that the previous error cannot
// slip to a neighbouring peak.
double RefinePeriod(const double* f, int size, double p) {
    const double limit = size - kSincHalf - 2;
    int m = 1;
    while (true) {
        const double t = Climb(f, size, m * p);
        if (!(t > 1.0 && t < limit)) {
            break;
        }
        p = t / m;
        const int most = static_cast<int>((limit - 1.0) / p);
        if (m >= most) {
            break;
        }
        m = std::min(most, m * 16);
    }
    return p;
}

// The band-limited height of the peak near the integer peak k, and its lag in
// where: a parabola through the lags, then one through close points of the
// interpolation.
double PeakHeight(const double* f, int size, int k, double& where) {
    double t = k;
    const double a = f[k - 1];
    const double c = f[k + 1];
    const double den = a - 2.0 * f[k] + c;
    if (den < 0.0) {
        t += std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
    }
    constexpr double h = 0.1;
    const double l = Interpolate(f, size, t - h);
    const double m = Interpolate(f, size, t);
    const double r = Interpolate(f, size, t + h);
    const double d = l - 2.0 * m + r;
    if (!(d < 0.0)) {
        where = t;
        return std::max({l, m, r});
    }
    const double x = std::clamp(0.5 * (l - r) / d, -1.0, 1.0);
    where = t + x * h;
    return m - 0.25 * (l - r) * x;
}

} // namespace orv

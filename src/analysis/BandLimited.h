#pragma once

namespace orv {

// Reading a sampled sequence between its samples, as if band-limited: the
// period estimators find a correlation's peaks to a small fraction of a lag
// this way. f holds lags 0..size-1; lags below 0 mirror those above (a
// correlation is nearly even in the lag).

// Half width, in samples, of the interpolation kernel: a peak needs this many
// lags beyond it to be read.
inline constexpr int kSincHalf = 16;

// The band-limited value of f at the fractional lag t.
double Interpolate(const double* f, int size, double t);

// The fractional lag of the maximum of f whose slope t lies on; its height
// there goes to *height when asked for.
double Climb(const double* f, int size, double t, double* height = nullptr);

// The period p read again at ever longer multiples of it, each known to the
// same fraction of a lag, so the period gets finer with the multiple.
double RefinePeriod(const double* f, int size, double p);

// The band-limited height of the peak near the integer peak k; its lag goes
// to where.
double PeakHeight(const double* f, int size, int k, double& where);

} // namespace orv

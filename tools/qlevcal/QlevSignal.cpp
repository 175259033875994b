/*
 * Filters, shifts and scans single records of doubles, keeping no state between calls. The
 * baseline path has a fixed order: HoldPulses first replaces the pulses by a flat value, then
 * EstimateBaseline, built on RunFirFilter, low-passes the rest, so pulses do not lift the
 * baseline. Arguments are checked before anything is written, so a call that returns a negative
 * code leaves its output as it was.
 */
#include "QlevSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qlev {

int RotateRecord(const double* in, int n, int shift, double* out) {
  if (n < 1)
    return 0;
  if (shift >= n || shift < -n)
    return -12;
  // The copy is what permits in == out. The double modulo keeps the index in range for either
  // sign: with n = 10, shift 3 gives out[0] = in[7] and shift -3 gives out[0] = in[3].
  const std::vector<double> copy(in, in + n);
  for (int k = 0; k < n; ++k)
    out[k] = copy[size_t(((k - shift) % n + n) % n)];
  return 0;
}

int RunAcCompensationFilter(const double* in, int n, double* out, double zero, double pole) {
  if (zero == 0.0) {
    if (n > 0)
      std::memmove(out, in, size_t(n) * sizeof(double));
    return 0;
  }
  // g sets the gain to 1 at half the sampling rate, where z = -1.
  const double g = (pole + 1.0) / (1.0 + zero);
  double x1 = 0.0, y1 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double x = in[i];
    const double y = g * x - g * zero * x1 + pole * y1;
    out[i] = y;
    x1 = x;
    y1 = y;
  }
  return 0;
}

int RunFirFilter(const double* in, int n, const double* h, int m, double* out) {
  if (m < 0)
    return -4;
  // out must not overlap in, since later sums still read earlier inputs.
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    const int last = std::min(m, i);
    for (int k = 0; k <= last; ++k)
      sum += h[k] * in[i - k];
    out[i] = sum;
  }
  return 0;
}

int SolveLinearSystem(const double* a_in, const double* b_in, int n, double* x) {
  if (n < 1)
    return 0;
  const size_t un = size_t(n);
  std::vector<double> a(a_in, a_in + un * un), b(b_in, b_in + un);
  // Clears column k below the diagonal, on copies of A and b. The pivot is used as it stands, so
  // it must be nonzero when its turn comes.
  for (size_t k = 0; k + 1 < un; ++k)
    for (size_t i = k + 1; i < un; ++i) {
      const double f = a[i * un + k] / a[k * un + k];
      for (size_t j = k; j < un; ++j)
        a[i * un + j] -= f * a[k * un + j];
      b[i] -= f * b[k];
    }
  for (size_t i = un; i-- > 0;) {
    double sum = b[i];
    for (size_t j = i + 1; j < un; ++j)
      sum -= a[i * un + j] * x[j];
    x[i] = sum / a[i * un + i];
  }
  return 0;
}

int EstimateBaseline(const double* in, int n, double* out) {
  if (n < 0 || n % 256 != 0)
    return -5;
  if (n == 0)
    return 0;
  std::vector<double> w(in, in + n), filtered(static_cast<size_t>(n));
  static const double kHalfBand[3] = {1.0, 2.0, 1.0};
  // Eight halvings turn 256 samples into one. The weights sum to 4, times 0.5 is a gain of 2 per
  // pass, so 256 in all; the closing factor 1/256 cancels it.
  for (int s = 0; s < 8; ++s) {
    const int m = n >> s;
    RunFirFilter(w.data(), m, kHalfBand, 2, filtered.data());
    for (int k = 0; k < m / 2; ++k)
      w[size_t(k)] = filtered[size_t(2 * k)] * 0.5;
  }
  const int decimated = n / 256;
  const std::vector<double> ones(256, 1.0);
  RunFirFilter(w.data(), decimated, ones.data(), 63, filtered.data());
  std::vector<double> u(size_t(n), 0.0);
  // One value every 256 samples, zeros between; the 256 ones below hold each value until the next.
  for (int k = 0; k < decimated; ++k)
    u[size_t(256 * k)] = filtered[size_t(k)] * 0.015625;
  RunFirFilter(u.data(), n, ones.data(), 255, out);
  for (int i = 0; i < n; ++i)
    out[i] *= 0.00390625;
  return 0;
}

int FindPeaks(const double* x, int n, std::vector<int>& peaks, double level) {
  if (n < 2)
    return 0;
  std::vector<double> t(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    t[size_t(i)] = x[i] >= level ? x[i] : 0.0;
  std::vector<char> rose(size_t(n), 0);
  for (int i = 1; i < n; ++i)
    rose[size_t(i)] = t[size_t(i)] - t[size_t(i - 1)] > 0 ? 1 : 0;
  // A peak is a rise followed by no rise, so a flat top reports its first sample: 0, 1, 1, 0 gives
  // index 1.
  for (int i = 0; i + 1 < n; ++i) {
    if (!rose[size_t(i)] || rose[size_t(i + 1)])
      continue;
    bool highest = true;
    for (int j = std::max(0, i - 16); j <= std::min(n - 1, i + 16) && highest; ++j)
      highest = !(x[j] > x[i]);
    if (highest)
      peaks.push_back(i);
  }
  return 0;
}

int HoldPulses(const double* x, int n, double* out, std::vector<int>& ends, double level, double steepness) {
  if (n < 1)
    return 0;
  const size_t un = size_t(n);
  std::vector<char> pulse(un), widened(un, 0);
  for (size_t i = 0; i < un; ++i) {
    const double d = i == 0 ? 0.0 : x[i] - x[i - 1];
    pulse[i] = (std::fabs(x[i]) > level || std::fabs(d) > steepness) ? 1 : 0;
  }
  // Any pulse sample within i - 7 ... i + 8; the last 8 samples stay clear.
  int inside_window = 0; // pulse samples in i - 7 ... i + 8
  for (int j = 0; j <= std::min(8, n - 1); ++j)
    inside_window += pulse[size_t(j)];
  // A lone pulse sample at 100 marks 92 ... 107.
  for (int i = 0; i + 8 < n; ++i) {
    widened[size_t(i)] = inside_window > 0 ? 1 : 0;
    if (i + 9 < n)
      inside_window += pulse[size_t(i + 9)];
    if (i - 7 >= 0)
      inside_window -= pulse[size_t(i - 7)];
  }
  bool inside = false;
  double held = 0.0;
  int tail = 0;
  // Edges are seen one sample ahead. With marks 92 ... 107, sample 91 opens the region and holds
  // x[90], 107 closes it and is appended to ends, and tail, already down to 1, holds 108 as well.
  for (size_t i = 0; i < un; ++i) {
    const bool edge = i + 1 < un && widened[i + 1] != widened[i];
    if (edge) {
      if (inside) {
        ends.push_back(int(i));
        inside = false;
        tail = 2;
      } else {
        held = i == 0 ? x[un - 1] : x[i - 1];
        inside = true;
      }
      out[i] = held;
    } else {
      out[i] = (inside || tail > 0) ? held : x[i];
    }
    tail = std::max(tail - 1, 0);
  }
  return 0;
}

double LevelFromFraction(const double* values, int count, double fraction) {
  if (count < 1)
    return 0.0;
  std::vector<double> sorted(values, values + count);
  // NaN sorts last: a plain < is no ordering once a NaN is in the list.
  std::sort(sorted.begin(), sorted.end(),
            [](double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); });
  // For 0, 0, 1, 5 and fraction 0.1 the median is 0.5 and the level 0.45. A NaN in the list ends
  // up at the back and makes the result NaN.
  const double median = (sorted[size_t((count - 1) / 2)] + sorted[size_t(count / 2)]) / 2.0;
  return (sorted.back() - median) * fraction;
}

} // namespace qlev

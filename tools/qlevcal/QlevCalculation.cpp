/*
 * Derives the QLEV parameter set from raw records of a low-gain and a high-gain channel. The entry
 * point at the end fixes the pulse polarity and then runs a table of stages for gain, baseline,
 * equalizer and reflection filter, where later stages work on the output of earlier ones. A Work
 * object passed by reference carries the arrays and settings between them, so the order of the
 * stages matters. The first nonzero code ends the run. Automatic levels are replaced in the
 * caller's settings by the numbers used.
 */
#include "QlevCalculation.h"

#include "QlevSignal.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace qlev {

namespace {

// A power of two, so scaling a sample code by it adds no rounding.
constexpr double kScale = 3.0517578125e-5; // 1 / 32768
// One unit in the last place below the double nearest to 6.25e-6, as the
// firmware's design flow has it.
const double kEqualizerRidge = std::nextafter(6.25e-6, 0.0);

// Exact comparison with the marker value, so an explicit level that equals the marker counts as
// automatic.
bool IsAutomatic(double v) { return v == kAutomatic; }

using Record = std::vector<double>;

// The samples of both channels with the polarity applied (as 32-bit
// values, so that -(-32768) stays exact).
struct Samples {
  const QlevInputs& in;
  int sign = 1;
  // Offset in the units of the signed sample. With offset 100 and a raw value of -500, inversion
  // sets sign to -1 and code to -100, giving 500 + 100 = 600, the mirror image of -500 - 100.
  int32_t code = 0;
  double upper = 0.0, lower = 0.0;
  size_t L() const { return size_t(in.record_length); }
  // Records lie back to back, so record r starts at r * L().
  double Low(int r, size_t i) const { return double(sign * int32_t(in.low_gain[size_t(r) * L() + i]) - code); }
  double High(int r, size_t i) const { return double(sign * int32_t(in.high_gain[size_t(r) * L() + i]) - code); }
};

struct Work {
  const QlevInputs& in;
  QlevSettings& settings;
  QlevOutputs& out;
  Samples samples;
  int L;
  Record combined_first; // record 0 combined, for the steepness rule
};

// Looks at record 0 of the low-gain channel only. A maximum of 200 and a minimum of -9000 mean
// inverted; a tie counts as inverted too. Must run before the stages, since they read the samples
// through the sign, code and limits set here.
void DetectPolarity(Work& w) {
  const QlevInputs& in = w.in;
  int32_t maximum = INT32_MIN, minimum = INT32_MAX;
  for (int i = 0; i < w.L; ++i) {
    const int32_t t = int32_t(in.low_gain[i]) - in.dc_offset_code;
    maximum = std::max(maximum, t);
    minimum = std::min(minimum, t);
  }
  w.samples.code = in.dc_offset_code;
  w.out.inverted = w.L > 0 && std::abs(minimum) >= maximum;
  if (w.out.inverted) {
    std::printf("Negative pulses detected, inverting samples to get positive polarity\n");
    w.samples.sign = -1;
    w.samples.code = -w.samples.code;
  }
  // Limits at 95 % of the range that is left once the offset is removed. With code 1000 they are
  // about 0.921 and -0.979, so they are not symmetric.
  w.samples.upper = 0.95 * (32767 - w.samples.code) / 32768.0;
  w.samples.lower = 0.95 * (-32768 - w.samples.code) / 32768.0;
}

// The gain is the ratio of the standard deviations of the two channels over the same samples,
// averaged over the records. Subtracting the means makes it independent of a constant offset: low
// values 0.01, 0.02, 0.03 against high values 0.1, 0.2, 0.3 give 10. One record without a usable
// sample fails the whole stage.
int CalibrateGain(Work& w) {
  const int n = w.in.nof_records;
  const size_t L = size_t(w.L);
  const Samples& s = w.samples;
  if (IsAutomatic(w.settings.gain_level)) {
    Record average(L, 0.0);
    for (int r = 0; r < n; ++r)
      for (size_t i = 0; i < L; ++i)
        average[i] += s.High(r, i) * kScale / double(n);
    w.settings.gain_level = LevelFromFraction(average.data(), w.L, w.in.gain_level_fraction);
  }
  const double level = w.settings.gain_level;
  double gain = 0.0;
  for (int r = 0; r < n; ++r) {
    double sum_a = 0.0, sum_b = 0.0, sum_aa = 0.0, sum_bb = 0.0;
    size_t selected = 0;
    for (size_t i = 0; i < L; ++i) {
      const double b = s.High(r, i) * kScale;
      // The lower bound leaves out baseline noise, the upper one samples near clipping. The second
      // pass below must use the same test, or the sums would not match the count and the means.
      if (!(b > level && b < s.upper))
        continue;
      const double a = s.Low(r, i) * kScale;
      sum_a += a;
      sum_b += b;
      ++selected;
    }
    if (selected == 0) {
      std::ostringstream text;
      text << level;
      std::printf("No samples were found appropriate for gain estimation, using pulse_level=%s\n", text.str().c_str());
      return -1;
    }
    const double mean_a = sum_a / double(selected), mean_b = sum_b / double(selected);
    for (size_t i = 0; i < L; ++i) {
      const double b = s.High(r, i) * kScale;
      if (!(b > level && b < s.upper))
        continue;
      const double a = s.Low(r, i) * kScale;
      sum_aa += (a - mean_a) * (a - mean_a);
      sum_bb += (b - mean_b) * (b - mean_b);
    }
    const double var_a = sum_aa / double(selected), var_b = sum_bb / double(selected);
    // A single selected sample has no spread and ends here; going on would divide by zero.
    if (var_a == 0.0)
      return -43;
    if (var_b == 0.0)
      return -44;
    const double ratio = std::sqrt(var_b) / std::sqrt(var_a);
    // Running mean: ratios 10 and 12 give 10 after the first record and (1 * 10 + 12) / 2 = 11
    // after the second.
    gain = (double(r) * gain + ratio) / double(r + 1);
  }
  w.out.gain = gain;
  return 0;
}

// Merges both channels into one averaged record on the high-gain scale, divided by 8 to leave room
// for low-gain samples that exceed the high-gain range once multiplied by the gain. Needs the
// gain, and sets the two AC levels that the baseline stages use.
void Combine(Work& w) {
  const int n = w.in.nof_records;
  const size_t L = size_t(w.L);
  const Samples& s = w.samples;
  const double upper = s.upper / 8, lower = s.lower / 8;
  double* average = w.out.combined;
  std::fill(average, average + L, 0.0);
  w.combined_first.assign(L, 0.0);
  for (int r = 0; r < n; ++r)
    for (size_t i = 0; i < L; ++i) {
      const double l = w.out.gain * s.Low(r, i) / 32768 / 8;
      const double h = s.High(r, i) / 32768 / 8;
      // With gain 10 and no offset, a low code of 2000 gives l = 0.076, inside the limit of 0.119,
      // so h is taken if it is inside as well. A low code of 4000 gives 0.153, and l is used.
      const double c = (h < upper && l < upper && h > lower && l > lower) ? h : l;
      average[i] += c / double(n);
      if (r == 0)
        w.combined_first[i] = c;
    }
  if (IsAutomatic(w.settings.ac_level))
    w.settings.ac_level = LevelFromFraction(average, w.L, w.in.ac_level_fraction);
  if (IsAutomatic(w.settings.ac_steepness)) {
    Record differences(L > 0 ? L - 1 : 0);
    for (size_t i = 0; i + 1 < L; ++i)
      differences[i] = w.combined_first[i + 1] - w.combined_first[i];
    w.settings.ac_steepness = LevelFromFraction(differences.data(), int(differences.size()), w.in.ac_steepness_fraction);
  }
}

// Divides by the number of values, not by one less. The vector must not be empty.
double PopulationDeviation(const Record& v) {
  double mean = 0.0;
  for (double x : v)
    mean += x;
  mean /= double(v.size());
  double sum = 0.0;
  for (double x : v)
    sum += (x - mean) * (x - mean);
  return std::sqrt(sum / double(v.size()));
}

// Tries 40 filter zeros around the one suggested by the cutoff, filters the combined record with
// each, and keeps the pair that leaves the samples after the pulses flattest, measured by their
// standard deviation.
int DesignBaselineFilter(Work& w) {
  const double f = w.in.ac_coupling_cutoff, F = w.in.sampling_rate;
  if (f != 0.0 && F == 0.0)
    return -45;
  const double r = f == 0.0 ? 0.0 : f / F;
  // Written as a negation so that a NaN ratio is refused as well.
  if (!(r >= 0.0 && r <= 0.5))
    return -6;
  if (r == 0.0) {
    w.out.ac_zero = 0.0;
    // 1 - 1/128.
    w.out.ac_pole = 0.9921875;
    return 0;
  }
  const double omega = 2.0 * M_PI * r;
  const double alpha = 1.0 - (1.0 - std::sin(omega)) / std::cos(omega);
  // About five time constants of the coupling, in samples: a ratio of 0.001 gives 795. The cap
  // keeps the conversion to int64_t in range for a tiny cutoff.
  const int64_t tail = int64_t(std::min(std::trunc(5.0 / omega), 1e12));
  const size_t L = size_t(w.L);
  double best = 100.0, chosen_zero = 0.0, chosen_pole = 0.0;
  Record y(L), held(L), gathered;
  for (int k = 0; k < 40; ++k) {
    const double z = 1.0 - (0.1 * k + 0.1) * alpha;
    const double p = 1.0 - 2.0 * (1.0 - z) / ((1.0 + z) * 316.22776601683796 + (1.0 - z));
    // Rounds 1 - pole to a power of two: 1 - p = 0.00002 has a log2 of about -15.6, so the pole
    // becomes 1 - 2^-16. The fallback covers a difference that is not positive, for which log2
    // gives no finite value.
    const double pole = 1.0 - p > 0.0 ? 1.0 - std::exp2(std::floor(std::log2(1.0 - p) + 0.5)) : 0.9990234375;
    RunAcCompensationFilter(w.out.combined, w.L, y.data(), z, pole);
    std::vector<int> ends;
    HoldPulses(y.data(), w.L, held.data(), ends, w.settings.ac_level, w.settings.ac_steepness);
    if (w.L % 256 != 0)
      return -5;
    if (ends.empty())
      return -2;
    gathered.clear();
    for (int e : ends)
      for (int64_t j = 0; j < tail && size_t(e) + size_t(j) < L; ++j)
        gathered.push_back(held[size_t(e) + size_t(j)]);
    if (gathered.empty())
      return -2;
    const double deviation = PopulationDeviation(gathered);
    // Strictly less, so a tie keeps the earlier candidate, and a NaN deviation is never chosen.
    if (deviation < best) {
      best = deviation;
      chosen_zero = z;
      chosen_pole = pole;
    }
  }
  w.out.ac_zero = chosen_zero;
  w.out.ac_pole = chosen_pole;
  return 0;
}

// Runs the chosen filter again and estimates the baseline from the record with the pulses held,
// but subtracts it from the unheld one, so the pulses stay in the result.
int RunBaselineStabilization(Work& w) {
  const size_t L = size_t(w.L);
  Record y(L), held(L), base(L);
  RunAcCompensationFilter(w.out.combined, w.L, y.data(), w.out.ac_zero, w.out.ac_pole);
  std::vector<int> ends;
  HoldPulses(y.data(), w.L, held.data(), ends, w.settings.ac_level, w.settings.ac_steepness);
  if (int rc = EstimateBaseline(held.data(), w.L, base.data()))
    return rc;
  for (size_t i = 0; i < L; ++i)
    w.out.baseline_stabilized[i] = y[i] - base[i];
  return 0;
}

// Builds the signal the equalizer should produce: the measured record with a window around each
// peak replaced by an ideal Gaussian of fitted centre, height and width.
int CreateEqualizationReference(Work& w) {
  const double* x = w.out.baseline_stabilized;
  const int L = w.L;
  QlevSettings& s = w.settings;
  if (IsAutomatic(s.equalizer_level))
    s.equalizer_level = LevelFromFraction(x, L, w.in.equalizer_level_fraction);
  if (s.equalizer_start == kAutomaticOffset)
    s.equalizer_start = 0;
  if (s.equalizer_stop == kAutomaticOffset)
    s.equalizer_stop = 60;
  const int start = s.equalizer_start, stop = s.equalizer_stop;
  if (stop < start)
    return -7;
  std::vector<int> peaks;
  FindPeaks(x, L, peaks, s.equalizer_level);
  if (peaks.empty())
    return -8;
  const size_t np = peaks.size();
  std::vector<double> centre(np, 0.0), amplitude(np, 0.0), width(np, 0.0);
  for (size_t k = 0; k < np; ++k) {
    const int p = peaks[k];
    if (p < 1 || p > L - 2)
      continue;
    // The logarithm of a Gaussian is a parabola, so three samples give its top. Logs of -2, 0 and
    // -1 put the centre 0.167 samples to the right and the height at exp(0.0417) = 1.043.
    const double a = std::log(x[p - 1]), b = std::log(x[p]), c = std::log(x[p + 1]);
    const double delta = 0.5 * (a - c) / (a - 2 * b + c);
    centre[k] = p + delta;
    amplitude[k] = std::exp(b - 0.25 * (a - c) * delta);
  }
  // With offsets 0 and 60 and 25600 samples, the first peak must be at 1 or later and the last at
  // 25541 or earlier. The 64-bit arithmetic keeps extreme offsets from overflowing.
  if (int64_t(peaks.front()) < int64_t(std::abs(int64_t(start))) + 1 ||
      int64_t(peaks.back()) > int64_t(L) - std::abs(int64_t(stop)) + 1)
    return -9;
  const int64_t spacing = std::max(int64_t(stop) - start, int64_t(w.in.width_window));
  for (size_t k = 0; k + 1 < np; ++k) {
    if (int64_t(peaks[k + 1]) - peaks[k] >= spacing)
      continue;
    std::ostringstream text;
    text << "Detected peaks too close to each other\n"
         << "    peak " << k << ": " << peaks[k] << "\n"
         << "    peak " << (k + 1) << ": " << peaks[k + 1] << "\n"
         << "The peaks must be " << spacing << " samples apart\n"
         << "If noise causes the calibration to detect multiple peaks on one pulse, try increasing the number of "
            "records.\n"
         << "If a false peak is detected, try setting the equalization-pulse-level manually to exclude any false "
            "peaks.\n";
    std::fputs(text.str().c_str(), stdout);
    return -10;
  }
  const int hw = w.in.width_window / 2;
  size_t qualified_total = 0;
  for (size_t k = 0; k < np; ++k) {
    const int p = peaks[k];
    if (p < hw || p >= L - hw)
      continue;
    const double A = amplitude[k], mu = centre[k];
    double sum = 0.0;
    size_t qualified = 0;
    for (int j = -hw; j <= hw; ++j) {
      const double v = x[p + j];
      // Samples within 5 % of the top are left out because their logarithm is close to zero and
      // would be divided by.
      if (v > 0.5 * A && std::fabs(v / A - 1.0) > 0.05) {
        const double d = p + j - mu;
        // Solves the Gaussian for its full width at half maximum. A sample 3 away from the centre
        // at 0.8 of the height gives sigma 4.49 and width 10.6.
        sum += 2.3548200450309493 * std::sqrt(-d * d / std::log(v / A) * 0.5);
        ++qualified;
      }
    }
    if (qualified == 0) {
      std::printf("No sample was found that was appropriate for pulse width estimation around sample %d.\n", p);
      std::printf("This may be because the pulse is much wider than %d samples between the middle points on the "
                  "rising and falling edges\n",
                  w.in.width_window);
      continue;
    }
    width[k] = sum / double(qualified);
    qualified_total += qualified;
  }
  if (qualified_total == 0)
    return -42;
  // A pulse of width 0 has no shape to draw.
  Record train(size_t(L), 0.0);
  for (size_t k = 0; k < np; ++k) {
    if (!(width[k] > 0.0))
      continue;
    const double sigma = width[k] * 0.5 / 1.1774100225154747;
    for (int i = 0; i < L; ++i)
      train[size_t(i)] += amplitude[k] * std::exp(-(i - centre[k]) * (i - centre[k]) / 2.0 / (sigma * sigma));
  }
  double* reference = w.out.equalizer_reference;
  // An empty window, with stop equal to start, selects the drawn pulses for the entire record.
  if (stop != start) {
    std::copy(x, x + L, reference);
    for (int p : peaks)
      for (int64_t i = int64_t(p) + start; i <= int64_t(p) + stop; ++i)
        if (i >= 0 && i < L)
          reference[i] = train[size_t(i)];
  } else {
    std::copy(train.begin(), train.end(), reference);
  }
  return 0;
}

// Least-squares fit of the filter: R holds the correlations of the input with itself, b those with
// the reference. Both sums use the same N positions, chosen so that n + K stays inside the record.
int DesignEqualizationFilter(Work& w) {
  constexpr int K = kEqualizerCoefficients;
  const double* x = w.out.baseline_stabilized;
  const double* t = w.out.equalizer_reference;
  const int N = w.L - K;
  std::vector<double> R(K * K, 0.0), b(K, 0.0);
  for (int i = 0; i < K; ++i) {
    for (int j = i; j < K; ++j) {
      double sum = 0.0;
      for (int n = 0; n < N; ++n)
        sum += x[n + K - i] * x[n + K - j];
      R[size_t(i * K + j)] = R[size_t(j * K + i)] = sum;
    }
    // The positive term on the diagonal keeps the system solvable when the input has little or no
    // energy in some direction.
    R[size_t(i * K + i)] += kEqualizerRidge;
    double sum = 0.0;
    for (int n = 0; n < N; ++n)
      sum += x[n + K - i] * t[n + 25];
    b[size_t(i)] = sum;
  }
  return SolveLinearSystem(R.data(), b.data(), K, w.out.equalizer);
}

// Applies the designed filter, then rotates by -24 to line the output up with the record again.
int RunEqualization(Work& w) {
  Record y(size_t(w.L));
  RunFirFilter(w.out.baseline_stabilized, w.L, w.out.equalizer, kEqualizerCoefficients - 1, y.data());
  return RotateRecord(y.data(), w.L, -24, w.out.equalizer_output);
}

// Finds the delay of the reflection near the given estimate, fits a filter for the remaining
// fraction of a sample, and scales it to the strength of the reflection.
int DesignReflectionFilter(Work& w) {
  constexpr int K = kReflectionFilterCoefficients;
  const double* e = w.out.equalizer_output;
  const int L = w.L;
  if (IsAutomatic(w.settings.reflection_level))
    w.settings.reflection_level = LevelFromFraction(e, L, w.in.reflection_level_fraction);
  const int D = w.in.approximate_reflection_delay;
  double* h = w.out.reflection_filter;
  if (D == 0) {
    std::fill(h, h + K, 0.0);
    w.out.reflection_delay = 0;
    return 0;
  }
  if (D < 8)
    return -14;
  if (D > L)
    return -15;
  Record s(static_cast<size_t>(L));
  if (int rc = RotateRecord(e, L, D, s.data()))
    return rc;
  if (L < 24)
    return -13;
  double c[21];
  for (int m = -10; m <= 10; ++m) {
    double sum = 0.0;
    // The bounds keep both indices inside the record; dividing by L - |m| makes up for the shorter
    // overlap at larger lags.
    for (int n = std::max(0, -m); n < L && n + m < L; ++n)
      sum += e[n + m] * s[size_t(n)];
    c[m + 10] = sum / double(L - std::abs(m));
  }
  int best = 0;
  for (int k = 1; k < 21; ++k)
    if (c[k] > c[best])
      best = k;
  double d = best - 10;
  // A parabola needs a neighbour on both sides, so a maximum at either end of the lag range stays
  // a whole number.
  if (best != 0 && best != 20) {
    const double den = c[best - 1] - 2 * c[best] + c[best + 1];
    if (std::fabs(den) >= c[best] * 1e-10)
      d += 0.5 * (c[best - 1] - c[best + 1]) / den;
  }
  const double rho = std::round(-d);
  if (!(std::fabs(rho) <= 11.0)) // NaN correlations: no lag to turn into a rotation
    return -12;
  // Splits the lag into whole samples and a rest. Correlations 0.8, 1.0, 0.9 around lag 3 give d =
  // 3.167, so the delay is D + 3 and phi is -0.167.
  const int delay = D - int(rho);
  const double phi = -d - rho;
  w.out.reflection_delay = delay;
  Record s2(static_cast<size_t>(L));
  if (int rc = RotateRecord(e, L, delay, s2.data()))
    return rc;
  std::vector<int> peaks;
  FindPeaks(e, L, peaks, w.settings.reflection_level);

  // Fits the filter to a delay of 4 - phi samples at 100 frequencies below 0.9 pi. The 4 centres
  // the response, and later rotations take it back.
  std::vector<double> A(K * K, 0.0), b(K, 0.0);
  for (int k = 0; k < 100; ++k) {
    const double omega = k * 2.827433388230814 / 100;
    const std::complex<double> desired = std::exp(std::complex<double>(0, omega * phi)) *
                                         std::exp(std::complex<double>(0, -4 * omega));
    for (int i = 0; i < K; ++i) {
      for (int j = 0; j < K; ++j)
        A[size_t(i * K + j)] += 2 * std::cos((i - j) * omega);
      b[size_t(i)] += 2 * (desired * std::exp(std::complex<double>(0, i * omega))).real();
    }
  }
  // Each diagonal element is 200 before this, so the added 1 steadies the solution and pulls the
  // coefficients only slightly towards zero.
  for (int i = 0; i < K; ++i)
    A[size_t(i * K + i)] += 1.0;
  SolveLinearSystem(A.data(), b.data(), K, h);

  Record filtered(static_cast<size_t>(L)), yr(static_cast<size_t>(L));
  RunFirFilter(s2.data(), L, h, K - 1, filtered.data());
  if (int rc = RotateRecord(filtered.data(), L, -4, yr.data()))
    return rc;
  double num = 0.0, den = 0.0;
  for (int p : peaks)
    for (int64_t i = int64_t(delay) + p - 4; i <= int64_t(delay) + p + 4; ++i) {
      if (i < 0 || i >= L)
        continue; // past the record: nothing to compare
      num += e[i] * yr[size_t(i)];
      den += yr[size_t(i)] * yr[size_t(i)];
    }
  // Also the result when no peak was found or all windows lie past the record.
  if (den == 0.0)
    return -17;
  // The quotient is the least-squares factor between the delayed pulse and the measured
  // reflection; an echo of 5 % gives about 0.05.
  for (int k = 0; k < K; ++k)
    h[k] *= num / den;
  return 0;
}

int RunReflectionFilter(Work& w) {
  const double* e = w.out.equalizer_output;
  double* out = w.out.reflection_filter_output;
  const size_t L = size_t(w.L);
  if (w.in.approximate_reflection_delay == 0) {
    std::copy(e, e + L, out);
    return 0;
  }
  Record shifted(L), filtered(L);
  // The filter adds 4 samples of delay itself, so the record is moved 4 less: 199 for a delay of
  // 203.
  if (int rc = RotateRecord(e, w.L, w.out.reflection_delay - 4, shifted.data()))
    return rc;
  RunFirFilter(shifted.data(), w.L, w.out.reflection_filter, kReflectionFilterCoefficients - 1, filtered.data());
  for (size_t i = 0; i < L; ++i)
    out[i] = e[i] - filtered[i];
  return 0;
}

// A value the firmware would take as it is, so NaN or infinity must not
// leave the calculation.
int CheckFinite(const Work& w) {
  const struct {
    const char* name;
    const double* values;
    int count;
  } results[] = {
      {"gain", &w.out.gain, 1},
      {"AC-compensation filter zero", &w.out.ac_zero, 1},
      {"AC-compensation filter pole", &w.out.ac_pole, 1},
      {"gain-estimation pulse level", &w.settings.gain_level, 1},
      {"AC-compensation pulse level", &w.settings.ac_level, 1},
      {"AC-compensation pulse steepness", &w.settings.ac_steepness, 1},
      {"equalizer pulse level", &w.settings.equalizer_level, 1},
      {"reflection-filter pulse level", &w.settings.reflection_level, 1},
      {"equalizer coefficient", w.out.equalizer, kEqualizerCoefficients},
      {"reflection-filter coefficient", w.out.reflection_filter, kReflectionFilterCoefficients},
  };
  for (const auto& r : results)
    for (int i = 0; i < r.count; ++i)
      if (!std::isfinite(r.values[i])) {
        std::printf("The calculated %s is not a finite number.\n", r.name);
        return kNonFiniteResult;
      }
  return 0;
}

} // namespace

int CalculateQlevParameters(const QlevInputs& in, QlevSettings& settings, QlevOutputs& out) {
  Work w{in, settings, out, Samples{in}, in.record_length, {}};
  // Comes before DetectPolarity, which already reads the samples, and reports the failure under
  // the name of the first stage.
  if (in.nof_records < 1 || in.nof_records > kMaxRecords || in.record_length < 0) {
    std::printf("CalibrateGain failed\n");
    return -1;
  }
  DetectPolarity(w);
  static const struct {
    const char* name;
    int (*run)(Work&);
  } kStages[] = {
      {"CalibrateGain", CalibrateGain},
      {"DesignBaselineFilter", DesignBaselineFilter},
      {"RunBaselineStabilization", RunBaselineStabilization},
      {"CreateEqualizationReference", CreateEqualizationReference},
      {"DesignEqualizationFilter", DesignEqualizationFilter},
      {"RunEqualization", RunEqualization},
      {"DesignReflectionFilter", DesignReflectionFilter},
      {"RunReflectionFilter", RunReflectionFilter},
  };
  for (const auto& stage : kStages) {
    // The callback is optional. A stop takes effect between stages, never inside one, and leaves
    // the results written so far in place.
    if (in.go_on && !in.go_on(stage.name))
      return kCalculationStopped;
    if (int rc = stage.run(w)) {
      std::printf("%s failed\n", stage.name);
      return rc;
    }
    // Combine is not a table entry, so the callback is not asked about it. It needs the gain just
    // found, and DesignBaselineFilter needs its record.
    if (stage.run == CalibrateGain)
      Combine(w);
  }
  return CheckFinite(w);
}

} // namespace qlev

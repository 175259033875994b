/*
 * Sums the model's pulses and reflections into one noiseless waveform, high-passes it if asked,
 * and repeats it in every record with fresh noise. Both channels come from that waveform, the
 * high-gain one scaled by the gain before it is quantised. One seeded generator supplies all the
 * noise, low gain before high gain at each sample, so changing the loop order changes the records.
 */
#include "QlevPulses.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace qlevtest {

namespace {

double Pulse(const PulseModel& m, double t) {
  double v = std::exp(-t * t / (2 * m.sigma * m.sigma));
  if (t > 0)
    v += m.ringing * std::exp(-t / m.ringing_decay) * std::sin(2 * M_PI * t / m.ringing_period);
  return v;
}

int16_t Quantise(double full_scale, int16_t code) {
  // Clamped after the code is added and before the cast: 0.3 * 4 * 32768 rounds to 39322 and
  // becomes 32767.
  const double v = std::round(full_scale * 32768.0) + code;
  return int16_t(std::clamp(v, -32768.0, 32767.0));
}

} // namespace

PulseRecords MakePulseRecords(const PulseModel& m) {
  const size_t L = size_t(m.record_length);
  PulseRecords out;
  out.record_length = m.record_length;
  out.nof_records = m.nof_records;
  out.low_gain.resize(L * size_t(m.nof_records));
  out.high_gain.resize(out.low_gain.size());
  std::vector<double> clean(L, 0.0);
  for (size_t i = 0; i < L; ++i) {
    double v = 0.0;
    for (double p : m.peaks) {
      v += Pulse(m, double(i) - p);
      if (m.reflection_delay != 0)
        v += m.reflection * Pulse(m, double(i) - p - m.reflection_delay);
    }
    clean[i] = m.amplitude * v * (m.negative ? -1.0 : 1.0);
  }
  if (m.cutoff > 0.0) {
    // First-order high pass with its -3 dB corner at the cut-off.
    const double a = 1.0 / (1.0 + 2 * M_PI * m.cutoff / m.sampling_rate);
    double x1 = 0.0, y1 = 0.0;
    for (double& v : clean) {
      const double y = a * (y1 + v - x1);
      // The filter runs in place, so the input is saved before v is overwritten.
      x1 = v;
      v = y1 = y;
    }
  }
  std::mt19937 random(m.seed);
  std::normal_distribution<double> noise(0.0, m.noise);
  for (int r = 0; r < m.nof_records; ++r)
    for (size_t i = 0; i < L; ++i) {
      const size_t k = size_t(r) * L + i;
      out.low_gain[k] = Quantise(clean[i] + noise(random), m.code);
      out.high_gain[k] = Quantise(m.gain * clean[i] + noise(random), m.code);
    }
  return out;
}

} // namespace qlevtest

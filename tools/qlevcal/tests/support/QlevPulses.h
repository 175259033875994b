// Synthetic pulse records of the two range-extension channels, made with a
// fixed seed: Gaussian pulses with ringing and a reflection at a known
// delay, optional AC coupling with a known cut-off, a known gain between
// the channels (the high-gain channel clips), either polarity, and noise.
#pragma once

#include <cstdint>
#include <vector>

namespace qlevtest {

struct PulseModel {
  int record_length = 2560;
  int nof_records = 100;
  std::vector<double> peaks = {400, 1200, 2000}; // sample positions in every record
  double amplitude = 0.3;                       // low-gain channel, full scale 1.0
  double sigma = 4.0;                           // samples
  double ringing = 0.1;                         // relative to the pulse
  double ringing_period = 10.0, ringing_decay = 8.0;
  int reflection_delay = 0; // 0: none
  double reflection = 0.05;
  double cutoff = 0.0; // Hz; 0: DC coupled
  double sampling_rate = 1e9;
  double gain = 4.0; // high gain over low gain
  bool negative = false;
  double noise = 2e-4; // standard deviation, full scale 1.0
  int16_t code = 0;    // DC-offset code the baseline sits at
  uint32_t seed = 7;
};

struct PulseRecords {
  std::vector<int16_t> low_gain, high_gain; // record r at r * record_length
  int record_length = 0, nof_records = 0;
  int16_t Low(uint64_t record, uint64_t i) const {
    return low_gain[(record % uint64_t(nof_records)) * uint64_t(record_length) + i % uint64_t(record_length)];
  }
  int16_t High(uint64_t record, uint64_t i) const {
    return high_gain[(record % uint64_t(nof_records)) * uint64_t(record_length) + i % uint64_t(record_length)];
  }
};

PulseRecords MakePulseRecords(const PulseModel& model);

} // namespace qlevtest

// The parameter calculation of the range extension: gain and polarity
// between the low-gain (QLEV) channel and its high-gain partner, the
// AC-coupling compensation, the equalizer and the reflection filter, from
// records gathered by the calibration tool. No device calls: the caller
// hands in the records and owns every output array.
#pragma once

#include <cstdint>
#include <functional>

namespace qlev {

constexpr int kEqualizerCoefficients = 49;
constexpr int kReflectionFilterCoefficients = 9;
constexpr int kMaxRecords = 100;
// "Compute" markers of the in/out settings.
constexpr double kAutomatic = -1000000.0;
constexpr int kAutomaticOffset = -1000000;
// A gain, filter value, level or coefficient came out as NaN or infinite.
constexpr int kNonFiniteResult = -46;
// The caller's go_on said no before a stage; no failure line is printed.
constexpr int kCalculationStopped = -47;

struct QlevInputs {
  const int16_t* low_gain = nullptr;  // records r at r * record_length
  const int16_t* high_gain = nullptr;
  int nof_records = kMaxRecords;      // complete record pairs, 1 ... 100
  int record_length = 0;
  int16_t dc_offset_code = 0;
  int approximate_reflection_delay = 0; // 0 disables the reflection filter
  int width_window = 21;
  double ac_coupling_cutoff = 0.0; // Hz, 0.0 = not AC coupled
  double sampling_rate = 0.0;      // Hz
  double gain_level_fraction = 0.05;
  double ac_level_fraction = 0.05;
  double ac_steepness_fraction = 0.1;
  double equalizer_level_fraction = 0.1;
  double reflection_level_fraction = 0.1;
  // Asked before each stage with its name: false ends the calculation there,
  // so a stop need not wait for the long stages to run out.
  std::function<bool(const char* stage)> go_on;
};

// In: the user's values or the markers above; out: the values used.
struct QlevSettings {
  double gain_level = kAutomatic;
  int equalizer_start = kAutomaticOffset;
  int equalizer_stop = kAutomaticOffset;
  double equalizer_level = kAutomatic;
  double reflection_level = kAutomatic;
  double ac_level = kAutomatic;
  double ac_steepness = kAutomatic;
};

struct QlevOutputs {
  double gain = 0.0;
  double ac_zero = 0.0;
  double ac_pole = 0.0;
  double* equalizer = nullptr;         // kEqualizerCoefficients
  int reflection_delay = 0;
  double* reflection_filter = nullptr; // kReflectionFilterCoefficients
  bool inverted = false;
  // record_length doubles each.
  double* combined = nullptr;
  double* baseline_stabilized = nullptr;
  double* equalizer_reference = nullptr;
  double* equalizer_output = nullptr;
  double* reflection_filter_output = nullptr;
};

// 0, or the code of the first stage that failed after its line was printed.
int CalculateQlevParameters(const QlevInputs& in, QlevSettings& settings, QlevOutputs& out);

} // namespace qlev

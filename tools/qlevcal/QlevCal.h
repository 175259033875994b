// The range-extension calibration program: command line, record loop and
// the main sequence around the parameter calculation.
#pragma once

#include "QlevCalculation.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qlev {

struct QlevCalOptions {
  double dc_offset = 0.0; // mV
  int record_length = 25600;
  int approximate_reflection_delay = 0;
  double ac_coupling_cutoff = 0.0;
  QlevSettings settings;
  double gain_level_fraction = 0.05;
  double ac_level_fraction = 0.05;
  double ac_steepness_fraction = 0.1;
  double equalizer_level_fraction = 0.1;
  double reflection_level_fraction = 0.1;
  int width_window = 21;
  int trigger_source = 2; // ZYN_EVENT_SOURCE_TRIG
  int trigger_edge = 1;   // ZYN_EDGE_RISING
  double trigger_threshold = 0.1;
};

// Buffers hold at most this many samples per record: 2 x 100 records of
// int16 and five double stage outputs stay well inside a few GB.
constexpr int kMaxRecordLength = 1 << 20;

// Parses the command line; false when the program ends here with status.
bool ParseQlevCalCommandLine(int argc, char** argv, QlevCalOptions& options, int& status);

// The records of the QLEV channel and its partner: at most kMaxRecords per
// channel, at most one record length each.
class QlevRecordCollector {
public:
  QlevRecordCollector(int record_length, int qlev_channel, int high_gain_channel);
  // Both within 0 ... 7.
  void SetChannels(int qlev_channel, int high_gain_channel) {
    m_qlev = qlev_channel;
    m_high_gain = high_gain_channel;
  }
  // Keeps the record when it belongs to one of the two channels and fits.
  void Add(int channel, const void* data, int64_t bytes);
  bool Complete() const;
  // Record pairs with both halves filled.
  int CompletePairs() const;
  int Count(int channel) const { return channel >= 0 && channel < 8 ? m_counter[channel] : 0; }
  std::vector<int16_t> low_gain, high_gain;

private:
  int m_record_length, m_qlev, m_high_gain;
  int m_counter[8] = {};
};

// Waits and returns records until the collection is complete, the stop flag
// is set or the wait or return fails. True when it ended early.
struct QlevRecordSource {
  std::function<int64_t(int* channel, void** record, int timeout_ms)> wait;
  std::function<int(int channel, void* record)> give_back;
};
bool RunQlevRecordLoop(QlevRecordCollector& collector, const QlevRecordSource& source,
                       const volatile sig_atomic_t& stop);

// "qlev_<serial>_<stamp>.json" in the working directory; only
// [A-Za-z0-9._-] of the serial number are kept.
std::string QlevParameterFileName(const char* serial_number, size_t size, const std::string& stamp);

// The SIGINT flag the record loop polls.
extern volatile sig_atomic_t g_qlevcal_stop;
// A run stopped by SIGINT before the parameters were stored ends so: the
// status a stop during the acquisitions has always had, that of every
// failed run.
constexpr int kQlevCalStoppedStatus = 1;
// Told each step of a run where a stop may land: "calculating <stage>"
// before each stage of the calculation, "storing" before the parameters go
// to the board and "stored" once they are there. Unset in the program; the
// tests stop a run at a known step with it.
extern std::function<void(const std::string& step)> g_qlevcal_step;

// The whole program; returns its exit status.
int QlevCalMain(int argc, char** argv);

} // namespace qlev

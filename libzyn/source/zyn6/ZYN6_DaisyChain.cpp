// ZYN6 daisy chain: the master passes its trigger down a chain of slaves,
// one 10 MHz reference period per hop. Besides forwarding the trigger
// module's chain operations, the device works out the pretrigger each
// position needs and, from the records of one channel, puts every board of
// the chain on the master's time base in units of 25 ps.
#include "zyn6/ZYN6.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int64_t kPicosecondsPerSecond = 1000000000000LL;
constexpr int64_t kPicosecondsPerUnit = 25;
// Above this rate a sample period is shorter than one time unit.
constexpr int64_t kMaxRate = kPicosecondsPerSecond / kPicosecondsPerUnit;
constexpr int64_t kReferenceTicksPerSecond = 250000000; // 4-ns ticks
constexpr int64_t kUnitsPerTick = 160;
constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int64_t kUnitsPerNanosecond = 40;
constexpr int64_t kHopNanoseconds = 100;
constexpr int64_t kChainBaseNanoseconds = 52;
constexpr unsigned int kBytesPerSample = 2;
constexpr unsigned int kLevelTriggerSource = 3;
// One channel's records cannot exceed the DRAM area the records live in.
constexpr uint64_t kRecordAreaBytes = 0x48000000;

// A sample period in time units, for a rate in 1 .. kMaxRate.
int64_t PeriodOf(int64_t rate) { return kPicosecondsPerSecond / (kPicosecondsPerUnit * rate); }

bool FitsInt64(__int128 value) { return value >= INT64_MIN && value <= INT64_MAX; }

// The master's trigger for each public trigger mode: the module's
// alternative-source code and whether the alternative source is used.
struct MasterSource {
  unsigned int mode;
  unsigned int code;
  bool alternative;
};

constexpr MasterSource kMasterSources[] = {
    {1, 0, true},  {2, 1, true},  {4, 3, true},
    {6, 2, true},  {9, 4, true},  {12, 5, true},
    {16, 7, true}, {19, 6, true}, {kLevelTriggerSource, 0, false},
};

} // namespace

int ZYN6::DaisyChainSetMode(unsigned int mode) { return m_data_trig->DaisyChainSetMode(mode); }

int ZYN6::DaisyChainEnable(unsigned int enable) {
  const int result = m_data_trig->DaisyChainEnable(enable != 0);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "DaisyChainEnable(%u) -> %i\n", enable, result);
  return result;
}

int ZYN6::DaisyChainReset() { return m_data_trig->DaisyChainReset(); }

int ZYN6::DaisyChainSetupLevelTrigger(unsigned int channel, int level, int hysteresis, unsigned int edge) {
  return m_data_trig->DaisyChainSetupLevelTrigger(channel, level, hysteresis, edge);
}

int ZYN6::DaisyChainSetupOutput(unsigned int first, unsigned int third, unsigned int pulse_length) {
  return m_data_trig->DaisyChainSetupOutput(first, 1, third, pulse_length);
}

int ZYN6::DaisyChainSetOutputState(unsigned int state) { return m_data_trig->DaisyChainSetOutputState(state); }

int ZYN6::DaisyChainEnableOutput(unsigned int enable) { return m_data_trig->DaisyChainEnableOutput(enable != 0); }

int ZYN6::DaisyChainGetInputState(unsigned int* state) { return m_data_trig->DaisyChainGetInputState(state); }

int ZYN6::DaisyChainGetStatus(unsigned int* status) { return m_data_trig->DaisyChainGetStatus(status); }

int ZYN6::DaisyChainSetTriggerSource(unsigned int mode) {
  for (const MasterSource& row : kMasterSources)
    if (row.mode == mode)
      return m_data_trig->SetDaisyChainAlternativeTriggerSource(row.code) &&
                     m_data_trig->EnableDaisyChainAlternativeTriggerSource(row.alternative)
                 ? 1
                 : 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown trigger source (%d) selected for daisy chain master source.\n",
                       int(mode));
  return 0;
}

int ZYN6::DaisyChainGetNofPretriggerSamples(int position, long sample_rate, int* samples) {
  return ChainPretriggerSamples(position, sample_rate, samples);
}

int ZYN6::ChainPretriggerSamples(int64_t position, int64_t sample_rate, int* samples) {
  if (samples == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory.\n");
    return 0;
  }
  if (sample_rate == 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid sample rate 0.\n");
    return 0;
  }
  // Position and rate scale the pretrigger; a negative one has no meaning
  // in the chain.
  if (position < 0 || position > INT_MAX) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid daisy chain position %ld.\n", long(position));
    return 0;
  }
  unsigned int high = 0, low = 0;
  if (!m_adc_interface->Get10MRefPeriod(&high, &low)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read out reference clock period.\n");
    return 0;
  }
  const int64_t period_ticks = int64_t(high) + low;
  // In 128 bits: callers pass any 64-bit rate.
  const __int128 rate = sample_rate;
  if (sample_rate < 0 || rate * period_ticks % kReferenceTicksPerSecond != 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid sample rate %ld\n", long(sample_rate));
    return 0;
  }
  const __int128 needed = position == 0 ? 0 : rate * (low + position * period_ticks) / kReferenceTicksPerSecond;
  if (needed > INT_MAX) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "The pretrigger of daisy chain position %ld at sample rate %ld exceeds %d samples.\n",
                         long(position), long(sample_rate), INT_MAX);
    return 0;
  }
  *samples = int(needed);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "DaisyChainGetNofPretriggerSamples(%d, %ld, %d) -> %d.\n", int(position),
                       long(sample_rate), *samples, 1);
  return 1;
}

int ZYN6::InterpolateLevelTrigger(const int16_t* samples, uint32_t count, unsigned int edge, int level,
                                  int64_t record_start, int64_t period, int64_t* interp, double* ext) {
  const int64_t a = record_start;
  const int64_t p = period;
  if (a >= 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Failed to interpolate trigger position, insufficent data. The trigger occurrs outside of the "
                         "record, before the first data sample (%ld). A non-zero pretrigger is required.\n",
                         long(a));
    return 0;
  }
  // The first sample at or after the trigger; a is negative, so i >= 1.
  const __int128 i = (__int128(p) - a - 1) / p;
  if (i >= count) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Failed to interpolate trigger position, insufficent data. The trigger occurrs outside of the "
                         "record, after the last data sample (%lu >= %u).\n",
                         i > ULONG_MAX ? ULONG_MAX : static_cast<unsigned long>(i), count);
    return 0;
  }
  if (samples == nullptr || interp == nullptr || ext == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory.\n");
    return 0;
  }
  const uint32_t at = uint32_t(i);
  const int s0 = samples[at - 1];
  const int s1 = samples[at];
  const int l = int16_t(level);
  double f = 0;
  if (edge != 0 && s0 < l && l <= s1) {
    f = double(s1 - l) / double(s1 - s0);
  } else if (edge == 0 && s0 > l && l >= s1) {
    f = double(l - s1) / double(s0 - s1);
  } else {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to detect a valid edge with trigger level %d.\n", level);
    return 0;
  }
  // i × p + a lies in [0, p): the trigger's distance before sample i.
  const double x = f * double(p) - double(int64_t(i) * p + a);
  *interp = int64_t(std::trunc(x));
  *ext = x - double(*interp);
  return 1;
}

int ZYN6::ReadChainRecords(RecordSource from, unsigned int channel, unsigned int start_record, unsigned int nof_records,
                           unsigned int record_length, int16_t* data, ZYNRecordHeader* headers) {
  void* targets[kMaxChannels] = {};
  targets[channel - 1] = data;
  // Checked by the caller to fit the record area, so well inside 32 bits.
  const unsigned int samples = nof_records * record_length;
  const unsigned char mask = static_cast<unsigned char>(1u << (channel - 1));
  // The backup's read-back takes its target size in bytes.
  if (from == RecordSource::SDCardBackup)
    return SDCardBackupGetData(targets, headers, samples * kBytesPerSample, kBytesPerSample, start_record, nof_records,
                               mask, 0, record_length);
  return GetDataWH(targets, headers, samples, kBytesPerSample, start_record, nof_records, mask, 0, record_length, 0);
}

int ZYN6::DaisyChainGetTriggerInformation(unsigned int source, unsigned int edge, int level, unsigned int channel,
                                          unsigned int start_record, unsigned int nof_records,
                                          unsigned int record_length, ZYNDaisyChainDeviceInformation* devices,
                                          unsigned int nof_devices, ZYNDaisyChainTriggerInformation* information) {
  return DaisyChainTriggerInformation(RecordSource::Dram, source, edge, level, channel, start_record, nof_records,
                                      record_length, devices, nof_devices, information);
}

int ZYN6::SDCardBackupDaisyChainGetTriggerInformation(unsigned int source, unsigned int edge, int level,
                                                      unsigned int channel, unsigned int nof_records,
                                                      unsigned int record_length,
                                                      ZYNDaisyChainDeviceInformation* devices, unsigned int nof_devices,
                                                      ZYNDaisyChainTriggerInformation* information) {
  if (HasFeature("SDCardBackup") != 1) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Current firmware does not support SD card.\n");
    return 0;
  }
  return DaisyChainTriggerInformation(RecordSource::SDCardBackup, source, edge, level, channel, 0, nof_records,
                                      record_length, devices, nof_devices, information);
}

int ZYN6::DaisyChainTriggerInformation(RecordSource from, unsigned int source, unsigned int edge, int level,
                                       unsigned int channel, unsigned int start_record, unsigned int nof_records,
                                       unsigned int record_length, const ZYNDaisyChainDeviceInformation* devices,
                                       unsigned int nof_devices, ZYNDaisyChainTriggerInformation* information) {
  // The records it reads and what it works out of them both use the device.
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  ZYNTraceLogger& log = *m_logger;
  const unsigned int channels = std::min(m_nof_channels, kMaxChannels);
  if (channel < 1 || channel > channels) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid target channel %u.\n", channel);
    return 0;
  }
  if (level < -32768 || level > 32767) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Trigger level (%d) out of range [-32768, 32767]\n.", level);
    return 0;
  }
  if (devices == nullptr || information == nullptr) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory.\n");
    return 0;
  }
  if (nof_devices == 0) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The number of devices must be a non-zero value.\n");
    return 0;
  }
  if (nof_records == 0) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The number of records must be a non-zero value.\n");
    return 0;
  }
  // Every record's arrays are written below; a missing one would be found
  // only after the readout.
  for (unsigned int r = 0; r < nof_records; ++r)
    if (information[r].record_start == nullptr || information[r].extended_precision == nullptr) {
      log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory.\n");
      return 0;
    }

  std::vector<int64_t> excess;
  try {
    excess.reserve(nof_devices);
  } catch (const std::exception&) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate memory\n");
    return 0;
  }
  for (unsigned int d = 0; d < nof_devices; ++d) {
    const ZYNDaisyChainDeviceInformation& device = devices[d];
    int required = 0;
    if (!ChainPretriggerSamples(device.position, device.sample_rate, &required)) {
      log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to retrieve number of additional pretrigger samples.\n");
      return 0;
    }
    if (device.pretrigger < required) {
      log.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                     "Device %u in daisy chain position %ld is not set up with the minimum required pretrigger "
                     "samples %d. Make sure to adjust the device's pretrigger by adding the value returned by "
                     "DaisyChainGetNofPretriggerSamples().\n",
                     d, long(device.position), required);
      return 0;
    }
    excess.push_back(device.pretrigger - required);
  }

  long base_rate = 0;
  if (!GetBaseSampleRate(&base_rate) || base_rate < 1 || base_rate > kMaxRate) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported base sample rate %ld.\n", base_rate);
    return 0;
  }
  const int64_t own_period = PeriodOf(base_rate);

  // Above kMaxRate the master's period would be 0, and the interpolation divides by it.
  int64_t master_period = 0;
  for (unsigned int d = 0; d < nof_devices; ++d) {
    if (devices[d].position != 0)
      continue;
    const int64_t rate = devices[d].sample_rate;
    if (rate < 1 || rate > kMaxRate) {
      log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Master device has unsupported sample rate %ld.\n", long(rate));
      return 0;
    }
    master_period = PeriodOf(rate);
  }
  if (master_period == 0) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Master device sample rate not found.\n");
    return 0;
  }

  unsigned int high = 0, low = 0;
  if (!m_adc_interface->Get10MRefPeriod(&high, &low))
    return 0;
  // Sized in 64 bits: the product of two caller counts.
  const uint64_t samples = uint64_t(nof_records) * record_length;
  const uint64_t bytes = samples * kBytesPerSample + uint64_t(nof_records) * sizeof(ZYNRecordHeader);
  if (bytes > kRecordAreaBytes) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                   "%u records of %u samples (%llu bytes with their headers) exceed the digitizer memory area.\n",
                   nof_records, record_length, static_cast<unsigned long long>(bytes));
    return 0;
  }
  std::unique_ptr<int16_t[]> data(new (std::nothrow) int16_t[samples]());
  std::unique_ptr<ZYNRecordHeader[]> headers(new (std::nothrow) ZYNRecordHeader[nof_records]());
  if (!data || !headers) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Memory allocation failed.\n");
    return 0;
  }
  if (!ReadChainRecords(from, channel, start_record, nof_records, record_length, data.get(), headers.get())) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to retrieve data.\n");
    return 0;
  }

  const bool interpolate = source == kLevelTriggerSource && master_period == own_period;
  int result = 1;
  for (unsigned int r = 0; r < nof_records; ++r) {
    const ZYNRecordHeader& h = headers[r];
    const unsigned int offset = h.GeneralPurposeStart;
    const unsigned long fine_samples =
        static_cast<unsigned long>(float(h.TimestampSyncCounter) * 0.25f * float(own_period) + 0.5f);
    const int64_t ticks = offset < high ? int64_t(offset) + low : int64_t(offset) - high;
    const int64_t base = ticks * kUnitsPerTick + int64_t(fine_samples);
    int64_t interp = 0;
    double ext = 0;
    if (interpolate && !InterpolateLevelTrigger(data.get() + uint64_t(r) * record_length, record_length, edge, level,
                                                h.RecordStart, master_period, &interp, &ext)) {
      log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Trigger interpolation failed for record %u.\n", r);
      return 0;
    }
    log.LogMessage(ZYN_TRACE_LEVEL_TRACE,
                   "Timing information for record %u: offset %u, samples: %lu, interp: %ld, ext %0.2f .\n", r, offset,
                   fine_samples, long(interp), ext);
    ZYNDaisyChainTriggerInformation& out = information[r];
    // Unsigned: a timestamp is a free-running count that may wrap.
    out.timestamp = int64_t(h.Timestamp - uint64_t(interp));
    for (unsigned int d = 0; d < nof_devices; ++d) {
      const ZYNDaisyChainDeviceInformation& device = devices[d];
      if (device.position == 0) {
        out.record_start[d] = int64_t(uint64_t(interp) + uint64_t(h.RecordStart));
        out.extended_precision[d] = ext;
        continue;
      }
      const int64_t rate = device.sample_rate;
      if (rate <= 0) {
        log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Slave device %d has invalid sample rate %ld.\n", int(d), long(rate));
        result = 0;
        break;
      }
      if (rate > kMaxRate || kPicosecondsPerSecond % (kPicosecondsPerUnit * rate) != 0) {
        log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Slave device %d has unsupported sample rate %ld.\n", int(d), long(rate));
        result = 0;
        break;
      }
      // The chain delay: one reference period per hop plus the fixed part.
      const __int128 delay_ns = __int128(kHopNanoseconds) * device.position + kChainBaseNanoseconds;
      const int64_t period = PeriodOf(rate);
      const __int128 whole_samples = __int128(rate) * delay_ns / kNanosecondsPerSecond;
      const __int128 start = (__int128(device.sample_offset) - excess[d]) * period - base +
                             kUnitsPerNanosecond * delay_ns - whole_samples * period + interp;
      if (!FitsInt64(start)) {
        log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Slave device %d has a record start out of range for record %u.\n",
                       int(d), r);
        result = 0;
        break;
      }
      out.record_start[d] = int64_t(start);
      out.extended_precision[d] = ext;
    }
  }
  return result;
}

#include "Gen7Modules/ZYNGen7_MVR.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen7/ZYNGen7.h"

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
const unsigned int kMvrMap[][2] = {
#define MVR_REGISTER(name, offset) {offset, kAbsent},
#include "Gen7Modules/Gen7_MvrRegisters.def"
};
static_assert(sizeof kMvrMap / sizeof kMvrMap[0] == ZYNGen7_MVR::kNofRegisters, "one row per register");

// 0x44: averaging enabled, WFA reset (written 0, then 1), bypass.
constexpr unsigned int kEnableBit = 0, kResetBit = 1, kBypassBit = 2;
// 0x28 bit 0: cleared and set again at Init.
constexpr unsigned int kThresholdInitBit = 0;
// The accumulation buffer's share of the DRAM: 2^30 bytes after 8/9 of the
// product is taken.
constexpr double kDramBytes = 1073741824.0;
constexpr double kDramShare = 0.8888889;
// The largest record, in bytes over all partitions, the search may reach.
constexpr uint64_t kMaxRecordBytes = 0x240000000ull;

struct EffectiveChannels {
  unsigned int channels, parallel_samples, effective;
};
constexpr EffectiveChannels kEffectiveChannels[] = {
    {1, 8, 2}, {2, 2, 4}, {2, 4, 4}, {2, 8, 2}, {4, 2, 4}, {4, 4, 4},
};
} // namespace

#define MVR_LOG(level, ...) m_logger->LogMessageAtLine(level, __func__, __LINE__, __VA_ARGS__)

ZYNGen7_MVR::ZYNGen7_MVR(ZYNGen7* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : GenMod_MappedFrame(reg, logger, gen7::kFrame_ZYNGen7_MVR, kMvrMap, kNofRegisters), m_device(device) {
  m_thread_started.create();
}

ZYNGen7_MVR::~ZYNGen7_MVR() {
  // A run still going ends before the queues and the lock it uses go.
  m_stop_requested = 1;
  m_thread.close();
  m_thread_started.close();
}

unsigned int ZYNGen7_MVR::LengthFactor(unsigned int parallel_samples) {
  return parallel_samples == 2 || parallel_samples == 4 || parallel_samples == 8 ? 18 * parallel_samples : 0;
}

int ZYNGen7_MVR::Strobe(unsigned int reg, unsigned int bit) {
  return WriteBit(reg, bit, false) && WriteBit(reg, bit, true) && WriteBit(reg, bit, false);
}

int ZYNGen7_MVR::Init(unsigned int base_address) {
  if (!GenMod_KrvFrame::Init(base_address))
    return 0;
  int ok = WriteBit(kThresholdControl, kThresholdInitBit, false) &&
           WriteBit(kThresholdControl, kThresholdInitBit, true) && WriteBit(kControl, kBypassBit, true) &&
           WriteBit(kControl, kEnableBit, false) && WriteBit(kControl, kResetBit, false) &&
           WriteBit(kControl, kResetBit, true);
  if (HasNSA()) {
    unsigned int v = 0;
    if (Read(kFilterConfiguration, &v)) {
      m_nsa_max_samples = (v >> 8) & 0xFF;
    } else {
      MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "MVR: Failed to read filter configuration\n");
      m_nsa_max_samples = 0;
      ok = 0;
    }
  }
  m_usb3 = m_device != nullptr && m_device->IsUSB3Device() != 0;
  return ok;
}

unsigned int ZYNGen7_MVR::GetNumberOfEffectiveChannels(unsigned int nof_channels, unsigned int parallel_samples) {
  for (const EffectiveChannels& row : kEffectiveChannels)
    if (row.channels == nof_channels && row.parallel_samples == parallel_samples)
      return row.effective;
  MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "The number of effective channels is zero (internal error).\n");
  return 0;
}

int ZYNGen7_MVR::SetParameters(unsigned int nof_channels, unsigned int parallel_samples) {
  m_nof_channels = nof_channels;
  m_parallel_samples = parallel_samples;
  m_nof_effective_channels = GetNumberOfEffectiveChannels(nof_channels, parallel_samples);
  return 1;
}

int ZYNGen7_MVR::SetWFAPartitionBoundaries(unsigned int lower, unsigned int upper) {
  if (lower < kMinPartitionLowerBound) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Value for partition_lower_bound %u is below the minimum value %u.\n", lower,
            kMinPartitionLowerBound);
    return 0;
  }
  if (upper < lower) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR,
            "Value for partition_upper_bound %u is below the value for partition_lower_bound %u.\n", upper, lower);
    return 0;
  }
  m_partition_lower_bound = lower;
  m_partition_upper_bound = upper;
  MVR_LOG(ZYN_TRACE_LEVEL_INFO, "Set WFA partitioning boundaries to [%u, %u].\n", lower, upper);
  return 1;
}

int ZYNGen7_MVR::SetWFAPartitionBoundariesDefault() {
  m_partition_lower_bound = kMinPartitionLowerBound;
  m_partition_upper_bound = kDefaultPartitionUpperBound;
  MVR_LOG(ZYN_TRACE_LEVEL_INFO, "Set WFA partitioning boundaries to [%u, %u] (default values).\n",
          m_partition_lower_bound, m_partition_upper_bound);
  return 1;
}

int ZYNGen7_MVR::GetWFAPartitionBoundaries(unsigned int* lower, unsigned int* upper) {
  if (lower == nullptr || upper == nullptr)
    return 0;
  *lower = m_partition_lower_bound;
  *upper = m_partition_upper_bound;
  return 1;
}

// Among equal wastes the largest batch size wins.
unsigned int ZYNGen7_MVR::GetDeviceNofAccumulations(unsigned int nof_accumulations) {
  float best = 1.0f;
  unsigned int result = 0;
  for (uint64_t i = m_partition_lower_bound; i <= m_partition_upper_bound; ++i) {
    const uint64_t rest = nof_accumulations % i;
    const float waste = rest == 0 ? 0.0f : float(i - rest) / float(i);
    if (waste <= best) {
      best = waste;
      result = unsigned(i);
    }
  }
  return result;
}

int ZYNGen7_MVR::CalculateSegmentLength(unsigned int record_length, unsigned int length_factor) {
  if (length_factor == 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "The calculated length factor is zero (internal error).\n");
    return -2;
  }
  if (record_length % length_factor != 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Parameter record_length %u is not divisible by %u.\n", record_length,
            length_factor);
    return -4;
  }
  for (int64_t s = kMaxSegmentLength; s > 0; s -= length_factor)
    if (record_length % uint64_t(s) == 0)
      return int(s);
  return -1;
}

int ZYNGen7_MVR::GetAdjustedRecordLength(unsigned int record_length, int search_direction) {
  if (search_direction != -1 && search_direction != 1) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR,
            "The specified search direction %d is not understood. Valid values are '-1' for descending and '1' for "
            "ascending.\n",
            search_direction);
    return -4;
  }
  const unsigned int factor = LengthFactor(m_parallel_samples);
  if (factor == 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "The calculated length factor is zero (internal error).\n");
    return -2;
  }
  uint64_t length = uint64_t(record_length) / factor * factor;
  if (search_direction == 1 && length < record_length)
    length += factor;
  if (m_partition_upper_bound == 0 || m_nof_effective_channels == 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Unable to calculate maximum allowed record length (internal error).\n");
    return -5;
  }
  const uint64_t max = kMaxRecordBytes / (uint64_t(m_partition_upper_bound) * m_nof_effective_channels * 16);
  // Lengths stay below 2^32 from here: max is far smaller.
  while (length <= max) {
    const int s = CalculateSegmentLength(unsigned(length), factor);
    if (s < 0)
      return s;
    if (unsigned(s) > kSmallSegment)
      return int(length);
    if (search_direction == 1)
      length += factor;
    else
      length -= factor;
  }
  MVR_LOG(ZYN_TRACE_LEVEL_ERROR,
          "Unable to find a valid record length. Search exceeded maximum record size (calculated from current "
          "partition upper bound) %llu.\n",
          static_cast<unsigned long long>(max));
  return -3;
}

int ZYNGen7_MVR::SetupWFA(unsigned int record_length, unsigned int nof_pretrig_samples,
                          unsigned int nof_holdoff_samples, unsigned int nof_accumulations, unsigned int nof_repeats) {
  GENMOD_BOUND_OR_FAIL("SetupWFA");
  if (m_nof_effective_channels == 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Number of effective channels is zero.\n");
    return 0;
  }
  if (nof_repeats == 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Number of repeated WFA accumulations %u must be at least 1.\n", nof_repeats);
    return 0;
  }
  const unsigned int factor = LengthFactor(m_parallel_samples);
  if (factor == 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "The calculated length factor is zero (internal error).\n");
    return 0;
  }
  if (record_length % factor != 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Parameter record_length %u is not divisible by %u.\n", record_length, factor);
    return 0;
  }
  if (nof_accumulations > kMaxFactorizedAccumulations)
    MVR_LOG(ZYN_TRACE_LEVEL_INFO,
            "Parameter nof_accumulations %u larger than 65536, valid factorization is not guaranteed.\n",
            nof_accumulations);
  const int s = CalculateSegmentLength(record_length, factor);
  if (s <= 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Error while factorizing record length %u. Error code %d.\n", record_length, s);
    return 0;
  }
  const unsigned int segment = unsigned(s);
  MVR_LOG(ZYN_TRACE_LEVEL_INFO, "Parameter record_length %u is factorized into %u * %u \n", record_length, segment,
          record_length / segment);
  if (segment <= kSmallSegment)
    MVR_LOG(ZYN_TRACE_LEVEL_WARNING,
            "The record length partitioning yielded a rather small segment length (%u). Averaging with a high duty "
            "cycle has a risk of yielding an overflow. Consider MVRAdjustRecordLength to generate a better value for "
            "the record length.\n",
            segment);

  unsigned int batch = nof_accumulations, batches = 1, remainder = 0;
  if (nof_accumulations > m_partition_upper_bound) {
    batch = GetDeviceNofAccumulations(nof_accumulations);
    if (batch != 0) {
      batches = unsigned((uint64_t(nof_accumulations) + batch - 1) / batch);
      remainder = nof_accumulations % batch;
    }
  }
  if (batch == 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Accumulations per batch is zero.\n");
    return 0;
  }
  MVR_LOG(ZYN_TRACE_LEVEL_INFO, "Parameter nof_accumulations %u is factorized into %u * %u. Remainder: %u.\n",
          nof_accumulations, batch, batches, remainder);

  // In floating point: the product reaches 2^67.
  const double bytes = 2.0 * m_nof_effective_channels * double(record_length) * double(batch);
  if (bytes * kDramShare > kDramBytes) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Specified parameters exceed the available DRAM on the device.\n");
    return kExceedsDram;
  }
  const int done = SetupWFAAdvanced(segment, record_length / segment, batch, record_length, nof_accumulations,
                                    nof_repeats, nof_pretrig_samples, nof_holdoff_samples, 0);
  const int result = done == 1 ? 1 : 0;
  MVR_LOG(ZYN_TRACE_LEVEL_TRACE,
          "SetupWFA(record_length=%d, nof_pretrig_samples=%d, nof_holdoff_samples=%d, nof_accumulations=%d, "
          "nof_repeats=%d) -> %d\n",
          int(record_length), int(nof_pretrig_samples), int(nof_holdoff_samples), int(nof_accumulations),
          int(nof_repeats), result);
  return result;
}

int ZYNGen7_MVR::SetupWFAAdvanced(unsigned int segment_length, unsigned int segments_per_record,
                                  unsigned int accumulations_per_batch, unsigned int record_length,
                                  unsigned int nof_accumulations, unsigned int nof_repeats,
                                  unsigned int nof_pretrig_samples, unsigned int nof_holdoff_samples,
                                  unsigned int bypass) {
  GENMOD_BOUND_OR_FAIL("SetupWFAAdvanced");
  const unsigned int factor = LengthFactor(m_parallel_samples);
  if (factor == 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Unsupported number of parallel samples %u.\n", m_parallel_samples);
    return 0;
  }
  if (segment_length % factor != 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "The segment length is not divisible by %u.\n", factor);
    return 0;
  }
  if (record_length % factor != 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "The record length is not divisible by %u.\n", factor);
    return 0;
  }
  m_nof_repeats = nof_repeats;

  const unsigned int p = m_parallel_samples;
  // The firmware's 9-sample clock: the quotients in single precision, truncated.
  const float p9 = 2.25f * float(p);
  int ok = 1;
  if (!WriteBit(kControl, kResetBit, false) || !WriteBit(kControl, kResetBit, true)) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Failed to reset WFA.\n");
    ok = 0;
  } else if (!WriteBit(kControl, kEnableBit, false) || !Write(kSegmentCycles, 0, segment_length / (2 * p)) ||
             !Write(kSegmentCycles9, 0, unsigned(float(segment_length) / p9)) ||
             !Write(kSegmentsPerRecord, 0, segments_per_record) ||
             !Write(kAccumulationsPerBatch, 0, accumulations_per_batch) ||
             !Write(kRecordCycles, 0, record_length / (2 * p)) ||
             !Write(kRecordCycles9, 0, unsigned(float(record_length) / p9)) ||
             !Write(kNofAccumulations, 0, nof_accumulations) || !WriteBit(kControl, kEnableBit, true)) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Failed to transfer WFA settings.\n");
    ok = 0;
  }
  m_nof_pretrig_samples = nof_pretrig_samples;
  m_nof_holdoff_samples = nof_holdoff_samples;
  m_host_overflow = 0;
  m_progress = 0;
  if (ok) {
    if (!WriteBit(kControl, kBypassBit, bypass != 0)) {
      MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Failed to release WFA bypass.\n");
      ok = 0;
    } else {
      for (unsigned int c = 1; c <= m_nof_channels && c <= kMaxChannels; ++c)
        Queue(c).Reset();
    }
  }
  MVR_LOG(ZYN_TRACE_LEVEL_TRACE,
          "SetupWFAAdvanced(segment_length=%d, segments_per_record=%d, accumulations_per_batch=%d, "
          "record_length=%d, nof_accumulations=%d, nof_repeats=%d, nof_pretrig_samples=%d, "
          "nof_holdoff_samples=%d, bypass=%d) -> %d\n",
          int(segment_length), int(segments_per_record), int(accumulations_per_batch), int(record_length),
          int(nof_accumulations), int(nof_repeats), int(nof_pretrig_samples), int(nof_holdoff_samples), int(bypass),
          ok);
  return ok;
}

int ZYNGen7_MVR::SetWFABufferFormat(MVRWFABufferFormat format) {
  GENMOD_BOUND_OR_FAIL("SetWFABufferFormat");
  if (m_thread_running.load() != 0) {
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Changing buffer format not supported while collection thread is runnning.\n");
    return 0;
  }
  switch (format) {
  case MVR_WFA_BUFFER_FORMAT_INT32:
    break;
  case MVR_WFA_BUFFER_FORMAT_STRUCT:
    if (!VersionGreaterOrEqual(0, 3)) {
      MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "The buffer format is not supported by current firmware. Supported formats "
                                     "are: MVR_WFA_BUFFER_FORMAT_INT32\n");
      return 0;
    }
    break;
  default:
    MVR_LOG(ZYN_TRACE_LEVEL_ERROR, "Unsupported WFA buffer format.\n");
    return 0;
  }
  m_buffer_format = format;
  return 1;
}

bool ZYNGen7_MVR::IsSingleShot() const {
  return (m_buffer_format == MVR_WFA_BUFFER_FORMAT_INT32 && m_targets_int32 != nullptr) ||
         (m_buffer_format == MVR_WFA_BUFFER_FORMAT_STRUCT && m_targets_struct != nullptr);
}

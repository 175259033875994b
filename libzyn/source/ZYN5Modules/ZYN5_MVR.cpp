/*
 * Programs the waveform-averaging module: it splits the requested accumulations into batches,
 * picks a segment length, checks the geometry and writes the registers. SetupWFA is the full path;
 * it resets the module, computes segment and partition, and passes them to SetupWFAAdvanced, which
 * stops the pre-accumulator before it writes record, partition and segment registers.
 * SetParameters has to come first, because the geometry checks refuse an unknown channel count or
 * parallel-sample count, and Init supplies the record and NSA limits that later calls check
 * against. The threshold and NSA filter has its own path, in which values are written for one
 * selected channel and then taken over by a strobe. Methods return 0 on failure and mostly log the
 * reason.
 */
#include "ZYN5Modules/ZYN5_MVR.h"

#include "ZYN5Modules/ZYN5_Divisors.h"

#include <algorithm>
#include <vector>
#include <string>

using zyn56::kAbsent;

namespace {
// Stands in for the maximum record length on module versions before 0.1, where Init does not read
// it from the device.
constexpr unsigned int kDefaultMaxRecord = 1048576;
constexpr unsigned int kPreAccumulations = 4;
// A 32-bit number has at most nine distinct prime factors: the product of the first nine primes is
// 223092870, and a tenth takes it past 32 bits.
constexpr unsigned int kFactorCapacity = 9, kDivisorCapacity = 1536;
constexpr unsigned int kResetBits = 5; // bits 0 and 2
constexpr unsigned int kPaccEnable = 8, kApplyPartition = 9, kGridSyncEnable = 10, kGridSyncForce = 11,
                       kBypassAll = 15, kBypassDacc = 16;
constexpr unsigned int kChannelChoice = 3, kThresholdBypass = 1, kPolarity = 4, kCoefficientWrite = 5,
                       kCoefficientApply = 6;
constexpr unsigned int kMaxCoefficient = 65535;

// The range for pre-accumulations per P-batch, including the last one. PartitionWFA avoids a last
// batch of 1 because of it.
bool PreAccumulationsValid(uint32_t v) { return v >= 2 && v <= 4; }
} // namespace

// Indexed by the Reg enum, so rows and enumerators must keep the same order: kControl is 2 and
// finds 0x10, kThreshold is 17 and finds 0x4C. A new register needs both an enumerator and a row.
const unsigned int ZYN5_MVR::m_rf_addr[kRegisterCount][2] = {
    {0x00, kAbsent}, {0x04, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent}, {0x1C, kAbsent},
    {0x20, kAbsent}, {0x24, kAbsent}, {0x28, kAbsent}, {0x2C, kAbsent}, {0x30, kAbsent}, {0x34, kAbsent},
    {0x38, kAbsent}, {0x3C, kAbsent}, {0x40, kAbsent}, {0x44, kAbsent}, {0x48, kAbsent}, {0x4C, kAbsent},
    {0x50, kAbsent}, {0x54, kAbsent}, {0x58, kAbsent}, {0x5C, kAbsent}, {0x60, kAbsent}, {0x64, kAbsent},
    {0x94, kAbsent}, {0x15C, kAbsent}};

ZYN5_MVR::ZYN5_MVR(ZYN5_MVRDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN5MVR, m_rf_addr, kRegisterCount), m_device(device) {
  m_start_event.create();
}

// A failed register read does not return at once, so one call can log several problems. The
// maximum record length is replaced and the threshold filter reset only if all reads succeeded.
int ZYN5_MVR::Init(unsigned int base) {
  if (!InitAndCheckVersion(base, 0, 0, 0, 3)) {
    ZYN56_ERROR("Init", "Module version check failed.\n");
    return 0;
  }
  m_rf_layout = 0;
  int result = 1;
  unsigned int candidate = kDefaultMaxRecord;
  if (VersionGreaterOrEqual(0, 1)) {
    unsigned int v = 0;
    if (!Read(kMaxRecord, &v)) {
      ZYN56_ERROR("Init", "MVR: Failed to read the maximum record length.\n");
      result = 0;
    } else if (v == 0) {
      // A zero would make every later record length fail the range check.
      ZYN56_ERROR("Init", "MVR: Invalid maximum record length read from device.\n");
      result = 0;
    } else {
      candidate = v;
    }
  }
  if (HasNSA()) {
    unsigned int v = 0;
    if (!Read(kFilterConfig, &v)) {
      ZYN56_ERROR("Init", "MVR: Failed to read filter configuration\n");
      result = 0;
    }
    // Bits 8 to 15 hold the largest pre or post sample count, bit 0 is the presence flag that
    // HasNSA tests: 0x1001 means present with a maximum of 16.
    m_nsa_max = (v >> 8) & 0xFF;
  }
  if (result) {
    m_max_record_length = candidate;
    result = ThresholdReset();
  }
  return result;
}

// Stores the values unchecked; GeometryKnown and ValidChannel test them when they are used.
int ZYN5_MVR::SetParameters(unsigned int channels, unsigned int parallel_samples) {
  m_channels = channels;
  m_parallel = parallel_samples;
  return 1;
}

// Passes only 16 or 32 parallel samples and a non-zero channel count. A zero channel count fails
// without a log line.
bool ZYN5_MVR::GeometryKnown(const char* function) {
  if (m_parallel == 16 || m_parallel == 32)
    return m_channels != 0;
  ZYN56_ERROR(function, "MVR: Unsupported number of parallel samples %u.\n", m_parallel);
  return false;
}

// Sets both reset bits and clears them again in a second write, which is not attempted if the
// first one fails.
int ZYN5_MVR::Reset() { return Write(kControl, ~kResetBits, kResetBits) && Write(kControl, ~kResetBits, 0); }

int ZYN5_MVR::EnablePACC(bool enable) { return WriteBit(kControl, kPaccEnable, enable); }

// Mode 0 clears both bypass bits. Mode 1 clears the full bypass before it sets the DACC bit. Mode
// 2 sets the full bypass and leaves the DACC bit as it was, so going from mode 1 to 2 leaves both
// set.
int ZYN5_MVR::EnableBypass(unsigned int mode) {
  switch (mode) {
  case 0:
    ZYN56_TRACE("EnableBypass", "MVR: Disable bypass...\n");
    return WriteBit(kControl, kBypassDacc, false) && WriteBit(kControl, kBypassAll, false);
  case 1:
    ZYN56_TRACE("EnableBypass", "MVR: Bypassing DACC...\n");
    return WriteBit(kControl, kBypassAll, false) && WriteBit(kControl, kBypassDacc, true);
  case 2:
    ZYN56_TRACE("EnableBypass", "MVR: Bypassing PACC and DACC...\n");
    return WriteBit(kControl, kBypassAll, true);
  default:
    ZYN56_ERROR("EnableBypass", "MVR: Unrecognised bypass mode %u\n", mode);
    return 0;
  }
}

// Caps the accumulations in one D-batch at the given limit in later PartitionWFA calls, in place
// of the cap derived from the record length; 0 returns to the derived cap. The limit has to be a
// multiple of 4, and a refused value leaves the earlier limit in force. A limit of 2 logs both
// errors.
int ZYN5_MVR::SetForcedPartitioning(unsigned int limit) {
  if (limit == 0) {
    ZYN56_INFO("SetForcedPartitioning", "MVR: Forced partitioning disabled.");
    m_forced_limit = 0;
    return 1;
  }
  if (limit % kPreAccumulations != 0) {
    ZYN56_ERROR("SetForcedPartitioning", "MVR: Forced partitioning limit must be divisible by %u.", kPreAccumulations);
    if (limit < kPreAccumulations)
      ZYN56_ERROR("SetForcedPartitioning", "MVR: Forced partitioning limit must be at least %u.", kPreAccumulations);
    return 0;
  }
  ZYN56_INFO("SetForcedPartitioning", "MVR: Forced partitioning of max %u hw acc set as limit.", limit);
  m_forced_limit = limit;
  return 1;
}

// Splits n accumulations into D-batches of nearly equal size, each made of P-batches of 4 and a
// last one of 2 to 4. Set 0 holds the smaller D-batches and set 1 those with one accumulation
// more, if there are any. The parts add up to n: for each set, ((P - 1) * A + L) * D. For n = 10
// in one D-batch the result is P = 3, A = 4, L = 2, since 2 * 4 + 2 = 10.
int ZYN5_MVR::PartitionWFA(unsigned int n, unsigned int record_length, uint32_t P[2], uint32_t D[2], uint32_t A[2],
                           uint32_t L[2]) {
  if (P == nullptr || D == nullptr || L == nullptr || record_length == 0 || m_channels == 0)
    return 0;
  const unsigned int c = m_channels;
  // The limit covers all channels together, so two channels get half the length each. The product
  // is taken in 64 bits to keep it from wrapping.
  if (uint64_t(c) * record_length > m_max_record_length) {
    ZYN56_ERROR("PartitionWFA", "Unsupported record length %u. Supported range is [%u, %u].\n", record_length,
                c == 1 ? 32u : 16u, m_max_record_length / c);
    return 0;
  }
  if (n == 0)
    return 0;
  // Collected locally because A may be null.
  uint32_t a[2] = {0, 0};
  auto set = [&](unsigned int s, uint32_t p, uint32_t d, uint32_t aa, uint32_t l) {
    P[s] = p;
    D[s] = d;
    a[s] = aa;
    L[s] = l;
  };
  // A single accumulation cannot meet the minimum of 2, so it gets all ones; SetupPACC lets this
  // case through by its total.
  if (n == 1) {
    set(0, 1, 1, 1, 1);
    set(1, 0, 0, 0, 0);
  } else {
    uint32_t e = 0;
    if (m_forced_limit != 0) {
      e = m_forced_limit;
      ZYN56_INFO("PartitionWFA", "MVR: Forced partitioning of max %u hw acc used.", e);
    } else {
      // Accumulations allowed in one D-batch, a multiple of 4 that shrinks as records grow: one
      // channel with 1024 samples gives 4 * 1048576 = 4194304.
      e = 4u * ((1u << 30) / (record_length * c)); // 32-bit, as the firmware counts
    }
    unsigned int f = 1;
    // Finds the fewest D-batches whose size, rounded up, fits within e. For n = 20 and e = 8, two
    // batches would need 10 each, three need at most 7, so f = 3. If 500 batches are not enough, f
    // ends at 501, the search below does not run and the call fails.
    if (e < n)
      for (f = 2; f <= kMaxDBatchesSearched && (uint64_t(n) + f - 1) / f > e; ++f) {
      }
    bool accepted = false;
    for (; f <= kMaxDBatchesSearched && !accepted; ++f) {
      // f - r batches take q accumulations and r batches take q + 1. For n = 20 and f = 3 that is
      // one batch of 6 and two of 7.
      const uint32_t q = n / f, r = n % f;
      set(0, q / 4, f - r, 4, q % 4);
      if (r == 0)
        set(1, 0, 0, 0, 0);
      else
        set(1, (q + 1) / 4, r, 4, (q + 1) % 4);
      // A remainder of 1 would be a last P-batch below the minimum of 2, so the search goes on
      // with one more D-batch. For n = 5, one batch leaves 4 + 1 and is rejected; two batches give
      // 2 and 3 and are accepted.
      accepted = L[0] != 1 && (r == 0 || L[1] != 1);
    }
    if (!accepted) {
      ZYN56_ERROR("PartitionWFA", "MVR: Failed to partition %u number of accumulations.\n", n);
      return 0;
    }
    // Up to here P counts full batches of 4 and L is the remainder. Now P must include the last
    // batch: a remainder adds one, while a remainder of 0 makes the final full batch the last one
    // with L = 4. So 10 becomes P = 3, L = 2, and 8 becomes P = 2, L = 4. An unused set 1 stays
    // all zero.
    for (unsigned int s = 0; s < 2; ++s) {
      if (s == 1 && D[1] == 0)
        continue;
      if (L[s] != 0)
        ++P[s];
      else
        L[s] = 4;
    }
  }
  if (A != nullptr) {
    A[0] = a[0];
    A[1] = a[1];
  }
  return 1;
}

// Picks the longest segment that divides the record evenly and holds at most kMaxSegmentWords
// words. With 16 parallel samples, 20000 samples are 1250 words; the largest divisor up to 512 is
// 250, so the segment is 4000 samples and the record has 5 of them. The output pointer may be
// null.
int ZYN5_MVR::GetSegmentLength(unsigned int record_length, uint32_t* segment_length) {
  if (!GeometryKnown("GetSegmentLength") || record_length == 0)
    return 0;
  const unsigned int p = m_parallel;
  if (record_length % p != 0) {
    ZYN56_ERROR("GetSegmentLength", "MVR: Samples per record (%u) is not a multiple of %u\n", record_length, p);
    return 0;
  }
  PrimeFactor factors[kFactorCapacity];
  std::vector<unsigned int> divisors(kDivisorCapacity);
  const unsigned int count = prime_factorization(record_length / p, factors, kFactorCapacity);
  // Both helpers signal failure with 0xFFFFFFFF; a failed factorization is passed on without
  // calling get_divisors.
  const unsigned int found =
      count == 0xFFFFFFFF ? count : get_divisors(factors, count, divisors.data(), kDivisorCapacity);
  if (found == 0xFFFFFFFF) {
    ZYN56_ERROR("GetSegmentLength", "MVR: Unable to calculate optimal segment length\n");
    return 0;
  }
  divisors.resize(found);
  std::sort(divisors.begin(), divisors.end());
  // Needs the sorted list: it points at the first divisor above the limit, so the entry before it
  // is the largest one allowed.
  const auto it = std::upper_bound(divisors.begin(), divisors.end(), kMaxSegmentWords);
  if (it == divisors.begin()) {
    ZYN56_ERROR("GetSegmentLength", "MVR: Unable to find segment length less than max length %u\n",
                kMaxSegmentWords * p);
    return 0;
  }
  const unsigned int s = *(it - 1);
  ZYN56_TRACE("GetSegmentLength", "MVR: Found segment length %u\n", s);
  if (segment_length != nullptr)
    *segment_length = s * p;
  return 1;
}

// The register takes parallel-sample words, so 20000 samples at 16 in parallel are written as
// 1250. The length should be a multiple of m_parallel; on the SetupWFA path GetSegmentLength has
// already refused anything else.
int ZYN5_MVR::SetupRecordLength(unsigned int n) {
  if (!GeometryKnown("SetupRecordLength"))
    return 0;
  if (m_max_record_length < uint64_t(n) * m_channels) {
    ZYN56_ERROR("SetupRecordLength",
                "MVR: The maximum record length is %u samples for a 1 channel device, and %u samples for a 2 "
                "channel device.\n",
                m_max_record_length, m_max_record_length / 2);
    return 0;
  }
  if (n == 0) {
    ZYN56_ERROR("SetupRecordLength", "MVR: Samples per record must be greater than zero.\n");
    return 0;
  }
  return Write(kRecordLength, 0, n / m_parallel);
}

// Takes the segment length in samples and writes it in words. At 16 parallel samples the limit is
// 512 * 16 = 8192 samples.
int ZYN5_MVR::SetupDACC(unsigned int segment_length, unsigned int segments) {
  if (!GeometryKnown("SetupDACC"))
    return 0;
  if (segment_length > kMaxSegmentWords * m_parallel) {
    ZYN56_ERROR("SetupDACC", "MVR: Segment length: %u too large (max %u).\n", segment_length, kMaxSegmentWords);
    return 0;
  }
  ZYN56_TRACE("SetupDACC", "MVR: Setting segment length %u samples\n", segment_length);
  return Write(kSegmentLength, 0, segment_length / m_parallel) && Write(kSegments, 0, segments);
}

int ZYN5_MVR::SetupPACC(const uint32_t P[2], const uint32_t D[2], const uint32_t A[2], const uint32_t L[2]) {
  if (P == nullptr || D == nullptr || A == nullptr || L == nullptr)
    return 0;
  // With D[1] = 0 the second term vanishes, even though P[1] - 1 wraps for an all-zero set. For D
  // = {1, 2}, P = {2, 2}, A = {4, 4}, L = {2, 3} the sum is 6 * 1 + 7 * 2 = 20.
  const uint32_t total = ((P[0] - 1) * A[0] + L[0]) * D[0] + ((P[1] - 1) * A[1] + L[1]) * D[1];
  if (m_parallel != 16 && m_parallel != 32) {
    ZYN56_ERROR("SetupPACC", "MVR: Unsupported number of parallel samples %u.\n", m_parallel);
    return 0;
  }
  if (total == 0) {
    ZYN56_ERROR("SetupPACC", "MVR: Total number of accumulations has to be a positive non-zero integer.\n");
    return 0;
  }
  ZYN56_INFO("SetupPACC", "Setting up WFA for %u accumulations\n", total);
  bool ok = true;
  // Clears ok instead of returning, so a bad A and a bad L are both reported.
  auto pre = [&](uint32_t v) {
    if (!PreAccumulationsValid(v)) {
      ZYN56_ERROR("SetupPACC", "MVR: Number of pre-accumulations has to be %u, 3 or %u.\n", 2u, 4u);
      ok = false;
    }
  };
  // A total of 1 is the one case in which A and L of the first set may be below 2.
  if (total != 1) {
    pre(A[0]);
    pre(L[0]);
  }
  if (ok && P[0] == 0) {
    ZYN56_ERROR("SetupPACC", "MVR: Number of pre-accumulator batches has to be a positive non-zero integer.\n");
    ok = false;
  }
  if (ok && D[0] == 0) {
    ZYN56_ERROR("SetupPACC", "MVR: Number of DRAM-accumulator batches has to be a positive non-zero integer.\n");
    ok = false;
  }
  if (ok && D[1] != 0) {
    pre(A[1]);
    pre(L[1]);
    if (ok && P[1] == 0) {
      ZYN56_ERROR("SetupPACC", "MVR: Number of pre-accumulator batches has to be a positive non-zero integer.\n");
      ok = false;
    }
  }
  if (!ok)
    return 0;
  // The strobe comes last and is reached only when all nine values were written. Set 1 is written
  // even when unused, so that its zeros replace the values of an earlier partition.
  return Write(kTotal, 0, total) && Write(kPreAcc0, 0, A[0]) && Write(kLast0, 0, L[0]) &&
         Write(kPBatches0, 0, P[0]) && Write(kDBatches0, 0, D[0]) && Write(kPreAcc1, 0, A[1]) &&
         Write(kLast1, 0, L[1]) && Write(kPBatches1, 0, P[1]) && Write(kDBatches1, 0, D[1]) &&
         Strobe(kControl, kApplyPartition);
}

// Takes a finished partition and geometry instead of computing them. The record length, repeat
// count, progress and queues are already changed when a later check fails, so a return of 0 does
// not restore the earlier set-up.
int ZYN5_MVR::SetupWFAAdvanced(unsigned int record_length, unsigned int segment_length, unsigned int segments,
                               unsigned int repeats, const uint32_t P[2], const uint32_t D[2], const uint32_t A[2],
                               const uint32_t L[2]) {
  m_record_length = record_length;
  m_repeats = repeats;
  m_progress = 0;
  // Bounded by the queue array as well, since SetParameters accepts any channel count.
  for (unsigned int c = 1; c <= m_channels && c <= zyn5mvr::kChannels; ++c)
    m_queues[c - 1].Reset();
  const int stopped = EnablePACC(false);
  // Segments must fill the record exactly, which is stricter than divisibility: 5 segments of 4000
  // fit 20000, but 4 do not.
  if (uint64_t(segment_length) * segments != record_length) {
    ZYN56_ERROR("SetupWFAAdvanced", "MVR: Record length (%u) not divisible by segment length (%u).\n", record_length,
                segment_length);
    return 0;
  }
  return stopped && SetupRecordLength(record_length) && SetupPACC(P, D, A, L) && SetupDACC(segment_length, segments);
}

// Runs reset, debug counter reset and bypass removal before anything is computed, and stops at the
// first step that fails. Pretrigger and trigger delay are only stored here, and only after the
// whole set-up has succeeded.
int ZYN5_MVR::SetupWFA(unsigned int record_length, unsigned int pretrigger, unsigned int trigger_delay,
                       unsigned int accumulations, unsigned int repeats) {
  if (record_length == 0) {
    ZYN56_ERROR("SetupWFA", "Samples per record must be greater than zero.\n");
    return 0;
  }
  uint32_t segment = 0, P[2] = {}, D[2] = {}, A[2] = {}, L[2] = {};
  if (!Reset() || !ResetDebugCounters() || !EnableBypass(0) || !GetSegmentLength(record_length, &segment) ||
      !PartitionWFA(accumulations, record_length, P, D, A, L))
    return 0;
  // Each group is logged in the order D, P, A, L.
  std::string found = "Found partitioning: (" + std::to_string(D[0]) + ", " + std::to_string(P[0]) + ", " +
                      std::to_string(A[0]) + ", " + std::to_string(L[0]) + ")";
  if (D[1] != 0)
    found += " (" + std::to_string(D[1]) + ", " + std::to_string(P[1]) + ", " + std::to_string(A[1]) + ", " +
             std::to_string(L[1]) + ")";
  ZYN56_TRACE("SetupWFA", "%s\n", found.c_str());
  if (!SetupWFAAdvanced(record_length, segment, record_length / segment, repeats, P, D, A, L))
    return 0;
  m_pretrigger = pretrigger;
  m_trigger_delay = trigger_delay;
  return 1;
}

// Partitions again with the record length of the last set-up and the current forced limit, then
// adds up one D-batch from each set in use, without multiplying by the D counts. For 20
// accumulations with a forced limit of 8 that is 6 + 7 = 13. Before any set-up the record length
// is 0 and so is the result.
unsigned int ZYN5_MVR::GetDeviceNofAccumulations(unsigned int accumulations) {
  uint32_t P[2] = {}, D[2] = {}, A[2] = {}, L[2] = {};
  if (!PartitionWFA(accumulations, m_record_length, P, D, A, L))
    return 0;
  unsigned int acc = (P[0] - 1) * A[0] + L[0];
  if (D[1] != 0)
    acc += (P[1] - 1) * A[1] + L[1];
  return acc;
}

// Channels count from 1, and none is valid until SetParameters has set their number.
bool ZYN5_MVR::ValidChannel(const char* function, unsigned int channel) {
  if (channel >= 1 && channel <= m_channels)
    return true;
  ZYN56_ERROR(function, "Invalid channel index %u specified.\n", channel);
  return false;
}

// Stores one coefficient; ThresholdWriteCoefficients applies the full set afterwards. The value is
// the raw 16-bit pattern with 14 fractional bits: 1.0 is 16384 and -1.0 is 49152.
int ZYN5_MVR::ThresholdWriteCoefficient(unsigned int channel, unsigned int value, unsigned int index) {
  if (!ValidChannel("ThresholdWriteCoefficient", channel))
    return 0;
  if (value > kMaxCoefficient) {
    ZYN56_ERROR("ThresholdWriteCoefficient",
                "Coefficient value out of range. Accepted range is [0, 65535]. 16-bit 2's complement representation "
                "with 14 fractional bits.\n");
    return 0;
  }
  if (index >= kCoefficients) {
    ZYN56_ERROR("ThresholdWriteCoefficient", "Coefficient index out of range. Valid range is [0,%u].\n",
                kCoefficients - 1);
    return 0;
  }
  // The channel bit, value and index must be in place before the write strobe. The port carries
  // the value in bits 0 to 15 and the index in bits 16 to 19.
  return WriteBit(kThreshold, kChannelChoice, channel == 2) && WriteField(kCoefficientPort, 0, 15, value) &&
         WriteField(kCoefficientPort, 16, 19, index) && Strobe(kThreshold, kCoefficientWrite);
}

int ZYN5_MVR::ThresholdWriteCoefficients(unsigned int channel, const uint32_t values[kCoefficients]) {
  if (values == nullptr)
    return 0;
  // A failure part-way returns without the apply strobe, though the coefficients before it have
  // already been written.
  for (unsigned int i = 0; i < kCoefficients; ++i)
    if (!ThresholdWriteCoefficient(channel, values[i], i))
      return 0;
  return Strobe(kThreshold, kCoefficientApply);
}

// Checks all arguments before the first write, so a refused call changes no register.
int ZYN5_MVR::ThresholdSetup(unsigned int channel, int threshold, int baseline, unsigned int polarity,
                             unsigned int bypass) {
  const char* const fn = "ThresholdSetup";
  if (!ValidChannel(fn, channel))
    return 0;
  if (threshold < -32768 || threshold > 32767) {
    ZYN56_ERROR(fn, "Threshold value out of range. Valid range is [-32768, 32767]\n");
    return 0;
  }
  if (baseline < -32768 || baseline > 32767) {
    ZYN56_ERROR(fn, "Baseline value out of range. Valid range is [-32768, 32767]\n");
    return 0;
  }
  if (polarity > 1) {
    ZYN56_ERROR(fn, "Polarity value out of range. Expected value 0 or 1.\n");
    return 0;
  }
  if (bypass > 1) {
    ZYN56_ERROR(fn, "Bypass value out of range. Expected value 0 or 1.\n");
    return 0;
  }
  // The mask turns a negative number into its 16-bit pattern, for example -100 into 0xFF9C. The
  // update strobe comes last, after the values and flags it concerns.
  const int result = WriteBit(kThreshold, kChannelChoice, channel == 2) &&
                     WriteField(kThresholdValue, 0, 15, unsigned(threshold) & 0xFFFF) &&
                     WriteField(kBaseline, 0, 15, unsigned(baseline) & 0xFFFF) &&
                     WriteBit(kThreshold, kThresholdBypass, bypass != 0) && WriteBit(kThreshold, kPolarity, polarity != 0) &&
                     ThresholdUpdate();
  ZYN56_TRACE(fn, "SetupThreshold(%d, %d, %d, %d, %d) -> %d\n", int(channel), threshold, baseline, int(polarity),
              int(bypass), result);
  return result;
}

// Reads the device on each call. The version test comes first, so the filter register is not read
// on modules before 0.2; a failed read counts as no NSA.
int ZYN5_MVR::HasNSA() {
  unsigned int v = 0;
  return VersionGreaterOrEqual(0, 2) && Read(kFilterConfig, &v) && (v & 1) ? 1 : 0;
}

// Checks the channel and both counts before giving up, so that each bad argument is logged. The
// maximum comes from Init and is 0 until then.
int ZYN5_MVR::NSAPrePostSamplesSetup(unsigned int channel, unsigned int pre, unsigned int post) {
  if (!HasNSA())
    return 0;
  bool ok = ValidChannel("NSAPrePostSamplesSetup", channel);
  if (pre > m_nsa_max) {
    ZYN56_ERROR("NSAPrePostSamplesSetup", "MVR: Invalid number pre-samples %u, maximum allowed is %u\n", pre, m_nsa_max);
    ok = false;
  }
  if (post > m_nsa_max) {
    ZYN56_ERROR("NSAPrePostSamplesSetup", "MVR: Invalid number post-samples %u, maximum allowed is %u\n", post,
                m_nsa_max);
    ok = false;
  }
  // Post-samples go in the high byte and pre-samples in the low one: pre 5 and post 10 give 10 *
  // 256 + 5 = 2565. The maximum is at most 255, so the remainders do not alter a value that passed
  // the checks.
  return ok && WriteBit(kThreshold, kChannelChoice, channel == 2) &&
         WriteField(kNsa, 0, 15, (post % 256) * 256 + pre % 256) && NSAPrePostSamplesUpdate();
}

int ZYN5_MVR::EnableAccumulationGridSync(bool enable) {
  if (!VersionGreaterOrEqual(0, 3)) {
    ZYN56_ERROR("EnableAccumulationGridSync",
                "Resetting accumulation grid is not supported by current version. Required v0.3 or later of MVR IP\n");
    return 0;
  }
  return WriteBit(kControl, kGridSyncEnable, enable);
}

// Returns 0 without a log line on versions before 0.3, unlike EnableAccumulationGridSync.
int ZYN5_MVR::ForceAccumulationGridSync() {
  return VersionGreaterOrEqual(0, 3) ? Strobe(kControl, kGridSyncForce) : 0;
}

// Reads each word from offset 0 to 0x4C directly, including 0x08 and 0x0C, which have no entry in
// the register table.
int ZYN5_MVR::LogRegisters() {
  constexpr unsigned int kLast = 0x4C;
  ZYN56_INFO("LogRegisters", "FWMVR Register Map (Addr : Value):\n");
  for (unsigned int offset = 0; offset <= kLast; offset += 4) {
    unsigned int v = 0;
    const unsigned int address = m_rf_layout == 0 ? m_base_address + offset : kAbsent;
    if (!m_reg->Read(address, &v)) {
      // After a failed read the remaining offsets are reported as failed too, without being tried.
      for (unsigned int rest = offset; rest <= kLast; rest += 4)
        ZYN56_ERROR("LogRegisters", "Failed to read register 0x%X\n", rest);
      return 0;
    }
    ZYN56_INFO("LogRegisters", "0x%X : 0x%X\n", offset, v);
  }
  return 1;
}

// Dumps the counters in three groups and ends with 0 at the first failed read. The PACC and DACC
// lists carry their own offsets; the debug words are found by position.
int ZYN5_MVR::LogDebugCounters() {
  struct Counter {
    unsigned int offset;
    const char* label;
  };
  static const Counter kPacc[] = {{0x90, "Rec Start to PACC:"},       {0x94, "Rec stop to PACC:"},
                                  {0x88, "S-Batch Start from PACC:"}, {0x78, "P-Batch Start from PACC:"},
                                  {0x7C, "P-Batch Stop from PACC:"},  {0x80, "D-Batch Start from PACC:"},
                                  {0x84, "D-Batch Stop from PACC:"},  {0x8C, "Data Valid from PACC:"}};
  static const Counter kDacc[] = {{0x98, "Rec Start from DACC:"},
                                  {0x9C, "Rec Stop from DACC:"},
                                  {0xA0, "S-Batch Start from DACC:"},
                                  {0xA4, "Data Valid from DACC:"}};
  static const char* const kDebug[] = {
      "DACC Debug:", "DataValidToInputFifoCtr0:", "DataValidToInputFifoCtr1:", "SbatchStartToInputFifoCtr:",
      "DbatchStartToInputFifoCtr:", "DbatchStopToInputFifoCtr:", "PbatchStartToInputFifoCtr:",
      "PbatchStopToInputFifoCtr:", "DataValidToFlowControllerCtr0:", "DataValidToFlowControllerCtr1:",
      "SbatchStartToFlowControllerCtr:", "DbatchStartToFlowControllerCtr:", "DbatchStopToFlowControllerCtr:",
      "PbatchStartToFlowControllerCtr:", "PbatchStopToFlowControllerCtr:", "ReadModeTogglesCtr:",
      "DataValidToDramFifoCtr0:", "DataValidToDramFifoCtr1:", "SegStartToDramFifoCtr:", "SegStopToDramFifoCtr:",
      "PbatchStartToDramFifoCtr:", "PbatchStopToDramFifoCtr:", "DbatchStopToDramFifoCtr:",
      "DataValidFromDramFifoCtr0:", "DataValidFromDramFifoCtr1:", "SegStartFromDramFifoCtr:",
      "SegStopFromDramFifoCtr:", "PbatchStartFromDramFifoCtr:", "PbatchStopFromDramFifoCtr:",
      "DbatchStopFromDramFifoCtr:", "OutputFifoWrEnCtr0:", "OutputFifoWrEnCtr1:", "DaccDataValidCtr0:",
      "DaccDataValidCtr1:", "DaccSegStartCtr:", "DaccSegStopCtr:", "DaccPbatchStartCtr:", "DaccPbatchStopCtr:",
      "DaccDbatchStopCtr:", "OutputCDCFifoWrCtr:", "OutputDataRequestCtr:", "DataValidToDaccAccEngine:",
      "BramRdEnCtr:", "BramRdDataValidCtr:", "DataValidFromReadoutEngineCtr:", "RecordBitsFromReadoutEngineCtr:",
      "DataRequestToReadoutEngineCtr:", "DaccDataReqPosedgeCtr:", "DaccDataReqNegedgeCtr:"};
  // The loop at the end runs to 49 and takes each label by index, so a label added or dropped must
  // change both numbers.
  static_assert(sizeof kDebug / sizeof kDebug[0] == 49, "one label per debug word");
  auto read = [this](unsigned int offset, unsigned int* v) {
    return m_reg->Read(m_rf_layout == 0 ? m_base_address + offset : kAbsent, v) != 0;
  };
  auto counters = [&](const Counter* list, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      unsigned int v = 0;
      if (!read(list[i].offset, &v))
        return false;
      ZYN56_INFO("LogDebugCounters", "%-25s%u\n", list[i].label, v);
    }
    return true;
  };
  ZYN56_INFO("LogDebugCounters", "FWMVR Debug Counters:\n");
  ZYN56_INFO("LogDebugCounters", "---------------------\n");
  ZYN56_INFO("LogDebugCounters", "PACC Counters:\n");
  bool ok = true;
  // This counter is read only from version 0.3 on. Its offset directly follows the last debug
  // word.
  if (VersionGreaterOrEqual(0, 3)) {
    static const Counter kGrid[] = {{0x16C, "Acc grid reset to PACC:"}};
    ok = counters(kGrid, 1);
  }
  ok = ok && counters(kPacc, sizeof kPacc / sizeof kPacc[0]);
  ZYN56_INFO("LogDebugCounters", "DACC Counters:\n");
  if (!ok || !counters(kDacc, sizeof kDacc / sizeof kDacc[0]))
    return 0;
  for (unsigned int i = 0; i < 49; ++i) {
    unsigned int v = 0;
    // Label i belongs to offset 0xA8 + 4 * i, so the order of the labels matters: the last one,
    // index 48, is at 0x168. Index 45 falls on 0x15C, the address of kReadoutRecords in the
    // register table.
    if (!read(0xA8 + 4 * i, &v))
      return 0;
    ZYN56_INFO("LogDebugCounters", "%-32s%08X\n", kDebug[i], v);
  }
  return 1;
}

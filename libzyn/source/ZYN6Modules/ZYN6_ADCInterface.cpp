/*
 * Sets the input delays of the ADC data pairs and finds good values for them from snapshots of
 * received bits. Calibration sweeps the delay of all pairs, takes a snapshot at each step, reads
 * it back as one six-sample pattern per pair and keeps the average delay that centres the
 * transition. DoSnapshot has to run before a read method, since those only decode what the
 * snapshot registers hold. It also records the ADC number that the read methods print. The
 * remaining methods handle the reference period, the reset sequences and FIFO status.
 */
#include "ZYN6Modules/ZYN6_ADCInterface.h"

#include <cstdio>
#include <string>

using zyn56::kAbsent;

namespace {
// These are row numbers of m_rf_addr, not addresses, so both must keep the same order. The
// snapshot takes rows 7 to 16, which puts kSequences at 17.
enum Reg : unsigned int {
  kControl,
  kMask1Low,
  kMask1High,
  kMask2Low,
  kMask2High,
  kDelay,
  kStatus,
  kSnapshot, // ten words
  kSequences = kSnapshot + 10,
  kFifoWrEn,
  kPeriodSet,
  kPeriodRead,
  kOldSequences,
  kOldFifoWrEn,
  kRegisterCount
};
constexpr unsigned int kSnapshotWords = 10;
// Bit positions within the kControl register, unlike the ready-made masks for kStatus that follow.
constexpr unsigned int kCalInit = 0, kSnapshotAdc1 = 1, kIdelayReset = 3, kRefReset = 4, kRefSync = 5,
                       kPeriodLoad = 6;
constexpr unsigned int kIdelayReady = 1u << 8, kReadEnable = 1u << 9;
constexpr unsigned int kMaxPeriod = 255;
constexpr unsigned int kSnapshotAttempts = 20;
constexpr unsigned int kCalibrationTaps = 30;
// The class of a pair's pattern whose lowest set bit is sample 4: the tap
// puts its transition in the middle of the window.
constexpr unsigned int kCentreClass = 5;
// Pairs 32 to 43 lie in the second mask word and need 12 bits.
constexpr unsigned int kHighPairsMask = 0xFFF;

// Treats the words as one long bit string, lowest bit first: k = 70 is bit 6 of words[2].
unsigned int Bit(const unsigned int* words, unsigned int k) { return (words[k / 32] >> (k % 32)) & 1; }

// Places a transition in units of samples. One set bit gives its own position and two neighbours
// the point between them, so 0x0C (samples 2 and 3) gives 2.5. Any other pattern, an empty one
// included, gives -1.
double Estimate(unsigned int pattern) {
  switch (pattern) {
  case 0x01:
    return 0;
  case 0x03:
    return 0.5;
  case 0x02:
    return 1;
  case 0x06:
    return 1.5;
  case 0x04:
    return 2;
  case 0x0C:
    return 2.5;
  case 0x08:
    return 3;
  case 0x18:
    return 3.5;
  case 0x10:
    return 4;
  case 0x30:
    return 4.5;
  case 0x20:
    return 5;
  default:
    return -1;
  }
}
} // namespace

// Rows follow the order of Reg. The last two rows serve versions before 1.0 and repeat 0x44 and
// 0x48, which are also the rows of snapshot words 6 and 7.
const unsigned int ZYN6_ADCInterface::m_rf_addr[23][2] = {
    {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent}, {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent},
    {0x28, kAbsent}, {0x2C, kAbsent}, {0x30, kAbsent}, {0x34, kAbsent}, {0x38, kAbsent}, {0x3C, kAbsent},
    {0x40, kAbsent}, {0x44, kAbsent}, {0x48, kAbsent}, {0x4C, kAbsent}, {0x50, kAbsent}, {0x54, kAbsent},
    {0x58, kAbsent}, {0x5C, kAbsent}, {0x60, kAbsent}, {0x44, kAbsent}, {0x48, kAbsent}};

ZYN6_ADCInterface::ZYN6_ADCInterface(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN6ADCInterface, m_rf_addr, kRegisterCount) {
  // This catches a missing or extra row, but not rows in the wrong order.
  static_assert(sizeof(m_rf_addr) / sizeof(m_rf_addr[0]) == kRegisterCount, "one offset per register");
}

int ZYN6_ADCInterface::InitCal() { return Pulse(kControl, kCalInit); }
int ZYN6_ADCInterface::Reset10MRef() { return Pulse(kControl, kRefReset); }

int ZYN6_ADCInterface::Get10MRefSyncCaptured(unsigned int* captured) {
  unsigned int v = 0;
  if (captured == nullptr || !Read(kControl, &v))
    return 0;
  *captured = (v >> kRefSync) & 1;
  return 1;
}

int ZYN6_ADCInterface::Set10MRefPeriod(unsigned int high, unsigned int low) {
  if (high > kMaxPeriod) {
    ZYN56_ERROR("Set10MRefPeriod", "High period (%u) out of range [0, %u]\n", high, kMaxPeriod);
    return 0;
  }
  if (low > kMaxPeriod) {
    ZYN56_ERROR("Set10MRefPeriod", "Low period (%u) out of range [0, %u]\n", low, kMaxPeriod);
    return 0;
  }
  // The range checks keep the two bytes from overlapping: high 5 and low 3 are written as 0x0305.
  // The load strobe must come after the write, so that it takes the new pair of values.
  return Write(kPeriodSet, 0, high | low << 8) && Strobe(kControl, kPeriodLoad);
}

int ZYN6_ADCInterface::Get10MRefPeriod(unsigned int* high, unsigned int* low) {
  unsigned int v = 0;
  if (high == nullptr || low == nullptr || !Read(kPeriodRead, &v))
    return 0;
  *high = v & 0xFF;
  *low = (v >> 8) & 0xFF;
  return 1;
}

int ZYN6_ADCInterface::ResetIdelayCtrl() {
  unsigned int status = 0;
  if (Pulse(kControl, kIdelayReset) && Read(kStatus, &status) && (status & kIdelayReady))
    ZYN56_INFO("ResetIdelayCtrl", "ADC interface idelay reset successful.\n");
  else
    ZYN56_ERROR("ResetIdelayCtrl", "ADC interface idelay reset failed, IDELAYCTRL did not signal RDY.\n");
  return 1;
}

int ZYN6_ADCInterface::SetIserdesResetSequence(unsigned int pattern) {
  return VersionGreaterOrEqual(1, 0) ? WriteField(kSequences, 0, 15, pattern) : WriteField(kOldSequences, 0, 15, pattern);
}

int ZYN6_ADCInterface::SetBUFRClrSequence(unsigned int pattern) {
  // From version 1.0 on, this sequence shares a register with the ISERDES one, which uses bits 0
  // to 15.
  return VersionGreaterOrEqual(1, 0) ? WriteField(kSequences, 16, 31, pattern)
                                     : WriteField(kOldSequences, 0, 15, pattern);
}

int ZYN6_ADCInterface::SetFifoWREnSequence(unsigned int pattern) {
  return WriteField(VersionGreaterOrEqual(1, 0) ? kFifoWrEn : kOldFifoWrEn, 0, 15, pattern);
}

// The return value only says whether the status could be read. The FIFO flags themselves are the
// low eight bits passed out through status, and any flag set turns the log line into an error.
int ZYN6_ADCInterface::CheckFIFOError(unsigned int* status, bool log) {
  unsigned int v = 0;
  if (status == nullptr || !Read(kStatus, &v))
    return 0;
  *status = v & 0xFF;
  if (log)
    m_logger->LogMessageAtLine(*status ? ZYN_TRACE_LEVEL_ERROR : ZYN_TRACE_LEVEL_INFO, "CheckFIFOError", __LINE__,
                               "FIFO error status (i.e. has FIFO ever been full?): %02X\n", *status);
  return 1;
}

int ZYN6_ADCInterface::CheckFIFOReadEnable(unsigned int* enabled, bool log) {
  unsigned int v = 0;
  if (enabled == nullptr || !Read(kStatus, &v))
    return 0;
  *enabled = (v & kReadEnable) ? 1 : 0;
  if (log && *enabled)
    ZYN56_INFO("CheckFIFOReadEnable", "Read enable for ADC data FIFOs is asserted.\n");
  else if (log)
    ZYN56_ERROR("CheckFIFOReadEnable", "Read enable for ADC data FIFOs is deasserted.\n");
  return 1;
}

// ADCs are numbered from 1. The upper limit of 31 is what fits the 5-bit delay field that
// LoadDelay writes.
bool ZYN6_ADCInterface::ValidDelay(const char* function, unsigned int adc, unsigned int value) {
  if (value > kMaxDelay) {
    ZYN56_ERROR(function, "Delay value (%u) out of range [%u, %u]\n", value, 0u, kMaxDelay);
    return false;
  }
  if (adc != 1 && adc != 2) {
    ZYN56_ERROR(function, "Invalid ADC index\n");
    return false;
  }
  return true;
}

int ZYN6_ADCInterface::LoadDelay(unsigned int adc, unsigned int low_mask, unsigned int high_mask,
                                 unsigned int value) {
  const unsigned int low = adc == 1 ? kMask1Low : kMask2Low, high = adc == 1 ? kMask1High : kMask2High;
  // The value goes out first so that it is in place when the mask bits select their pairs.
  // Clearing the masks last leaves no pair selected when the next delay value is written.
  return WriteField(kDelay, 0, 4, value) && Write(low, 0, low_mask) && WriteField(high, 0, 11, high_mask) &&
         Write(low, 0, 0) && WriteField(high, 0, 11, 0);
}

int ZYN6_ADCInterface::SetDelay(unsigned int adc, unsigned int pair, unsigned int value) {
  // The pair is judged only when the value is in range, so a bad value is reported by ValidDelay
  // and a call logs a single error.
  if (value <= kMaxDelay && pair >= kPairs) {
    ZYN56_ERROR("SetDelay", "Invalid LVDS pair index\n");
    return 0;
  }
  if (!ValidDelay("SetDelay", adc, value))
    return 0;
  // Pair 35 gives a low mask of 0 and a high mask of 8. The conditions also prevent a shift by 32
  // or more, which is undefined for a 32-bit value.
  return LoadDelay(adc, pair < 32 ? 1u << pair : 0, pair >= 32 ? 1u << (pair - 32) : 0, value);
}

int ZYN6_ADCInterface::SetAllDelays(unsigned int adc, unsigned int value) {
  return ValidDelay("SetAllDelays", adc, value) ? LoadDelay(adc, 0xFFFFFFFF, kHighPairsMask, value) : 0;
}

int ZYN6_ADCInterface::SetCoreDelays(unsigned int adc, unsigned int core, unsigned int value) {
  if (!ValidDelay("SetCoreDelays", adc, value))
    return 0;
  if (core >= kCores) {
    ZYN56_ERROR("SetCoreDelays", "Invalid core index\n");
    return 0;
  }
  // The core's 11 pairs as a 44-bit mask split over the two words.
  const uint64_t pairs = uint64_t(0x7FF) << (11 * core);
  // Core 2 covers pairs 22 to 32 and so straddles the words: the low mask is 0xFFC00000 and the
  // high mask is 1.
  if (!LoadDelay(adc, unsigned(pairs & 0xFFFFFFFF), unsigned(pairs >> 32), value))
    return 0;
  ZYN56_TRACE("SetCoreDelays", "ADC #%u Set core %d delay to %u\n", adc, int(core), value);
  return 1;
}

// A 0 can also mean that no calibration has run yet or that calibration found no centred tap for
// the pair.
unsigned int ZYN6_ADCInterface::ReadCalibratedLVDSDelay(unsigned int adc, unsigned int pair) const {
  return (adc == 1 || adc == 2) && pair < kPairs ? m_calibrated[adc - 1][pair] : 0;
}

int ZYN6_ADCInterface::DoSnapshot(unsigned int adc) {
  if (adc != 1 && adc != 2)
    return 0;
  int result = 0;
  // Repeats the snapshot until it shows activity on pair 0. When all attempts stay quiet the last
  // snapshot is kept and still counts as success, because result reflects only the register
  // accesses.
  for (unsigned int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
    unsigned int first = 0;
    result = Pulse(kControl, kSnapshotAdc1 + adc - 1) && Read(kSnapshot, &first);
    // The first six bits of the snapshot are the samples of pair 0, and 0x1E selects samples 1 to
    // 4 of them.
    if (!result || (first & 0x1E) != 0)
      break;
  }
  m_snapshot_adc = adc;
  return result;
}

// Stops at the first failed read and leaves the remaining words as they were. The callers zero
// their arrays beforehand, so what was not read decodes as 0.
int ZYN6_ADCInterface::ReadSnapshotWords(unsigned int* words, unsigned int count) {
  for (unsigned int i = 0; i < count; ++i)
    if (!Read(kSnapshot + i, &words[i]))
      return 0;
  return 1;
}

int ZYN6_ADCInterface::ReadSnapshot(unsigned int* values, bool log) {
  unsigned int words[kSnapshotWords] = {};
  const int ok = ReadSnapshotWords(words, kSnapshotWords);
  unsigned int v[kCores * kSamples] = {};
  // Bits are stored by core, then data bit, then sample. Core 1, bit 2, sample 3 is at 66 + 12 + 3
  // = 81, which is bit 17 of words[2]. The 44 pairs use 264 of the 320 bits.
  for (unsigned int c = 0; c < kCores; ++c)
    for (unsigned int s = 0; s < kSamples; ++s)
      for (unsigned int b = 0; b < 11; ++b)
        v[c * kSamples + s] |= Bit(words, 66 * c + 6 * b + s) << b;
  if (values != nullptr)
    for (unsigned int i = 0; i < kCores * kSamples; ++i)
      values[i] = v[i];
  if (log) {
    ZYN56_INFO("ReadSnapshot", "Snapshot for ADC%d\n", int(m_snapshot_adc));
    for (unsigned int c = 0; c < kCores; ++c) {
      for (unsigned int s = 0; s < kSamples; ++s) {
        std::string bits;
        for (int b = 10; b >= 0; --b)
          bits += char('0' + ((v[c * kSamples + s] >> b) & 1));
        ZYN56_INFO("ReadSnapshot", "Core %c s%d: ", char('A' + c), int(s));
        m_logger->LogMessageNoLevel("%s, %03X\n", bits.c_str(), v[c * kSamples + s]);
      }
      m_logger->LogMessageNoLevel("-\n");
    }
  }
  return ok;
}

int ZYN6_ADCInterface::ReadSnapshotCompareFlash(bool, unsigned int* mismatch) {
  unsigned int v[kCores * kSamples] = {};
  const int ok = ReadSnapshot(v, false);
  // A match needs three things: the cores agree at each sample, at least one sample is 0, and at
  // least one has a bit set among bits 0 to 9. A snapshot of zeros therefore counts as a mismatch,
  // even though all cores agree.
  bool same = true, some_zero = false, some_low = false;
  for (unsigned int s = 0; s < kSamples; ++s) {
    for (unsigned int c = 1; c < kCores; ++c)
      same = same && v[c * kSamples + s] == v[s];
    some_zero = some_zero || v[s] == 0;
    some_low = some_low || (v[s] & 0x3FF) != 0;
  }
  if (mismatch != nullptr)
    *mismatch = same && some_zero && some_low ? 0 : 1;
  return ok;
}

// Reads the same bits as ReadSnapshot but groups them by pair: with p = 11 * core + bit, the
// position 6 * p + s equals 66 * core + 6 * bit + s.
int ZYN6_ADCInterface::ReadSnapshotPatterns(unsigned int patterns[kPairs]) {
  unsigned int words[kSnapshotWords] = {};
  const int ok = ReadSnapshotWords(words, kSnapshotWords);
  for (unsigned int p = 0; p < kPairs; ++p) {
    patterns[p] = 0;
    for (unsigned int s = 0; s < kSamples; ++s)
      patterns[p] |= Bit(words, 6 * p + s) << s;
  }
  return ok;
}

int ZYN6_ADCInterface::ReadSnapshotEstimateDelays(unsigned int* patterns, bool log) {
  unsigned int p[kPairs];
  const int ok = ReadSnapshotPatterns(p);
  if (patterns != nullptr)
    for (unsigned int i = 0; i < kPairs; ++i)
      patterns[i] = p[i];
  if (log) {
    ZYN56_INFO("ReadSnapshotEstimateDelays", "LVDS delay estimate for ADC%d\n", int(m_snapshot_adc));
    for (unsigned int c = 0; c < kCores; ++c) {
      std::string line;
      char item[16];
      for (int b = 10; b >= 0; --b) {
        // Columns run from bit 10 down to bit 0, and -1.0 marks a pair whose pattern gives no
        // estimate.
        std::snprintf(item, sizeof item, "%.1f, ", Estimate(p[11 * c + unsigned(b)]));
        line += item;
      }
      ZYN56_INFO("ReadSnapshotEstimateDelays", "Core %c: ", char('A' + c));
      m_logger->LogMessageNoLevel("%s\n", line.c_str());
    }
  }
  return ok;
}

// Decodes the snapshot in another layout: four 10-bit values whose bits lie four positions apart.
// Bit 2 of value 1 is at 4 * 12 = 48, which is bit 16 of words[1]. The highest position used is
// 156, so six words are enough. Values 1 to 3 are compared with value 0.
int ZYN6_ADCInterface::ReadSnapshotDiff(bool log, unsigned int* differs) {
  unsigned int words[6] = {};
  const int ok = ReadSnapshotWords(words, 6);
  unsigned int v[4] = {};
  for (unsigned int i = 0; i < 4; ++i)
    for (unsigned int n = 0; n < 10; ++n)
      v[i] |= Bit(words, 4 * (10 * i + n)) << n;
  if (differs != nullptr)
    *differs = (v[1] != v[0] || v[2] != v[0] || v[3] != v[0]) ? 1 : 0;
  if (log)
    m_logger->LogMessageNoLevel("ADC%d : 0,%d,%d,%d\n", int(m_snapshot_adc), int(v[1]) - int(v[0]),
                                int(v[2]) - int(v[0]), int(v[3]) - int(v[0]));
  return ok;
}

// For each ADC, sum and hits gather the taps at which a pair's transition was centred, and their
// average becomes the pair's delay.
int ZYN6_ADCInterface::CalibrateLVDSDelays() {
  for (unsigned int adc = 1; adc <= 2; ++adc) {
    unsigned int sum[kPairs] = {}, hits[kPairs] = {};
    for (unsigned int t = 0; t < kCalibrationTaps; ++t) {
      SetAllDelays(adc, t);
      DoSnapshot(adc);
      unsigned int patterns[kPairs] = {};
      ReadSnapshotEstimateDelays(patterns, false);
      for (unsigned int p = 0; p < kPairs; ++p) {
        // The class is the lowest set sample plus one, with 0 for an empty pattern. Both 0x10 and
        // 0x30 give 5 and count as centred, while 0x18 gives 4 and does not.
        unsigned int cls = 0;
        for (unsigned int s = 0; s < kSamples && cls == 0; ++s)
          if (patterns[p] & (1u << s))
            cls = s + 1;
        if (cls == kCentreClass) {
          sum[p] += t;
          ++hits[p];
        }
      }
    }
    for (unsigned int p = 0; p < kPairs; ++p) {
      // The average is rounded down: hits at taps 12, 13 and 14 give 13, and hits at 12 and 13
      // alone give 12. A pair that was never centred gets 0, which also avoids a division by zero.
      m_calibrated[adc - 1][p] = hits[p] ? sum[p] / hits[p] : 0;
      // The sweep leaves the pairs at its last tap, 29, so each one has to be set to its own
      // result here.
      SetDelay(adc, p, m_calibrated[adc - 1][p]);
    }
    std::string low, high;
    char item[8];
    for (unsigned int p = 0; p < kPairs; ++p) {
      std::snprintf(item, sizeof item, "%2d ", int(m_calibrated[adc - 1][p]));
      (p < 22 ? low : high) += item;
    }
    ZYN56_INFO("CalibrateLVDSDelays", "ADC%d delays  0-21: ", int(adc));
    m_logger->LogMessageNoLevel("%s\n", low.c_str());
    ZYN56_INFO("CalibrateLVDSDelays", "ADC%d delays 22-43: ", int(adc));
    m_logger->LogMessageNoLevel("%s\n", high.c_str());
  }
  return 1;
}

/*
 * Checks, writes and reads back the settings of an accumulating IP, splits records into segments
 * that fit it, and starts and stops its accumulation. A device without this firmware is a normal
 * case: the whole-set calls then accept a set with zero accumulations and touch no register.
 * Otherwise Enumerate comes first, then the parameters, then StartDataAcquisition. Parameter calls
 * return the size of what they handled on success, which is why their results are compared with a
 * size and not with 0.
 */
#include "gen4/ips/Gen4_Mvr.h"
#include "json/ParameterSetChecks.h"

#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_LogCall.h"
#include "gen4/ips/Gen4_SetChannels.h"

#include <climits>
#include <cstring>

using namespace mvr;

namespace {

struct DumpedRegister {
  unsigned offset;
  const char* line;
};

// The dump column of the register list is pasted onto MVR_DUMP_, so its entries must read exactly
// DUMPED or NOT_DUMPED. The first yields a table row with its own format string, the second yields
// nothing.
#define MVR_DUMP_DUMPED(name) {Page0::name, "MVR reg " #name " = 0x%08X\n"},
#define MVR_DUMP_NOT_DUMPED(name)
constexpr DumpedRegister kDumped[] = {
#define MVR_REGISTER(name, offset, cache, dump) MVR_DUMP_##dump(name)
#include "gen4/ips/Gen4_MvrRegisters.def"
#undef MVR_REGISTER
};
#undef MVR_DUMP_DUMPED
#undef MVR_DUMP_NOT_DUMPED

constexpr unsigned kCachedPerPage[] = {0x00, 0x04, 0x08, 0x0C, 0x10, 0x20, 0x24,
                                       0x28, 0x2C, 0x30, 0x34, 0x38, 0x3C, 0x40};

} // namespace

Gen4_Mvr::Gen4_Mvr(HWIF& hwif, ZYNTraceLogger& logger)
    : Gen4_IpChannels(hwif, logger, Page0::NOF_CHANNELS, "%s: failed to read the number of channels.\n") {}

const std::string& Gen4_Mvr::GetModuleName() const {
  static const std::string name = "Mvr";
  return name;
}

int Gen4_Mvr::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
// Works like the dump macros, on the cache column: each CACHED register of page 0 becomes a call
// that returns on failure, and VOLATILE ones produce no code.
#define MVR_CACHE_CACHED(name)                         \
  if (int rc = SetRegisterNonVolatile(0, Page0::name)) \
    return rc;
#define MVR_CACHE_VOLATILE(name)
#define MVR_REGISTER(name, offset, cache, dump) MVR_CACHE_##cache(name)
#include "gen4/ips/Gen4_MvrRegisters.def"
#undef MVR_REGISTER
#undef MVR_CACHE_CACHED
#undef MVR_CACHE_VOLATILE
  int pages = 0;
  if (int rc = GetNofControlledPages(pages))
    return rc;
  // Page 0 has been handled from the register list, so the loop begins with the first channel
  // page.
  for (int page = 1; page < pages; ++page)
    for (unsigned offset : kCachedPerPage)
      if (int rc = SetRegisterNonVolatile(page, offset))
        return rc;
  return 0;
}

int Gen4_Mvr::ReadInt(int page, unsigned offset, int& value) {
  unsigned v = 0;
  if (int rc = ReadRegister(page, offset, v))
    return rc;
  // Values above the int range are held at INT_MAX instead of turning negative: 0xFFFFFFFF reads
  // as 2147483647, not -1. Callers can therefore rely on a value of zero or more.
  value = v > unsigned(INT_MAX) ? INT_MAX : int(v);
  return 0;
}

// To be used wherever the count indexes the channel array of a parameter set. LogRegisters indexes
// no such array and takes the plain count.
int Gen4_Mvr::GetNofSetChannels(int& nof_channels) {
  GEN4_LOG_CALL(GetNofChannels(nof_channels));
  return zyn::CheckSetChannels(m_logger, nof_channels);
}

int Gen4_Mvr::GetNofCodeNormalizationBits(int& k) { return ReadInt(0, Page0::CODE_NORMALIZATION_BITS, k); }
int Gen4_Mvr::GetMaxPaccLengthCycles(int& m) { return ReadInt(0, Page0::MAX_PACC_LENGTH_CYCLES, m); }
int Gen4_Mvr::GetMaxSegmentLengthCycles(int& m) { return ReadInt(0, Page0::MAX_SEG_LENGTH_CYCLES, m); }
int Gen4_Mvr::GetSegmentLengthGranularityCycles(int& g) { return ReadInt(0, Page0::SEG_LENGTH_GRANULARITY, g); }

int Gen4_Mvr::GetDramSize(unsigned long& bytes) {
  unsigned mib = 0;
  if (int rc = ReadRegister(0, Page0::DRAM_SIZE_MIB, mib))
    return rc;
  // Widened before the shift: 4096 MiB shifted as a 32-bit value would wrap to 0, while a 64-bit
  // unsigned long gives 4294967296 bytes.
  bytes = static_cast<unsigned long>(mib) << 20;
  return 0;
}

int Gen4_Mvr::GetOverflowStatus(unsigned& status) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, Page0::DACC_STATUS, v))
    return rc;
  // The masked bits stay in their place in the register, so the result is to be tested for nonzero
  // rather than compared with 1.
  status = v & DACC_STATUS::OVERFLOW_MASK;
  return 0;
}

int Gen4_Mvr::GetNofParallelSamples(int channel, int& n) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  return ReadInt(page, PageN::NOF_PARALLEL_SAMPLES, n);
}

int Gen4_Mvr::GetNofBitsPerSample(int channel, int& n) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  return ReadInt(page, PageN::NOF_BITS_PER_SAMPLE, n);
}

// Writes the low 32 bits without a range check; SetParameters runs ValidateParameters first, which
// limits the count to 1 up to kMaxAccumulations.
int Gen4_Mvr::SetTotalAccumulations(long n) {
  return WriteRegister(0, Page0::NOF_TOTAL_ACC, 0u, static_cast<unsigned>(n));
}

int Gen4_Mvr::GetTotalAccumulations(long& n) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, Page0::NOF_TOTAL_ACC, v))
    return rc;
  n = static_cast<long>(v);
  return 0;
}

int Gen4_Mvr::SetSegmentLengthCycles(long n) {
  return WriteRegister(0, Page0::SEG_LENGTH, 0u, static_cast<unsigned>(n));
}

int Gen4_Mvr::SetRecordLengthCycles(long n) {
  unsigned maximum = 0;
  if (int rc = ReadRegister(0, Page0::MAX_REC_LENGTH_CYCLES, maximum))
    return rc;
  // The limit comes from the firmware and is itself allowed. The length is in cycles, so a length
  // in samples must be divided by the number of parallel samples beforehand.
  if (n > static_cast<long>(maximum)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Internal error: Record length %ld isabove maximum value of %u.\n", n,
                        maximum);
    return -1;
  }
  return WriteRegister(0, Page0::REC_LENGTH, 0u, static_cast<unsigned>(n));
}

int Gen4_Mvr::SetNumberOfSegments(long n) {
  unsigned maximum = 0;
  if (int rc = ReadRegister(0, Page0::MAX_NOF_SEGS, maximum))
    return rc;
  if (n > static_cast<long>(maximum)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Internal error: Number of segments %ld isabove maximum value of %u.\n",
                        n, maximum);
    return -1;
  }
  return WriteRegister(0, Page0::NOF_SEGS, 0u, static_cast<unsigned>(n));
}

int Gen4_Mvr::SetAccumulationGridSyncSource(ZYNFunction source) {
  unsigned field = 0;
  switch (source) {
  case ZYN_FUNCTION_INVALID:
    // Turns the grid reset off through its enable bit and leaves the source field as it was.
    return WriteRegister(0, Page0::FRAMING_CTRL, ~FRAMING_CTRL::ACC_GRID_RESET_ENABLE_MASK, 0u);
  case ZYN_FUNCTION_PATTERN_GENERATOR0:
    field = 0;
    break;
  case ZYN_FUNCTION_PATTERN_GENERATOR1:
    field = 1;
    break;
  default:
    return -1;
  }
  // The source is chosen before the enable bit is set, so switching on from the disabled state
  // never starts with the previously selected generator.
  if (int rc = WriteRegister(0, Page0::FRAMING_CTRL, ~FRAMING_CTRL::ACC_GRID_RESET_SOURCE_MASK,
                             field << FRAMING_CTRL::ACC_GRID_RESET_SOURCE_POS))
    return rc;
  return WriteRegister(0, Page0::FRAMING_CTRL, ~FRAMING_CTRL::ACC_GRID_RESET_ENABLE_MASK,
                       FRAMING_CTRL::ACC_GRID_RESET_ENABLE_MASK);
}

int Gen4_Mvr::GetAccumulationGridSyncSource(ZYNFunction& source) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, Page0::FRAMING_CTRL, v))
    return rc;
  // The enable bit is looked at first, because the source field keeps its old value after
  // disabling and would otherwise name a generator that is not in use.
  if ((v & FRAMING_CTRL::ACC_GRID_RESET_ENABLE_MASK) == 0) {
    source = ZYN_FUNCTION_INVALID;
    return 0;
  }
  switch ((v & FRAMING_CTRL::ACC_GRID_RESET_SOURCE_MASK) >> FRAMING_CTRL::ACC_GRID_RESET_SOURCE_POS) {
  case 0:
    source = ZYN_FUNCTION_PATTERN_GENERATOR0;
    return 0;
  case 1:
    source = ZYN_FUNCTION_PATTERN_GENERATOR1;
    return 0;
  default:
    return -9;
  }
}

// Returns the longest segment length in cycles that divides the record, or 0 when none does.
int64_t Gen4_Mvr::LongestSegment(uint32_t cycles, int64_t m, int64_t g) {
  // The candidates are m, m - g, m - 2g, ... down to the shortest segment;
  // with g of 0 only m. The first that divides the record wins.
  auto candidate = [&](int64_t len) {
    return len >= kMinSegmentLengthCycles && len <= m && (g == 0 ? len == m : (m - len) % g == 0);
  };
  // Zero is divisible by every length, so the longest candidate is the answer, and the divisor
  // loop below would find nothing.
  if (cycles == 0)
    return candidate(m) ? m : 0;
  // A segment longer than the record cannot divide it, so the winner is the
  // largest divisor of the record that is a candidate. The divisors come in
  // pairs around the square root: at most 2^16 steps for any firmware
  // values, where a walk down a fine grid from a large maximum takes 2^31.
  int64_t best = 0;
  // The counter is 64 bits wide so that a * a can pass the largest record: for 0xFFFFFFFF the loop
  // ends at a = 65536, whose square would wrap to 0 in 32 bits.
  for (uint64_t a = 1; a * a <= cycles; ++a) {
    if (cycles % a != 0)
      continue;
    // With a record of 96 cycles, m = 64 and g = 8, the pair 1 and 96 offers nothing above the
    // maximum, and 2 and 48 gives 48, since 64 - 48 is a multiple of 8. If the shortest segment
    // allows it, 48 wins and the record becomes two segments.
    for (const int64_t len : {int64_t(a), int64_t(cycles / a)})
      if (len > best && candidate(len))
        best = len;
  }
  return best;
}

// Works in cycles and answers in samples. With 32 parallel samples, a maximum of 64 cycles and
// steps of 8, a record of 3072 samples is 96 cycles, which gives segments of 48 cycles or 1536
// samples. The parallel sample count is that of channel 0. On failure samples_per_segment is left
// as it was.
int Gen4_Mvr::CalculateSegmentLength(long record_length, int& samples_per_segment) {
  if (!EnsureEnumerated())
    return -8;
  int p = 0, m = 0, g = 0;
  GEN4_LOG_CALL(GetNofParallelSamples(0, p));
  GEN4_LOG_CALL(GetMaxSegmentLengthCycles(m));
  GEN4_LOG_CALL(GetSegmentLengthGranularityCycles(g));
  if (p == 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Internal error: Number of parallel samples is zero.\n");
    return -9;
  }
  // The division drops a remainder, so a record that is no whole number of cycles is not noticed
  // here; ValidateDataAcquisitionParameters checks the multiple itself when the granularity is not
  // 0.
  const uint32_t cycles = static_cast<uint32_t>(record_length / p);
  if (const int64_t len = LongestSegment(cycles, m, g)) {
    // The product is formed in 64 bits and compared before it is narrowed, since both factors can
    // be as large as INT_MAX.
    const int64_t samples = len * p;
    if (samples > INT_MAX) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Internal error: Segment length of %ld samples is out of range.\n",
                          static_cast<long>(samples));
      return -9;
    }
    m_logger.LogMessage(ZYN_TRACE_LEVEL_TRACE, "MVR: Found segment length %u\n", static_cast<unsigned>(len));
    samples_per_segment = static_cast<int>(samples);
    return 0;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Failed to divide record length '%ld' into segments. The record length must be evenly divisible "
                      "by at least one value in the range [%d, %d, in steps of %d].\n",
                      record_length, static_cast<int>(int64_t{kMinSegmentLengthCycles} * p),
                      static_cast<int>(int64_t{m} * p), static_cast<int>(int64_t{g} * p));
  return -1;
}

// Channels must agree with channel 0 in the settings compared below. Wrong settings are logged and
// the checks go on, so one call reports them for all channels, whereas failed register reads and
// impossible firmware values end it at once.
int Gen4_Mvr::ValidateDataAcquisitionParameters(const ZYNDataAcquisitionParameters& parameters) {
  int n = 0, g = 0;
  unsigned long dram = 0;
  GEN4_LOG_CALL(GetNofSetChannels(n));
  GEN4_LOG_CALL(GetSegmentLengthGranularityCycles(g));
  GEN4_LOG_CALL(GetDramSize(dram));
  if (n < 1)
    return kAcquisitionSize;
  // Length checks are skipped only when no channel records anything. If one channel has records,
  // the lengths of all are checked, even of a channel with none.
  bool no_records = true;
  for (int c = 0; c < n; ++c)
    no_records = no_records && parameters.channel[c].nof_records == 0;
  using Channel = ZYNDataAcquisitionParametersChannel;
  const Channel& first = parameters.channel[0];
  int result = 0;
  for (int c = 0; c < n; ++c) {
    const Channel& ch = parameters.channel[c];
    int p = 0, b = 0;
    GEN4_LOG_CALL(ValidateChannel(c));
    GEN4_LOG_CALL(GetNofParallelSamples(c, p));
    GEN4_LOG_CALL(GetNofBitsPerSample(c, b));
    // Takes a pointer to member, and is generic because the compared fields differ in type. Each
    // message must hold exactly one %d, for the channel.
    auto same = [&](auto member, const char* message) {
      if (ch.*member != first.*member) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, message, c);
        result = -1;
      }
    };
    same(&Channel::nof_records, "Number of records for channel %d differs from channel 0. All channels must have "
                                "identical number of records settings when using the FWMVR firmware.\n");
    same(&Channel::record_length, "Record length for channel %d differs from channel 0. All channels must have "
                                  "identical record length settings when using the FWMVR firmware.\n");
    same(&Channel::horizontal_offset, "Horizontal offset for channel %d differs from channel 0. All channels must "
                                      "have identical horizontal offset settings when using the FWMVR firmware.\n");
    same(&Channel::trigger_source, "Trigger source for channel %d differs from channel 0. All channels must have "
                                   "identical trigger source settings when using the FWMVR firmware.\n");
    same(&Channel::trigger_edge, "Trigger edge for channel %d differs from channel 0. All channels must have "
                                 "identical trigger edge settings when using the FWMVR firmware.\n");
    same(&Channel::trigger_blocking_source,
         "Trigger blocking source for channel %d differs from channel 0. All channels must have identical trigger "
         "blocking source settings when using the FWMVR firmware.\n");
    if (no_records)
      continue;
    const long length = ch.record_length;
    // Guards the division below, where the bytes per sample are part of the divisor.
    if (b / 8 == 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Internal error: Number of bits per sample (%d) of channel %d is below one byte.\n", b, c);
      return -9;
    }
    // Half of the memory, shared by the channels, with a further factor of 2. For 8 GiB, two
    // channels and 16-bit samples this is 4294967296 / (2 * 2 * 2) = 536870912 samples per record.
    const unsigned long maximum = (dram / 2) / (2ul * unsigned(n) * unsigned(b / 8));
    // The sign is tested before the cast, since -1 as an unsigned number would exceed any maximum
    // and be reported as too long instead of as infinite.
    if (length > 0 && static_cast<unsigned long>(length) > maximum) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Invalid record length '%ld', exceeds maximum set by the FWMVR firmware, at %lu.\n", length,
                          maximum);
      result = -1;
    }
    if (length == -1) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Infinite record length is not allowed when running FWMVR firmware.\n");
      result = -1;
    }
    // A granularity of 0 leaves only the longest segment, which the
    // segment search below checks.
    const int64_t step = int64_t{g} * p;
    // A granularity of 8 cycles with 32 parallel samples requires multiples of 256 samples.
    if (step != 0 && length % step != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Invalid record length '%ld', must be a multiple of %d samples when using the FWMVR "
                          "firmware.\n",
                          length, static_cast<int>(step));
      result = -1;
    }
    int samples_per_segment = 0;
    // A failed search replaces an earlier -1, so the returned code can differ from that of the
    // first logged fault.
    if (int rc = CalculateSegmentLength(length, samples_per_segment))
      result = rc;
  }
  return result != 0 ? result : kAcquisitionSize;
}

int Gen4_Mvr::ValidateParameters(const ZYNMvrParametersCommon& parameters) {
  if (!EnsureEnumerated())
    return -8;
  if (parameters.nof_accumulations <= 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "MVR: Invalid number of accumulations %ld. Must be a positive integer\n",
                        static_cast<long>(parameters.nof_accumulations));
    return -1;
  }
  if (parameters.nof_accumulations > kMaxAccumulations) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "MVR: Invalid number of accumulations %ld. Must not exceed %ld\n",
                        static_cast<long>(parameters.nof_accumulations), static_cast<long>(kMaxAccumulations));
    return -1;
  }
  // The cast refuses negative values together with those above 2.
  if (static_cast<unsigned>(parameters.accumulation_grid_synchronization_source) > 2u) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "MVR: Invalid grid sync source %d. Valid sources are: %s, %s, and %s (disabled)\n",
                        int(parameters.accumulation_grid_synchronization_source),
                        LogHelpers::Stringify(ZYN_FUNCTION_PATTERN_GENERATOR0).c_str(),
                        LogHelpers::Stringify(ZYN_FUNCTION_PATTERN_GENERATOR1).c_str(),
                        LogHelpers::Stringify(ZYN_FUNCTION_INVALID).c_str());
    return -1;
  }
  return kCommonSize;
}

int Gen4_Mvr::SetParameters(const ZYNMvrParametersCommon& parameters) {
  if (!EnsureEnumerated())
    return -8;
  // Checked before either register is written, so a refused grid source does not leave a new
  // accumulation count behind.
  const int valid = ValidateParameters(parameters);
  if (valid != kCommonSize)
    return valid;
  GEN4_LOG_CALL(SetTotalAccumulations(parameters.nof_accumulations));
  GEN4_LOG_CALL(SetAccumulationGridSyncSource(parameters.accumulation_grid_synchronization_source));
  return kCommonSize;
}

int Gen4_Mvr::GetParameters(ZYNMvrParametersCommon& parameters) {
  if (!EnsureEnumerated())
    return -8;
  long n = 0;
  GEN4_LOG_CALL(GetTotalAccumulations(n));
  parameters.nof_accumulations = n;
  GEN4_LOG_CALL(GetAccumulationGridSyncSource(parameters.accumulation_grid_synchronization_source));
  return kCommonSize;
}

int Gen4_Mvr::InitializeParameters(ZYNMvrParameters& parameters) {
  std::memset(&parameters, 0, sizeof parameters);
  parameters.id = ZYN_PARAMETER_ID_MVR;
  parameters.magic = zyn::kParameterMagic;
  // Without the firmware the count stays at 0, the one value ValidateParameters accepts in that
  // state. With it the default has to be 1, as 0 is refused there.
  if (!IsEnumerated())
    return kParametersSize;
  parameters.common.nof_accumulations = 1;
  int n = 0;
  GEN4_LOG_CALL(GetNofSetChannels(n));
  for (int c = 0; c < n; ++c) {
    const int rc = InitializeParameters(parameters.channel[c]);
    if (rc != kChannelSize)
      return rc;
  }
  return kParametersSize;
}

int Gen4_Mvr::ValidateParameters(const ZYNMvrParameters& parameters) {
  if (int rc = zyn::CheckSetId(m_logger, parameters.id, ZYN_PARAMETER_ID_MVR, "MVR parameters"))
    return rc;
  if (int rc = zyn::CheckSetMagic(m_logger, parameters.magic, "MVR"))
    return rc;
  const bool accumulating = parameters.common.nof_accumulations != 0;
  // The accumulation count tells whether the caller wants this firmware: it must be zero without
  // it and nonzero with it. Both mismatches are errors.
  if (!IsEnumerated()) {
    if (!accumulating)
      return kParametersSize;
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "nof_accumulations is nonzero but the digitizer is not running FWMVR firmware.\n");
    return -1;
  }
  if (!accumulating) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "nof_accumulations must be set to a nonzero value when the digitizer is running FWMVR "
                        "firmware\n");
    return -1;
  }
  int result = ValidateParameters(parameters.common);
  // From here on 0 means no fault so far, so the success size of the common part is mapped to 0.
  // Later channel failures overwrite the result, and the last one is returned.
  if (result == kCommonSize)
    result = 0;
  int n = 0;
  GEN4_LOG_CALL(GetNofSetChannels(n));
  for (int c = 0; c < n; ++c) {
    const int rc = ValidateParameters(c, parameters.channel[c]);
    if (rc != kChannelSize)
      result = rc;
  }
  return result != 0 ? result : kParametersSize;
}

int Gen4_Mvr::SetParameters(const ZYNMvrParameters& parameters) {
  const int valid = ValidateParameters(parameters);
  if (valid != kParametersSize)
    return valid;
  // The check above has accepted a set without accumulations, so there is nothing to write and the
  // call succeeds.
  if (!IsEnumerated())
    return kParametersSize;
  int rc = SetParameters(parameters.common);
  if (rc != kCommonSize)
    return rc;
  int n = 0;
  GEN4_LOG_CALL(GetNofSetChannels(n));
  // Stops at the first channel that fails; the common part and the channels before it keep their
  // new settings.
  for (int c = 0; c < n; ++c)
    if ((rc = SetParameters(c, parameters.channel[c])) != kChannelSize)
      return rc;
  return kParametersSize;
}

int Gen4_Mvr::GetParameters(ZYNMvrParameters& parameters) {
  // Fills in id, magic and defaults first, so channels the device does not have read as zero.
  // Without the firmware these defaults are the whole answer.
  int rc = InitializeParameters(parameters);
  if (rc != kParametersSize || !IsEnumerated())
    return rc;
  if ((rc = GetParameters(parameters.common)) != kCommonSize)
    return rc;
  int n = 0;
  GEN4_LOG_CALL(GetNofSetChannels(n));
  for (int c = 0; c < n; ++c)
    if ((rc = GetParameters(c, parameters.channel[c])) != kChannelSize)
      return rc;
  return kParametersSize;
}

// The order matters: the reset is raised and released, the new-configuration strobe is pulsed, and
// accumulation is enabled last, when both are done. Each pulse ends with its bit at 0, so the next
// start produces a fresh change.
int Gen4_Mvr::StartDataAcquisition() {
  GEN4_LOG_CALL(WriteRegister(0, Page0::RESET, ~RESET::ALL_MASK, RESET::ALL_MASK));
  GEN4_LOG_CALL(WriteRegister(0, Page0::RESET, ~RESET::ALL_MASK, 0u));
  GEN4_LOG_CALL(
      WriteRegister(0, Page0::FRAMING_CTRL, ~FRAMING_CTRL::NEW_CONF_STB_MASK, FRAMING_CTRL::NEW_CONF_STB_MASK));
  GEN4_LOG_CALL(WriteRegister(0, Page0::FRAMING_CTRL, ~FRAMING_CTRL::NEW_CONF_STB_MASK, 0u));
  GEN4_LOG_CALL(WriteRegister(0, Page0::FRAMING_CTRL, ~FRAMING_CTRL::ACC_ENABLE_MASK, FRAMING_CTRL::ACC_ENABLE_MASK));
  return 0;
}

// Reverses the start: accumulation is switched off before the reset, so the logic is not running
// while it is cleared. The reset is released again at the end.
int Gen4_Mvr::StopDataAcquisition() {
  GEN4_LOG_CALL(WriteRegister(0, Page0::FRAMING_CTRL, ~FRAMING_CTRL::ACC_ENABLE_MASK, 0u));
  GEN4_LOG_CALL(WriteRegister(0, Page0::RESET, ~RESET::ALL_MASK, RESET::ALL_MASK));
  GEN4_LOG_CALL(WriteRegister(0, Page0::RESET, ~RESET::ALL_MASK, 0u));
  return 0;
}

int Gen4_Mvr::LogRegisters() {
  // Each entry's text serves as the format string, so it must take exactly one unsigned value. The
  // first failed read ends the dump.
  for (const DumpedRegister& r : kDumped) {
    unsigned v = 0;
    if (int rc = ReadRegister(0, r.offset, v))
      return rc;
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, r.line, v);
  }
  int n = 0;
  if (int rc = GetNofChannels(n))
    return rc;
  static const struct {
    unsigned offset;
    const char* line;
  } kChannelDump[] = {
      {PageN::NOF_PARALLEL_SAMPLES, "MVR channel %d reg NOF_PARALLEL_SAMPLES = 0x%08X\n"},
      {PageN::THRESHOLD_CONTROL, "MVR channel %d reg THRESHOLD_CONTROL = 0x%08X\n"},
      {PageN::THRESHOLD_VALUE, "MVR channel %d reg THRESHOLD_VALUE = 0x%08X\n"},
      {PageN::THRESHOLD_BASELINE, "MVR channel %d reg THRESHOLD_BASELINE = 0x%08X\n"},
  };
  for (int c = 0; c < n; ++c)
    for (const auto& r : kChannelDump) {
      unsigned v = 0;
      // Channel c has its registers on page c + 1, as page 0 holds the common ones.
      if (int rc = ReadRegister(c + 1, r.offset, v))
        return rc;
      m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, r.line, c, v);
    }
  return 0;
}

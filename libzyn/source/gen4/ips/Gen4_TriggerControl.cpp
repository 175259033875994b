/*
 * Controls which event triggers each channel and on which edge, issues software and periodic
 * events, runs the trigger histogram and reads feature bits and sizes from the device. The control
 * class owns an event core and a function core; EnumerateCore places them on pages 1 and 2, so it
 * must follow Enumerate. One table links each event source to a feature bit and to a code per
 * column, and validation, encoding and decoding search it. The setters validate before they write.
 * Status codes are 0 or negative, except that the periodic parameter functions return a positive
 * constant on success.
 */
#include "gen4/ips/Gen4_TriggerControl.h"
#include "gen4/ips/Gen4_EdgeBits.h"
#include "gen4/ips/Gen4_LogCall.h"
#include "json/ParameterSetChecks.h"

#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using LogHelpers::Stringify;

namespace {
// Page 0.
constexpr unsigned kFeatures = 0x28, kSizes = 0x2C, kHistogramControl = 0x6C, kHistogramValue = 0x70;
constexpr unsigned kStatus = 0x74, kControl1 = 0x88, kGpioCounts = 0xAC;
constexpr unsigned kHistogramStrobe = 1u << 24, kDaisyChainResetError = 1u << 17;
// Highest bit number that HasFeature accepts.
constexpr int kMaxFeature = 19;
constexpr int kMaxGpioPins = 16;
// Cores.
constexpr unsigned kCoreVersion = 0x00, kEventSettings = 0x04, kFunctionSizes = 0x2C, kControl0 = 0x0C;
constexpr unsigned kTimestampCounterReset = 1u << 19;
constexpr unsigned kPeriodicSyncSources = 0x08, kSoftwareEvent = 0x0C, kPeriodicEnable = 0x10, kPeriodicHigh = 0x14,
                   kPeriodicLow = 0x18;
// The edge register has one rising bit per channel from bit 0 up and one falling bit per channel
// from bit 16 up.
constexpr unsigned kTriggerEdge = 0x38, kTriggerSource = 0x68;
// 0x68 holds one source byte per channel, so only four channels have a
// channel trigger however many the device reports.
constexpr int kChannelTriggerFields = 4;
// Success value of the periodic parameter functions; their callers must compare with it, not with
// 0.
constexpr int kPeriodicSize = 48;

// One row of the source table. A negative feature means that HasSourceFeature needs no feature
// bit, and a negative code means that the source cannot be used in that column.
struct EventSourceRow {
  ZYNEventSource source;
  int feature;
  // Indexed by a Column value. The macro below fills it in the order trigger, pulse, slot, daisy,
  // matrix, so the values of Column have to follow that order.
  int codes[5];
};
// Lookups stop at the first match, so if two rows shared a code in one column, the earlier row
// would be the one read back.
constexpr EventSourceRow kEventSources[] = {
#define GEN4_EVENT_SOURCE(source, feature, trigger, pulse, slot, daisy, matrix) \
  {source, feature, {trigger, pulse, slot, daisy, matrix}},
#include "gen4/ips/Gen4_EventSources.def"
#undef GEN4_EVENT_SOURCE
};
} // namespace

int Gen4_TriggerCore::InitAndCheckVersion(unsigned base_address, int min_major, int min_minor, int max_major,
                                          int max_minor) {
  // The version read below passes only a register offset, so the base address has to be stored
  // first.
  m_base_address = base_address;
  const char* name = GetModuleName().c_str();
  int major = 0, minor = 0;
  if (GetVersion(major, minor) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read %s version information.\n", name);
    return -9;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating AXI module %-18s v%d.%d at base address 0x%08X.\n", name,
                      major, minor, base_address);
  if (!VersionAtLeast(major, minor, min_major, min_minor)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Module version is too low to be supported by this API. Version:%d.%d. API supports version "
                        "%d.%d or above\n",
                        major, minor, min_major, min_minor);
    return -8;
  }
  if (major > max_major) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Module version is too high to be supported by this API. Version:%d.%d. API supports version "
                        "%d.%d or less\n",
                        major, minor, max_major, max_minor);
    return -8;
  }
  if (major == max_major && minor > max_minor)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING,
                        "Module version is higher than this API is built for, but module is backwards-compatible. "
                        "Version:%d.%d. API is built for version %d.%d or less\n",
                        major, minor, max_major, max_minor);
  // Set only after the checks have passed, because EnsureEnumerated guards the register access of
  // the derived cores.
  m_enumerated = true;
  return 0;
}

// Makes no enumeration check of its own, since InitAndCheckVersion calls it before m_enumerated is
// set.
int Gen4_TriggerCore::GetVersion(int& major, int& minor) {
  unsigned v = 0;
  if (int rc = ReadRegister(kCoreVersion, v))
    return rc;
  SplitVersionWord(v, major, minor);
  return 0;
}

// A failed read also gives false, so false does not prove that the module is older.
bool Gen4_TriggerCore::IpVersionGreaterOrEqual(int major, int minor) {
  int have_major = 0, have_minor = 0;
  if (GetVersion(have_major, have_minor) != 0)
    return false;
  return VersionAtLeast(have_major, have_minor, major, minor);
}

// The mask is applied after the shift and is therefore given unshifted: shift 8 and mask 0xF turn
// the word 0x0304 into 3. On failure the caller's field keeps its value.
int Gen4_TriggerCore::ReadField(unsigned offset, unsigned shift, unsigned mask, int& field) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(offset, v))
    return rc;
  field = static_cast<int>((v >> shift) & mask);
  return 0;
}

Gen4_EventCore::Gen4_EventCore(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_TriggerCore(hwif, logger) {
  for (unsigned offset = 0x00; offset <= 0x20; offset += 4)
    SetVolatile(offset, false);
}

const std::string& Gen4_EventCore::GetModuleName() const {
  static const std::string name = "EventCore";
  return name;
}

int Gen4_EventCore::Enumerate(unsigned base_address) { return InitAndCheckVersion(base_address, 2, 0, 2, 1); }

// This count is also the smallest number of high or low samples that ValidateParameters accepts.
int Gen4_EventCore::GetNofParallelSamples(int& count) { return ReadField(kEventSettings, 0, 0xFF, count); }

Gen4_FunctionCore::Gen4_FunctionCore(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_TriggerCore(hwif, logger) {
  for (unsigned offset : {0x00u, 0x04u, 0x08u, 0x0Cu, 0x10u, 0x14u, 0x1Cu, 0x20u, 0x24u, 0x2Cu})
    SetVolatile(offset, false);
  // Every write of the instruction word's high half stores the word.
  for (unsigned offset : {0x18u, 0x28u})
    SetVolatile(offset, true);
}

const std::string& Gen4_FunctionCore::GetModuleName() const {
  static const std::string name = "FunctionCore";
  return name;
}

int Gen4_FunctionCore::Enumerate(unsigned base_address) { return InitAndCheckVersion(base_address, 1, 0, 1, 0); }

int Gen4_FunctionCore::GetNofParallelSamples(int& count) { return ReadField(kFunctionSizes, 0, 0xFF, count); }

int Gen4_FunctionCore::GetNofPatternGenerators(int& count) { return ReadField(kFunctionSizes, 8, 0xF, count); }

// The message is logged for any failure, including the -8 of a core that is not enumerated yet.
int Gen4_FunctionCore::GetMaxNofPatternGeneratorInstructions(int& count) {
  const int rc = ReadField(kFunctionSizes, 16, 0xFF, count);
  if (rc != 0)
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Failed to read the supported number of pattern generator instructions from firmware "
                              "(internal error).\n");
  return rc;
}

// Pulses the reset bit with two writes. If the second one fails, its code is returned and the bit
// may still be set.
int Gen4_FunctionCore::ResetTimestampSynchronizationCounter() {
  if (!EnsureEnumerated())
    return -8;
  // The second argument is the mask of bits to keep, so the rest of the control register survives
  // both writes.
  if (int rc = WriteRegister(kControl0, ~kTimestampCounterReset, kTimestampCounterReset))
    return rc;
  return WriteRegister(kControl0, ~kTimestampCounterReset, 0u);
}

// Both cores share the hardware interface and logger but keep their own base address and
// enumeration state, so they refuse work until EnumerateCore has run.
Gen4_TriggerControl::Gen4_TriggerControl(HWIF& hwif, ZYNTraceLogger& logger, Gen4_PortLayout& layout)
    : Gen4_IpPaged(hwif, logger), m_event_core(hwif, logger), m_function_core(hwif, logger), m_layout(layout) {}

const std::string& Gen4_TriggerControl::GetModuleName() const {
  static const std::string name = "TriggerControl";
  return name;
}

// Any failure of the version check is reported as -9, whatever its cause. The two cores are not
// touched here.
int Gen4_TriggerControl::Enumerate(unsigned base_address) {
  if (InitAndCheckVersion(base_address, 1, 0, 1, 2) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Module version check failed.\n");
    return -9;
  }
  // Read-back, histogram, counter and the GPIOB/GPIOC control registers stay
  // volatile.
  for (auto range : {std::make_pair(0x28u, 0x4Cu), std::make_pair(0x54u, 0x68u), std::make_pair(0x78u, 0x84u)})
    for (unsigned offset = range.first; offset <= range.second; offset += 4)
      if (int rc = SetRegisterNonVolatile(0, offset))
        return rc;
  // The second control register and the GPIO counts are marked only from version 1.2 on;
  // ResetDaisyChainErrors makes the same version test before it writes the former.
  if (IpVersionGreaterOrEqual(1, 2))
    for (unsigned offset : {kControl1, 0x8Cu, 0x90u, 0x98u, kGpioCounts})
      if (int rc = SetRegisterNonVolatile(0, offset))
        return rc;
  return 0;
}

// Stops at the first failure, so the function core stays unenumerated when the event core is
// rejected.
int Gen4_TriggerControl::EnumerateCore() {
  if (!EnsureEnumerated())
    return -8;
  unsigned address = 0;
  if (int rc = GetAbsoluteAddress(1, 0, address))
    return rc;
  // The page address is added to this module's base, which is why Enumerate must have stored that
  // base already.
  if (int rc = m_event_core.Enumerate(m_base_address + address))
    return rc;
  if (int rc = GetAbsoluteAddress(2, 0, address))
    return rc;
  return m_function_core.Enumerate(m_base_address + address);
}

// Both resets run even if the first one fails. When both fail, the code of the counter reset is
// returned.
int Gen4_TriggerControl::SoftReset() {
  const int counter = m_function_core.ResetTimestampSynchronizationCounter();
  const int daisy_chain = ResetDaisyChainErrors();
  return counter != 0 ? counter : daisy_chain;
}

// Below version 1.2 nothing is written and the call counts as a success, so SoftReset works on
// older modules too.
int Gen4_TriggerControl::ResetDaisyChainErrors() {
  if (!IpVersionGreaterOrEqual(1, 2))
    return 0;
  if (int rc = WriteRegister(0, kControl1, ~kDaisyChainResetError, kDaisyChainResetError)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::CONTROL1, ~(CONTROL1::DAISY_CHAIN_RESET_ERROR_MASK), "
                              "CONTROL1::DAISY_CHAIN_RESET_ERROR_MASK) failed with code %d\n",
                              rc);
    return rc;
  }
  // Releases the reset again, which also lets the next call produce a new rising edge.
  if (int rc = WriteRegister(0, kControl1, ~kDaisyChainResetError, 0u)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::CONTROL1, ~(CONTROL1::DAISY_CHAIN_RESET_ERROR_MASK), 0) failed "
                              "with code %d\n",
                              rc);
    return rc;
  }
  return 0;
}

// A failed register read looks the same as an absent feature. The range check also keeps the shift
// below the 32 bits of the word.
bool Gen4_TriggerControl::HasFeature(Features feature) {
  if (feature < 0 || feature > kMaxFeature)
    return false;
  unsigned v = 0;
  if (ReadRegister(0, kFeatures, v) != 0)
    return false;
  return (v >> feature) & 1u;
}

// Answers from the stored count without a register access, so it needs no enumeration.
int Gen4_TriggerControl::GetNofChannels(int& count) {
  count = m_nof_channels;
  return 0;
}

int Gen4_TriggerControl::ValidateChannel(int channel) { return ValidateIndex("channel", channel, m_nof_channels); }

int Gen4_TriggerControl::GetNofPulseGenerators(int& count) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kSizes, v))
    return rc;
  count = static_cast<int>((v >> 16) & 0xFF);
  return 0;
}

int Gen4_TriggerControl::GetNofPatternGeneratorEventSources(int& count) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kSizes, v))
    return rc;
  // A slot register holds five slots: more cannot be programmed.
  count = std::min(static_cast<int>((v >> 8) & 0xFF), 5);
  return 0;
}

int Gen4_TriggerControl::GetNofPatternGenerators(int& count) { return m_function_core.GetNofPatternGenerators(count); }

int Gen4_TriggerControl::GetMaxNofPatternGeneratorInstructions(int& count) {
  return m_function_core.GetMaxNofPatternGeneratorInstructions(count);
}

// The limit is P0 * (2^W - 1), where W is read from the device. With P0 = 8 and W = 16 that is 8 *
// 65535 = 524280 samples.
int Gen4_TriggerControl::GetPulseLengthMax(long& length) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, kSizes, v))
    return rc;
  // W is a 5-bit field, so 2^W fits; P0 comes from the caller's properties.
  const unsigned width = v & 0x1F;
  // Zero passes this test and gives a maximum length of 0.
  if (m_parallel_samples[0] < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid number of parallel samples %d (internal error).\n",
                        m_parallel_samples[0]);
    return -9;
  }
  length = long(m_parallel_samples[0]) * long((1ul << width) - 1);
  return 0;
}

// Without the reference clock feature the answer is -8. On any failure the output keeps its value,
// so callers should initialize it.
int Gen4_TriggerControl::IsClockReferenceSynchronized(bool& synchronized) {
  if (!HasFeature(REFERENCE_CLOCK))
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kStatus, v)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "ReadRegister(0, Page0::STATUS, value) failed with code %d\n", rc);
    return rc;
  }
  synchronized = (v >> 2) & 1u;
  return 0;
}

int Gen4_TriggerControl::GetFunctionSelectWidth(int& width) {
  width = 4;
  return 0;
}

// Shared by the three GPIO banks. The feature is tested first, so the count register is read only
// when the bank exists. Banks B and C share one register: the word 0x00080010 means 16 pins for B
// (shift 0) and 8 for C (shift 16).
int Gen4_TriggerControl::GetNofGpioPins(Features feature, unsigned offset, unsigned shift, const char* name,
                                        int& count) {
  if (!EnsureEnumerated())
    return -8;
  if (!HasFeature(feature))
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, offset, v))
    return rc;
  const int pins = static_cast<int>((v >> shift) & 0xFF);
  // A count above the limit is treated as a bad read: the caller gets -9 and its count is not
  // changed.
  if (pins > kMaxGpioPins) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Read invalid number of %s pins from device: %d. API supports up to %d (internal error).\n",
                        name, pins, kMaxGpioPins);
    return -9;
  }
  count = pins;
  return 0;
}

int Gen4_TriggerControl::GetNofGpioAPins(int& count) { return GetNofGpioPins(GPIOA_INPUT, kSizes, 24, "GpioA", count); }

int Gen4_TriggerControl::GetNofGpioBPins(int& count) {
  return GetNofGpioPins(GPIOB_INPUT, kGpioCounts, 0, "GpioB", count);
}

int Gen4_TriggerControl::GetNofGpioCPins(int& count) {
  return GetNofGpioPins(GPIOC_INPUT, kGpioCounts, 16, "GpioC", count);
}

// Ignores its argument and writes nothing; the result only tells whether the module is enumerated.
int Gen4_TriggerControl::ArmGlobal(bool) { return EnsureEnumerated() ? 0 : -8; }

// Clears the strobe and then sets it, so that it rises on each call. Only bits 8 to 23 of the
// parameter are used, moved down to bits 0 to 15: 0x00123400 is written as 0x1234 together with
// the strobe, and the low byte is lost. The bin index in bits 16 to 23 is kept.
int Gen4_TriggerControl::ArmTriggerHistogram(unsigned parameter) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = WriteRegister(0, kHistogramControl, ~kHistogramStrobe, 0u))
    return rc;
  return WriteRegister(0, kHistogramControl, 0x00FF0000u, ((parameter >> 8) & 0xFFFFu) | kHistogramStrobe);
}

// The status bit has the opposite sense: finished is true when bit 0 reads 0.
int Gen4_TriggerControl::IsTriggerHistogramFinished(bool& finished) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kStatus, v))
    return rc;
  finished = (v & 1u) == 0;
  return 0;
}

// Selects the bin with one access and reads its value with the next, so two callers must not
// interleave their calls.
int Gen4_TriggerControl::ReadTriggerHistogramValue(unsigned bin, unsigned& value) {
  if (!EnsureEnumerated())
    return -8;
  // The bin index field is 8 bits: a larger bin would read another bin.
  if (bin > 0xFF) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid trigger histogram bin %u, supported range is [0, %u].\n", bin,
                        0xFFu);
    return -1;
  }
  // Replaces only the bin field; the strobe and the parameter set by ArmTriggerHistogram stay as
  // they are. Bin 3 is written as 0x00030000.
  if (int rc = WriteRegister(0, kHistogramControl, ~0x00FF0000u, bin << 16))
    return rc;
  return ReadRegister(0, kHistogramValue, value);
}

int Gen4_EventCore::IssueSoftwareEvent(bool flag, unsigned short value) {
  if (!EnsureEnumerated())
    return -8;
  // Bit 0 must rise on every call: clear it first.
  if (int rc = WriteRegister(kSoftwareEvent, ~1u, 0u))
    return rc;
  // Value, flag and strobe go out in a single write of the whole word, so the data is in place
  // when bit 0 rises. Flag true with value 0x1234 gives 0x12340003.
  return WriteRegister(kSoftwareEvent, (unsigned(value) << 16) | (unsigned(flag) << 1) | 1u);
}

int Gen4_EventCore::EnablePeriodicEventGenerator(bool enable) {
  if (!EnsureEnumerated())
    return -8;
  return WriteRegister(kPeriodicEnable, ~1u, enable ? 1u : 0u);
}

int Gen4_EventCore::GetNofPeriodicEventSyncSources(unsigned short& count) {
  int n = 0;
  if (int rc = ReadField(kPeriodicSyncSources, 16, 0xFFFF, n))
    return rc;
  count = static_cast<unsigned short>(n);
  return 0;
}

int Gen4_EventCore::EnablePeriodicEventGeneratorSync(bool) {
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Periodic event generator synchronization is not implemented.\n");
  return -8;
}

int Gen4_EventCore::ArmPeriodicEventGeneratorSync(bool) {
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Periodic event generator synchronization is not implemented.\n");
  return -8;
}

// High, low and period are left at zero, so that the default of 1000 Hz takes effect in
// ValidateParameters. A caller who sets one of those three overrides the frequency.
int Gen4_EventCore::InitializeParameters(ZYNEventSourcePeriodicParameters& parameters) {
  if (!EnsureEnumerated())
    return -8;
  parameters = {};
  parameters.id = ZYN_PARAMETER_ID_EVENT_SOURCE_PERIODIC;
  parameters.synchronization_source = ZYN_EVENT_SOURCE_INVALID;
  parameters.frequency = 1000.0;
  parameters.magic = zyn::kParameterMagic;
  return kPeriodicSize;
}

// Runs the full check and discards the computed sample counts.
int Gen4_EventCore::ValidateParameters(const ZYNEventSourcePeriodicParameters& parameters, double sample_rate) {
  int64_t high = 0, low = 0;
  return ValidateParameters(parameters, sample_rate, high, low);
}

// Uses the first setting given, in the order high/low, period, frequency, and ignores the later
// ones. The outputs may already be overwritten when the check fails, so use them only after a
// return of kPeriodicSize.
int Gen4_EventCore::ValidateParameters(const ZYNEventSourcePeriodicParameters& p, double sample_rate, int64_t& high,
                                       int64_t& low) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = zyn::CheckSetId(m_logger, p.id, ZYN_PARAMETER_ID_EVENT_SOURCE_PERIODIC,
                               "parameters for the periodic event source"))
    return rc;
  if (int rc = zyn::CheckSetMagic(m_logger, p.magic, "periodic event source"))
    return rc;
  const char* derived = nullptr;
  int64_t period = 0;
  // One nonzero count is enough to select this pair; the other is then taken as zero and not
  // derived from the period.
  if (p.high != 0 || p.low != 0) {
    high = p.high;
    low = p.low;
  } else if (p.period != 0) {
    period = p.period;
    derived = "period";
  } else if (std::fabs(p.frequency) > DBL_EPSILON) {
    // The period must be a finite sample count before it becomes an integer.
    const double samples = sample_rate / p.frequency + 0.5;
    if (!std::isfinite(samples) || samples >= 9223372036854775807.0 || samples <= -9223372036854775807.0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Failed to configure the periodic event generator with frequency '%.2f' [Hz] due to earlier "
                          "errors.\n",
                          p.frequency);
      return -1;
    }
    // The 0.5 added above makes the cast round to the nearest count for positive values: 2.5e9
    // samples per second at 3e6 Hz is 833.33, which becomes 833.
    period = static_cast<int64_t>(samples);
    derived = "frequency";
  } else {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid parametrization for the periodic event source generator. All "
                                               "parameters are set to zero.\n");
    return -1;
  }
  // An odd period gives its extra sample to the high phase: 833 splits into 417 high and 416 low.
  if (derived != nullptr) {
    // (period + 1) / 2 without overflowing at the largest period.
    high = period > 0 ? period - period / 2 : (period + 1) / 2;
    low = period / 2;
  }
  int parallel = 0;
  if (GetNofParallelSamples(parallel) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to get the number of parallel samples as a prerequisite to "
                                               "validating the periodic generator parameters (internal error).\n");
    return -9;
  }
  // Starts as success and is only ever lowered, so that one call reports a bad high count and a
  // bad low count together.
  int rc = kPeriodicSize;
  // The upper limit is the largest 32-bit value, which lets SetParameters narrow both counts to
  // register words without loss.
  if (high < parallel || high > 4294967295) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid number of high samples '%ld' specified for the periodic event generator. Valid range "
                        "is [%d, %u].\n",
                        (long)high, parallel, 4294967295u);
    rc = -1;
  }
  if (low < parallel || low > 4294967295) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid number of low samples '%ld' specified for the periodic event generator. Valid range "
                        "is [%d, %u].\n",
                        (long)low, parallel, 4294967295u);
    rc = -1;
  }
  // The messages above name counts the caller never entered when they were derived, so this one
  // adds the period or frequency that was given.
  if (rc != kPeriodicSize && derived != nullptr) {
    // Tells "period" from "frequency" by the first letter; this test has to change along with
    // those strings.
    if (derived[0] == 'p')
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Failed to configure the periodic event generator with period '%ld' [samples] due to earlier "
                          "errors.\n",
                          (long)p.period);
    else
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Failed to configure the periodic event generator with frequency '%.2f' [Hz] due to earlier "
                          "errors.\n",
                          p.frequency);
  }
  return rc;
}

// Writes only the computed counts, whichever way the caller described the signal.
int Gen4_EventCore::SetParameters(const ZYNEventSourcePeriodicParameters& parameters, double sample_rate) {
  if (!EnsureEnumerated())
    return -8;
  int64_t high = 0, low = 0;
  const int rc = ValidateParameters(parameters, sample_rate, high, low);
  if (rc != kPeriodicSize)
    return rc;
  // The generator is stopped while its two counts change, so it never runs with a new high and an
  // old low. If a count write fails, it stays stopped.
  if (int e = EnablePeriodicEventGenerator(false))
    return e;
  if (int e = WriteRegister(kPeriodicHigh, unsigned(high)))
    return e;
  if (int e = WriteRegister(kPeriodicLow, unsigned(low)))
    return e;
  if (int e = EnablePeriodicEventGenerator(true))
    return e;
  return kPeriodicSize;
}

// Rebuilds all three descriptions from the two count registers: 500 high and 500 low at 1e9
// samples per second give a period of 1000 and a frequency of 1e6 Hz. Passing the result to
// SetParameters uses the counts, as they come first there.
int Gen4_EventCore::GetParameters(ZYNEventSourcePeriodicParameters& parameters, double sample_rate) {
  const int init = InitializeParameters(parameters);
  if (init != kPeriodicSize)
    return init;
  unsigned high = 0, low = 0;
  if (int rc = ReadRegister(kPeriodicHigh, high)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the high samples for the periodic event generator.\n");
    return rc;
  }
  if (int rc = ReadRegister(kPeriodicLow, low)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the low samples for the periodic event generator.\n");
    return rc;
  }
  parameters.high = high;
  parameters.low = low;
  // Added in 64 bits, because the sum of two 32-bit counts can exceed 32 bits.
  parameters.period = int64_t(high) + int64_t(low);
  // A never-programmed generator has no period to divide by.
  parameters.frequency = parameters.period != 0 ? sample_rate / double(parameters.period) : 0.0;
  return kPeriodicSize;
}

// The first four sources need only an enumerated module, the next group also needs its feature
// bit, and all others are refused. A new source therefore has to be added to this switch as well
// as to the table.
int Gen4_TriggerControl::ValidateEventSource(ZYNEventSource source) {
  if (!EnsureEnumerated())
    return -8;
  switch (source) {
  case ZYN_EVENT_SOURCE_SOFTWARE:
  case ZYN_EVENT_SOURCE_TRIG:
  case ZYN_EVENT_SOURCE_PERIODIC:
  case ZYN_EVENT_SOURCE_SYNC:
    return 0;
  case ZYN_EVENT_SOURCE_PXIE_STARB:
  case ZYN_EVENT_SOURCE_GPIOA0:
  case ZYN_EVENT_SOURCE_GPIOB0:
  case ZYN_EVENT_SOURCE_PXIE_TRIG0:
  case ZYN_EVENT_SOURCE_PXIE_TRIG1:
  case ZYN_EVENT_SOURCE_REFERENCE_CLOCK:
  case ZYN_EVENT_SOURCE_MATRIX:
    for (const EventSourceRow& row : kEventSources)
      if (row.source == source)
        return HasFeature(Features(row.feature)) ? 0 : -1;
    return -1;
  default:
    return -1;
  }
}

// Unlike ValidateEventSource, this accepts a row with a negative feature without asking the
// device. A source that has no row gives false.
bool Gen4_TriggerControl::HasSourceFeature(ZYNEventSource source) {
  for (const EventSourceRow& row : kEventSources)
    if (row.source == source)
      return row.feature < 0 || HasFeature(Features(row.feature));
  return false;
}

// A negative result means either that the source has no row or that its row bars it from this
// column.
int Gen4_TriggerControl::SourceCode(Column column, ZYNEventSource source) {
  for (const EventSourceRow& row : kEventSources)
    if (row.source == source)
      return row.codes[column];
  return -1;
}

// Fails with -1 when the code or the device feature is missing, and then leaves the index
// unchanged.
int Gen4_TriggerControl::EventToIndex(Column column, ZYNEventSource source, unsigned& index) {
  const int code = SourceCode(column, source);
  if (code < 0 || !HasSourceFeature(source))
    return -1;
  index = unsigned(code);
  return 0;
}

// The reverse lookup does not test the feature bit, so a code found in a register is decoded even
// if the feature is absent.
int Gen4_TriggerControl::IndexToEvent(Column column, unsigned index, ZYNEventSource& source) {
  // Negative codes are skipped before the unsigned comparison; otherwise -1 would match an index
  // of 0xFFFFFFFF.
  for (const EventSourceRow& row : kEventSources)
    if (row.codes[column] >= 0 && unsigned(row.codes[column]) == index) {
      source = row.source;
      return 0;
    }
  return -1;
}

int Gen4_TriggerControl::ChannelTriggerEventToIndex(ZYNEventSource source, unsigned& index) {
  return EventToIndex(CHANNEL_TRIGGER, source, index);
}

int Gen4_TriggerControl::ChannelTriggerIndexToEvent(unsigned index, ZYNEventSource& source) {
  return IndexToEvent(CHANNEL_TRIGGER, index, source);
}

int Gen4_TriggerControl::PulseGeneratorEventToIndex(ZYNEventSource source, unsigned& index) {
  return EventToIndex(PULSE_GENERATOR, source, index);
}

int Gen4_TriggerControl::PulseGeneratorIndexToEvent(unsigned index, ZYNEventSource& source) {
  return IndexToEvent(PULSE_GENERATOR, index, source);
}

// Needed on top of ValidateChannel: on a device with eight channels, channel 5 exists but has no
// source byte and gets -9. Without this test, the shift of 8 * channel would exceed the 32-bit
// word.
int Gen4_TriggerControl::ValidateChannelTriggerField(int channel) {
  if (int rc = ValidateChannel(channel))
    return rc;
  if (channel >= kChannelTriggerFields) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Channel %d has no channel-trigger field; the IP routes %d channels (internal error).\n",
                        channel, kChannelTriggerFields);
    return -9;
  }
  return 0;
}

// Goes on after an unsupported source so that a bad edge is logged in the same call.
int Gen4_TriggerControl::ValidateChannelTriggerSource(int channel, ZYNEventSource source, ZYNEdge edge) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ValidateChannelTriggerField(channel))
    return rc;
  int result = 0;
  if (ValidateEventSource(source) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported trigger event source '%s' (%d).\n",
                        Stringify(source).c_str(), int(source));
    result = -1;
  }
  // The reference clock has rules of its own: only the rising edge is allowed, and the clock must
  // be synchronized at the time of the call.
  if (source == ZYN_EVENT_SOURCE_REFERENCE_CLOCK) {
    if (edge != ZYN_EDGE_RISING) {
      m_logger.LogMessage(
          ZYN_TRACE_LEVEL_ERROR, "Unsupported trigger edge '%s' (%d) for event source '%s'. Supported edge is: '%s'.\n",
          Stringify(edge).c_str(), int(edge), Stringify(source).c_str(), Stringify(ZYN_EDGE_RISING).c_str());
      result = -1;
    }
    // Starts as false, so a query that does not set it counts as not synchronized.
    bool synchronized = false;
    GEN4_LOG_CALL(IsClockReferenceSynchronized(synchronized));
    if (!synchronized) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Reference clock is not synchronized. Cannot be used as a trigger source.\n");
      return -1;
    }
    return result;
  }
  // The cast turns negative values into large ones, so a single comparison rejects both ends of
  // the range.
  if (unsigned(edge) > 2) {
    m_logger.LogMessage(
        ZYN_TRACE_LEVEL_ERROR, "Unsupported trigger edge: '%d'. Supported edges are: '%s', '%s' and '%s'.\n", int(edge),
        Stringify(ZYN_EDGE_FALLING).c_str(), Stringify(ZYN_EDGE_RISING).c_str(), Stringify(ZYN_EDGE_BOTH).c_str());
    return -1;
  }
  return result;
}

// Source code and edge bits are both worked out before the first write, so a refused request
// leaves the registers unchanged.
int Gen4_TriggerControl::SetChannelTriggerSource(int channel, ZYNEventSource source, ZYNEdge edge) {
  if (int rc = ValidateChannelTriggerSource(channel, source, edge))
    return rc;
  unsigned code = 0;
  // Can still fail after validation, because a source the device supports may have no code in the
  // channel-trigger column.
  if (ChannelTriggerEventToIndex(source, code) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported trigger event source '%s'.\n", Stringify(source).c_str());
    return -1;
  }
  // Channel 2 uses bit 2 (0x4) for rising and bit 18 (0x40000) for falling.
  const unsigned rising = 1u << channel, falling = 1u << (channel + 16);
  unsigned edge_bits = 0;
  if (!EdgeBits(edge, rising, falling, edge_bits)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported trigger edge '%s'.\n", Stringify(edge).c_str());
    return -1;
  }
  const unsigned shift = 8u * unsigned(channel);
  // Only this channel's byte changes: channel 2 has shift 16 and keeps mask 0xFF00FFFF. If the
  // edge write that follows fails, the new source stays in place with the old edge.
  if (int rc = WriteRegister(0, kTriggerSource, ~(0xFFu << shift), code << shift))
    return rc;
  return WriteRegister(0, kTriggerEdge, ~(rising | falling), edge_bits);
}

// The source is stored before the edge register is read, so after a failure there the caller has a
// new source but an unchanged edge.
int Gen4_TriggerControl::GetChannelTriggerSource(int channel, ZYNEventSource& source, ZYNEdge& edge) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ValidateChannelTriggerField(channel))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kTriggerSource, v))
    return rc;
  const unsigned code = (v >> (8u * unsigned(channel))) & 0xFFu;
  // A code without a row in this column is reported as -9, an internal error, and not as a wrong
  // argument.
  if (ChannelTriggerIndexToEvent(code, source) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Read unrecognized trigger source '%d' (internal error).\n", int(code));
    return -9;
  }
  if (int rc = ReadRegister(0, kTriggerEdge, v))
    return rc;
  // Both of the channel's bits are needed, since rising and falling are held separately.
  edge = EdgeOfBits((v >> channel) & 1u, (v >> (channel + 16)) & 1u);
  return 0;
}

// Depends on EnumerateCore as well as Enumerate: until the event core is enumerated, this returns
// -8.
int Gen4_TriggerControl::IssueSoftwareEvent(bool flag, unsigned short value) {
  return m_event_core.IssueSoftwareEvent(flag, value);
}

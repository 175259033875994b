#include "gen4/ips/Gen4_TriggerControl.h"

#include "ZYNTraceLogger.h"

namespace {
// Page 0.
constexpr unsigned kFeatures = 0x28, kSizes = 0x2C, kHistogramControl = 0x6C, kHistogramValue = 0x70;
constexpr unsigned kStatus = 0x74, kControl1 = 0x88, kGpioCounts = 0xAC;
constexpr unsigned kHistogramStrobe = 1u << 24, kDaisyChainResetError = 1u << 17;
constexpr int kMaxFeature = 19;
constexpr int kMaxGpioPins = 16;
// Cores.
constexpr unsigned kCoreVersion = 0x00, kEventSettings = 0x04, kFunctionSizes = 0x2C, kControl0 = 0x0C;
constexpr unsigned kTimestampCounterReset = 1u << 19;
} // namespace

int Gen4_TriggerCore::InitAndCheckVersion(unsigned base_address, int min_major, int min_minor, int max_major,
                                          int max_minor) {
  m_base_address = base_address;
  const char* name = GetModuleName().c_str();
  int major = 0, minor = 0;
  if (GetVersion(major, minor) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read %s version information.\n", name);
    return -9;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating AXI module %-18s v%d.%d at base address 0x%08X.\n", name,
                      major, minor, base_address);
  if (major < min_major || (major == min_major && minor < min_minor)) {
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
  m_enumerated = true;
  return 0;
}

int Gen4_TriggerCore::GetVersion(int& major, int& minor) {
  unsigned v = 0;
  if (int rc = ReadRegister(kCoreVersion, v))
    return rc;
  major = static_cast<int>(v >> 16);
  minor = static_cast<int>(v & 0xFFFF);
  return 0;
}

bool Gen4_TriggerCore::IpVersionGreaterOrEqual(int major, int minor) {
  int have_major = 0, have_minor = 0;
  if (GetVersion(have_major, have_minor) != 0)
    return false;
  return have_major > major || (have_major == major && have_minor >= minor);
}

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

int Gen4_FunctionCore::GetMaxNofPatternGeneratorInstructions(int& count) {
  const int rc = ReadField(kFunctionSizes, 16, 0xFF, count);
  if (rc != 0)
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Failed to read the supported number of pattern generator instructions from firmware "
                              "(internal error).\n");
  return rc;
}

int Gen4_FunctionCore::ResetTimestampSynchronizationCounter() {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = WriteRegister(kControl0, ~kTimestampCounterReset, kTimestampCounterReset))
    return rc;
  return WriteRegister(kControl0, ~kTimestampCounterReset, 0u);
}

Gen4_TriggerControl::Gen4_TriggerControl(HWIF& hwif, ZYNTraceLogger& logger, Gen4_PortLayout& layout)
    : Gen4_IpPaged(hwif, logger), m_event_core(hwif, logger), m_function_core(hwif, logger), m_layout(layout) {}

const std::string& Gen4_TriggerControl::GetModuleName() const {
  static const std::string name = "TriggerControl";
  return name;
}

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
  if (IpVersionGreaterOrEqual(1, 2))
    for (unsigned offset : {kControl1, 0x8Cu, 0x90u, 0x98u, kGpioCounts})
      if (int rc = SetRegisterNonVolatile(0, offset))
        return rc;
  return 0;
}

int Gen4_TriggerControl::EnumerateCore() {
  if (!EnsureEnumerated())
    return -8;
  unsigned address = 0;
  if (int rc = GetAbsoluteAddress(1, 0, address))
    return rc;
  if (int rc = m_event_core.Enumerate(m_base_address + address))
    return rc;
  if (int rc = GetAbsoluteAddress(2, 0, address))
    return rc;
  return m_function_core.Enumerate(m_base_address + address);
}

int Gen4_TriggerControl::SoftReset() {
  const int counter = m_function_core.ResetTimestampSynchronizationCounter();
  const int daisy_chain = ResetDaisyChainErrors();
  return counter != 0 ? counter : daisy_chain;
}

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
  if (int rc = WriteRegister(0, kControl1, ~kDaisyChainResetError, 0u)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::CONTROL1, ~(CONTROL1::DAISY_CHAIN_RESET_ERROR_MASK), 0) failed "
                              "with code %d\n",
                              rc);
    return rc;
  }
  return 0;
}

bool Gen4_TriggerControl::HasFeature(Features feature) {
  if (feature < 0 || feature > kMaxFeature)
    return false;
  unsigned v = 0;
  if (ReadRegister(0, kFeatures, v) != 0)
    return false;
  return (v >> feature) & 1u;
}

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
  count = static_cast<int>((v >> 8) & 0xFF);
  return 0;
}

int Gen4_TriggerControl::GetNofPatternGenerators(int& count) { return m_function_core.GetNofPatternGenerators(count); }

int Gen4_TriggerControl::GetMaxNofPatternGeneratorInstructions(int& count) {
  return m_function_core.GetMaxNofPatternGeneratorInstructions(count);
}

int Gen4_TriggerControl::GetPulseLengthMax(long& length) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, kSizes, v))
    return rc;
  // W is a 5-bit field, so 2^W fits; P0 comes from the caller's properties.
  const unsigned width = v & 0x1F;
  if (m_parallel_samples[0] < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid number of parallel samples %d (internal error).\n",
                        m_parallel_samples[0]);
    return -9;
  }
  length = long(m_parallel_samples[0]) * long((1ul << width) - 1);
  return 0;
}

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

int Gen4_TriggerControl::ArmGlobal(bool) { return EnsureEnumerated() ? 0 : -8; }

int Gen4_TriggerControl::ArmTriggerHistogram(unsigned parameter) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = WriteRegister(0, kHistogramControl, ~kHistogramStrobe, 0u))
    return rc;
  return WriteRegister(0, kHistogramControl, 0x00FF0000u, ((parameter >> 8) & 0xFFFFu) | kHistogramStrobe);
}

int Gen4_TriggerControl::IsTriggerHistogramFinished(bool& finished) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kStatus, v))
    return rc;
  finished = (v & 1u) == 0;
  return 0;
}

int Gen4_TriggerControl::ReadTriggerHistogramValue(unsigned bin, unsigned& value) {
  if (!EnsureEnumerated())
    return -8;
  // The bin index field is 8 bits: a larger bin would read another bin.
  if (bin > 0xFF) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid trigger histogram bin %u, supported range is [0, %u].\n", bin,
                        0xFFu);
    return -1;
  }
  if (int rc = WriteRegister(0, kHistogramControl, ~0x00FF0000u, bin << 16))
    return rc;
  return ReadRegister(0, kHistogramValue, value);
}

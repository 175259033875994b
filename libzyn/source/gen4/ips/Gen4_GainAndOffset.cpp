#include "gen4/ips/Gen4_GainAndOffset.h"

#include "ZYNTraceLogger.h"

#include <climits>
#include <cstdint>

namespace {
constexpr unsigned kChannels = 0x28, kDefaultGain = 0x2C;
constexpr unsigned kCores = 0x04, kGain = 0x10, kOffset = 0x14, kCoreStride = 8;
constexpr int kAddressedCores = 4;
constexpr long kMin = -32768, kMax = 32767;

int SignExtend16(unsigned bits) { return static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF)); }
} // namespace

Gen4_GainAndOffset::Gen4_GainAndOffset(HWIF& hwif, ZYNTraceLogger& logger)
    : Gen4_IpChannels(hwif, logger, kChannels, "%s: failed to read the number of channels.\n") {}

const std::string& Gen4_GainAndOffset::GetModuleName() const {
  static const std::string name = "GainAndOffset";
  return name;
}

int Gen4_GainAndOffset::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
  return CacheRegisters({kChannels, kDefaultGain}, {0x00, kCores});
}

int Gen4_GainAndOffset::SoftReset() { return EnsureEnumerated() ? 0 : -8; }

int Gen4_GainAndOffset::Reset() {
  if (int rc = SoftReset())
    return rc;
  if (int rc = ResetRegisters())
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kDefaultGain, v))
    return rc;
  const int default_gain = SignExtend16(v);
  int channels = 0;
  if (int rc = GetNofChannels(channels))
    return rc;
  for (int c = 0; c < channels; ++c) {
    int cores = 0;
    if (int rc = GetNofAdcCores(c, cores))
      return rc;
    for (int k = 0; k < cores; ++k) {
      int rc;
      if ((rc = SetGain(c, k, default_gain)) != 0 || (rc = SetOffset(c, k, 0)) != 0 ||
          (rc = StoreUserGain(c, k, default_gain)) != 0 || (rc = StoreUserOffset(c, k, 0)) != 0)
        return rc;
    }
  }
  return 0;
}

int Gen4_GainAndOffset::GetNofAdcCores(int channel, int& cores) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kCores, v))
    return rc;
  cores = v > unsigned(INT_MAX) ? INT_MAX : int(v);
  return 0;
}

int Gen4_GainAndOffset::GetNofAdcCores(int& total) {
  int channels = 0;
  if (int rc = GetNofChannels(channels))
    return rc;
  return SumAdcCores(channels, 0, total);
}

int Gen4_GainAndOffset::SumAdcCores(int channels, int first, int& sum) {
  long long total = first;
  for (int c = 0; c < channels; ++c) {
    int cores = 0;
    if (int rc = GetNofAdcCores(c, cores))
      return rc;
    total += cores;
    // Flat indices are ints; a sum past that is no firmware's.
    if (total > INT_MAX) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s: invalid number of ADC cores (internal error).\n",
                          GetModuleName().c_str());
      return -9;
    }
  }
  sum = static_cast<int>(total);
  return 0;
}

int Gen4_GainAndOffset::ValidateChannelCoreNumbers(int channel, int core, int& page) {
  int cores = 0;
  if (int rc = GetNofAdcCores(channel, cores))
    return rc;
  if (int rc = ValidateIndex("core instance", core, cores))
    return rc;
  page = channel + 1;
  return 0;
}

int Gen4_GainAndOffset::ValidateChannelCoreNumbers(int channel, int core) {
  int page = 0;
  return ValidateChannelCoreNumbers(channel, core, page);
}

int Gen4_GainAndOffset::ChannelCoreToIndex(int channel, int core, int& index) {
  if (int rc = ValidateChannelCoreNumbers(channel, core))
    return rc;
  return SumAdcCores(channel, core, index);
}

int Gen4_GainAndOffset::IndexToChannelCore(int index, int& channel, int& core) {
  int channels = 0;
  if (int rc = GetNofChannels(channels))
    return rc;
  long long first = 0;
  for (int c = 0; c < channels && index >= 0; ++c) {
    int cores = 0;
    if (int rc = GetNofAdcCores(c, cores))
      return rc;
    if (index < first + cores) {
      channel = c;
      core = static_cast<int>(index - first);
      return 0;
    }
    first += cores;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Failed to find channel / ADC core numbers for gain and offset index '%d'.\n", index);
  return -1;
}

int Gen4_GainAndOffset::ValidateGain(int channel, int core, long gain) {
  if (gain >= kMin && gain <= kMax)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Invalid gain '%ld' specified for channel %d, core %d, supported range is [%ld, %ld].\n", gain,
                      channel, core, kMin, kMax);
  return -1;
}

int Gen4_GainAndOffset::ValidateOffset(int channel, int core, long offset) {
  if (offset >= kMin && offset <= kMax)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Invalid offset '%ld' specified for channel %d, core %d, supported range is [%ld, %ld].\n",
                      offset, channel, core, kMin, kMax);
  return -1;
}

int Gen4_GainAndOffset::CoreRegister(int channel, int core, unsigned first, int& page, unsigned& offset) {
  if (int rc = ValidateChannelCoreNumbers(channel, core, page))
    return rc;
  if (core >= kAddressedCores) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, INVALID_CORE_MSG, static_cast<unsigned>(core));
    return -1;
  }
  offset = first + kCoreStride * static_cast<unsigned>(core);
  return 0;
}

int Gen4_GainAndOffset::WriteHalf(int channel, int core, unsigned first, bool high, int value) {
  int page = 0;
  unsigned offset = 0;
  if (int rc = CoreRegister(channel, core, first, page, offset))
    return rc;
  // The applied half is range-checked; the user's half is kept as given.
  if (!high) {
    const int rc = first == kGain ? ValidateGain(channel, core, value) : ValidateOffset(channel, core, value);
    if (rc != 0)
      return rc;
  }
  const unsigned bits = static_cast<unsigned>(value) & 0xFFFF;
  return high ? WriteRegister(page, offset, 0x0000FFFF, bits << 16) : WriteRegister(page, offset, 0xFFFF0000, bits);
}

int Gen4_GainAndOffset::ReadHalf(int channel, int core, unsigned first, bool high, int& value) {
  int page = 0;
  unsigned offset = 0;
  if (int rc = CoreRegister(channel, core, first, page, offset))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, offset, v))
    return rc;
  value = SignExtend16(high ? v >> 16 : v);
  return 0;
}

int Gen4_GainAndOffset::SetGain(int channel, int core, int gain) {
  return WriteHalf(channel, core, kGain, false, gain);
}

int Gen4_GainAndOffset::SetOffset(int channel, int core, int offset) {
  return WriteHalf(channel, core, kOffset, false, offset);
}

int Gen4_GainAndOffset::StoreUserGain(int channel, int core, int gain) {
  return WriteHalf(channel, core, kGain, true, gain);
}

int Gen4_GainAndOffset::StoreUserOffset(int channel, int core, int offset) {
  return WriteHalf(channel, core, kOffset, true, offset);
}

int Gen4_GainAndOffset::GetGain(int channel, int core, int& gain) {
  return ReadHalf(channel, core, kGain, false, gain);
}

int Gen4_GainAndOffset::GetOffset(int channel, int core, int& offset) {
  return ReadHalf(channel, core, kOffset, false, offset);
}

int Gen4_GainAndOffset::GetUserGain(int channel, int core, int& gain) {
  return ReadHalf(channel, core, kGain, true, gain);
}

int Gen4_GainAndOffset::GetUserOffset(int channel, int core, int& offset) {
  return ReadHalf(channel, core, kOffset, true, offset);
}

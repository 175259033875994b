#include "gen4/ips/Gen4_BarrelShifter.h"

#include "ZYNTraceLogger.h"

namespace {
constexpr unsigned kChannels = 44, kEnable = 4, kShift = 8;
}

const std::string& Gen4_BarrelShifter::GetModuleName() const {
  static const std::string name = "BarrelShifter";
  return name;
}

int Gen4_BarrelShifter::Enumerate(unsigned base_address) {
  if (InitAndCheckVersion(base_address, 1, 0, 1, 0) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Module version check failed.\n");
    return -9;
  }
  return CacheRegisters({kChannels, 40}, {0, kEnable});
}

int Gen4_BarrelShifter::GetNofChannels(int& count) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kChannels, v)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the number of barrel shifter channels.\n");
    return rc;
  }
  count = v > 0x7FFFFFFFu ? 0x7FFFFFFF : int(v);
  return 0;
}

int Gen4_BarrelShifter::ValidateChannel(int channel, int& page) {
  int count = 0;
  if (int rc = GetNofChannels(count))
    return rc;
  if (int rc = ValidateIndex("channel", channel, count))
    return rc;
  page = channel + 1;
  return 0;
}

int Gen4_BarrelShifter::ValidateChannel(int channel) {
  int page = 0;
  return ValidateChannel(channel, page);
}

int Gen4_BarrelShifter::SoftReset() { return EnsureEnumerated() ? 0 : -8; }

int Gen4_BarrelShifter::Reset() {
  if (int rc = SoftReset())
    return rc;
  return ResetRegisters();
}

int Gen4_BarrelShifter::Enable(int channel, bool enable) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  return WriteBit(page, kEnable, 0, enable);
}

int Gen4_BarrelShifter::GetEnable(int channel, bool& enable) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kEnable, v))
    return rc;
  enable = v & 1;
  return 0;
}

int Gen4_BarrelShifter::LogStatus(int channel) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned shift = 0, enable = 0;
  if (int rc = ReadRegister(page, kShift, shift))
    return rc;
  if (int rc = ReadRegister(page, kEnable, enable))
    return rc;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Barrel shifter ch %d - Enabled: %u, shift value: %u.\n", channel,
                      enable & 1, shift & 0xF);
  return 0;
}

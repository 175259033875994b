/*
 * Switches the barrel shifter per channel and reports its state. Each channel call first has
 * ValidateChannel check the index and supply the register page, then works on the enable or shift
 * register there. The shift value is only read and logged here, never set. Enumerate has to
 * succeed first, since SoftReset, and with it Reset, returns -8 otherwise.
 */
#include "gen4/ips/Gen4_BarrelShifter.h"

#include "ZYNTraceLogger.h"

namespace {
constexpr unsigned kChannels = 44, kEnable = 4, kShift = 8;
}

Gen4_BarrelShifter::Gen4_BarrelShifter(HWIF& hwif, ZYNTraceLogger& logger)
    : Gen4_IpChannels(hwif, logger, kChannels, "Failed to read the number of barrel shifter channels.\n") {}

const std::string& Gen4_BarrelShifter::GetModuleName() const {
  static const std::string name = "BarrelShifter";
  return name;
}

int Gen4_BarrelShifter::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
  return CacheRegisters({kChannels, 40}, {0, kEnable});
}

// Writes no register; the result only tells whether the module is enumerated.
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
  // Both registers are read before anything is logged, so a failed read leaves no half-filled
  // status line.
  if (int rc = ReadRegister(page, kShift, shift))
    return rc;
  if (int rc = ReadRegister(page, kEnable, enable))
    return rc;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Barrel shifter ch %d - Enabled: %u, shift value: %u.\n", channel,
                      enable & 1, shift & 0xF);
  return 0;
}

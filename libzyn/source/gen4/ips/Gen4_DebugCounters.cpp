/*
 * Logs and clears the event counters of the debug counter channels. The channel count and the
 * mapping from channel to register page come from the Gen4_IpChannels base. Logging walks one
 * table of registers for a channel page, and clearing pulses a reset register, on page 0 for the
 * whole IP or on the channel's own page. Enumerate has to succeed before the other calls reach the
 * device.
 */
#include "gen4/ips/Gen4_DebugCounters.h"

#include "ZYNTraceLogger.h"

namespace {

constexpr unsigned kResetAll = 40, kChannels = 44, kResetChannel = 0;
// The counters of a channel page in register order; the names label the
// log lines.
struct Counter {
  unsigned offset;
  const char* name;
};
// LogCounters reads and prints in this order, so a row added here is logged without any other
// change.
constexpr Counter kCounters[] = {
    {4, "CTR_EVENT"},
    {8, "CTR_RESET_EVENT"},
    {12, "CTR_VALID_EVENT"},
    {16, "CTR_VALID_RESET_EVENT"},
    {20, "CTR_INHIBITED_EVENT"},
    {24, "CTR_INHIBITED_RESET_EVENT"},
    {28, "CTR_RECORD_START"},
    {32, "CTR_RECORD_STOP"},
    {36, "CTR_VALID"},
    {40, "CTR_OVERRANGE"},
};
// The channel loop of LogCounters is sized by the IP's count.
constexpr int kMaxChannels = 8;

} // namespace

Gen4_DebugCounters::Gen4_DebugCounters(HWIF& hwif, ZYNTraceLogger& logger)
    : Gen4_IpChannels(hwif, logger, kChannels, "Failed to read the number of debug counter channels.\n") {}

const std::string& Gen4_DebugCounters::GetModuleName() const {
  static const std::string name = "DebugCounters";
  return name;
}

int Gen4_DebugCounters::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
  return CacheRegisters({kChannels}, {});
}

int Gen4_DebugCounters::LogCounters(int channel) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  for (const Counter& counter : kCounters) {
    unsigned v = 0;
    if (int rc = ReadRegister(page, counter.offset, v))
      return rc;
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Ch%d: %-25s = %u\n", channel, counter.name, v);
  }
  return 0;
}

int Gen4_DebugCounters::LogCounters() {
  int count = 0;
  if (int rc = GetNofChannels(count))
    return rc;
  // A count above 8 is refused with -9 before any channel is read.
  if (count > kMaxChannels) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Firmware reports %d channels but the API only supports %d.\n", count,
                        kMaxChannels);
    return -9;
  }
  int result = 0;
  for (int channel = 0; channel < count; ++channel)
    if (int rc = LogCounters(channel))
      result = rc;
  return result;
}

// The mask of 0 keeps no old bits, so the register becomes 1 and then 0. If the first write fails,
// the second is not tried.
int Gen4_DebugCounters::Pulse(int page, unsigned offset) {
  if (int rc = WriteRegister(page, offset, 0u, 1u))
    return rc;
  return WriteRegister(page, offset, 0u, 0u);
}

int Gen4_DebugCounters::ResetCounters() {
  // Page 0 needs no channel check, so the enumeration check is made here instead.
  if (!EnsureEnumerated())
    return -8;
  return Pulse(0, kResetAll);
}

int Gen4_DebugCounters::ResetCounters(int channel) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  return Pulse(page, kResetChannel);
}

int Gen4_DebugCounters::SoftReset() { return ResetCounters(); }

int Gen4_DebugCounters::Reset() {
  if (int rc = SoftReset())
    return rc;
  return ResetRegisters();
}

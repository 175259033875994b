#include "gen4/ips/Gen4_TriggerDelay.h"

#include "ZYNTraceLogger.h"

namespace {
constexpr unsigned kGlobal = 44;
constexpr unsigned kFormat = 0, kChannelEnable = 8, kDelay = 12;
// The delay register holds 32 bits of steps: a wider counter could take a
// validated delay that the register then truncates.
constexpr unsigned kMaxCounterWidth = 32;
} // namespace

Gen4_TriggerDelay::Gen4_TriggerDelay(HWIF& hwif, ZYNTraceLogger& logger)
    : Gen4_IpChannels(hwif, logger, kCountFromPages, "%s: failed to read the number of channels.\n") {}

const std::string& Gen4_TriggerDelay::GetModuleName() const {
  static const std::string name = "TriggerDelay";
  return name;
}

int Gen4_TriggerDelay::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
  return CacheRegisters({kGlobal}, {kFormat, 4, kChannelEnable, kDelay});
}

int Gen4_TriggerDelay::EnableGlobal(bool enable) {
  if (!EnsureEnumerated())
    return -8;
  return WriteBit(0, kGlobal, 0, enable);
}

int Gen4_TriggerDelay::EnableChannel(int channel, bool enable) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  return WriteBit(page, kChannelEnable, 0, enable);
}

int Gen4_TriggerDelay::GetTriggerDelayResolution(int channel, unsigned& resolution) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kFormat, v))
    return rc;
  resolution = v & 0xFF;
  return 0;
}

int Gen4_TriggerDelay::GetMaxTriggerDelay(int channel, unsigned long& maximum) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kFormat, v))
    return rc;
  const unsigned width = (v >> 8) & 0x3F;
  if (((v >> 14) & 0x3) != 0 || width > kMaxCounterWidth) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported max trigger delay (internal error)\n");
    return -9;
  }
  maximum = (v & 0xFF) * ((1ul << width) - 1);
  return 0;
}

int Gen4_TriggerDelay::GetTriggerDelay(int channel, unsigned long& delay) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned steps = 0, resolution = 0;
  if (int rc = ReadRegister(page, kDelay, steps))
    return rc;
  if (int rc = GetTriggerDelayResolution(channel, resolution))
    return rc;
  delay = (unsigned long)steps * resolution;
  return 0;
}

int Gen4_TriggerDelay::ValidateTriggerDelay(int channel, unsigned long delay) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ValidateChannel(channel))
    return rc;
  unsigned long maximum = 0;
  unsigned resolution = 0;
  if (int rc = GetMaxTriggerDelay(channel, maximum))
    return rc;
  if (int rc = GetTriggerDelayResolution(channel, resolution))
    return rc;
  if (resolution == 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported trigger delay resolution (internal error)\n");
    return -9;
  }
  if (delay > maximum) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported trigger delay %lu. Supported range [%u, %lu]\n", delay,
                        resolution, maximum);
    return -1;
  }
  if (delay % resolution != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unsupported trigger delay %lu. Trigger delay must be a multiple of %u.\n", delay, resolution);
    return -1;
  }
  return 0;
}

int Gen4_TriggerDelay::SetTriggerDelay(int channel, unsigned long delay) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ValidateTriggerDelay(channel, delay))
    return rc;
  unsigned resolution = 0;
  if (int rc = GetTriggerDelayResolution(channel, resolution))
    return rc;
  if (resolution == 0)
    return -9;
  int page = channel + 1;
  // At most 2^32 - 1 steps: the counter width is at most 32 bits.
  const unsigned steps = unsigned(delay / resolution);
  if (int rc = WriteBit(page, kChannelEnable, 0, false))
    return rc;
  if (int rc = WriteRegister(page, kDelay, 0u, steps))
    return rc;
  if (steps != 0)
    if (int rc = WriteBit(page, kChannelEnable, 0, true))
      return rc;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Setting trigger delay to %lu for channel %d.\n", delay, channel);
  return 0;
}

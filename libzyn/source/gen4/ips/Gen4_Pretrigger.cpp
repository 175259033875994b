/*
 * Reads, checks and sets the pretrigger length of each channel. The IP itself reports the maximum
 * and the granularity per channel, and SetPretrigger writes a value only after ValidatePretrigger
 * has compared it with both. The getters share ReadChannel, which maps the channel to its page.
 */
#include "gen4/ips/Gen4_Pretrigger.h"

#include "ZYNTraceLogger.h"

namespace {
constexpr unsigned kControl = 40, kChannels = 44;
constexpr unsigned kGranularity = 4, kMaximum = 8, kPretrigger = 12;
} // namespace

Gen4_Pretrigger::Gen4_Pretrigger(HWIF& hwif, ZYNTraceLogger& logger)
    : Gen4_IpChannels(hwif, logger, kChannels, "%s: failed to read the number of channels.\n") {}

const std::string& Gen4_Pretrigger::GetModuleName() const {
  static const std::string name = "Pretrigger";
  return name;
}

int Gen4_Pretrigger::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
  // The first list names offsets on the common page, the second those on the channel pages.
  return CacheRegisters({kControl, kChannels}, {0, kGranularity, kMaximum, kPretrigger});
}

int Gen4_Pretrigger::SoftReset() { return PulseBit(kControl, 0); }

// Restores the registers first and pulses the reset bit last; a failed restore skips the pulse.
int Gen4_Pretrigger::Reset() {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ResetRegisters())
    return rc;
  return SoftReset();
}

// Assigns value only after a successful read, so the caller's variable survives a failure.
int Gen4_Pretrigger::ReadChannel(int channel, unsigned offset, unsigned long& value) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, offset, v))
    return rc;
  value = v;
  return 0;
}

int Gen4_Pretrigger::GetPretrigger(int channel, unsigned long& value) {
  return ReadChannel(channel, kPretrigger, value);
}
int Gen4_Pretrigger::GetMaximumPretrigger(int channel, unsigned long& value) {
  return ReadChannel(channel, kMaximum, value);
}
int Gen4_Pretrigger::GetPretriggerGranularity(int channel, unsigned long& value) {
  return ReadChannel(channel, kGranularity, value);
}

int Gen4_Pretrigger::ValidatePretrigger(int channel, unsigned long value) {
  int page = 0;
  return ValidatePretrigger(channel, value, page);
}

// Also hands back the channel's page, which spares SetPretrigger a second lookup.
int Gen4_Pretrigger::ValidatePretrigger(int channel, unsigned long value, int& page) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned long maximum = 0, granularity = 0;
  if (int rc = GetMaximumPretrigger(channel, maximum)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the maximum pretrigger length.\n");
    return rc;
  }
  if (value > maximum) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "The requested pretrigger value %lu is outside allowed range of [0, %lu].\n", value, maximum);
    return -1;
  }
  if (int rc = GetPretriggerGranularity(channel, granularity)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the pretrigger granularity.\n");
    return rc;
  }
  // A zero granularity must stop here, since the remainder below would divide by zero.
  if (granularity == 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid pretrigger granularity '0' (internal error).\n");
    return -9;
  }
  // With a granularity of 16, 48 passes and 40 fails with remainder 8. A pretrigger of 0 passes
  // for every granularity.
  if (value % granularity != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The requested pretrigger value %lu is not a multiple of %lu.\n", value,
                        granularity);
    return -1;
  }
  return 0;
}

int Gen4_Pretrigger::SetPretrigger(int channel, unsigned long value) {
  int page = 0;
  if (int rc = ValidatePretrigger(channel, value, page))
    return rc;
  // The page comes from the validation above, and the mask of 0 replaces the whole register.
  return WriteRegister(page, kPretrigger, 0u, unsigned(value));
}

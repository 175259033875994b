/*
 * Sets the level and arm hysteresis of each channel, the page 0 matrix that collects channel
 * events, and the routing register that picks which event triggers a channel. Enumerate has to
 * succeed before parameters or routing are touched; until then those calls answer -8. Settings are
 * checked against limits read from the device before they are written, and the channel is then
 * reset so that it starts from the new values. Calls that handle a parameter set return the set's
 * size on success, so callers compare with that size; the other calls return 0.
 */
#include "gen4/ips/Gen4_LevelTrigger.h"
#include "gen4/ips/Gen4_EdgeBits.h"
#include "gen4/ips/Gen4_LogCall.h"
#include "json/ParameterSetChecks.h"

#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

using LogHelpers::Stringify;

namespace {
// Page 0.
constexpr unsigned kNofChannels = 0x28, kCtrl = 0x2C, kMatrix = 0x34;
constexpr unsigned kCtrlEn = 1u << 0;
// Channel pages.
constexpr unsigned kMax = 0x08, kMin = 0x0C, kChannelControl = 0x18, kLevel = 0x1C, kLevel2 = 0x20, kHysteresis = 0x24,
                   kHysteresis2 = 0x28, kRouting = 0x34, kEvents0 = 0x38, kEvents1 = 0x3C;
constexpr unsigned kChannelEnable = 1u << 0, kChannelReset = 1u << 1;
// A mask and the value written under it: the mask covers bits 2, 3 and 5 (0x2C), and the value
// 0x08 sets bit 3 while clearing bits 2 and 5.
constexpr unsigned kModeBits = (1u << 2) | (1u << 3) | (1u << 5), kModeValue = 1u << 3;
// Low bits of the routing register. The same register holds a rising mask in bits 8 to 15 and a
// falling mask in bits 16 to 23, one bit per source channel.
constexpr unsigned kRoutingDrives = 1u << 0, kRoutingMatrix = 1u << 1;
// Success values of the parameter calls. A result different from the size is an error code, so
// testing for nonzero would take success for failure.
constexpr int kLevelSize = 144, kMatrixSize = 80, kChannelSize = 16;
constexpr int kMaxChannels = 8;
} // namespace

Gen4_LevelTrigger::Gen4_LevelTrigger(HWIF& hwif, ZYNTraceLogger& logger)
    : Gen4_IpChannels(hwif, logger, kNofChannels, "%s: failed to read the number of channels.\n") {}

const std::string& Gen4_LevelTrigger::GetModuleName() const {
  static const std::string name = "LevelTrigger";
  return name;
}

// The event registers 0x38 and 0x3C are left out of the cached list too, so that GetNofEvents sees
// counts that change without a write from here.
int Gen4_LevelTrigger::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 2, 0, 2, 1))
    return rc;
  // CTRL and the channel control stay volatile.
  return CacheRegisters({kNofChannels, 0x30, kMatrix}, {0x00, 0x04, kMax, kMin, 0x10, kLevel, kLevel2, kHysteresis,
                                                        kHysteresis2, 0x2C, 0x30, kRouting});
}

int Gen4_LevelTrigger::GetNofMaskedChannels(int& count) {
  if (int rc = GetNofChannels(count))
    return rc;
  // Both the parameter arrays and the bit masks end at eight channels. In the matrix register a
  // ninth channel (index 8) would have its rising bit at 1 << 8, which is the falling bit of
  // channel 0.
  if (count > kMaxChannels) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Read invalid number of channels from device: %d. API supports up to %d (internal error).\n",
                        count, kMaxChannels);
    return -9;
  }
  return 0;
}

int Gen4_LevelTrigger::Enable(bool enable) {
  if (!EnsureEnumerated())
    return -8;
  // Below 2.1 nothing is written and success is returned, so callers need no version test of their
  // own.
  if (!IpVersionGreaterOrEqual(2, 1))
    return 0;
  // The bit stops the level triggers: 0 lets them run.
  if (enable) {
    if (int rc = WriteRegister(0, kCtrl, ~kCtrlEn, 0u)) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                                "WriteRegister(0, Page0::CTRL, ~CTRL::EN_MASK, 0) failed with code %d\n", rc);
      return rc;
    }
    return 0;
  }
  // The mask argument names the bits to keep: ~kCtrlEn leaves the rest of CTRL as it was and
  // replaces bit 0 alone.
  if (int rc = WriteRegister(0, kCtrl, ~kCtrlEn, kCtrlEn)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::CTRL, ~CTRL::EN_MASK, CTRL::EN_MASK) failed with code %d\n", rc);
    return rc;
  }
  return 0;
}

int Gen4_LevelTrigger::GetLimits(int channel, long& max, long& min) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kMax, v)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the maximum sample value.\n");
    return rc;
  }
  // The register holds a 32-bit two's complement number. Going through int32_t keeps the sign:
  // 0xFFFF8000 becomes -32768, while a direct conversion to a 64-bit long would give 4294934528.
  max = int32_t(v);
  if (int rc = ReadRegister(page, kMin, v)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the minimum sample value.\n");
    return rc;
  }
  min = int32_t(v);
  return 0;
}

int Gen4_LevelTrigger::ValidateLevel(int channel, long level, const std::string& name) {
  long max = 0, min = 0;
  if (int rc = GetLimits(channel, max, min))
    return rc;
  // Both limits are allowed values themselves.
  if (level < min || level > max) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid %s '%ld' specified for channel %d, supported range [%ld, %ld].\n", name.c_str(), level,
                        channel, min, max);
    return -1;
  }
  return 0;
}

int Gen4_LevelTrigger::ValidateHysteresis(int channel, long hysteresis, const std::string& name) {
  long max = 0, min = 0;
  if (int rc = GetLimits(channel, max, min))
    return rc;
  // Hysteresis is a distance, not a sample value, so its bound is the whole span. With limits of
  // -32768 and 32767, 65535 is accepted and 65536 refused.
  if (hysteresis < 0 || hysteresis > max - min) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid %s '%ld' specified for channel %d, supported range is [0, %ld].\n", name.c_str(),
                        hysteresis, channel, max - min);
    return -1;
  }
  return 0;
}

// --- Level set ------------------------------------------------------------

int Gen4_LevelTrigger::InitializeParameters(ZYNEventSourceLevelParameters& p) {
  if (!EnsureEnumerated())
    return -8;
  int count = 0;
  if (int rc = GetNofMaskedChannels(count))
    return rc;
  // Clearing the whole set first leaves the channels beyond the device's count at zero; the loop
  // then gives defaults to the existing ones.
  p = {};
  p.id = ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL;
  for (int c = 0; c < count; ++c) {
    p.channel[c].level = 0;
    p.channel[c].arm_hysteresis = 100;
  }
  p.magic = zyn::kParameterMagic;
  return kLevelSize;
}

int Gen4_LevelTrigger::ValidateParameters(const ZYNEventSourceLevelParameters& p) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc =
          zyn::CheckSetId(m_logger, p.id, ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL, "level trigger event source parameters"))
    return rc;
  if (int rc = zyn::CheckSetMagic(m_logger, p.magic, "level trigger event source"))
    return rc;
  int count = 0;
  if (int rc = GetNofMaskedChannels(count))
    return rc;
  int result = kLevelSize;
  // Every channel is checked even after a failure, so one call logs all faults. The code of the
  // last failing channel is returned, and within a channel the hysteresis code goes before the
  // level code.
  for (int c = 0; c < count; ++c) {
    const int level = ValidateLevel(c, long(p.channel[c].level), "trigger level");
    const int hysteresis = ValidateHysteresis(c, long(p.channel[c].arm_hysteresis), "trigger arm hysteresis");
    if (hysteresis != 0)
      result = hysteresis;
    else if (level != 0)
      result = level;
  }
  return result;
}

int Gen4_LevelTrigger::SetParameters(const ZYNEventSourceLevelParameters& p) {
  if (!EnsureEnumerated())
    return -8;
  // The whole set is checked before the first write, so a bad value in the last channel leaves the
  // earlier channels untouched.
  const int valid = ValidateParameters(p);
  if (valid != kLevelSize)
    return valid;
  int count = 0;
  if (int rc = GetNofMaskedChannels(count))
    return rc;
  // From 2.1 on this stops all level triggers for the update, and nothing here starts them again:
  // the caller has to follow with Enable(true). Below 2.1 it does nothing and each channel is
  // switched off on its own instead.
  GEN4_LOG_CALL(Enable(false));
  for (int c = 0; c < count; ++c) {
    const int rc = SetParameters(c, p.channel[c]);
    if (rc != kChannelSize)
      return rc;
  }
  return kLevelSize;
}

int Gen4_LevelTrigger::GetParameters(ZYNEventSourceLevelParameters& p) {
  const int init = InitializeParameters(p);
  if (init != kLevelSize)
    return init;
  int count = 0;
  if (int rc = GetNofMaskedChannels(count))
    return rc;
  for (int c = 0; c < count; ++c) {
    const int rc = GetParameters(c, p.channel[c]);
    if (rc != kChannelSize)
      return rc;
  }
  return kLevelSize;
}

int Gen4_LevelTrigger::SetParameters(int channel, const ZYNEventSourceLevelParametersChannel& p) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  // Both checks log; the hysteresis failure answers first, as in the whole set.
  const int level_valid = ValidateLevel(channel, long(p.level), "trigger level");
  const int hysteresis_valid = ValidateHysteresis(channel, long(p.arm_hysteresis), "trigger arm hysteresis");
  if (hysteresis_valid != 0)
    return hysteresis_valid;
  if (level_valid != 0)
    return level_valid;
  // Before 2.1 the channel is switched off around its update; later the
  // whole IP is stopped instead.
  const bool bracket = !IpVersionGreaterOrEqual(2, 1);
  if (bracket)
    if (int rc = WriteRegister(page, kChannelControl, ~kChannelEnable, 0u))
      return rc;
  // Keeps the low 32 bits, which preserves negative levels: -1 is written as 0xFFFFFFFF and
  // GetParameters turns it back into -1. The limit checks above have already refused values that
  // do not fit.
  const unsigned level = unsigned(uint64_t(p.level) & 0xFFFFFFFFu);
  const unsigned hysteresis = unsigned(uint64_t(p.arm_hysteresis) & 0xFFFFFFFFu);
  if (int rc = WriteRegister(page, kLevel, 0, level))
    return rc;
  if (int rc = WriteRegister(page, kLevel2, 0, 0u))
    return rc;
  if (int rc = WriteRegister(page, kHysteresis, 0, hysteresis))
    return rc;
  // The same hysteresis goes into both registers, while the second level register is set to 0.
  // GetParameters reads the first of each pair back.
  if (int rc = WriteRegister(page, kHysteresis2, 0, hysteresis))
    return rc;
  // Changes the mode bits alone; the enable bit in the same register keeps the state given to it
  // above.
  if (int rc = WriteRegister(page, kChannelControl, ~kModeBits, kModeValue))
    return rc;
  if (bracket)
    if (int rc = WriteRegister(page, kChannelControl, ~kChannelEnable, kChannelEnable))
      return rc;
  // Comes after all settings are written, so the channel restarts with the new level and
  // hysteresis rather than with state from the old ones.
  if (int rc = Reset(channel))
    return rc;
  return kChannelSize;
}

int Gen4_LevelTrigger::GetParameters(int channel, ZYNEventSourceLevelParametersChannel& p) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kLevel, v))
    return rc;
  p.level = int32_t(v);
  if (int rc = ReadRegister(page, kHysteresis, v))
    return rc;
  // Unlike the level, the hysteresis is never negative and is taken over without sign extension.
  p.arm_hysteresis = v;
  return kChannelSize;
}

// --- Level-matrix set -----------------------------------------------------

int Gen4_LevelTrigger::InitializeParameters(ZYNEventSourceLevelMatrixParameters& p) {
  if (!EnsureEnumerated())
    return -8;
  int count = 0;
  if (int rc = GetNofMaskedChannels(count))
    return rc;
  p = {};
  p.id = ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL_MATRIX;
  for (int c = 0; c < count; ++c) {
    p.channel[c].enabled = 0;
    p.channel[c].edge = ZYN_EDGE_RISING;
  }
  p.magic = zyn::kParameterMagic;
  return kMatrixSize;
}

int Gen4_LevelTrigger::ValidateParameters(const ZYNEventSourceLevelMatrixParameters& p) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = zyn::CheckSetId(m_logger, p.id, ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL_MATRIX,
                               "level trigger event source matrix parameters"))
    return rc;
  if (int rc = zyn::CheckSetMagic(m_logger, p.magic, "level trigger event source matrix"))
    return rc;
  int count = 0;
  if (int rc = GetNofMaskedChannels(count))
    return rc;
  int result = kMatrixSize;
  // The edge of a disabled channel is not looked at. The cast to unsigned lets one comparison
  // refuse negative values too: -1 becomes 4294967295, which is above 2.
  for (int c = 0; c < count; ++c)
    if (p.channel[c].enabled && unsigned(p.channel[c].edge) > 2) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Invalid edge specified for the level trigger event matrix channel %d input: '%s'.\n", c,
                          Stringify(p.channel[c].edge).c_str());
      result = -1;
    }
  return result;
}

int Gen4_LevelTrigger::SetParameters(const ZYNEventSourceLevelMatrixParameters& p) {
  if (!EnsureEnumerated())
    return -8;
  int count = 0;
  if (int rc = GetNofMaskedChannels(count))
    return rc;
  unsigned bits = 0;
  for (int c = 0; c < count; ++c) {
    if (!p.channel[c].enabled)
      continue;
    unsigned edge_bits = 0;
    // Channel c uses bit c for rising and bit 8 + c for falling: channel 2 gives 0x0004, 0x0400,
    // or 0x0404 for both edges. A refused edge returns before the register is written, so the
    // previous matrix stays in force.
    if (!EdgeBits(p.channel[c].edge, 1u << c, 1u << (8 + c), edge_bits))
      return -1;
    bits |= edge_bits;
  }
  // Replaces the low 16 bits in a single write, which also removes channels that were enabled
  // before and are not in this set. The upper half is kept.
  if (int rc = WriteRegister(0, kMatrix, ~0xFFFFu, bits))
    return rc;
  return kMatrixSize;
}

int Gen4_LevelTrigger::GetParameters(ZYNEventSourceLevelMatrixParameters& p) {
  const int init = InitializeParameters(p);
  if (init != kMatrixSize)
    return init;
  int count = 0;
  if (int rc = GetNofMaskedChannels(count))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kMatrix, v))
    return rc;
  for (int c = 0; c < count; ++c) {
    const bool rising = (v >> c) & 1u, falling = (v >> (8 + c)) & 1u;
    // The register has no separate enable bit: a channel counts as enabled when either edge bit is
    // set. The edge given for a disabled channel is not stored and so cannot be read back.
    p.channel[c].enabled = rising || falling;
    p.channel[c].edge = EdgeOfBits(rising, falling);
  }
  return kMatrixSize;
}

// --- Channel trigger ------------------------------------------------------

int Gen4_LevelTrigger::SourceToChannel(ZYNEventSource source, int& channel) {
  if (source == ZYN_EVENT_SOURCE_LEVEL)
    return 0;
  if (source >= ZYN_EVENT_SOURCE_LEVEL_CHANNEL0 && source <= ZYN_EVENT_SOURCE_LEVEL_CHANNEL7) {
    // Relies on the eight channel sources having consecutive enum values, as ChannelToSource does
    // in the other direction.
    channel = int(source) - int(ZYN_EVENT_SOURCE_LEVEL_CHANNEL0);
    return 0;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Cannot map event source '%s' to a level trigger channel.\n",
                      Stringify(source).c_str());
  return -1;
}

int Gen4_LevelTrigger::ChannelToSource(int channel, ZYNEventSource& source) {
  if (channel < 0 || channel >= kMaxChannels) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Cannot map channel '%d' to a level trigger event source.\n", channel);
    return -1;
  }
  source = ZYNEventSource(int(ZYN_EVENT_SOURCE_LEVEL_CHANNEL0) + channel);
  return 0;
}

int Gen4_LevelTrigger::ValidateSource(ZYNEventSource source) {
  // Without a channel of its own to refer to, LEVEL is checked as channel 0 here, so it passes on
  // a device with at least one channel.
  int channel = 0;
  return ValidateSource(source, channel);
}

int Gen4_LevelTrigger::ValidateSource(ZYNEventSource source, int& channel) {
  if (int rc = SourceToChannel(source, channel))
    return rc;
  int count = 0;
  if (int rc = GetNofMaskedChannels(count))
    return rc;
  // Needed after the mapping because the enum always names eight channels. With two channels,
  // LEVEL_CHANNEL5 maps to 5 and is refused; LEVEL with a caller's channel of 5 is refused the
  // same way.
  if (channel < 0 || channel >= count) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid level trigger event source '%s'. The digitizer supports channels [0, %d].\n",
                        Stringify(source).c_str(), count - 1);
    return -1;
  }
  return 0;
}

// Turns a source and edge into the one-bit masks of the routing register. For the matrix there is
// no source channel, so the bit of the channel being set up carries the edge, and
// GetChannelTriggerSource can recover it later. The range test there must precede the shifts,
// since shifting by a negative or too large count is undefined.
int Gen4_LevelTrigger::ValidateChannelTriggerSource(int channel, ZYNEventSource source, ZYNEdge edge, unsigned& rising,
                                                    unsigned& falling, bool& matrix) {
  matrix = source == ZYN_EVENT_SOURCE_LEVEL_MATRIX;
  int k = channel;
  if (!matrix) {
    if (int rc = ValidateSource(source, k))
      return rc;
  } else if (k < 0 || k >= kMaxChannels) {
    return -1; // the channel check reports it
  }
  switch (edge) {
  case ZYN_EDGE_RISING:
    rising = 1u << k;
    falling = 0;
    return 0;
  case ZYN_EDGE_BOTH:
    rising = falling = 1u << k;
    return 0;
  case ZYN_EDGE_FALLING:
    rising = 0;
    falling = 1u << k;
    return 0;
  default:
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported edge value %d.\n", int(edge));
    return -1;
  }
}

int Gen4_LevelTrigger::ValidateChannelTriggerSource(int channel, ZYNEventSource source, ZYNEdge edge) {
  if (!EnsureEnumerated())
    return -8;
  unsigned rising = 0, falling = 0;
  bool matrix = false;
  // Both checks run before either result is used, so a call with a bad source and a bad channel
  // logs both. The source's code is the one returned.
  const int source_rc = ValidateChannelTriggerSource(channel, source, edge, rising, falling, matrix);
  const int channel_rc = ValidateChannel(channel);
  return source_rc != 0 ? source_rc : channel_rc;
}

int Gen4_LevelTrigger::SetChannelTriggerSource(int channel, ZYNEventSource source, ZYNEdge edge) {
  if (!EnsureEnumerated())
    return -8;
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned rising = 0, falling = 0;
  bool matrix = false;
  if (int rc = ValidateChannelTriggerSource(channel, source, edge, rising, falling, matrix))
    return rc;
  // Channel 1 triggered by the falling edge of LEVEL_CHANNEL2 gives 0x04 << 16 = 0x00040000.
  // Channel 1 triggered by the matrix on a rising edge gives 0x02 | (0x02 << 8) = 0x0202.
  const unsigned value = (matrix ? kRoutingMatrix : 0u) | (rising << 8) | (falling << 16);
  // Bit 0 is kept, so choosing a source does not change whether the channel drives a trigger;
  // EnableAsTriggerSource changes that bit and nothing else.
  return WriteRegister(page, kRouting, ~(kRoutingMatrix | 0x00FFFF00u), value);
}

int Gen4_LevelTrigger::EnableAsTriggerSource(int channel, bool enable) {
  if (!EnsureEnumerated())
    return -8;
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  return WriteRegister(page, kRouting, ~kRoutingDrives, enable ? kRoutingDrives : 0u);
}

int Gen4_LevelTrigger::GetEnableAsTriggerSource(int channel, bool& enable) {
  if (!EnsureEnumerated())
    return -8;
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kRouting, v))
    return rc;
  enable = v & kRoutingDrives;
  return 0;
}

int Gen4_LevelTrigger::GetChannelTriggerSource(int channel, ZYNEventSource& source, ZYNEdge& edge) {
  if (!EnsureEnumerated())
    return -8;
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(page, kRouting, v))
    return rc;
  const unsigned rising = (v >> 8) & 0xFFu, falling = (v >> 16) & 0xFFu;
  if (v & kRoutingMatrix) {
    source = ZYN_EVENT_SOURCE_LEVEL_MATRIX;
    // A bit set in both masks means both edges, as SetChannelTriggerSource writes it. With both
    // masks empty the answer is rising.
    edge = (rising & falling) != 0 ? ZYN_EDGE_BOTH : falling == 0 ? ZYN_EDGE_RISING : ZYN_EDGE_FALLING;
    return 0;
  }
  // LEVEL is not stored as such: set on channel 3, it reads back as LEVEL_CHANNEL3.
  return EdgeMaskToTriggerSource(rising, falling, source, edge);
}

int Gen4_LevelTrigger::EdgeMaskToTriggerSource(unsigned rising, unsigned falling, ZYNEventSource& source,
                                               ZYNEdge& edge) {
  // The lowest channel with a bit in either mask wins and higher ones are ignored. Rising 0x04
  // with falling 0x04 gives LEVEL_CHANNEL2 on both edges; rising 0x02 with falling 0x04 gives
  // LEVEL_CHANNEL1, rising. Two empty masks have no source and end in the error below.
  for (int k = 0; k < kMaxChannels; ++k) {
    const bool r = (rising >> k) & 1u, f = (falling >> k) & 1u;
    if (!r && !f)
      continue;
    edge = EdgeOfBits(r, f);
    return ChannelToSource(k, source);
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Cannot map bitmasks 0x%02X, 0x%02X to a level trigger event source.\n",
                      rising, falling);
  return -1;
}

int Gen4_LevelTrigger::Reset(int channel) {
  if (!EnsureEnumerated())
    return -8;
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  // Writes 0, 1, 0 to the reset bit. The first 0 makes sure the 1 is a real change even if the bit
  // was left set, and the last one releases the channel. The enable and mode bits are kept
  // throughout.
  for (unsigned value : {0u, kChannelReset, 0u})
    if (int rc = WriteRegister(page, kChannelControl, ~kChannelReset, value))
      return rc;
  return 0;
}

int Gen4_LevelTrigger::GetNofEvents(int channel, long& first, long& second) {
  if (!EnsureEnumerated())
    return -8;
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  // The two registers are read one after the other, so events arriving in between can show in the
  // second and not in the first. The outputs are set only when both reads succeed.
  unsigned a = 0, b = 0;
  if (int rc = ReadRegister(page, kEvents0, a))
    return rc;
  if (int rc = ReadRegister(page, kEvents1, b))
    return rc;
  first = a;
  second = b;
  return 0;
}

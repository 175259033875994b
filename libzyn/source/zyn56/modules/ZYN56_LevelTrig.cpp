/*
 * Sets up per-channel level triggers through one register set shared by all channels. A
 * per-channel setter selects its channel with TargetChannel, writes the new values and raises that
 * setting's bit in the update row, in that order. SetParameters has to come first, because the
 * channel count starts at 0 and ValidateChannel then refuses every channel. The family row picks
 * level units, update style and channel checking, so the shared methods serve both derived
 * classes. Enable states are remembered in members and the getters for them answer from there
 * without reading a register.
 */
#include "zyn56/modules/ZYN56_LevelTrig.h"

using zyn56::kAbsent;

namespace leveltrig {
// Takes raw ADC codes, strobes its update bits and leaves channel checks to the callers of
// TargetChannel. Its 14 rows include the matrix row at 0x3C.
const Family kZYN5{zyn56::kZYN5LevelTrig, 14, false, true, false};
// Takes levels in units of 64 codes. Its 13 rows end before kMatrix, so shared code must not touch
// that row.
const Family kZYN6{zyn56::kZYN6LevelTrig, 13, true, false, true};
} // namespace leveltrig

// ZYN6 maps the first 13 rows (up to 0x38).
const unsigned int ZYN56_LevelTrig::m_rf_addr[14][2] = {
    {0x00, kAbsent}, {0x04, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent},
    {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent}, {0x28, kAbsent}, {0x2C, kAbsent},
    {0x30, kAbsent}, {0x34, kAbsent}, {0x38, kAbsent}, {0x3C, kAbsent}};

namespace {
// These are row numbers of m_rf_addr, not byte offsets: kControl = 2 is offset 0x10 and kMatrix =
// 13 is 0x3C.
constexpr unsigned int kControl = 2, kUpdate = 3, kRouting = 4, kLevel = 5, kResetHyst = 6, kArmHyst = 7,
                       kResetArmHyst = 8, kWindow = 9, kCounters = 10, kMaxSequence = 11, kSequence = 12, kMatrix = 13;
bool In16Bits(int v) { return v >= -32768 && v <= 32767; }
} // namespace

// The base class gets the row count from the family, while m_family only refers to the row, which
// must therefore outlive the module.
ZYN56_LevelTrig::ZYN56_LevelTrig(GenMod_Register* reg, ZYNTraceLogger* logger, const leveltrig::Family& family)
    : ZYN56_Module(reg, logger, family.frame, m_rf_addr, family.map_size), m_family(family) {}

// Each group of settings has its own bit here: 0 levels, 1 window, 2 target channel, 3 channel
// source, 4 channel mode, 5 auxiliary source, 6 counters, 7 sequence, 8 and 9 matrix. A new
// setting needs a bit of its own.
int ZYN56_LevelTrig::Update(unsigned int bit) {
  return m_family.strobe_updates ? Strobe(kUpdate, bit) : Pulse(kUpdate, bit);
}

// The level-unit flag also tells how the count is stored: one number for all channels, or an array
// with an entry per channel. The index is not checked here, so callers validate the channel first.
// A stored count of 0 still returns true.
bool ZYN56_LevelTrig::ParallelSamples(unsigned int channel, unsigned int& p) const {
  if (m_family.levels_in_64_codes) {
    p = m_parallel_samples;
    return true;
  }
  if (!m_parallel_array)
    return false;
  p = m_parallel_array[channel - 1];
  return true;
}

// Channels are numbered from 1. The eight-channel limit also keeps channel - 1 inside
// m_mode_enable.
int ZYN56_LevelTrig::ValidateChannel(unsigned int channel) {
  // The driver keeps its per-channel flags for eight channels.
  if (channel >= 1 && channel <= m_nof_channels && channel <= kMaxChannels)
    return 1;
  ZYN56_ERROR("ValidateChannel", "Invalid target channel %u.\n", channel);
  return 0;
}

// Later per-channel writes apply to the channel chosen here, so this comes before them. The field
// in bits 7 to 10 counts from 0: channel 3 is written as 2.
int ZYN56_LevelTrig::TargetChannel(unsigned int channel) {
  if (m_family.target_validates && !ValidateChannel(channel))
    return 0;
  return WriteField(kControl, 7, 10, channel - 1) && Update(2);
}

int ZYN56_LevelTrig::Enable(bool enable) {
  if (!WriteBit(kControl, 1, enable)) {
    ZYN56_ERROR("Enable", "Failed to %s level trigger.\n", enable ? "enable" : "disable");
    return 0;
  }
  // Reached only after the write succeeded, so GetEnabled reports the last state that was really
  // written.
  m_enabled = enable;
  return 1;
}

int ZYN56_LevelTrig::GetEnabled(bool* enabled) {
  if (!enabled) {
    ZYN56_ERROR("GetEnabled", "Invalid reference to memory.\n");
    return 0;
  }
  *enabled = m_enabled;
  return 1;
}

int ZYN56_LevelTrig::SetupLevelTrig(unsigned int channel, int level, int reset_hysteresis, int trigger_arm_hysteresis,
                                    int reset_arm_hysteresis, unsigned int trigger_edge, unsigned int reset_edge) {
  static const char* const fn = "SetupLevelTrig";
  if (!ValidateChannel(channel))
    return 0;
  // All four values are checked before the first write, so a rejected call leaves the registers as
  // they were.
  if (!In16Bits(level)) {
    ZYN56_ERROR(fn, "Trigger level (%d) out of range [-32768, 32767]\n.", level);
    return 0;
  }
  if (!In16Bits(reset_hysteresis)) {
    ZYN56_ERROR(fn, "Reset hysteresis (%d) out of range [-32768, 32767]\n.", reset_hysteresis);
    return 0;
  }
  if (!In16Bits(trigger_arm_hysteresis)) {
    ZYN56_ERROR(fn, "Trigger arm hysteresis (%d) out of range [-32768, 32767]\n.", trigger_arm_hysteresis);
    return 0;
  }
  if (!In16Bits(reset_arm_hysteresis)) {
    ZYN56_ERROR(fn, "Reset arm hysteresis (%d) out of range [-32768, 32767]\n.", reset_arm_hysteresis);
    return 0;
  }
  int words[4] = {level, reset_hysteresis, trigger_arm_hysteresis, reset_arm_hysteresis};
  // Level 100 becomes (100 + 63) >> 6 = 2, that is 128 codes, for a nonzero trigger_edge, and 100
  // >> 6 = 1, that is 64 codes, for zero.
  if (m_family.levels_in_64_codes) {
    // The level rounds toward the side the edge crosses from.
    words[0] = trigger_edge != 0 ? (level + 63) >> 6 : level >> 6;
    // Positive hystereses round up, so a small one does not vanish: 1 gives 64 / 64 = 1, and 65
    // gives 128 / 64 = 2.
    for (int i = 1; i < 4; ++i)
      words[i] = (words[i] + 63) / 64;
  }
  // The chain stops at the first failure. Update(0) stands last so the levels and edge bits are
  // taken over together; after an earlier failure it is not raised.
  const bool ok = TargetChannel(channel) && Write(kLevel, 0, unsigned(words[0])) &&
                  Write(kResetHyst, 0, unsigned(words[1])) && Write(kArmHyst, 0, unsigned(words[2])) &&
                  Write(kResetArmHyst, 0, unsigned(words[3])) && WriteBit(kControl, 2, trigger_edge == 0) &&
                  WriteBit(kControl, 3, reset_edge == 0) && WriteBit(kControl, 5, false) &&
                  WriteBit(kControl, 6, true) && Update(0);
  if (!ok) {
    ZYN56_ERROR(fn, "Failed to set up vertical settings for level trigger channel %u.\n", channel);
    return 0;
  }
  return 1;
}

// The length is given in samples but written in groups of parallel samples: 128 samples at 8 in
// parallel are written as 16. A length equal to the parallel count is accepted and written as 1.
int ZYN56_LevelTrig::SetTrailingEdgeWindow(unsigned int channel, unsigned int length, unsigned int enable) {
  static const char* const fn = "SetTrailingEdgeWindow";
  unsigned int p = 0;
  if (!ValidateChannel(channel) || !ParallelSamples(channel, p))
    return 0;
  if (length < p) {
    ZYN56_ERROR(fn, "Trailing edge window length must be greater than %u.\n", p);
    return 0;
  }
  // This has to precede the modulo below, which would divide by zero. The comparison above lets p
  // = 0 through, since no unsigned length is less than 0.
  if (p == 0) {
    ZYN56_ERROR(fn, "Invalid number of parallel samples '0'.\n");
    return 0;
  }
  if (length % p != 0) {
    ZYN56_ERROR(fn, "The trailing edge window length must be a multiple of %u.\n", p);
    return 0;
  }
  if (!TargetChannel(channel) || !WriteBit(kControl, 4, enable != 0) || !Write(kWindow, 0, length / p) || !Update(1)) {
    ZYN56_ERROR(fn, "Failed to set up horizontal settings for level trigger channel %u.\n", channel);
    return 0;
  }
  return 1;
}

// Both channels count from 1 and are checked before either is used. The routing row also holds the
// mode bit and the auxiliary source, so only bits 2 to 5 are written.
int ZYN56_LevelTrig::ChannelSourceSelect(unsigned int channel, unsigned int source_channel) {
  if (!ValidateChannel(channel) || !ValidateChannel(source_channel))
    return 0;
  if (!TargetChannel(channel) || !WriteField(kRouting, 2, 5, source_channel - 1) || !Update(3)) {
    ZYN56_ERROR("ChannelSourceSelect",
                "Failed to select channel %u level trigger as the trigger source for channel %u.\n", source_channel,
                channel);
    return 0;
  }
  return 1;
}

int ZYN56_LevelTrig::GetChannelLevelTrigModeEnable(unsigned int channel, bool& enabled) {
  if (!ValidateChannel(channel))
    return 0;
  enabled = m_mode_enable[channel - 1];
  return 1;
}

// No target channel is selected, since the auxiliary source has its own field in bits 6 to 9 and
// its own update bit.
int ZYN56_LevelTrig::AuxTrigSourceSelect(unsigned int channel) {
  if (!ValidateChannel(channel))
    return 0;
  if (!WriteField(kRouting, 6, 9, channel - 1) || !Update(5)) {
    ZYN56_ERROR("AuxTrigSourceSelect",
                "Failed to select channel %u level trigger as the trigger source for the auxiliary trigger.\n",
                channel);
    return 0;
  }
  return 1;
}

int ZYN56_LevelTrig::AuxTrigLevelTrigModeEnable(bool enable) {
  if (!WriteBit(kRouting, 0, enable)) {
    ZYN56_ERROR("AuxTrigLevelTrigModeEnable", "Failed to enable 'level trigger' as the auxiliary trigger source.\n");
    return 0;
  }
  return 1;
}

int ZYN56_LevelTrig::GetEventCounters(unsigned int channel, unsigned int* first, unsigned int* second) {
  if (!ValidateChannel(channel))
    return 0;
  if (!first || !second) {
    ZYN56_ERROR("GetEventCounters", "Invalid reference to memory.\n");
    return 0;
  }
  unsigned int v = 0;
  // Update(6) goes between selecting the channel and reading, so the read follows an update for
  // this channel. One word carries both counts: 0x00030005 gives 5 in first and 3 in second. On
  // failure neither output is written.
  if (!TargetChannel(channel) || !Update(6) || !Read(kCounters, &v)) {
    ZYN56_ERROR("GetEventCounters", "Failed to read level trigger event counters.\n");
    return 0;
  }
  *first = v & 0xFFFF;
  *second = v >> 16;
  return 1;
}

// Bit 0 goes 1, 0, 1 and stays set, unlike the update bits, which end at 0.
int ZYN56_LevelTrig::ResetChannel(unsigned int channel) {
  if (m_family.target_validates && !ValidateChannel(channel))
    return 0;
  return TargetChannel(channel) && WriteBit(kControl, 0, true) && WriteBit(kControl, 0, false) &&
         WriteBit(kControl, 0, true);
}

// Stops at the first channel that fails, leaving the earlier ones reset. With no channels it
// succeeds without a write. On ZYN6 a count above eight fails at channel 9.
int ZYN56_LevelTrig::ResetAll() {
  for (unsigned int c = 1; c <= m_nof_channels; ++c)
    if (!ResetChannel(c))
      return 0;
  return 1;
}

int ZYN56_LevelTrig::SetSequenceLength(unsigned int channel, unsigned int length) {
  static const char* const fn = "SetSequenceLength";
  if (!ValidateChannel(channel))
    return 0;
  if (!VersionGreaterOrEqual(1, 1)) {
    ZYN56_ERROR(fn, "This version of the firmware does not support a configurable level trigger sequence length.\n");
    return 0;
  }
  unsigned int max = 0;
  if (!Read(kMaxSequence, &max)) {
    ZYN56_ERROR(fn, "Failed to read supported level trigger sequence length.\n");
    return 0;
  }
  // The upper limit comes from the firmware. Zero has to be refused because the field holds length
  // - 1: 16 is written as 15, while 0 would wrap.
  if (length == 0 || length > max) {
    ZYN56_ERROR(fn, "Invalid level trigger sequence length %u, valid range is [%u,%u].\n", length, 1u, max);
    return 0;
  }
  return TargetChannel(channel) && WriteField(kSequence, 0, 7, length - 1) && Update(7);
}

// The array is kept by pointer, so it must stay alive and hold an entry for each channel. The
// count is stored first because ResetAll loops over it.
int ZYN5_LevelTrig::SetParameters(unsigned int channels, unsigned int* parallel_samples) {
  m_nof_channels = channels;
  m_parallel_array = parallel_samples;
  return ResetAll();
}

int ZYN5_LevelTrig::ChannelLevelTrigModeEnable(unsigned int channel, bool enable) {
  if (!ValidateChannel(channel))
    return 0;
  if (!TargetChannel(channel) || !WriteBit(kRouting, 0, enable) || !Update(4)) {
    ZYN56_ERROR("ChannelLevelTrigModeEnable", "Failed to enable 'level trigger' as the channel %u trigger source.\n",
                channel);
    return 0;
  }
  // Set only once the hardware took the change; ValidateChannel has already bounded the index.
  m_mode_enable[channel - 1] = enable;
  return 1;
}

int ZYN5_LevelTrig::SetMatrix(unsigned int mask) {
  static const char* const fn = "SetMatrix";
  if (!VersionGreaterOrEqual(2, 1)) {
    ZYN56_ERROR(fn, "This version of the firmware does not support the level trigger event matrix.\n");
    return 0;
  }
  if (m_nof_channels > 32) {
    ZYN56_ERROR(fn, "The device has more channels than the bit mask can represent.\n");
    return 0;
  }
  // Shifting by 32 would be undefined, hence the test for fewer than 32 channels; with exactly 32,
  // every mask fits. Four channels allow masks up to 15, so 0x10 is refused.
  if (m_nof_channels < 32 && mask > (1u << m_nof_channels) - 1) {
    ZYN56_ERROR(fn, "Mask 0x%08X exceeds the number of available channels %u.\n", mask, m_nof_channels);
    return 0;
  }
  // Mask bit c - 1 belongs to channel c: mask 5 with four channels writes 1, 0, 1, 0. A failure
  // midway leaves the earlier channels changed.
  for (unsigned int c = 1; c <= m_nof_channels; ++c)
    if (!TargetChannel(c) || !WriteBit(kMatrix, 0, ((mask >> (c - 1)) & 1u) != 0) || !Update(8))
      return 0;
  return 1;
}

// Shares the matrix row with SetMatrix, which owns bit 0, but uses bit 1 and a separate update
// bit.
int ZYN5_LevelTrig::EnableMatrix(unsigned int channel, bool enable) {
  if (!ValidateChannel(channel))
    return 0;
  if (!VersionGreaterOrEqual(2, 1)) {
    ZYN56_ERROR("EnableMatrix", "This version of the firmware does not support the level trigger event matrix.\n");
    return 0;
  }
  return TargetChannel(channel) && WriteBit(kMatrix, 1, enable) && Update(9);
}

// One parallel count serves all channels here, so it is stored by value.
int ZYN6_LevelTrig::SetParameters(unsigned int channels, unsigned int parallel_samples) {
  m_nof_channels = channels;
  m_parallel_samples = parallel_samples;
  return ResetAll();
}

int ZYN6_LevelTrig::ChannelLevelTrigModeEnable(unsigned int channel, bool enable, bool logic_or) {
  static const char* const fn = "ChannelLevelTrigModeEnable";
  if (!ValidateChannel(channel))
    return 0;
  bool ok = TargetChannel(channel) && WriteBit(kRouting, 0, enable);
  // Bit 10 is written from v1.2 on. Older firmware only gets a warning when logic_or is asked for,
  // and the call still goes on to set the mode.
  if (VersionGreaterOrEqual(1, 2))
    ok = ok && WriteBit(kRouting, 10, logic_or);
  else if (logic_or)
    ZYN56_WARN(fn, "Logic OR between the level trigger and other trigger sources requires v1.2 of the level trigger "
                   "firmware module.\n");
  // Update(4) is skipped when a staged write failed, and the remembered mode then stays as it was.
  if (!ok || !Update(4)) {
    ZYN56_ERROR(fn, "Failed to enable 'level trigger' as the channel %u trigger source.\n", channel);
    return 0;
  }
  m_mode_enable[channel - 1] = enable;
  return 1;
}

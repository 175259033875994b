/*
 * Programs the pattern generators by writing bits and fields of numbered registers. For the pulse
 * generators, values go into registers that all channels share, and a strobe on one channel's bit
 * follows as the last step, so set-up for two channels must not be interleaved. Channels there
 * count from 1 and are checked against the number given to SetParameters, which must therefore
 * come first. The long-pattern module counts channels from 0 and reads their number from the
 * device during Init. Methods return 1 for success and 0 for failure, and chained writes stop at
 * the first failure.
 */
#include "ZYN5Modules/ZYN5_TestPatterns.h"

using zyn56::kAbsent;

// Code refers to registers by row number in this table, not by offset. Offset 0x08 has no row, so
// row 2 is 0x0C and row 13 is 0x38. Inserting a row shifts the constants below, and the row count
// must match the 14 passed by the constructor.
const unsigned int ZYN5_TestPattern::m_rf_addr[14][2] = {
    {0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent},
    {0x18, kAbsent}, {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent}, {0x28, kAbsent},
    {0x2C, kAbsent}, {0x30, kAbsent}, {0x34, kAbsent}, {0x38, kAbsent}};
// Rows 4 to 7 (0x10 to 0x1C) hold one control register for each of four channels.
const unsigned int ZYN5_LongPattern::m_rf_addr[8][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x08, kAbsent},
                                                        {0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent},
                                                        {0x18, kAbsent}, {0x1C, kAbsent}};

namespace {
// Row numbers in the register table. kBaseline starts a run of seven rows, 4 to 10, which
// SetupPulseGenerator fills in a loop, so nothing else may be placed between it and kPrbsSeed.
constexpr unsigned int kPattern = 2, kPulse = 3, kBaseline = 4, kPrbsSeed = 11, kPrbsShape = 12, kExtra = 13;
constexpr unsigned int kLpChannel0 = 4;
} // namespace

ZYN5_TestPattern::ZYN5_TestPattern(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN5TestPattern, m_rf_addr, 14) {}

// True means the feature is missing and the error has been logged, so callers just return 0. The
// caller passes its own name and line so that the message points there.
bool ZYN5_TestPattern::PulseGeneratorMissing(const char* function, int line) {
  if (VersionGreaterOrEqual(0, 1))
    return false;
  m_logger->LogMessageAtLine(
      ZYN_TRACE_LEVEL_ERROR, function, line,
      "This firmware does not have support for the testpattern pulse generator. Requires v0.1 or higher.\n");
  return true;
}

// Only the pointer is stored, not the array behind it. Until this has run the channel count is 0
// and ValidChannel refuses every channel.
int ZYN5_TestPattern::SetParameters(unsigned int channels, unsigned int* values) {
  m_nof_channels = channels;
  m_values = values;
  return 1;
}

int ZYN5_TestPattern::Reset(bool reset) {
  GENMOD_BOUND_OR_FAIL("Reset");
  return WriteBit(kPattern, 31, reset);
}

int ZYN5_TestPattern::SetPattern(unsigned int pattern) {
  GENMOD_BOUND_OR_FAIL("SetPattern");
  // Patterns 0, 1 and 4 disconnect the pulse generator before the selection is written. Firmware
  // below 0.1 accepts that disconnect as a no-op, so these patterns work there too.
  if (pattern == 0 || pattern == 1 || pattern == 4)
    return ConnectPulseGenerator(0) && WriteField(kPattern, 0, 3, pattern);
  // Pattern 8 is the pulse generator itself: it is connected and the selection field stays as it
  // was.
  if (pattern == 8)
    return ConnectPulseGenerator(1);
  ZYN56_ERROR("SetPattern", "Unsupported internal test pattern %u.\n", pattern);
  return 0;
}

int ZYN5_TestPattern::SetDirection(unsigned int direction) {
  GENMOD_BOUND_OR_FAIL("SetDirection");
  return WriteField(kPattern, 8, 9, direction);
}

int ZYN5_TestPattern::ConnectPulseGenerator(unsigned int connect) {
  GENMOD_BOUND_OR_FAIL("ConnectPulseGenerator");
  if (VersionGreaterOrEqual(0, 1))
    return WriteBit(kPulse, 1, connect == 1);
  // With no pulse generator present, disconnecting it is already done, so this succeeds without a
  // register access.
  if (connect == 0)
    return 1;
  PulseGeneratorMissing("ConnectPulseGenerator", __LINE__);
  return 0;
}

int ZYN5_TestPattern::EnablePulseGenerator(unsigned int channel, unsigned int enable) {
  GENMOD_BOUND_OR_FAIL("EnablePulseGenerator");
  if (PulseGeneratorMissing("EnablePulseGenerator", __LINE__))
    return 0;
  if (!ValidChannel(channel)) {
    ZYN56_ERROR("EnablePulseGenerator", "Invalid channel %u.\n", channel);
    return 0;
  }
  // Channel 1 uses bit 2 and channel 4 uses bit 5, just below the update strobes in bits 6 to 9.
  return WriteBit(kPulse, 2 + channel - 1, enable != 0);
}

int ZYN5_TestPattern::SetupPulseGenerator(unsigned int channel, int baseline, int amplitude, unsigned int period,
                                          unsigned int width, unsigned int pulses_per_burst, unsigned int bursts,
                                          unsigned int burst_period, unsigned int mode) {
  static const char* const fn = "SetupPulseGenerator";
  GENMOD_BOUND_OR_FAIL(fn);
  if (PulseGeneratorMissing(fn, __LINE__))
    return 0;
  if (!ValidChannel(channel)) {
    ZYN56_ERROR(fn, "Invalid channel %u.\n", channel);
    return 0;
  }
  // All pulses of a burst must fit in its period: 4 pulses of period 100 need 400, so a burst
  // period of 300 is refused. With bursts equal to 0 the burst period is not checked.
  const unsigned int train = pulses_per_burst * period;
  if (bursts != 0 && train > burst_period) {
    ZYN56_ERROR(fn, "Pulse train length (%u) exceeds the burst period (%u).\n", train, burst_period);
    return 0;
  }
  // The order must match rows 4 to 10 of the register table, since the index in this array selects
  // the row.
  const unsigned int staged[7] = {unsigned(baseline), unsigned(amplitude), period, width, pulses_per_burst, bursts,
                                  burst_period};
  for (unsigned int i = 0; i < 7; ++i)
    if (!Write(kBaseline + i, 0, staged[i]))
      return 0;
  // The low three bits accept 0 to 4. A refusal here comes after the seven values are written but
  // before any strobe.
  if ((mode & 7) > 4) {
    ZYN56_ERROR(fn, "Unsupported mode %u.\n", mode & 7);
    return 0;
  }
  // The low byte of mode goes to a shared field, while bits 3 and 4 are also copied to per-channel
  // bits. For channel 2, mode 0x1A has low bits 2 and sets bit 27 of kPulse and bit 1 of kExtra.
  // The strobe must stay last so that it covers all of these values.
  return WriteField(kPulse, 10, 17, mode & 0xFF) && WriteBit(kPulse, 26 + channel - 1, (mode >> 3) & 1u) &&
         WriteBit(kExtra, channel - 1, (mode >> 4) & 1u) && StrobeRegUpdateEnable(channel);
}

int ZYN5_TestPattern::StrobeRegUpdateEnable(unsigned int channel) {
  GENMOD_BOUND_OR_FAIL("StrobeRegUpdateEnable");
  if (PulseGeneratorMissing("StrobeRegUpdateEnable", __LINE__))
    return 0;
  if (!ValidChannel(channel)) {
    ZYN56_ERROR("StrobeRegUpdateEnable", "Invalid channel %d.\n", int(channel));
    return 0;
  }
  // Writing zero, the channel's bit, then zero gives a full pulse whatever the field held before.
  // Channel 3 writes 4, which raises bit 8 alone.
  return WriteField(kPulse, 6, 9, 0) && WriteField(kPulse, 6, 9, 1u << (channel - 1)) && WriteField(kPulse, 6, 9, 0);
}

int ZYN5_TestPattern::SetupPulseGeneratorPRBS(unsigned int channel, unsigned int prbs_id, unsigned int seed, int offset,
                                              unsigned int scale_bits) {
  static const char* const fn = "SetupPulseGeneratorPRBS";
  GENMOD_BOUND_OR_FAIL(fn);
  if (PulseGeneratorMissing(fn, __LINE__))
    return 0;
  if (!ValidChannel(channel)) {
    ZYN56_ERROR(fn, "Invalid channel %u.\n", channel);
    return 0;
  }
  // All arguments are checked before the first write, so a refused call changes no register.
  if (prbs_id > 2) {
    ZYN56_ERROR(fn, "Invalid PRBS ID %u. Valid range is [0, 2].\n", prbs_id);
    return 0;
  }
  if (offset < -32768 || offset > 32767) {
    ZYN56_ERROR(fn, "Offset value out of range %d. Valid range is [-32768, 32767].\n", offset);
    return 0;
  }
  if (seed > 16383) {
    ZYN56_ERROR(fn, "Seed value out of range %d. Valid range is [0, 16383].\n", int(seed));
    return 0;
  }
  if (scale_bits > 15) {
    ZYN56_ERROR(fn, "Scale bits out of range %d. Valid range is [0, 15].\n", int(scale_bits));
    return 0;
  }
  // The offset is stored as 16-bit two's complement: -1 becomes 0xFFFF and -32768 becomes 0x8000.
  // The mask keeps the sign extension out of the scale bits above it.
  return Write(kPrbsSeed, 0, seed) && WriteField(kPrbsShape, 0, 15, unsigned(offset) & 0xFFFF) &&
         WriteField(kPrbsShape, 16, 19, scale_bits) && StrobeRegUpdateEnablePRBS(channel, prbs_id);
}

int ZYN5_TestPattern::StrobeRegUpdateEnablePRBS(unsigned int channel, unsigned int prbs_id) {
  static const char* const fn = "StrobeRegUpdateEnablePRBS";
  GENMOD_BOUND_OR_FAIL(fn);
  if (PulseGeneratorMissing(fn, __LINE__))
    return 0;
  if (!ValidChannel(channel)) {
    ZYN56_ERROR(fn, "Invalid channel %d.\n", int(channel));
    return 0;
  }
  if (prbs_id > 2) {
    ZYN56_ERROR(fn, "Invalid PRBS ID %u. Valid range is [0, 2].\n", prbs_id);
    return 0;
  }
  // Field of the update strobes of each PRBS source, one bit per channel.
  static const unsigned int kField[3][2] = {{kPulse, 18}, {kPulse, 22}, {kExtra, 4}};
  // For PRBS 2 and channel 3 this selects kExtra bits 4 to 7 and pulses bit 6. Bits 0 to 3 of that
  // register belong to SetupPulseGenerator.
  const unsigned int reg = kField[prbs_id][0], first = kField[prbs_id][1];
  return WriteField(reg, first, first + 3, 0) && WriteField(reg, first, first + 3, 1u << (channel - 1)) &&
         WriteField(reg, first, first + 3, 0);
}

ZYN5_LongPattern::ZYN5_LongPattern(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN5LongPattern, m_rf_addr, 8, 33) {}

// The channel count sits in the top four bits of the first channel's register, so 0x40000000 gives
// 4 and the largest count is 15. If the reset or the read fails the count becomes 0.
int ZYN5_LongPattern::Init(unsigned int base) {
  if (!ZYN56_Module::Init(base))
    return 0;
  unsigned int v = 0;
  if (!Reset() || !Read(kLpChannel0, &v)) {
    m_nof_channels = 0;
    return 0;
  }
  m_nof_channels = v >> 28;
  return 1;
}

int ZYN5_LongPattern::SetControlBits(unsigned int channel, unsigned int bits) {
  GENMOD_BOUND_OR_FAIL("SetControlBits");
  if (channel >= m_nof_channels)
    ZYN56_ERROR("SetControlBits", "channel (=%d) higher than number of channels (=%d) on device\n", int(channel),
                int(m_nof_channels));
  // Only four control registers exist, while the reported count can be higher. Success without a
  // write lets Reset loop over the full count.
  if (channel > 3)
    return 1;
  return WriteField(kLpChannel0 + channel, 0, 3, bits & 0xF);
}

// Writes 2 to each channel's control field, leaving only bit 1 of the four set, and stops at the
// first channel that fails.
int ZYN5_LongPattern::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  for (unsigned int c = 0; c < m_nof_channels; ++c)
    if (!SetControlBits(c, 2))
      return 0;
  return 1;
}

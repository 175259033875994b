/*
 * Drives four independent modules that share a pattern: SetParameters stores the channel layout,
 * setters turn per-channel requests into register fields, and getters answer from a cache or from
 * the register. Register constants are row numbers in each class's m_rf_addr table, not byte
 * offsets. Channels count from 1. SetParameters must come before the per-channel calls that check
 * the channel count or use the parallel sample counts, and a Reset that loops over channels covers
 * only those announced there.
 */
#include "ZYN5Modules/ZYN5_DataPathModules.h"

#include <cmath>

using zyn56::kAbsent;

// ---------------------------------------------------------------- PreTrig
const unsigned int ZYN5_PreTrig::m_rf_addr[7][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent},
                                                    {0x14, kAbsent}, {0x18, kAbsent}, {0x1C, kAbsent}};
namespace {
// Rows, not offsets: the table skips 0x08, so row 2 lies at 0x0C and channel 1 at 0x10.
constexpr unsigned int kPtControl = 2, kPtChannel1 = 3;
}

ZYN5_PreTrig::ZYN5_PreTrig(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN5PreTrig, m_rf_addr, 7) {}

int ZYN5_PreTrig::SetParameters(unsigned int channels, unsigned int* parallel_samples) {
  m_nof_channels = channels;
  m_parallel_samples = parallel_samples;
  return 1;
}

// The request is rounded up to a multiple of the channel's parallel samples, with a warning rather
// than an error. With 16 in parallel, 100 becomes 100 + 16 - 4 = 112, and 112 is what
// GetPreTrigger later reports.
int ZYN5_PreTrig::SetPreTrigger(unsigned int channel, unsigned int samples) {
  GENMOD_BOUND_OR_FAIL("SetPreTrigger");
  if (m_version_major == 0) {
    ZYN56_ERROR("SetPreTrigger", "Firmware is too old to support pretrigger.\n");
    return 0;
  }
  // The module has registers for four channels only.
  if (channel < 1 || channel > m_nof_channels || channel > kChannels)
    return 0;
  const unsigned int p = m_parallel_samples ? m_parallel_samples[channel - 1] : 0;
  if (p == 0) {
    ZYN56_ERROR("SetPreTrigger", "Parallel samples not set up for channel %u in PreTrigger (Internal Error)\n",
                channel);
    return 0;
  }
  if (samples % p != 0) {
    ZYN56_WARN("SetPreTrigger", "The number of pretrigger samples must be a multiple of %u.\n", p);
    samples += p - samples % p;
    ZYN56_WARN("SetPreTrigger", "Rounding to %u.\n", samples);
  }
  // Formats above 2 take twice the count in the register: 112 samples are written as 224. The
  // cached value stays in samples.
  const unsigned int value = m_format[channel] <= 2 ? samples : 2 * samples;
  if (!Write(kPtChannel1 + channel - 1, 0xFFFF0000, value & 0xFFFF))
    return 0;
  m_pretrigger[channel - 1] = samples;
  return 1;
}

int ZYN5_PreTrig::GetPreTrigger(unsigned int channel, unsigned int* samples) const {
  if (channel < 1 || channel > m_nof_channels || channel > kChannels)
    return 0;
  if (samples)
    *samples = m_pretrigger[channel - 1];
  return 1;
}

// Only stores the format. The register follows at the next SetPreTrigger, so set the format first.
int ZYN5_PreTrig::SetDataFormat(unsigned int channel, unsigned int format) {
  if (channel > m_nof_channels || channel > kChannels) {
    ZYN56_ERROR("SetDataFormat", "Invalid channel when setting data format for PreTrig.\n");
    return 0;
  }
  m_format[channel] = format;
  return 1;
}

int ZYN5_PreTrig::GetLimit(unsigned int* samples) {
  GENMOD_BOUND_OR_FAIL("GetLimit");
  if (m_version_major == 0) {
    ZYN56_ERROR("GetLimit", "Firmware is too old to support pretrigger.\n");
    return 0;
  }
  unsigned int v = 0;
  if (!Read(kPtControl, &v))
    return 0;
  // The upper half of the control word counts blocks of 1024 samples: 0x00100000 means 16 blocks,
  // or 16384 samples.
  if (samples)
    *samples = (v >> 16) * 1024;
  return 1;
}

int ZYN5_PreTrig::ResetGlobal() {
  GENMOD_BOUND_OR_FAIL("ResetGlobal");
  return Pulse(kPtControl, 0);
}

// GetLimit also serves as the version check: with major version 0 it fails, no channel is touched
// and the global reset isn't pulsed. The parallel sample array must be set beforehand, since
// SetPreTrigger refuses even 0 samples without it.
int ZYN5_PreTrig::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  unsigned int limit = 0;
  int ok = GetLimit(&limit);
  ZYN56_INFO("Reset", "Pretrigger module supports %d samples maximum.\n", int(limit));
  for (unsigned int c = 1; ok && c <= m_nof_channels && c <= kChannels; ++c)
    ok = SetPreTrigger(c, 0);
  return ok ? ResetGlobal() : 0;
}

// ------------------------------------------------------------- SampleSkip
const unsigned int ZYN5_SampleSkip::m_rf_addr[15][2] = {
    {0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent},
    {0x18, kAbsent}, {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent}, {0x28, kAbsent},
    {0x2C, kAbsent}, {0x30, kAbsent}, {0x34, kAbsent}, {0x38, kAbsent}, {0x3C, kAbsent}};
namespace {
constexpr unsigned int kSsControl = 2;
// Channels are three rows apart, starting at rows 3, 6, 9 and 12. The first row takes the control
// word and the next the reciprocal.
constexpr unsigned int SsControlWord(unsigned int c) { return 3 + 3 * (c - 1); }
} // namespace

ZYN5_SampleSkip::ZYN5_SampleSkip(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN5SampleSkip, m_rf_addr, 15) {}

int ZYN5_SampleSkip::SetParameters(unsigned int channels, unsigned int parallel_samples) {
  m_nof_channels = channels;
  m_parallel_samples = parallel_samples;
  return 1;
}

int ZYN5_SampleSkip::SetSampleSkip(unsigned int channel, unsigned int factor) {
  GENMOD_BOUND_OR_FAIL("SetSampleSkip");
  if (channel < 1 || channel > m_nof_channels)
    return 0;
  if (factor == 0) {
    ZYN56_ERROR("SetSampleSkip", "Sample skip factor 0 is not allowed, 1 is the lowest valid number.\n");
    return 0;
  }
  unsigned int control = 0;
  // Two encodings share the control word. Factors of at least the parallel count go in as plain
  // numbers with bit 31 set; smaller ones must be powers of two and sit from bit 24 up. With 8
  // parallel samples, 100 gives 0x80000064 and 4 gives 0x04000000. With one parallel sample even
  // factor 1 takes the first form.
  if (factor >= m_parallel_samples) {
    control = factor | 0x80000000u;
  } else if (factor == 1 || factor == 2 || factor == 4 || factor == 8 || factor == 16) {
    control = factor << 24;
  } else {
    ZYN56_ERROR("SetSampleSkip", "For sample skip factors below %d, only power-of-two values are allowed.\n",
                int(m_parallel_samples));
    return 0;
  }
  // 1 / factor with 16 fraction bits, rounded to nearest: factor 4 gives 16384 and factor 3 gives
  // 21845. Factor 1 gives 65536, which needs 17 bits, so the field can't be cut to 16.
  const unsigned int reciprocal = unsigned(1.0f / float(factor) * 65536.0f + 0.5f);
  if (channel > kChannels)
    return 0;
  if (!Write(SsControlWord(channel), 0, control) || !Write(SsControlWord(channel) + 1, 0, reciprocal))
    return 0;
  m_factor[channel - 1] = factor;
  return 1;
}

// Reports the factor last written successfully, or 0 if none has been set yet.
int ZYN5_SampleSkip::GetSampleSkip(unsigned int channel, unsigned int* factor) const {
  if (channel < 1 || channel > m_nof_channels || channel > kChannels)
    return 0;
  if (factor)
    *factor = m_factor[channel - 1];
  return 1;
}

int ZYN5_SampleSkip::ResetGlobal() {
  GENMOD_BOUND_OR_FAIL("ResetGlobal");
  return Pulse(kSsControl, 0);
}

// Factor 1 keeps every sample. The global pulse comes last and is left out if any channel fails.
int ZYN5_SampleSkip::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  for (unsigned int c = 1; c <= m_nof_channels; ++c)
    if (!SetSampleSkip(c, 1))
      return 0;
  return ResetGlobal();
}

// ---------------------------------------------------------- BarrelShifter
const unsigned int ZYN5_BarrelShifter::m_rf_addr[7][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent},
                                                          {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent},
                                                          {0x1C, kAbsent}};
namespace {
constexpr unsigned int kBsLow = 2, kBsShiftEnable = 4, kBsShiftLow = 5;
// Register and bit of a channel's byte in the low (1-4) or high (5-8) word.
constexpr unsigned int BsWord(unsigned int first, unsigned int c) { return first + (c > 4 ? 1 : 0); }
// Bit offset of the channel's byte within its word: channel 6 lies in the second word at bit 8.
// Bit 0 of that byte enables the channel and bit 1 selects its format.
constexpr unsigned int BsByte(unsigned int c) { return 8 * ((c - 1) % 4); }
} // namespace

ZYN5_BarrelShifter::ZYN5_BarrelShifter(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN5BarrelShifter, m_rf_addr, 7) {}

int ZYN5_BarrelShifter::SetParameters(unsigned int channels, unsigned int* parallel_samples) {
  m_nof_channels = channels;
  m_parallel_samples = parallel_samples;
  return 1;
}

// The cached flag changes only after the write succeeds, since IsChannelEnabled answers from it.
int ZYN5_BarrelShifter::EnableChannel(unsigned int channel, bool enable) {
  GENMOD_BOUND_OR_FAIL("EnableChannel");
  if (!ValidChannel(channel) || channel > kChannels)
    return 0;
  if (!WriteBit(BsWord(kBsLow, channel), BsByte(channel), enable))
    return 0;
  m_enabled[channel - 1] = enable ? 1 : 0;
  return 1;
}

bool ZYN5_BarrelShifter::IsChannelEnabled(unsigned int channel) {
  return ValidChannel(channel) && channel <= kChannels && m_enabled[channel - 1] != 0;
}

int ZYN5_BarrelShifter::SetDataFormat(unsigned int channel, unsigned int format) {
  GENMOD_BOUND_OR_FAIL("SetDataFormat");
  if (!ValidChannel(channel) || channel > kChannels || (format != 2 && format != 4))
    return 0;
  // Sets the bit for format 4 and clears it for format 2, next to the enable bit, which has its
  // own write.
  return WriteBit(BsWord(kBsLow, channel), BsByte(channel) + 1, format == 4);
}

int ZYN5_BarrelShifter::FixedShiftEnable(unsigned int channel, bool enable) {
  GENMOD_BOUND_OR_FAIL("FixedShiftEnable");
  if (!ValidChannel(channel) || channel > kChannels) {
    ZYN56_ERROR("FixedShiftEnable", "Invalid channel.\n");
    return 0;
  }
  // Here the channels are packed one bit each into a single word, unlike the byte per channel used
  // for enables and shift values.
  if (!WriteBit(kBsShiftEnable, channel - 1, enable)) {
    ZYN56_ERROR("FixedShiftEnable", "Failed to write enable register.\n");
    return 0;
  }
  return 1;
}

int ZYN5_BarrelShifter::SetFixedShiftValue(unsigned int channel, unsigned int shift) {
  GENMOD_BOUND_OR_FAIL("SetFixedShiftValue");
  if (!ValidChannel(channel) || channel > kChannels) {
    ZYN56_ERROR("SetFixedShiftValue", "Invalid channel.\n");
    return 0;
  }
  // Without a parallel sample array the limit is 0, so only a shift of 0 is accepted.
  const unsigned int p = m_parallel_samples ? m_parallel_samples[channel - 1] : 0;
  if (shift > p) {
    ZYN56_ERROR("SetFixedShiftValue", "Invalid shift value, too big.\n");
    return 0;
  }
  // The field takes the shift times 8, modulo 256 to fit its 8 bits: 5 is written as 40, and 32
  // wraps to 0.
  if (!WriteField(BsWord(kBsShiftLow, channel), BsByte(channel), BsByte(channel) + 7, (shift * 8) % 256)) {
    ZYN56_ERROR("SetFixedShiftValue", "Failed to write to shift control register.\n");
    return 0;
  }
  return 1;
}

// 1 selects the enable bits, 2 the shift bytes of channels 1-4 and 3 those of channels 5-8.
// 0xFFFFFFFF marks a bad selector or a failed read.
unsigned int ZYN5_BarrelShifter::GetShiftReg(unsigned int which) {
  if (which < 1 || which > 3)
    return 0xFFFFFFFF;
  unsigned int v = 0;
  return Read(kBsShiftEnable + which - 1, &v) ? v : 0xFFFFFFFF;
}

// Disables each channel and returns it to format 2. The fixed shift registers keep their contents.
int ZYN5_BarrelShifter::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  for (unsigned int c = 1; c <= m_nof_channels; ++c)
    if (!EnableChannel(c, false) || !SetDataFormat(c, 2))
      return 0;
  return 1;
}

// ---------------------------------------------------------- GainAndOffset
const unsigned int ZYN5_GainAndOffset::m_rf_addr[9][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent},
                                                          {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent},
                                                          {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent}};
namespace {
// Rows 3 to 6 hold one word per channel, gain in the low half and offset in the high half. The
// user range selector and thresholds exist once for the whole module.
constexpr unsigned int kGoDither = 2, kGoWord1 = 3, kGoUserRange = 7, kGoThresholds = 8, kGoChannels = 4;
} // namespace

ZYN5_GainAndOffset::ZYN5_GainAndOffset(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN5GainAndOffset, m_rf_addr, 9) {}

int ZYN5_GainAndOffset::SetParameters(unsigned int channels, unsigned int value) {
  m_nof_channels = channels;
  m_value = value;
  return 1;
}

unsigned int ZYN5_GainAndOffset::Slot(unsigned int channel) const {
  // 5 - channel turns 2 into 3 and 3 into 2; channels 1 and 4 stay in place.
  if (m_nof_channels == 1 && (channel == 2 || channel == 3))
    return 5 - channel;
  return channel;
}

unsigned int ZYN5_GainAndOffset::WordRegister(unsigned int channel) const {
  // Channels outside 1-4 resolve to absent through an index past the table.
  return channel >= 1 && channel <= kGoChannels ? kGoWord1 + Slot(channel) - 1 : 0xFFFF;
}

// Gain is a signed fixed-point number with 10 fraction bits: 1.0 is 1024 and -1.0 is 0xFC00.
// Values from -32 to just under 32 survive a round trip; 32.0 becomes 0x8000, which GetGain reads
// as -32.
int ZYN5_GainAndOffset::SetGain(unsigned int channel, float gain) {
  GENMOD_BOUND_OR_FAIL("SetGain");
  // Signed: the WB board's converters take a negated gain. Rounded down, so
  // that negative codes round like positive ones.
  const double code = std::floor(double(gain) * 1024.0 + 0.5);
  // Codes wrap to 16 bits; one beyond any integer type is refused.
  if (!(std::fabs(code) < 9e15))
    return 0;
  // Converting to a signed integer before masking yields the two's complement pattern for negative
  // codes. The write mask covers the upper half, where the offset lives.
  const unsigned int v = unsigned(int64_t(code) & 0xFFFF);
  return Write(WordRegister(channel), 0xFFFF0000, v & 0xFFFF);
}

int ZYN5_GainAndOffset::GetGain(unsigned int channel, float* gain) {
  GENMOD_BOUND_OR_FAIL("GetGain");
  unsigned int v = 0;
  if (!Read(WordRegister(channel), &v))
    return 0;
  // Passing through int16_t restores the sign: 0xFC00 becomes -1024 and then -1.0.
  if (gain)
    *gain = float(int16_t(uint16_t(v & 0xFFFF))) / 1024.0f;
  return 1;
}

// Only the low 16 bits of the offset are used, so -5 is written as 0xFFFB0000. The mask marks the
// lower half, which belongs to the gain.
int ZYN5_GainAndOffset::SetOffset(unsigned int channel, int offset) {
  GENMOD_BOUND_OR_FAIL("SetOffset");
  return Write(WordRegister(channel), 0x0000FFFF, (unsigned(offset) & 0xFFFF) << 16);
}

int ZYN5_GainAndOffset::GetOffset(unsigned int channel, int* offset) {
  GENMOD_BOUND_OR_FAIL("GetOffset");
  unsigned int v = 0;
  if (!Read(WordRegister(channel), &v))
    return 0;
  if (offset)
    *offset = int(int16_t(uint16_t(v >> 16)));
  return 1;
}

int ZYN5_GainAndOffset::EnableDithering(unsigned int channel, bool enable) {
  GENMOD_BOUND_OR_FAIL("EnableDithering");
  if (channel < 1 || channel > kGoChannels)
    return 0;
  // Each channel has one bit at the start of its byte, so channel 4 uses bit 24. Slot applies the
  // same exchange as for the gain words.
  return WriteBit(kGoDither, 8 * (Slot(channel) - 1), enable);
}

int ZYN5_GainAndOffset::SetupUserRange(unsigned int channel, int high, int low) {
  if (!VersionGreaterOrEqual(0, 1)) {
    ZYN56_ERROR("SetupUserRange", "Not supported by hardware. Requires v0.1 or greater of GainAndOffset IP.\n");
    return 0;
  }
  if (high < -32768 || high > 32767) {
    ZYN56_ERROR("SetupUserRange", "Invalid high threshold %u. Valid Range is [-32768, 32767]\n", unsigned(high));
    return 0;
  }
  if (low < -32768 || low > 32767) {
    ZYN56_ERROR("SetupUserRange", "Invalid low threshold %u. Valid Range is [-32768, 32767]\n", unsigned(low));
    return 0;
  }
  if (channel < 1 || channel > m_nof_channels) {
    ZYN56_ERROR("SetupUserRange", "Invalid channel %u. Valid Range is [1, %u]\n", channel, m_nof_channels);
    return 0;
  }
  // Both thresholds share one word: high 1000 and low -1000 give 0x03E8FC18. Masking low keeps its
  // sign bits out of the upper half.
  if (!Write(kGoThresholds, 0, (unsigned(high) << 16) | (unsigned(low) & 0xFFFF)))
    return 0;
  // Names the channel by its zero-based number in bits 0-3, after the thresholds are in place.
  // There is one selector and one threshold pair, so a later call for another channel replaces
  // this one.
  return WriteField(kGoUserRange, 0, 3, channel - 1);
}

// Checks the binding but writes nothing, so gains, offsets and dithering stay as they were.
int ZYN5_GainAndOffset::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  return 1;
}

/*
 * Converts gains and offsets to and from the word that each channel has for both, and switches
 * dithering. Each public method first requires a bound module, and those that take a channel then
 * check it, because register numbers are computed from it. Gain sits in the lower 16 bits and
 * offset in the upper 16, so each setter masks its write to leave the other half alone.
 */
#include "GenericModules/GenMod_GainAndOffset.h"

#include "ZYNTraceLogger.h"

#include <cmath>
#include <cstdint>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
// The row number is the register index used by the methods. Four channel words from row 3 end at
// row 6, the last one here; in the ZYN6 map eight words from row 4 end at row 11.
const unsigned int kGen7Map[7][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent},
                                     {0x14, kAbsent}, {0x18, kAbsent}, {0x1C, kAbsent}};
const unsigned int kZYN6Map[12][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent},
                                      {0x14, kAbsent}, {0x18, kAbsent}, {0x1C, kAbsent}, {0x20, kAbsent},
                                      {0x24, kAbsent}, {0x28, kAbsent}, {0x2C, kAbsent}, {0x30, kAbsent}};
constexpr unsigned int kDither = 2;
} // namespace

// The map and its row count are chosen separately, so nof_registers in the family table must match
// the length of the map picked here.
GainAndOffsetModule::GainAndOffsetModule(GenMod_Register* reg, ZYNTraceLogger* logger, gainoffset::FamilyId family)
    : GenMod_MappedFrame(reg, logger, gainoffset::kFamilies[family].frame,
                         family == gainoffset::kZYN6 ? kZYN6Map : kGen7Map,
                         gainoffset::kFamilies[family].nof_registers),
      m_family(gainoffset::kFamilies[family]) {}

bool GainAndOffsetModule::ChannelRefused(const char* function, int line, unsigned int channel) {
  // Channels count from 1. Channel 0 has to be refused because channel - 1 would wrap around in
  // unsigned arithmetic.
  if (channel >= 1 && channel <= m_family.max_channels)
    return false;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "Invalid channel %u, valid range is [1, %u].\n",
                             channel, m_family.max_channels);
  return true;
}

// Only checks that the module is bound; no register is written, so gains and offsets stay as they
// were.
int GainAndOffsetModule::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  return 1;
}

int GainAndOffsetModule::SetGain(unsigned int channel, float gain) {
  GENMOD_BOUND_OR_FAIL("SetGain");
  if (ChannelRefused("SetGain", __LINE__, channel))
    return 0;
  // Adding 0.5 before floor rounds to the nearest code: 1.5 gives 1536.
  const float code = std::floor(gain * float(gainoffset::kGainUnity) + 0.5f);
  // A code outside 16 bits would wrap into a different gain.
  if (!std::isfinite(code) || code < 0.0f || code > float(gainoffset::kMaxGainCode)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetGain", __LINE__,
                               "Gain %f is outside the supported range, codes 0 to %u in units of 1/%u.\n",
                               double(gain), gainoffset::kMaxGainCode, gainoffset::kGainUnity);
    return 0;
  }
  return Write(WordRegister(channel), 0xFFFF0000, unsigned(code));
}

int GainAndOffsetModule::GetGain(unsigned int channel, float* gain) {
  GENMOD_BOUND_OR_FAIL("GetGain");
  if (ChannelRefused("GetGain", __LINE__, channel))
    return 0;
  unsigned int v = 0;
  const int rc = Read(WordRegister(channel), &v);
  // A failed read gives a gain of 0, not the previous content of the variable.
  if (gain)
    *gain = rc ? float(v & 0xFFFF) / float(gainoffset::kGainUnity) : 0.0f;
  return rc;
}

int GainAndOffsetModule::SetOffset(unsigned int channel, int offset) {
  GENMOD_BOUND_OR_FAIL("SetOffset");
  if (ChannelRefused("SetOffset", __LINE__, channel))
    return 0;
  // Masking to 16 bits keeps the sign extension of a negative offset out of the shift: -2 becomes
  // 0xFFFE in the upper half.
  return Write(WordRegister(channel), 0x0000FFFF, (unsigned(offset) & 0xFFFF) << 16);
}

int GainAndOffsetModule::GetOffset(unsigned int channel, int* offset) {
  GENMOD_BOUND_OR_FAIL("GetOffset");
  if (ChannelRefused("GetOffset", __LINE__, channel))
    return 0;
  unsigned int v = 0;
  const int rc = Read(WordRegister(channel), &v);
  // The word holds the offset in two's complement.
  if (offset)
    *offset = rc ? int(int16_t(uint16_t(v >> 16))) : 0;
  return rc;
}

int GainAndOffsetModule::EnableDithering(unsigned int channel, bool enable) {
  GENMOD_BOUND_OR_FAIL("EnableDithering");
  if (ChannelRefused("EnableDithering", __LINE__, channel))
    return 0;
  // Each channel has a byte of its own and four share a register: channel 6 uses bit 8 of register
  // 3.
  const unsigned int bit = 8 * ((channel - 1) % 4);
  return WriteBit(kDither + (channel - 1) / 4, bit, enable);
}

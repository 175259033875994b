/*
 * Controls per-channel enable and sample format bits for up to eight channels packed one byte each
 * into two registers, four channels per register. Init must come first because it detects the
 * variant that decides whether the grelk bypass is written, and SetParameters sets how many
 * channels Reset walks.
 */
#include "Gen7Modules/ZYNGen7_BarrelShifter.h"

#include <algorithm>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
// Channels 1 to 4, the variant flag, channels 5 to 8.
const unsigned int kBarrelShifterMap[3][2] = {{0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}};
enum { kChannelsLow = 0, kVariant = 1, kChannelsHigh = 2 };
constexpr unsigned int kEnableBit = 0, kFormatBit = 1, kGrelkBypassBit = 2;
} // namespace

ZYNGen7_BarrelShifter::ZYNGen7_BarrelShifter(GenMod_Register* reg, ZYNTraceLogger* logger)
    : GenMod_MappedFrame(reg, logger, gen7::kFrame_ZYNGen7_BarrelShifter, kBarrelShifterMap, 3) {}

int ZYNGen7_BarrelShifter::Init(unsigned int base_address) {
  if (!GenMod_KrvFrame::Init(base_address))
    return 0;
  unsigned int v = 0;
  // The flag register is read only from version 0.2 on; an older core or a failed read leaves
  // m_16ps false, and Init still succeeds.
  m_16ps = VersionGreaterOrEqual(0, 2) && Read(kVariant, &v) && (v & 1) != 0;
  return 1;
}

int ZYNGen7_BarrelShifter::SetParameters(unsigned int nof_channels, unsigned int parallel_samples) {
  // The registers hold eight channels.
  m_nof_channels = std::min(nof_channels, kMaxChannels);
  m_parallel_samples = parallel_samples;
  return 1;
}

int ZYNGen7_BarrelShifter::WriteChannelBit(unsigned int channel, unsigned int bit, bool on) {
  // Channels count from 1. Channel 6 goes to the high register with byte index (6 - 1) % 4 = 1, so
  // its format bit is 8 * 1 + 1 = 9.
  const unsigned int reg = channel <= 4 ? kChannelsLow : kChannelsHigh;
  return WriteBit(reg, 8 * ((channel - 1) % 4) + bit, on);
}

int ZYNGen7_BarrelShifter::EnableChannel(unsigned int channel, bool enable) {
  GENMOD_BOUND_OR_FAIL("EnableChannel");
  if (!ValidChannel(channel) || !WriteChannelBit(channel, kEnableBit, enable))
    return 0;
  // Updated only after the register write succeeds, since IsChannelEnabled answers from this copy
  // without reading hardware.
  m_enabled[channel - 1] = enable;
  return 1;
}

int ZYNGen7_BarrelShifter::SetDataFormat(unsigned int channel, unsigned int format) {
  GENMOD_BOUND_OR_FAIL("SetDataFormat");
  if (!ValidChannel(channel) || (format != 2 && format != 4))
    return 0;
  return WriteChannelBit(channel, kFormatBit, format == 4);
}

bool ZYNGen7_BarrelShifter::IsChannelEnabled(unsigned int channel) const {
  if (m_base_address == zyn::kModuleAbsent || !ValidChannel(channel))
    return false;
  return m_enabled[channel - 1];
}

int ZYNGen7_BarrelShifter::BypassGrelkInterleaving(bool bypass) {
  GENMOD_BOUND_OR_FAIL("BypassGrelkInterleaving");
  // Without the variant flag the request is ignored but reported as success.
  if (!m_16ps)
    return 1;
  return WriteBit(kChannelsLow, kGrelkBypassBit, bypass);
}

int ZYNGen7_BarrelShifter::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  for (unsigned int c = 1; c <= m_nof_channels; ++c)
    if (!EnableChannel(c, false) || !SetDataFormat(c, 2))
      return 0;
  return 1;
}

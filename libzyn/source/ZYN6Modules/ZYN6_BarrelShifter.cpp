#include "ZYN6Modules/ZYN6_BarrelShifter.h"

using zyn56::kAbsent;

const unsigned int ZYN6_BarrelShifter::m_rf_addr[3][2] = {{0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}};
namespace {
constexpr unsigned int kEnable = 2;
// One enable bit per channel in a 32-bit word.
constexpr unsigned int kMaxChannels = 32;
} // namespace

ZYN6_BarrelShifter::ZYN6_BarrelShifter(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN6BarrelShifter, m_rf_addr, 3) {}

int ZYN6_BarrelShifter::SetParameters(unsigned int channels, unsigned int value) {
  m_nof_channels = channels;
  m_value = value;
  return 1;
}

int ZYN6_BarrelShifter::EnableChannel(unsigned int channel, bool enable) {
  GENMOD_BOUND_OR_FAIL("EnableChannel");
  if (channel < 1 || channel > m_nof_channels || channel > kMaxChannels)
    return 0;
  return WriteBit(kEnable, channel - 1, enable);
}

bool ZYN6_BarrelShifter::IsChannelEnabled(unsigned int channel) {
  if (channel < 1 || channel > m_nof_channels || channel > kMaxChannels)
    return false;
  unsigned int v = 0;
  return Read(kEnable, &v) && ((v >> (channel - 1)) & 1u) != 0;
}

int ZYN6_BarrelShifter::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  for (unsigned int c = 1; c <= m_nof_channels; ++c)
    if (!EnableChannel(c, false))
      return 0;
  return 1;
}

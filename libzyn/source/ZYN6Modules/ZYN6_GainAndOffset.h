// Driver of the ZYN6 gain and offset module (the design it shares with the
// Gen7 driver is told with that one).
#pragma once

#include "GenericModules/GenMod_GainAndOffset.h"

class ZYN6_GainAndOffset : public GainAndOffsetModule {
public:
  ZYN6_GainAndOffset(GenMod_Register* reg, ZYNTraceLogger* logger)
      : GainAndOffsetModule(reg, logger, gainoffset::kZYN6) {}
  int SetParameters(unsigned int channels, unsigned int a, unsigned int b) {
    m_nof_channels = channels;
    m_a = a;
    m_b = b;
    return 1;
  }
  // The channel's gain and offset word; absent while the module is.
  unsigned int GetGainOffsetRegisterAddress(unsigned int channel) const { return Address(WordRegister(channel)); }

private:
  unsigned int m_nof_channels = 0, m_a = 0, m_b = 0;
};

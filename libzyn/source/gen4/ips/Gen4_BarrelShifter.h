// The data-path barrel shifter, enabled per channel.
#pragma once

#include "gen4/ips/Gen4_IpChannels.h"

// Channel calls check the index before they touch a register; GetEnable leaves its argument
// unchanged when it fails.
class Gen4_BarrelShifter : public Gen4_IpChannels {
public:
  Gen4_BarrelShifter(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int SoftReset();
  int Reset();
  int Enable(int channel, bool enable);
  int GetEnable(int channel, bool& enable);
  int LogStatus(int channel);
};

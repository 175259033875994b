// The data-path barrel shifter, enabled per channel.
#pragma once

#include "gen4/ips/Gen4_IpPaged.h"

class Gen4_BarrelShifter : public Gen4_IpPaged {
public:
  Gen4_BarrelShifter(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpPaged(hwif, logger) {}

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int GetNofChannels(int& count);
  int ValidateChannel(int channel, int& page);
  int ValidateChannel(int channel);
  int SoftReset();
  int Reset();
  int Enable(int channel, bool enable);
  int GetEnable(int channel, bool& enable);
  int LogStatus(int channel);
};

// Per-channel event counters of the record path, for diagnosis.
#pragma once

#include "gen4/ips/Gen4_IpChannels.h"

class Gen4_DebugCounters : public Gen4_IpChannels {
public:
  Gen4_DebugCounters(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int LogCounters(int channel);
  // Every channel, going on after a failure; the last failing channel's code.
  int LogCounters();
  int ResetCounters();
  int ResetCounters(int channel);
  int SoftReset();
  int Reset();

private:
  int Pulse(int page, unsigned offset);
};

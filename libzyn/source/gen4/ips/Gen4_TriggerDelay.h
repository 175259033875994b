// Per channel: how many samples after the trigger each record starts, in
// steps of the channel's resolution.
#pragma once

#include "gen4/ips/Gen4_IpChannels.h"

class Gen4_TriggerDelay : public Gen4_IpChannels {
public:
  Gen4_TriggerDelay(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int EnableGlobal(bool enable);
  int EnableChannel(int channel, bool enable);
  int GetTriggerDelayResolution(int channel, unsigned& resolution);
  int GetMaxTriggerDelay(int channel, unsigned long& maximum);
  int GetTriggerDelay(int channel, unsigned long& delay);
  int ValidateTriggerDelay(int channel, unsigned long delay);
  int SetTriggerDelay(int channel, unsigned long delay);
};

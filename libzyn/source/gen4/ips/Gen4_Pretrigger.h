// Per channel: how many samples before the trigger each record starts.
#pragma once

#include "gen4/ips/Gen4_IpChannels.h"

// Getters and the second ValidatePretrigger hand their results back through references while the
// int return carries the status, so a caller has to check the return before it uses value or page.
// Channel-specific calls take the channel index first.
class Gen4_Pretrigger : public Gen4_IpChannels {
public:
  Gen4_Pretrigger(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int SoftReset();
  int Reset();
  int GetPretrigger(int channel, unsigned long& value);
  int GetMaximumPretrigger(int channel, unsigned long& value);
  int GetPretriggerGranularity(int channel, unsigned long& value);
  int ValidatePretrigger(int channel, unsigned long value);
  int ValidatePretrigger(int channel, unsigned long value, int& page);
  int SetPretrigger(int channel, unsigned long value);

private:
  int ReadChannel(int channel, unsigned offset, unsigned long& value);
};

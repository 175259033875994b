// Digital baseline stabilisation: each instance holds one channel's
// baseline at a target level, or is bypassed. An instance is programmed
// through the command mailbox on its page, which reaches its internal
// registers.
#pragma once

#include "ZYNApi.h"
#include "gen4/ips/Gen4_IpPaged.h"

class Gen4_Dbs : public Gen4_IpPaged {
public:
  static constexpr int kParametersSize = sizeof(ZYNDbsParameters);
  static constexpr int kChannelSize = sizeof(ZYNDbsParametersChannel);

  Gen4_Dbs(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int SoftReset();
  int Reset();
  int GetNofInstances(int& n);
  int ValidateInstance(int instance, unsigned& page);
  int ValidateInstance(int instance);

  // One mailbox transaction; the second argument is not used.
  int Command(int instance, unsigned, unsigned command, unsigned address, unsigned data, unsigned* read_data);
  int ReadDbsRegister(int instance, unsigned address, unsigned& value);
  int WriteDbsRegister(int instance, unsigned address, unsigned value);
  int SetDbsSaturationLevels(int instance, long lower, long upper);
  int Bypass(int instance, bool bypass);
  int LogVersion(int instance);

  int InitializeParameters(ZYNDbsParameters& parameters);
  int ValidateParameters(ZYNDbsParameters const& parameters);
  int SetParameters(int instance, ZYNDbsParametersChannel const& parameters);
  int SetParameters(ZYNDbsParameters const& parameters);
  int GetParameters(int instance, ZYNDbsParametersChannel& parameters);
  int GetParameters(ZYNDbsParameters& parameters);

private:
  // Polls the acknowledge until it is non-zero (set) or zero (clear).
  int WaitForAck(unsigned page, bool set);
  // The instance count, refused (-9) above the public set's records.
  int GetNofSetInstances(int& n);
};

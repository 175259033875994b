// The FIFOs between the JESD204 receivers and the data path: two instances,
// per-channel data inversion and error flags. Nothing of it is cached, its
// version word included.
#pragma once

#include "gen4/ips/Gen4_IpPaged.h"

class Gen4_SampleSorter : public Gen4_IpPaged {
public:
  static constexpr int kNofInstances = 2;

  Gen4_SampleSorter(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int ValidateInstance(int instance, int& page);
  int ValidateInstance(int instance);
  int SoftReset();
  int ClearErrors();
  // errors: the instance's write error (1), read error (2) and overflow (4).
  int CheckError(int instance, unsigned& errors);
  int GetFifoCount(int instance, int& count);
  int SetFifoReadoutEnableDelay(int delay);
  int SetFifoInputEnableDelay(int delay);
  int SetChannelInversion(int channel, bool invert);

private:
  int PulseControlBit(unsigned bit);
};

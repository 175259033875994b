// Per-channel data enable of the ZYN6 firmware's barrel shifter; the data
// path asks it which channels the stream carries.
#pragma once

#include "zyn56/modules/ZYN56_DataPathDevice.h"
#include "zyn56/modules/ZYN56_Module.h"

class ZYN6_BarrelShifter : public ZYN56_Module, public ZYN5_BarrelShifterQuery {
public:
  ZYN6_BarrelShifter(GenMod_Register* reg, ZYNTraceLogger* logger);
  int SetParameters(unsigned int channels, unsigned int value);
  int EnableChannel(unsigned int channel, bool enable);
  // Read from the module each time; 0 when the read fails.
  bool IsChannelEnabled(unsigned int channel) override;
  int Reset();

private:
  static const unsigned int m_rf_addr[3][2];
  unsigned int m_nof_channels = 0;
  unsigned int m_value = 0;
};

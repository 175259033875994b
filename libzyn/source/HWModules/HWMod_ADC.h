// The JESD204 ADC chips as the device classes see them, whatever the chip.
#pragma once

#include "HWModules/JESD_conf.h"

// Init comes first, since it supplies the chip select for register access. Results are 1 for
// success and 0 for failure.
class HWMod_ADC {
public:
  // Virtual, so that a chip can be deleted through this type.
  virtual ~HWMod_ADC() {}
  virtual int Init(unsigned chip_select, JESD_conf const& conf) = 0;
  virtual int Reset() = 0;
  virtual int ResetDataPath() = 0;
  virtual int ResetAlarm() = 0;
  virtual int RegisterRW(unsigned address, unsigned value, bool read, unsigned* value_read) = 0;
  // What the flags mean is up to the chip; callers must know which one they hold.
  virtual int Setup(bool first, bool second, bool third) = 0;
  virtual int EnableTestPattern(unsigned channel, unsigned pattern) = 0;
  virtual int CheckSysrefSetupAndHold() = 0;
  virtual int ReadSysrefCounter(unsigned* counter) = 0;
  virtual int SetClockFineDelay(unsigned channel, unsigned value) = 0;
  virtual int SetClockSuperFineDelay(unsigned channel, unsigned value) = 0;
  virtual int SetClockDelayps(unsigned channel, float ps) = 0;
  virtual int VerifyClockDetect() = 0;
  virtual int VerifyChipID() = 0;
  virtual int TestWriteRead() = 0;
};

// Driver of the ZYN6 pretrigger module (the design it shares with the Gen7
// driver is told with that one).
#pragma once

#include "GenericModules/GenMod_PreTrig.h"

class ZYN6_PreTrig : public PreTrigModule {
public:
  ZYN6_PreTrig(GenMod_Register* reg, ZYNTraceLogger* logger) : PreTrigModule(reg, logger, pretrig::kZYN6) {}
  int GetChannelAddress(unsigned int channel, unsigned int& address) const;
  int GetMaxPreTrigger(long& samples);
  int ValidatePreTrigger(unsigned int channel, long samples);
  int SetPreTrigger(unsigned int channel, long samples);
  int GetPreTrigger(unsigned int channel, long& samples);
  int SoftReset();
  int Reset();
};

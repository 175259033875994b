// Driver of the ZYN6 sample skip module (the design it shares with the Gen7
// driver is told with that one).
#pragma once

#include "GenericModules/GenMod_SampleSkip.h"

class ZYN6_SampleSkip : public SampleSkipModule {
public:
  ZYN6_SampleSkip(GenMod_Register* reg, ZYNTraceLogger* logger) : SampleSkipModule(reg, logger, sampleskip::kZYN6) {}
  int SetSampleSkip(unsigned int channel, unsigned int factor);
  int ResetSynchronized();
  int Reset();
};

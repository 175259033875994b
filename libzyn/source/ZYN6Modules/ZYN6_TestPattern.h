// Driver of the ZYN6 test-pattern module (the design it shares with the
// Gen7 driver is told with that one).
#pragma once

#include "GenericModules/GenMod_TestPattern.h"

class ZYN6_TestPattern : public TestPatternModule {
public:
  ZYN6_TestPattern(GenMod_Register* reg, ZYNTraceLogger* logger) : TestPatternModule(reg, logger, testpattern::kZYN6) {}
  void SetParameters(unsigned int nof_channels, unsigned int parallel_samples) {
    m_nof_channels = nof_channels;
    m_parallel_samples = parallel_samples;
  }
};

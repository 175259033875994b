// Test-pattern modules of the Gen7 and ZYN6 firmware: counters, a triangle
// or per-channel pulse generators with PRBS variation; one design, the
// family differences as rows of one table.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

namespace testpattern {
struct Family {
  genmod::FrameInfo frame;
  bool channels_from_parameters; // else always channels 1 to 4
  unsigned int seed_limit;
};
enum FamilyId { kGen7 = 0, kZYN6 = 1 };
constexpr Family kFamilies[] = {
    {gen7::kFrame_ZYNGen7_TestPattern, false, 16383},
    {{"TestPattern", 0, 0, 0, 0}, true, 16384},
};
} // namespace testpattern

class TestPatternModule : public GenMod_MappedFrame {
public:
  int Reset(bool reset);
  int SetDirection(unsigned int direction);
  int ConnectPulseGenerator(unsigned int on);
  int SetPattern(unsigned int type);
  int EnablePulseGenerator(unsigned int channel, bool on);
  int StrobeRegUpdateEnable(unsigned int channel);
  int SetupPulseGenerator(unsigned int channel, int baseline, int amplitude, unsigned int period,
                          unsigned int pulse_width, unsigned int nof_pulses_in_burst, unsigned int nof_bursts,
                          unsigned int burst_period, unsigned int mode);
  int StrobeRegUpdateEnablePRBS(unsigned int channel, unsigned int prbs);
  int SetupPulseGeneratorPRBS(unsigned int channel, unsigned int prbs, unsigned int seed, int offset,
                              unsigned int scale_bits);

protected:
  TestPatternModule(GenMod_Register* reg, ZYNTraceLogger* logger, testpattern::FamilyId family);
  bool ValidChannel(unsigned int channel) const;
  // Group of four per-channel bits: 0, the channel's bit, 0.
  int Strobe(unsigned int reg, unsigned int first, unsigned int channel);

  const testpattern::Family& m_family;
  unsigned int m_nof_channels = 0;
  unsigned int m_parallel_samples = 0;
};

class ZYNGen7_TestPattern : public TestPatternModule {
public:
  ZYNGen7_TestPattern(GenMod_Register* reg, ZYNTraceLogger* logger)
      : TestPatternModule(reg, logger, testpattern::kGen7) {}
};

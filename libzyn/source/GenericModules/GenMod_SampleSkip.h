// Sample skip modules of the Gen7 and ZYN6 firmware: keep one sample in N
// per channel and scale for the lower rate. One design; the family rows of
// one table and each family's word rules.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

#include <array>

namespace sampleskip {
struct Family {
  genmod::FrameInfo frame;
  unsigned int max_channels; // channels that have a register block
};
enum FamilyId { kGen7 = 0, kZYN6 = 1 };
constexpr Family kFamilies[] = {
    {gen7::kFrame_ZYNGen7_SampleSkip, 4},
    {{"SampleSkip", 0, 0, 1, 1}, 8},
};
constexpr unsigned int kMaxChannels = 8;
} // namespace sampleskip

class SampleSkipModule : public GenMod_MappedFrame {
public:
  int SetParameters(unsigned int nof_channels, unsigned int parallel_samples);
  int GetSampleSkip(unsigned int channel, unsigned int* factor) const;
  int ResetGlobal();

protected:
  SampleSkipModule(GenMod_Register* reg, ZYNTraceLogger* logger, sampleskip::FamilyId family);
  // 1 to the module's channels, at most the family's.
  bool ValidChannel(unsigned int channel) const;
  unsigned int UsableChannels() const;
  static unsigned int SkipRegister(unsigned int channel) { return 3 + 2 * (channel - 1); }
  static unsigned int ScaleRegister(unsigned int channel) { return 4 + 2 * (channel - 1); }

  const sampleskip::Family& m_family;
  unsigned int m_nof_channels = 0;
  unsigned int m_parallel_samples = 0;
  std::array<unsigned int, sampleskip::kMaxChannels> m_factor{};
};

class ZYNGen7_SampleSkip : public SampleSkipModule {
public:
  ZYNGen7_SampleSkip(GenMod_Register* reg, ZYNTraceLogger* logger) : SampleSkipModule(reg, logger, sampleskip::kGen7) {}
  int SetSampleSkip(unsigned int channel, unsigned int factor);
  int SetSyncMode(int mode);
  int Reset();
};

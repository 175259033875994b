// Digital gain and offset modules of the Gen7 and ZYN6 firmware: per
// channel a 16-bit gain (1024 = unity), a signed 16-bit offset and
// dithering. One design; the family rows of one table.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

namespace gainoffset {
struct Family {
  genmod::FrameInfo frame;
  unsigned int max_channels;
  unsigned int first_word; // register index of channel 1's gain and offset word
  unsigned int nof_registers;
};
enum FamilyId { kGen7 = 0, kZYN6 = 1 };
// Dithering: channels 1 to 4 in register 2 (0x0C), 5 to 8 in register 3.
constexpr Family kFamilies[] = {
    {gen7::kFrame_ZYNGen7_GainAndOffset, 4, 3, 7},
    {{"GainAndOffset", 0, 0, 0, 0}, 8, 4, 12},
};
constexpr unsigned int kGainUnity = 1024;
constexpr unsigned int kMaxGainCode = 0xFFFF;
} // namespace gainoffset

class GainAndOffsetModule : public GenMod_MappedFrame {
public:
  int Reset();
  int SetGain(unsigned int channel, float gain);
  int GetGain(unsigned int channel, float* gain);
  int SetOffset(unsigned int channel, int offset);
  int GetOffset(unsigned int channel, int* offset);
  int EnableDithering(unsigned int channel, bool enable);

protected:
  GainAndOffsetModule(GenMod_Register* reg, ZYNTraceLogger* logger, gainoffset::FamilyId family);
  unsigned int WordRegister(unsigned int channel) const { return m_family.first_word + channel - 1; }
  // Channels outside the family's words would reach other registers.
  bool ChannelRefused(const char* function, int line, unsigned int channel);

  const gainoffset::Family& m_family;
};

class ZYNGen7_GainAndOffset : public GainAndOffsetModule {
public:
  ZYNGen7_GainAndOffset(GenMod_Register* reg, ZYNTraceLogger* logger)
      : GainAndOffsetModule(reg, logger, gainoffset::kGen7) {}
  using GainAndOffsetModule::GetGain;
  using GainAndOffsetModule::GetOffset;
  int GetGain(unsigned int channel, float& gain) { return GetGain(channel, &gain); }
  int GetOffset(unsigned int channel, int& offset) { return GetOffset(channel, &offset); }
};

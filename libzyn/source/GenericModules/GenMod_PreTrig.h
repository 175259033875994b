// Pretrigger modules of the Gen7 and ZYN6 firmware: one design, the family
// differences as rows of one table.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

#include <array>

namespace pretrig {
struct Family {
  genmod::FrameInfo frame;
  unsigned int nof_registers;
  unsigned int max_channels;   // channels that have a register
  unsigned int first_channel;  // register index of channel 1
  unsigned int limit_register; // the maximum, in units of 1024 samples
  unsigned int limit_shift;
};
enum FamilyId { kGen7 = 0, kZYN6 = 1 };
constexpr Family kFamilies[] = {
    {gen7::kFrame_ZYNGen7_PreTrig, 8, 4, 3, 2, 16},
    {{"PreTrig", 0, 0, 1, 0}, 13, 8, 4, 3, 0},
};
} // namespace pretrig

class PreTrigModule : public GenMod_MappedFrame {
public:
  int SetParameters(unsigned int nof_channels, unsigned int parallel_samples);
  unsigned int NofChannels() const { return m_nof_channels; }
  unsigned int ParallelSamples() const { return m_parallel_samples; }

protected:
  PreTrigModule(GenMod_Register* reg, ZYNTraceLogger* logger, pretrig::FamilyId family);
  // 1 to the module's channels, at most the family's.
  bool ValidChannel(unsigned int channel) const;
  unsigned int ChannelRegister(unsigned int channel) const { return m_family.first_channel + channel - 1; }
  int ReadLimit(unsigned int& samples);
  int PulseReset() { return Pulse(2, 0); }
  void LogMultiple(const char* function, int line);

  const pretrig::Family& m_family;
  unsigned int m_nof_channels = 0;
  unsigned int m_parallel_samples = 0;
};

class ZYNGen7_PreTrig : public PreTrigModule {
public:
  ZYNGen7_PreTrig(GenMod_Register* reg, ZYNTraceLogger* logger) : PreTrigModule(reg, logger, pretrig::kGen7) {}
  int GetLimit(unsigned int* samples);
  int SetDataFormat(unsigned int channel, unsigned int bytes_per_sample);
  int SetPreTrigger(unsigned int channel, unsigned int samples);
  int GetPreTrigger(unsigned int channel, unsigned int* samples) const;
  int ResetGlobal();
  int Reset();

private:
  bool TooOld(const char* function, int line);

  std::array<unsigned int, 8> m_pretrigger{};
  std::array<unsigned int, 8> m_bytes_per_sample{};
};

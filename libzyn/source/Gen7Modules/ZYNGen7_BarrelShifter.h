// Barrel shifter of the Gen7 firmware: passes or blocks each channel's
// samples and packs them as 2- or 4-byte words; the 16-parallel-sample
// variant also bypasses the interleaving stage.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

#include <array>

class ZYNGen7_BarrelShifter : public GenMod_MappedFrame {
public:
  ZYNGen7_BarrelShifter(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Init(unsigned int base_address) override;
  int SetParameters(unsigned int nof_channels, unsigned int parallel_samples);
  int EnableChannel(unsigned int channel, bool enable);
  int SetDataFormat(unsigned int channel, unsigned int format);
  // The last enable written, not the register: the packet parsers ask per packet.
  bool IsChannelEnabled(unsigned int channel) const;
  bool Has16PSBarrelShifter() const { return m_16ps; }
  int BypassGrelkInterleaving(bool bypass);
  int Reset();

  static constexpr unsigned int kMaxChannels = 8;

private:
  bool ValidChannel(unsigned int channel) const { return channel >= 1 && channel <= m_nof_channels; }
  int WriteChannelBit(unsigned int channel, unsigned int bit, bool on);

  unsigned int m_nof_channels = 0;
  unsigned int m_parallel_samples = 0;
  std::array<bool, kMaxChannels> m_enabled{};
  bool m_16ps = false;
};

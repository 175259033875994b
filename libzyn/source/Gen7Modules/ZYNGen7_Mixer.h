// Mixer of the Gen7 SDR firmware: one numerically controlled oscillator per
// IQ pair, with frequency and phase words relative to the sample rate.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

class ZYNGen7_Mixer : public GenMod_MappedFrame {
public:
  static constexpr unsigned int kMaxPairs = 4;

  ZYNGen7_Mixer(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Init(unsigned int base_address) override;
  int SetParameters(double sample_rate);
  unsigned int GetNofIQChannels() const { return m_nof_iq; }
  int SetFrequency(unsigned int pair, double frequency);
  int SetPhase(unsigned int pair, double phase);
  int NCOReset(bool reset);
  int ForceGlobalResync();
  int Reset();

private:
  // Pairs 2 to 4 select their own registers, anything else pair 1.
  static unsigned int Pair(unsigned int pair) { return pair >= 2 && pair <= kMaxPairs ? pair : 1; }

  double m_sample_rate = 0;
  unsigned int m_nof_iq = 0;
};

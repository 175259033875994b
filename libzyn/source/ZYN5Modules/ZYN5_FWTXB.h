// Driver of the ZYN5 down-conversion module: per DDC an NCO (frequency,
// phase), a decimation chain and a complex equalizer, and the crosspoint
// that chooses each DDC's input.
#pragma once

#include "zyn56/modules/ZYN56_Module.h"

#include <array>

class ZYN5_FWTXB : public ZYN56_Module {
public:
  static constexpr unsigned int kMaxDDCs = 4;
  ZYN5_FWTXB(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Init(unsigned int base) override;
  int SetParameters(unsigned int channels, unsigned int* parallel_samples, double sample_rate_mhz);
  unsigned int GetNofDDCs() const { return m_nof_ddcs; }
  unsigned int GetEqualizerTaps() const { return m_eq_taps; }
  int GetDecimation(unsigned int ddc, unsigned int* setting) const;
  int SetDecimation(unsigned int ddc, unsigned int setting);
  int ResetDecimation();
  int ResetMixer(bool reset);
  int ResyncMixer();
  int SetFrequency(unsigned int ddc, double frequency_hz);
  int SetPhase(unsigned int ddc, double phase_rad);
  int SetXPoint(unsigned int ddc, unsigned int mode);
  int BypassEQ(unsigned int ddc, bool bypass);
  int SetEQFilter(unsigned int ddc, unsigned int filter, float* coefficients);
  int Reset();

private:
  static const unsigned int m_rf_addr[25][2];
  double m_sample_rate_mhz = 0.0;
  unsigned int m_nof_channels = 0;
  unsigned int* m_parallel_samples = nullptr;
  std::array<unsigned int, kMaxDDCs> m_decimation{};
  unsigned int m_eq_taps = 0;
  unsigned int m_nof_ddcs = 0;
};

// Decimation module of the Gen7 firmware: per-channel rate division by a
// power of two and, on SDR firmware, a complex FIR equalizer per IQ pair.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

#include <array>
#include <cstdint>

class ZYNGen7_Decimation : public GenMod_MappedFrame {
public:
  static constexpr unsigned int kMaxChannels = 8;
  static constexpr unsigned int kMaxPairs = 4;
  // The tap index field of a load register holds 5 bits.
  static constexpr unsigned int kMaxTaps = 32;

  ZYNGen7_Decimation(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Init(unsigned int base_address) override;
  int SetParameters(unsigned int nof_channels, unsigned int parallel_samples);
  int SetDecimation(unsigned int channel, unsigned int exponent);
  int GetDecimation(unsigned int channel, uint32_t* exponent);
  int SetOutputFormat(unsigned int format);
  int ResetChannels();
  int BypassEQ(unsigned int pair, bool bypass);
  int Reset();
  int SetEQFilter(unsigned int pair, unsigned int filter, const float* coefficients);
  unsigned int GetEqualizerTaps() const { return m_taps; }

  // The word of an exponent at a parallel-sample count.
  static unsigned int DecimationWord(unsigned int exponent, unsigned int parallel_samples);
  // v in 16 fractional bits, rounded half up, as 18-bit two's complement.
  static unsigned int CoefficientWord(float v);

private:
  bool ValidChannel(const char* function, int line, unsigned int channel);

  unsigned int m_nof_channels = 0;
  unsigned int m_parallel_samples = 0;
  std::array<unsigned int, kMaxChannels> m_exponent{};
  unsigned int m_taps = 0;
};

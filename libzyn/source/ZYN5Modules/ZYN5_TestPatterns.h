// Test-pattern modules of the ZYN5 firmware: internal patterns and
// per-channel pulse generators with PRBS variation, and the long-pattern
// module's control bits per channel.
#pragma once

#include "zyn56/modules/ZYN56_Module.h"

// Controls the internal patterns and pulse generators. Channels are numbered from 1, and
// SetParameters supplies the count that limits them. The Setup methods issue their own strobe, so
// callers need the Strobe methods only to repeat an update.
class ZYN5_TestPattern : public ZYN56_Module {
public:
  ZYN5_TestPattern(GenMod_Register* reg, ZYNTraceLogger* logger);
  int SetParameters(unsigned int channels, unsigned int* values);
  int Reset(bool reset);
  int SetPattern(unsigned int pattern);
  int SetDirection(unsigned int direction);
  int ConnectPulseGenerator(unsigned int connect);
  int EnablePulseGenerator(unsigned int channel, unsigned int enable);
  int SetupPulseGenerator(unsigned int channel, int baseline, int amplitude, unsigned int period, unsigned int width,
                          unsigned int pulses_per_burst, unsigned int bursts, unsigned int burst_period,
                          unsigned int mode);
  int StrobeRegUpdateEnable(unsigned int channel);
  int SetupPulseGeneratorPRBS(unsigned int channel, unsigned int prbs_id, unsigned int seed, int offset,
                              unsigned int scale_bits);
  int StrobeRegUpdateEnablePRBS(unsigned int channel, unsigned int prbs_id);

private:
  static const unsigned int m_rf_addr[14][2];
  bool PulseGeneratorMissing(const char* function, int line);
  // The module has pulse generators for four channels.
  bool ValidChannel(unsigned int channel) const { return channel >= 1 && channel <= m_nof_channels && channel <= 4; }
  // Stays 0 until SetParameters is called, and with 0 ValidChannel accepts no channel.
  unsigned int m_nof_channels = 0;
  // Points at the caller's array; this class neither copies nor frees it.
  unsigned int* m_values = nullptr;
};

// Sets four control bits per channel. Unlike the pulse generators, channels here are numbered from
// 0.
class ZYN5_LongPattern : public ZYN56_Module {
public:
  ZYN5_LongPattern(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Init(unsigned int base) override;
  int SetControlBits(unsigned int channel, unsigned int bits);
  int Reset();
  unsigned int GetNofChannels() const { return m_nof_channels; }

private:
  static const unsigned int m_rf_addr[8][2];
  // Filled from the device by Init, not set by the caller; it remains 0 until an Init has
  // succeeded.
  unsigned int m_nof_channels = 0;
};

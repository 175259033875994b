// Per channel, the test-pattern generator replaces the ADC data by a
// counter (up, down, triangle) or by bursts of pulses, optionally with the
// width and amplitude varied by PRBS sequences and PRBS noise added. The
// IP takes new settings on a soft-reset pulse.
#pragma once

#include "ZYNApi.h"
#include "gen4/ips/Gen4_IpChannels.h"

class Gen4_TestPattern : public Gen4_IpChannels {
public:
  enum Features { FEATURE_COUNTER = 0, FEATURE_PULSE_GENERATOR = 1 };

  Gen4_TestPattern(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int SoftReset();
  int Reset();
  // The channels index 8-entry records and properties: more are refused.
  int GetNofChannels(int& n);
  int ValidateChannel(int channel, int& page);
  int ValidateChannel(int channel);
  bool HasFeature(Features feature, bool quiet);

  // scale = 2^bits with bits from 0 to 15.
  static int GetScaleBits(long scale, unsigned& bits);
  int ValidatePrbsParameters(int channel, char const* name, long offset, long seed, long scale, unsigned& bits);
  int ValidateParameters(int channel, ZYNTestPatternSource source, ZYNTestPatternParametersPulse const& pulse);
  int ValidateParameters(int channel, ZYNTestPatternParametersChannel const& parameters);
  int ValidateParameters(ZYNTestPatternParameters const& parameters);

  int SourceToRegisterValue(ZYNTestPatternSource source, bool& noise, unsigned& code);
  int RegisterValueToSource(unsigned code, bool noise, ZYNTestPatternSource& source);

  int SetParameters(int channel, ZYNTestPatternParametersChannel const& parameters);
  int SetParameters(ZYNTestPatternParameters const& parameters);
  int GetParameters(int channel, ZYNTestPatternParametersChannel& parameters);
  int GetParameters(ZYNTestPatternParameters& parameters);
  int InitializeParameters(ZYNTestPatternParameters& parameters);
};

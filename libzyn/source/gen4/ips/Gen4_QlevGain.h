// The gain stage of the pulse-detection range extension: a gain, a fixed
// output scaling and the DC offset of an output channel.
#pragma once

#include "ZYNApi.h"
#include "gen4/ips/Gen4_QlevStage.h"

class Gen4_QlevGain : public Gen4_QlevStage {
public:
  // The output gain an enabled channel always receives.
  static constexpr double RANGE_SCALING = 0.125;

  Gen4_QlevGain(HWIF& hwif, ZYNTraceLogger& logger);

  const std::string& GetModuleName() const override;

  int GetGainWidth(int& gain_width, int& gain_out_width);
  int GetBitsPerSample(int& bits);
  int SetGain(double gain, double gain_out);
  int GetGain(double& gain, double& gain_out);
  int GetGainLimits(double& gain_max, double& gain_min, double& gain_out_max, double& gain_out_min);
  int ValidateGain(double gain, double gain_out);
  int SetOffset(long offset);
  int GetOffset(long& offset);
  int ValidateOffset(long offset);

  int ValidateParameters(const ZYNQlevParametersChannel& parameters);
  int SetParameters(const ZYNQlevParametersChannel& parameters);
  int GetParameters(ZYNQlevParametersChannel& parameters);

private:
  int GetWidths(int& gain_width, int& gain_out_width);
  // The bits per sample, checked to fit the 16-bit offset field.
  int OffsetWidth(int& bits);
};

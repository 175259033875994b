// The combine stage of the pulse-detection range extension: which channels
// are its output channels, and the high and low limits under which an
// output channel is combined with its high-gain channel.
#pragma once

#include "ZYNApi.h"
#include "gen4/ips/Gen4_QlevStage.h"

class Gen4_QlevCombine : public Gen4_QlevStage {
public:
  Gen4_QlevCombine(HWIF& hwif, ZYNTraceLogger& logger);

  const std::string& GetModuleName() const override;

  bool IsOutputChannel(int channel);

  int GetBitsPerSample(int& bits);
  int GetLimitExtremeValues(int& limit_max, int& limit_min);
  int Enable(bool enable);
  int GetEnable(bool& enable);
  int SetLimit(int limit_high, int limit_low);
  int GetLimit(int& limit_high, int& limit_low);
  int CalculateLimit(long dc_offset, ZYNPolarity polarity, int& limit_high, int& limit_low);
  int ValidateLimit(int limit_high, int limit_low);

  int ValidateParameters(const ZYNQlevParametersChannel& parameters);
  int SetParameters(const ZYNQlevParametersChannel& parameters);
  int GetParameters(ZYNQlevParametersChannel& parameters);

private:
  // Bc, refused (-9) outside the 16-bit limit fields.
  int LimitWidth(int& bits);
};

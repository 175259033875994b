// Sample skip: keeps every n-th sample of each channel, n being the
// channel's skip factor. Stopped while its channels are reprogrammed.
#pragma once

#include "ZYNApi.h"
#include "gen4/ips/Gen4_IpChannels.h"

class Gen4_SampleSkip : public Gen4_IpChannels {
public:
  enum StartupMode { STARTUP_MODE_IMMEDIATE = 0, STARTUP_MODE_REFERENCE_SYNCHRONIZED = 1 };

  static constexpr int kParametersSize = sizeof(ZYNSampleSkipParameters);
  static constexpr int kChannelSize = sizeof(ZYNSampleSkipParametersChannel);

  Gen4_SampleSkip(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int SoftReset();
  int Start(StartupMode mode);
  int GetNofParallelSampels(int channel, int& n);
  int GetMaxSkipFactor(int channel, long& max);

  int InitializeParameters(ZYNSampleSkipParameters& parameters);
  int ValidateParameters(ZYNSampleSkipParameters const& parameters);
  int SetParameters(int channel, ZYNSampleSkipParametersChannel const& parameters);
  int SetParameters(ZYNSampleSkipParameters const& parameters);
  int GetParameters(ZYNSampleSkipParameters& parameters);
  // Skip factor 1 on every channel, IP running.
  int Reset();

private:
  // The channel count, refused (-9) above the public set's channels.
  int GetNofSetChannels(int& n);
};

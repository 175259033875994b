// Level trigger per channel: an event when the samples cross a level,
// re-armed once they have moved back by the arm hysteresis. The channel
// events feed each channel's trigger and the level matrix.
#pragma once

#include "ZYNApi.h"
#include "gen4/ips/Gen4_IpChannels.h"

#include <string>

class Gen4_LevelTrigger : public Gen4_IpChannels {
public:
  Gen4_LevelTrigger(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int Enable(bool enable);
  int GetLimits(int channel, long& max, long& min);
  int ValidateLevel(int channel, long level, const std::string& name);
  int ValidateHysteresis(int channel, long hysteresis, const std::string& name);

  int InitializeParameters(ZYNEventSourceLevelParameters& parameters);
  int ValidateParameters(const ZYNEventSourceLevelParameters& parameters);
  int SetParameters(const ZYNEventSourceLevelParameters& parameters);
  int GetParameters(ZYNEventSourceLevelParameters& parameters);
  int SetParameters(int channel, const ZYNEventSourceLevelParametersChannel& parameters);
  int GetParameters(int channel, ZYNEventSourceLevelParametersChannel& parameters);

  int InitializeParameters(ZYNEventSourceLevelMatrixParameters& parameters);
  int ValidateParameters(const ZYNEventSourceLevelMatrixParameters& parameters);
  int SetParameters(const ZYNEventSourceLevelMatrixParameters& parameters);
  int GetParameters(ZYNEventSourceLevelMatrixParameters& parameters);

  int ValidateChannelTriggerSource(int channel, ZYNEventSource source, ZYNEdge edge);
  int SetChannelTriggerSource(int channel, ZYNEventSource source, ZYNEdge edge);
  int GetChannelTriggerSource(int channel, ZYNEventSource& source, ZYNEdge& edge);
  int EnableAsTriggerSource(int channel, bool enable);
  int GetEnableAsTriggerSource(int channel, bool& enable);

  // LEVEL leaves channel as it is: the level trigger of the channel set up.
  int SourceToChannel(ZYNEventSource source, int& channel);
  int ChannelToSource(int channel, ZYNEventSource& source);
  int ValidateSource(ZYNEventSource source);
  int ValidateSource(ZYNEventSource source, int& channel);
  int EdgeMaskToTriggerSource(unsigned rising, unsigned falling, ZYNEventSource& source, ZYNEdge& edge);

  int Reset(int channel);
  int GetNofEvents(int channel, long& first, long& second);

private:
  int ValidateChannelTriggerSource(int channel, ZYNEventSource source, ZYNEdge edge, unsigned& rising,
                                   unsigned& falling, bool& matrix);
  // The channel count where it indexes the eight channels of the sets and
  // the 8-bit masks: a larger count is refused.
  int GetNofMaskedChannels(int& count);
};

// One channel's threshold filter of the averaging IP, as the whole-set
// operations call it. The filter registers are not programmed yet: a
// channel initialises, passes and reads back as a zeroed record.
#include "gen4/ips/Gen4_Mvr.h"

int Gen4_Mvr::InitializeParameters(ZYNMvrParametersChannel&) { return kChannelSize; }

int Gen4_Mvr::ValidateParameters(int channel, const ZYNMvrParametersChannel&) {
  if (int rc = ValidateChannel(channel))
    return rc;
  return kChannelSize;
}

int Gen4_Mvr::SetParameters(int channel, const ZYNMvrParametersChannel&) {
  if (int rc = ValidateChannel(channel))
    return rc;
  return kChannelSize;
}

int Gen4_Mvr::GetParameters(int channel, ZYNMvrParametersChannel&) {
  if (int rc = ValidateChannel(channel))
    return rc;
  return kChannelSize;
}

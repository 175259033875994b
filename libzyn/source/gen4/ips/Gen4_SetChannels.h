// The public parameter sets of the per-channel IPs hold eight channel
// records; a firmware reporting more channels has no place in them.
#pragma once

#include "ZYNTraceLogger.h"

namespace zyn {

constexpr int kSetChannels = 8;

// -9, logged, for a channel count past the sets' records.
inline int CheckSetChannels(ZYNTraceLogger& logger, int n) {
  if (n <= kSetChannels)
    return 0;
  logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Firmware reports %d channels but the API only supports %d.\n", n,
                    kSetChannels);
  return -9;
}

} // namespace zyn

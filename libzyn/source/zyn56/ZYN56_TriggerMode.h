// The level trigger's say in a channel's trigger mode, ahead of the data
// trigger's source code, as both families read it.
#pragma once

#include "zyn56/modules/ZYN56_LevelTrig.h"

namespace zyn56 {

constexpr int kLevelTriggerMode = 3;
constexpr int kLevelTriggerUndecided = -1;

// 1 with `mode` the level mode, 0 when the read fails (with `mode` as far as
// it was read), kLevelTriggerUndecided when the data trigger decides.
inline int LevelTriggerMode(ZYN56_LevelTrig& level_trig, unsigned int channel, int& mode) {
  if (!level_trig.IsInitialized())
    return kLevelTriggerUndecided;
  bool enabled = false;
  if (!level_trig.GetChannelLevelTrigModeEnable(channel, enabled)) {
    mode = enabled ? kLevelTriggerMode : 1;
    return 0;
  }
  if (!enabled)
    return kLevelTriggerUndecided;
  mode = kLevelTriggerMode;
  return 1;
}

} // namespace zyn56

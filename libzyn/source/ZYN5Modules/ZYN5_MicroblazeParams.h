// The ZYN5 boards' microcontroller parameter module, with fan control.
#pragma once

#include "GenericModules/GenMod_MicroblazeParams.h"

class ZYN5_MicroblazeParams : public GenMod_MicroblazeParams {
public:
  ZYN5_MicroblazeParams(GenMod_Register* reg, ZYNTraceLogger* logger)
      : GenMod_MicroblazeParams(reg, logger, zyn::MicroblazeFamilyId::kZyn5) {}
  using GenMod_MicroblazeParams::EnableManualFanControl;
  using GenMod_MicroblazeParams::GetFanSpeed;
  using GenMod_MicroblazeParams::SetFanSpeed;
};

// The Gen7 boards' microcontroller parameter module: no fans, and version
// 1.0 has no completion register.
#pragma once

#include "GenericModules/GenMod_MicroblazeParams.h"

class ZYNGen7_MicroblazeParams : public GenMod_MicroblazeParams {
public:
  ZYNGen7_MicroblazeParams(GenMod_Register* reg, ZYNTraceLogger* logger)
      : GenMod_MicroblazeParams(reg, logger, zyn::MicroblazeFamilyId::kGen7) {}
};

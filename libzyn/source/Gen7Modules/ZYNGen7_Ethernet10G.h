// The Gen7 boards' 10G Ethernet block (module type 80), with its counters.
#pragma once

#include "GenericModules/GenMod_Ethernet10G.h"

class ZYNGen7_Ethernet10G : public GenMod_Ethernet10G {
public:
  ZYNGen7_Ethernet10G(GenMod_Register* reg, ZYNTraceLogger* logger)
      : GenMod_Ethernet10G(reg, logger, zyn::Ethernet10GFamilyId::kGen7) {}
  using GenMod_Ethernet10G::LogCounters;
  using GenMod_Ethernet10G::PrintUDPStatus;
};

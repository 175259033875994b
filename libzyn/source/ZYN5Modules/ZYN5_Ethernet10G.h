// The ZYN5 boards' 10G Ethernet block (module type 34), with the PCS/PMA
// status, loopbacks and sticky bits.
#pragma once

#include "GenericModules/GenMod_Ethernet10G.h"

class ZYN5_Ethernet10G : public GenMod_Ethernet10G {
public:
  ZYN5_Ethernet10G(GenMod_Register* reg, ZYNTraceLogger* logger)
      : GenMod_Ethernet10G(reg, logger, zyn::Ethernet10GFamilyId::kZyn5) {}
  using GenMod_Ethernet10G::ClearStickyStatusBits;
  using GenMod_Ethernet10G::EnablePCSLoopback;
  using GenMod_Ethernet10G::EnablePMALoopback;
  using GenMod_Ethernet10G::GetCoreInfo;
  using GenMod_Ethernet10G::GetErrors;
  using GenMod_Ethernet10G::GetLinkStatus;
  using GenMod_Ethernet10G::LogStatus;
};

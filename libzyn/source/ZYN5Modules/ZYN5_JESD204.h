// The ZYN5 boards' JESD204 receivers (the vendor core, one per ADC): link
// set-up from the ADC's settings, reset with its wait, and the link, sync
// and debug status with log output.
#pragma once

#include "GenericModules/GenMod_AXIXilinxModule.h"

struct JESD_conf;

class ZYN5_JESD204 : public GenMod_AXIXilinxModule {
public:
  ZYN5_JESD204(unsigned int adc, GenMod_Register* reg, ZYNTraceLogger* logger)
      : GenMod_AXIXilinxModule(reg, logger), m_adc(adc) {}
  void GetModuleName(char* name) override;
  int Init(unsigned int base_address) override;
  int ReadModuleVersion(unsigned int* major, unsigned int* minor) override;

  int Setup(JESD_conf* settings);
  int Reset();
  int CheckResetStatus(bool wait, bool* done);
  int CheckLinkStatus(unsigned int* flags);
  // lanes: eight words when given.
  int CheckSyncStatus(unsigned int* sysref_captured, unsigned int* sync, int log, unsigned int* lanes);
  int LogLinkDebugStatus();

private:
  unsigned int m_adc;
};

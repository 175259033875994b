// The Gen7 boards' JESD204 receiver (the vendor core, entry type 0 of the
// vendor-core list): a fixed link set-up with the reset, and the raw reset,
// sync and link-error status.
#pragma once

#include "GenericModules/GenMod_AXIKRVModule.h"

class ZYNGen7_JESD204 : public GenMod_AXIKRVModule {
public:
  ZYNGen7_JESD204(GenMod_Register* reg, ZYNTraceLogger* logger) : GenMod_AXIKRVModule(reg, logger, 0) {}
  void GetModuleName(char* name) override;
  // The core's own version word (major bits 24-31, minor 16-23) instead of
  // an identity and version pair.
  int InitAndCheckVersion(unsigned int base, unsigned int min_major, unsigned int min_minor, unsigned int max_major,
                          unsigned int max_minor);
  int Init(unsigned int base_address) override;
  int RegisterLayout() const { return m_rf_layout; }

  int Reset();
  int CheckResetStatus(bool wait, bool* done);
  int CheckSyncStatus(unsigned int* sysref_captured, unsigned int* sync);
  int CheckLinkErrorStatus(unsigned int* status);

private:
  unsigned int Address(unsigned int offset) const;
  bool Absent(const char* operation, int line);

  int m_rf_layout = 1;
};

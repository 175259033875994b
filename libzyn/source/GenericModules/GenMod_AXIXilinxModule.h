// Base of the drivers of the FPGA vendor's standard AXI cores (JESD204
// link and PHY, UART-lite); each core exposes its version its own way.
#pragma once

#include "GenericModules/GenMod_Register.h"

class ZYNTraceLogger;

class GenMod_AXIXilinxModule {
public:
  GenMod_AXIXilinxModule(GenMod_Register* reg, ZYNTraceLogger* logger) : m_reg(reg), m_logger(logger) {}
  virtual ~GenMod_AXIXilinxModule() {}
  virtual int InitAndCheckVersion(unsigned int base, unsigned int min_major, unsigned int min_minor,
                                  unsigned int max_major, unsigned int max_minor);
  virtual void GetModuleName(char* name) = 0;
  virtual int Init(unsigned int base_address) = 0;
  virtual int ReadModuleVersion(unsigned int* major, unsigned int* minor) = 0;

  bool VersionGreaterOrEqual(unsigned int major, unsigned int minor) const;
  bool IsInitialized() const { return m_initialized; }
  unsigned int GetBaseAddress() const { return m_base_address; }

protected:
  static constexpr unsigned int kNameSize = 64;

  GenMod_Register* m_reg;
  ZYNTraceLogger* m_logger;
  unsigned int m_base_address = zyn::kModuleAbsent;
  unsigned int m_version_major = 0;
  unsigned int m_version_minor = 0;
  bool m_initialized = false;
};

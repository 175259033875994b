// Base of the drivers of the FPGA vendor's standard AXI cores (JESD204
// link and PHY, UART-lite); each core exposes its version its own way.
#pragma once

#include "base/GenMod_Register.h"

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
  int RegisterLayout() const { return m_rf_layout; }
  unsigned int GetBaseAddress() const { return m_base_address; }

protected:
  static constexpr unsigned int kNameSize = 64;

  // The version check of Init with its message and error record; the layout
  // becomes 0 when it passes.
  int InitChecked(unsigned int base, unsigned int min_major, unsigned int min_minor, unsigned int max_major,
                  unsigned int max_minor);
  // The vendor's version word at offset: major in bits 24-27, minor 16-19.
  int ReadPackedVersion(unsigned int offset, unsigned int* major, unsigned int* minor);
  // Absent until Init has passed.
  unsigned int Address(unsigned int offset) const {
    return m_rf_layout == 0 && m_base_address != zyn::kModuleAbsent ? m_base_address + offset : zyn::kModuleAbsent;
  }
  // Records 0x1000 for the operation when the core has no base address.
  bool Absent(const char* operation, int line);

  int m_rf_layout = 1;

  GenMod_Register* m_reg;
  ZYNTraceLogger* m_logger;
  unsigned int m_base_address = zyn::kModuleAbsent;
  unsigned int m_version_major = 0;
  unsigned int m_version_minor = 0;
  bool m_initialized = false;
};

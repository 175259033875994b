// Base of the register-mapped firmware-module drivers of the ZYN5, ZYN6 and
// Gen7 families: base address, module id and version, and the version check
// every driver runs from its Init.
#pragma once

#include "base/GenMod_Register.h"

class ZYNTraceLogger;

class GenMod_AXIKRVModule {
public:
  GenMod_AXIKRVModule(GenMod_Register* reg, ZYNTraceLogger* logger, unsigned int nof_registers);
  virtual ~GenMod_AXIKRVModule() {}
  // Display name, into a buffer of 64 characters.
  virtual void GetModuleName(char* name) = 0;
  virtual int Init(unsigned int base_address) = 0;

  // 1 when the module may be used. Newer minors of the highest major are
  // accepted with a warning; a newer major is refused.
  int InitAndCheckVersion(unsigned int base, unsigned int min_major, unsigned int min_minor, unsigned int max_major,
                          unsigned int max_minor);
  bool VersionGreaterOrEqual(unsigned int major, unsigned int minor) const;
  bool IsInitialized() const { return m_initialized; }
  bool AssertInitialized();
  void LogRegisters(unsigned int first, unsigned int last);

  unsigned int GetBaseAddress() const { return m_base_address; }
  unsigned int GetModuleId() const { return m_module_id; }
  unsigned int GetVersionMajor() const { return m_version_major; }
  unsigned int GetVersionMinor() const { return m_version_minor; }

protected:
  static constexpr unsigned int kNameSize = 64;

  GenMod_Register* m_reg;
  ZYNTraceLogger* m_logger;
  unsigned int m_base_address = zyn::kModuleAbsent;
  unsigned int m_module_id = 0;
  unsigned int m_version_major = 0;
  unsigned int m_version_minor = 0;
  bool m_initialized = false;
  unsigned int m_nof_registers;
};

/*
 * Brings up a register-mapped module and logs its registers on request. InitAndCheckVersion stores
 * the base address, reads the id and version words and lets zyn::CheckVersion decide whether the
 * module is usable. m_initialized is set just for an accepted version, and both AssertInitialized
 * and LogRegisters test it, so the version check has to pass before registers can be logged. The
 * display name comes from the derived class through GetModuleName.
 */
#include "GenericModules/GenMod_AXIKRVModule.h"

#include "GenericModules/GenMod_VersionCheck.h"
#include "ZYNTraceLogger.h"

GenMod_AXIKRVModule::GenMod_AXIKRVModule(GenMod_Register* reg, ZYNTraceLogger* logger, unsigned int nof_registers)
    : m_reg(reg), m_logger(logger), m_nof_registers(nof_registers) {}

int GenMod_AXIKRVModule::InitAndCheckVersion(unsigned int base, unsigned int min_major, unsigned int min_minor,
                                             unsigned int max_major, unsigned int max_minor) {
  // Stored before any check, so GetBaseAddress returns the new base even when the module is then
  // refused.
  m_base_address = base;
  if (base == zyn::kModuleAbsent) {
    m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, "InitAndCheckVersion", __LINE__);
    return 0;
  }
  unsigned int id = 0;
  unsigned int version = 0;
  if (!m_reg->Read(base, &id))
    return 0;
  m_module_id = id & 0xFFFF;
  if (!m_reg->Read(base + 4, &version))
    return 0;
  // The major number sits in the upper 16 bits and the minor in the lower 16: 0x00020003 is
  // version 2.3.
  m_version_major = version >> 16;
  m_version_minor = version & 0xFFFF;

  char name[kNameSize] = {};
  GetModuleName(name);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Initialized AXI module %-18s v%d.%d at base address 0x%08X.\n", name,
                       m_version_major, m_version_minor, base);
  switch (zyn::CheckVersion(m_version_major, m_version_minor, min_major, min_minor, max_major, max_minor)) {
  case zyn::VersionVerdict::TooLow:
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Module version is too low to be supported by this API. Module ID:%d Version:%d.%d. API "
                         "supports version %d.%d or above\n",
                         m_module_id, m_version_major, m_version_minor, min_major, min_minor);
    return 0;
  case zyn::VersionVerdict::TooHigh:
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Module version is too high to be supported by this API. Module ID:%d Version:%d.%d. API "
                         "supports version %d.%d or less\n",
                         m_module_id, m_version_major, m_version_minor, max_major, max_minor);
    return 0;
  // The one verdict that warns and still succeeds; m_initialized is set here because this case
  // returns without reaching the end of the function.
  case zyn::VersionVerdict::Newer:
    m_initialized = true;
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING,
                         "Module version is higher than this API is built for, but module is "
                         "backwards-compatible. Module ID:%d Version:%d.%d. API is built for version %d.%d or "
                         "less\n",
                         m_module_id, m_version_major, m_version_minor, m_version_major, max_minor);
    return 1;
  case zyn::VersionVerdict::Supported:
    break;
  }
  m_initialized = true;
  return 1;
}

bool GenMod_AXIKRVModule::VersionGreaterOrEqual(unsigned int major, unsigned int minor) const {
  return zyn::VersionAtLeast(m_version_major, m_version_minor, major, minor);
}

bool GenMod_AXIKRVModule::AssertInitialized() {
  if (!m_initialized)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Module is not initialized.\n");
  return m_initialized;
}

void GenMod_AXIKRVModule::LogRegisters(unsigned int first, unsigned int last) {
  char name[kNameSize] = {};
  GetModuleName(name);
  if (!m_initialized) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "ERROR: %s is not initialized\n", name);
    return;
  }
  // A count of zero must stop here, because m_nof_registers - 1 below would wrap to a huge
  // unsigned value.
  if (m_nof_registers == 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "ERROR (%s): m_nof_registers is not set\n", name);
    return;
  }
  if (last >= m_nof_registers)
    last = 4 * (m_nof_registers - 1);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "\n%s registers:\n", name);
  // The 64-bit counter lets the loop end: a 32-bit offset stepping by 4 would wrap to 0 and never
  // exceed a last of 0xFFFFFFFF. A register that cannot be read is left out of the listing.
  for (unsigned long long offset = first; offset <= last; offset += 4) {
    unsigned int value = 0;
    if (m_reg->Read(m_base_address + unsigned(offset), &value))
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Register 0x%03X (%03u): 0x%08X\n", unsigned(offset),
                           unsigned(offset / 4), value);
  }
}

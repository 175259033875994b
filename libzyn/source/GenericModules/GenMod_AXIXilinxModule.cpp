/*
 * Checks the version of a vendor AXI core and controls when its registers become addressable.
 * InitAndCheckVersion stores the base address and then asks the derived class for the version
 * through ReadModuleVersion; ReadPackedVersion is a helper for cores with a packed version word.
 * InitChecked wraps that check for a derived Init and sets m_rf_layout to 0, the layout Address
 * needs before it gives out real addresses.
 */
#include "GenericModules/GenMod_AXIXilinxModule.h"

#include "GenericModules/GenMod_VersionCheck.h"
#include "ZYNTraceLogger.h"

int GenMod_AXIXilinxModule::InitAndCheckVersion(unsigned int base, unsigned int min_major, unsigned int min_minor,
                                                unsigned int max_major, unsigned int max_minor) {
  m_base_address = base;
  if (base == zyn::kModuleAbsent) {
    m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, "InitAndCheckVersion", __LINE__);
    return 0;
  }
  // The base address must already be stored at this point, since ReadPackedVersion adds its offset
  // to it.
  if (!ReadModuleVersion(&m_version_major, &m_version_minor))
    return 0;
  char name[kNameSize] = {};
  GetModuleName(name);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Initialized AXI module %-18s v%d.%d at base address 0x%08X.\n", name,
                       m_version_major, m_version_minor, base);
  switch (zyn::CheckVersion(m_version_major, m_version_minor, min_major, min_minor, max_major, max_minor)) {
  case zyn::VersionVerdict::TooLow:
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Module version is too low to be supported by this API. Version:%d.%d. API supports "
                         "version %d.%d or above\n",
                         m_version_major, m_version_minor, min_major, min_minor);
    return 0;
  case zyn::VersionVerdict::TooHigh:
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Module version is too high to be supported by this API. Version:%d.%d. API supports "
                         "version %d.%d or less\n",
                         m_version_major, m_version_minor, max_major, max_minor);
    return 0;
  // Leaves the switch like a supported version, so the core is marked initialized after the
  // warning.
  case zyn::VersionVerdict::Newer:
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING,
                         "Module version is higher than this API is built for, but module is "
                         "backwards-compatible. Version: %d.%d. API is built for version %d.%d or less\n",
                         m_version_major, m_version_minor, max_major, max_minor);
    break;
  case zyn::VersionVerdict::Supported:
    break;
  }
  m_initialized = true;
  return 1;
}

bool GenMod_AXIXilinxModule::VersionGreaterOrEqual(unsigned int major, unsigned int minor) const {
  return zyn::VersionAtLeast(m_version_major, m_version_minor, major, minor);
}

// Messages carry the name Init because a derived Init is the intended caller. On failure
// m_rf_layout is left alone, so a core that has never passed keeps layout 1 and Address returns
// kModuleAbsent.
int GenMod_AXIXilinxModule::InitChecked(unsigned int base, unsigned int min_major, unsigned int min_minor,
                                        unsigned int max_major, unsigned int max_minor) {
  if (!InitAndCheckVersion(base, min_major, min_minor, max_major, max_minor)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__, "Module version check failed.\n");
    m_logger->UpdateErrorCode(ERROR_CODE_MODULE_VERSION_CHECK_FAILED, __FILE__, "Init", __LINE__);
    return 0;
  }
  m_rf_layout = 0;
  return 1;
}

// A word of 0x07020000 gives major 7 and minor 2; with four bits each, neither can exceed 15.
// Either pointer may be null, and both outputs stay untouched when there is no base address or the
// read fails.
int GenMod_AXIXilinxModule::ReadPackedVersion(unsigned int offset, unsigned int* major, unsigned int* minor) {
  unsigned int v = 0;
  if (m_base_address == zyn::kModuleAbsent || !m_reg->Read(m_base_address + offset, &v))
    return 0;
  if (major)
    *major = (v >> 24) & 0xF;
  if (minor)
    *minor = (v >> 16) & 0xF;
  return 1;
}

// Returns true when the caller has to stop. The operation name and line are the caller's, so the
// error record points to the call that was refused.
bool GenMod_AXIXilinxModule::Absent(const char* operation, int line) {
  if (m_base_address != zyn::kModuleAbsent)
    return false;
  m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, operation, line);
  return true;
}

#include "Gen7Modules/ZYNGen7_JESD204.h"

#include "GenericModules/GenMod_Jesd204Link.h"
#include "GenericModules/GenMod_VersionCheck.h"
#include "ZYNTraceLogger.h"

#include <cstring>

using namespace zyn::jesd;

namespace {
// The link of the Gen7 ADCs: two octets per frame, 32 frames per
// multiframe, three lanes.
constexpr unsigned int kF = 2, kK = 32, kLanes = 0x7;
} // namespace

void ZYNGen7_JESD204::GetModuleName(char* name) {
  if (name != nullptr)
    std::strcpy(name, "JESD204");
}

int ZYNGen7_JESD204::InitAndCheckVersion(unsigned int base, unsigned int min_major, unsigned int min_minor,
                                         unsigned int max_major, unsigned int max_minor) {
  m_base_address = base;
  if (base == zyn::kModuleAbsent) {
    m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, "InitAndCheckVersion", __LINE__);
    return 0;
  }
  m_rf_layout = 0;
  unsigned int word = 0;
  if (!m_reg->Read(Address(kVersion), &word))
    return 0;
  m_version_major = word >> 24;
  m_version_minor = (word >> 16) & 0xFF;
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
  case zyn::VersionVerdict::Newer:
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING,
                         "Module version is higher than this API is built for, but module is backwards-compatible. "
                         "Module ID:%d Version:%d.%d. API is built for version %d.%d or less\n",
                         m_module_id, m_version_major, m_version_minor, max_major, max_minor);
    break;
  case zyn::VersionVerdict::Supported:
    break;
  }
  m_initialized = true;
  return 1;
}

int ZYNGen7_JESD204::Init(unsigned int base_address) {
  if (!InitAndCheckVersion(base_address, 6, 0, 6, 0)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__, "Module version check failed.\n");
    m_logger->UpdateErrorCode(ERROR_CODE_MODULE_VERSION_CHECK_FAILED, __FILE__, "Init", __LINE__);
    return 0;
  }
  return 1;
}

unsigned int ZYNGen7_JESD204::Address(unsigned int offset) const {
  return m_rf_layout == 0 && m_base_address != zyn::kModuleAbsent ? m_base_address + offset : zyn::kModuleAbsent;
}

bool ZYNGen7_JESD204::Absent(const char* operation, int line) {
  if (m_base_address != zyn::kModuleAbsent)
    return false;
  m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, operation, line);
  return true;
}

int ZYNGen7_JESD204::Reset() {
  if (Absent("Reset", __LINE__))
    return 0;
  const unsigned int base = m_rf_layout == 0 ? m_base_address : zyn::kModuleAbsent;
  return WriteLinkSetup(*m_reg, base, kF, kK, kLanes) && m_reg->Write(Address(kReset), 0, 1);
}

int ZYNGen7_JESD204::CheckResetStatus(bool wait, bool* done) {
  if (Absent("CheckResetStatus", __LINE__))
    return 0;
  unsigned int last = 0;
  // Only a word of exactly 1 is a reset in progress; anything else is not
  // waited for.
  const int rc = WaitResetDone(*m_reg, Address(kReset), wait, [](unsigned int v) { return v == 1; }, &last);
  if (done)
    *done = rc && last == 0;
  return rc;
}

int ZYNGen7_JESD204::CheckSyncStatus(unsigned int* sysref_captured, unsigned int* sync) {
  if (Absent("CheckSyncStatus", __LINE__))
    return 0;
  unsigned int v = 0;
  const int rc = m_reg->Read(Address(kSyncStatus), &v);
  if (sync)
    *sync = v & 1;
  if (sysref_captured)
    *sysref_captured = (v >> 16) & 1;
  return rc;
}

int ZYNGen7_JESD204::CheckLinkErrorStatus(unsigned int* status) {
  if (Absent("CheckLinkErrorStatus", __LINE__))
    return 0;
  unsigned int v = 0;
  const int rc = m_reg->Read(Address(kLinkErrors), &v);
  if (status)
    *status = v;
  return rc;
}

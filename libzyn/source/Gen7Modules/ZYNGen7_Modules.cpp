/*
 * Checks a module's version against the range in its frame row when binding it, and copies out its
 * name.
 */
#include "Gen7Modules/ZYNGen7_Modules.h"

#include "ZYNTraceLogger.h"

#include <cstring>

void ZYNGen7_KrvFrame::GetModuleName(char* name) {
  if (name != nullptr) {
    // strncpy adds no terminator when the name fills the space, so the last byte is set by hand;
    // the caller's buffer must hold kNameSize bytes.
    std::strncpy(name, m_info.name, kNameSize - 1);
    name[kNameSize - 1] = '\0';
  }
}

int ZYNGen7_KrvFrame::Init(unsigned int base_address) {
  if (!InitAndCheckVersion(base_address, m_info.min_major, m_info.min_minor, m_info.max_major, m_info.max_minor)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__, "Module version check failed.\n");
    m_logger->UpdateErrorCode(ERROR_CODE_MODULE_VERSION_CHECK_FAILED, __FILE__, "Init", __LINE__);
    return 0;
  }
  m_rf_layout = 0;
  return 1;
}


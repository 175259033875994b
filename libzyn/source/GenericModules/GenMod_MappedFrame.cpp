#include "GenericModules/GenMod_MappedFrame.h"

#include "ZYNTraceLogger.h"

#include <cstring>

void GenMod_KrvFrame::GetModuleName(char* name) {
  if (name != nullptr) {
    std::strncpy(name, m_info.name, kNameSize - 1);
    name[kNameSize - 1] = '\0';
  }
}

int GenMod_KrvFrame::Init(unsigned int base_address) {
  if (!InitAndCheckVersion(base_address, m_info.min_major, m_info.min_minor, m_info.max_major, m_info.max_minor)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Init", __LINE__, "Module version check failed.\n");
    m_logger->UpdateErrorCode(ERROR_CODE_MODULE_VERSION_CHECK_FAILED, __FILE__, "Init", __LINE__);
    return 0;
  }
  m_rf_layout = 0;
  return 1;
}

unsigned int GenMod_MappedFrame::Address(unsigned int reg) const {
  if (reg >= m_map_size || m_base_address == zyn::kModuleAbsent)
    return zyn::kModuleAbsent;
  const unsigned int offset = m_map[reg][m_rf_layout == 0 ? 0 : 1];
  return offset == zyn::kModuleAbsent ? zyn::kModuleAbsent : m_base_address + offset;
}

bool GenMod_MappedFrame::Unbound(const char* function, int line) {
  if (m_base_address != zyn::kModuleAbsent)
    return false;
  m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, function, line);
  return true;
}

void GenMod_MappedFrame::Error(const char* function, int line, const char* text) {
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "%s", text);
}

int GenMod_MappedFrame::WriteField(unsigned int reg, unsigned int first, unsigned int last, unsigned int v) {
  const unsigned int width = last - first + 1;
  const unsigned int mask = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1)) << first;
  return Write(reg, ~mask, (v << first) & mask);
}

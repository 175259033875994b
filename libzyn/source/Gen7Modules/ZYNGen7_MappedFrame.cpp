/*
 * Resolves register numbers to addresses for the frame's read and write helpers, and reports
 * operations on an absent module.
 */
#include "Gen7Modules/ZYNGen7_MappedFrame.h"

#include "ZYNTraceLogger.h"

unsigned int ZYNGen7_MappedFrame::Address(unsigned int reg) const {
  if (reg >= m_map_size || m_base_address == zyn::kModuleAbsent)
    return zyn::kModuleAbsent;
  // Layout 0 uses the first column of the table, and any other layout the second.
  const unsigned int offset = m_map[reg][m_rf_layout == 0 ? 0 : 1];
  return offset == zyn::kModuleAbsent ? zyn::kModuleAbsent : m_base_address + offset;
}

bool ZYNGen7_MappedFrame::Unbound(const char* function, int line) {
  if (m_base_address != zyn::kModuleAbsent)
    return false;
  m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, function, line);
  return true;
}

void ZYNGen7_MappedFrame::Error(const char* function, int line, const char* text) {
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "%s", text);
}

int ZYNGen7_MappedFrame::WriteField(unsigned int reg, unsigned int first, unsigned int last, unsigned int v) {
  const unsigned int width = last - first + 1;
  // Shifting by 32 is undefined, so a full-width field takes a ready mask. Bits 4 to 7 with the
  // value 0x1F give mask 0xF0, and the excess value bit is masked off before the write.
  const unsigned int mask = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1)) << first;
  return Write(reg, ~mask, (v << first) & mask);
}

#include "gen4/ips/Gen4_UserLogic.h"

#include "ZYNTraceLogger.h"

const std::string& Gen4_UserLogic::GetModuleName() const {
  static const std::string name = "UserLogic";
  return name;
}

int Gen4_UserLogic::Enumerate(unsigned base_address) {
  m_base_address = base_address;
  m_enumerated = true;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Enumerating AXI module %-18s ---- at base address 0x%08X.\n",
                      GetModuleName().c_str(), base_address);
  return 0;
}

int Gen4_UserLogic::Offset(unsigned n, unsigned& offset) {
  if (!EnsureEnumerated())
    return -8;
  if (n > 0x3FFFFFFFu) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid %s '%u', supported range is [0, %u].\n", "user register", n,
                        0x3FFFFFFFu);
    return -1;
  }
  offset = 4 * n;
  return 0;
}

int Gen4_UserLogic::ReadUserRegister(unsigned n, unsigned& value) {
  unsigned offset = 0;
  if (int rc = Offset(n, offset))
    return rc;
  return ReadRegister(offset, value);
}

int Gen4_UserLogic::WriteUserRegister(unsigned n, unsigned mask, unsigned value, unsigned* readback) {
  unsigned offset = 0;
  if (int rc = Offset(n, offset))
    return rc;
  if (int rc = WriteRegister(offset, mask, value))
    return rc;
  if (readback != nullptr)
    return ReadRegister(offset, *readback);
  return 0;
}

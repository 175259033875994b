#include "gen4/ips/Gen4_QlevStage.h"

#include "ZYNTraceLogger.h"

int Gen4_QlevStage::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
  for (unsigned offset : {0x28u, 0x2Cu, 0x30u})
    if (int rc = SetRegisterNonVolatile(0, offset))
      return rc;
  return 0;
}

int Gen4_QlevStage::ReadFeatures(unsigned& features) {
  if (int rc = ReadRegister(0, FEATURES, features)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "ReadRegister(0, Page0::FEATURES, value) failed with code %d\n", rc);
    return rc;
  }
  return 0;
}

int Gen4_QlevStage::CheckBitsPerSample(int bits, int max_bits) {
  if (bits >= 1 && bits <= max_bits)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported bits per sample %d reported by device (internal error).\n",
                      bits);
  return -9;
}

bool Gen4_QlevStage::IsPresent() {
  if (!IsEnumerated())
    return false;
  unsigned v = 0;
  if (ReadFeatures(v) != 0)
    return true;
  return (v & 1u) != 0;
}

bool Gen4_QlevStage::EnsurePresent() {
  if (!EnsureEnumerated())
    return false;
  if (IsPresent())
    return true;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "IP '%s' is not present in firmware.\n", GetModuleName().c_str());
  return false;
}

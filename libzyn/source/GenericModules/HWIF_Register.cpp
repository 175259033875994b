#include "GenericModules/HWIF_Register.h"

#include "ZYN.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"

ZYNTraceLogger* HWIF_Register::Logger() const { return m_device ? m_device->GetTraceLogger() : nullptr; }

int HWIF_Register::Write(unsigned int address, unsigned int mask, unsigned int value) {
  if (address == zyn::kModuleAbsent)
    return 0;
  if (mask != 0) {
    unsigned int old = 0;
    if (!zyn::HwifSucceeded(m_hwif->ReadRegister(address, &old)))
      return 0;
    value = zyn::KeepMasked(old, mask, value);
  }
  return zyn::HwifSucceeded(m_hwif->WriteRegister(address, value)) ? 1 : 0;
}

int HWIF_Register::Read(unsigned int address, unsigned int* value) {
  if (address == zyn::kModuleAbsent)
    return 0;
  int result = m_hwif->ReadRegister(address, value);
  return zyn::HwifSucceeded(result) ? result : 0;
}

int HWIF_Register::BlockRead(unsigned int, unsigned int*, unsigned int, unsigned int) {
  if (ZYNTraceLogger* logger = Logger())
    logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "BlockRead", __LINE__,
                             "BlockRead not implemented for HWIF_Register.\n");
  return 0;
}

int HWIF_Register::BlockWrite(unsigned int, unsigned int*, unsigned int, unsigned int) {
  if (ZYNTraceLogger* logger = Logger())
    logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "BlockWrite", __LINE__,
                             "BlockWrite not implemented for HWIF_Register.\n");
  return 0;
}

#include "zyn56/ZYN56_Eeprom.h"

#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "eeprom/HWMod_EEPROM.h"

namespace zyn56 {

namespace {
constexpr unsigned int kReadFailed = 0xFFFFFFFF;
}

int ReadEepromByte(HWMod_EEPROM& eeprom, unsigned int address) {
  unsigned char value = 0;
  return eeprom.ReadByte(address, &value) ? int(value) : int(kReadFailed);
}

int WriteEepromByte(HWMod_EEPROM& eeprom, ZYNTraceLogger& logger, unsigned int address, unsigned int data,
                    unsigned int access_code, unsigned int protected_end) {
  if ((protected_end == kAllProtected || address < protected_end) && access_code != zyn::kEepromWriteGuard) {
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "EEPROM access at address 0x%08X not allowed without access code.\n",
                      address);
    return 0;
  }
  return eeprom.WriteByte(address, static_cast<unsigned char>(data));
}

} // namespace zyn56

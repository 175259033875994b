// Byte access to the board EEPROMs of the ZYN5 and ZYN6, with the write
// guard over the protected part.
#pragma once

#include <cstring>

class HWMod_EEPROM;
class ZYNTraceLogger;

namespace zyn56 {

// Below this address (the block directory) a main-board write needs the guard.
constexpr unsigned int kProtectedEepromEnd = 0x10000;
// Every daughter-board address is protected.
constexpr unsigned int kAllProtected = 0xFFFFFFFF;

// The byte, or 0xFFFFFFFF when the read fails.
int ReadEepromByte(HWMod_EEPROM& eeprom, unsigned int address);

// The low byte of data, when the address is at or past protected_end or the
// access code is the write guard; else the refusal is logged and 0.
int WriteEepromByte(HWMod_EEPROM& eeprom, ZYNTraceLogger& logger, unsigned int address, unsigned int data,
                    unsigned int access_code, unsigned int protected_end);

// At most 16 characters of a part number; one that fills them is not
// terminated. 0 for a null text.
inline int CopyPartNumber(char* text, const char* number) {
  if (text == nullptr)
    return 0;
  std::strncpy(text, number, 16);
  return 1;
}

} // namespace zyn56

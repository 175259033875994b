#include "TX540.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

namespace {
const RFUnit::Row kRow = {"TX540", 91540, 36, 70000, 33, 0.0f, true};
constexpr unsigned kFlags = 4;
constexpr unsigned int kLastGuarded = 0x7FFF;
constexpr unsigned int kLastOpen = 0xFFFF;
} // namespace

TX540::TX540(HWIF* hwif) : RF540Unit(hwif, kRow) {}

int TX540::ReadDeviceStatus() { return ReadReversedFlags(kFlags); }

// One byte per flag.
unsigned int TX540::StatusWord() const {
  return unsigned(m_flags[0]) | unsigned(m_flags[1]) << 8 | unsigned(m_flags[2]) << 16 | unsigned(m_flags[3]) << 24;
}

// The lower half takes a write only with the guard word and after the
// unlock write; the upper half is open.
int TX540::WriteEEPROM(unsigned int address, unsigned int value, unsigned int guard) {
  if (m_hwif == nullptr)
    return 0;
  const unsigned long long byte = value & 0xFF;
  if (address <= kLastGuarded) {
    if (guard != zyn::kEepromWriteGuard) {
      m_logger->UpdateErrorCode(ERROR_CODE_WRITE_EEPROM_BAD_ACCESS_CODE, __FILE__, __func__, __LINE__);
      return 0;
    }
    if (m_hwif->vRegWrite(3, 1, 0) < 0)
      return 0;
    return m_hwif->vRegWrite(49, 3, (static_cast<unsigned long long>(address) << 8) | byte) >= 0 ? 1 : 0;
  }
  if (address <= kLastOpen)
    return m_hwif->vRegWrite(31, 3, (static_cast<unsigned long long>(address - 0x8000) << 8) | byte) >= 0 ? 1 : 0;
  return 0;
}

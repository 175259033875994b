/*
 * Supplies the fixed answers of a Gen6 device (FPGA count, family, DRAM end); the getters with an
 * output pointer return 0 on null.
 */
#include "ZYNV6.h"

namespace {
constexpr unsigned int kNoGen5Eeprom = 0xFF;
constexpr unsigned int kDramEnd = 0xFFFFFF;
} // namespace

ZYNV6::ZYNV6(regdef const* bank, HWIF* hwif) : ZYNGen5_6(bank, hwif) { m_gen5_eeprom_address = kNoGen5Eeprom; }

int ZYNV6::GetNofFPGAs() { return 1; }

int ZYNV6::GetProductFamily(unsigned int* family) {
  if (family == nullptr)
    return 0;
  *family = 6;
  return 1;
}

int ZYNV6::GetDRAMPhysEndAddr(unsigned int* end) {
  if (end == nullptr)
    return 0;
  *end = kDramEnd;
  return 1;
}

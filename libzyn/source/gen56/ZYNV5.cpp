/*
 * Supplies the fixed facts of a Gen5 board and turns algorithm-register access into processor
 * commands, the route by which the averaging, skip, gain and AFE code reaches the hardware.
 */
#include "ZYNV5.h"

#include "gen56/ProcessorCommand.h"

namespace {
constexpr unsigned int kGen5Eeprom = 0x50;
constexpr unsigned int kDramEnd = 0xFFFFFF;
constexpr unsigned int kLastAlgoRegister = 0x7FFF;
} // namespace

ZYNV5::ZYNV5(regdef const* bank, HWIF* hwif) : ZYNGen5_6(bank, hwif) { m_gen5_eeprom_address = kGen5Eeprom; }

int ZYNV5::GetNofFPGAs() { return 2; }

int ZYNV5::GetProductFamily(unsigned int* family) {
  if (family == nullptr)
    return 0;
  *family = 5;
  return 1;
}

int ZYNV5::GetDRAMPhysEndAddr(unsigned int* end) {
  if (end == nullptr)
    return 0;
  *end = kDramEnd;
  return 1;
}

int ZYNV5::WriteAlgoRegister(unsigned int address, unsigned int keep_mask, unsigned int value) {
  return SendProcessorCommand(PCC_WRITE_ALGO_REGISTER, address, keep_mask, value);
}

int ZYNV5::ReadAlgoRegister(unsigned int address) {
  // A higher address returns 0 without sending a command, which a caller cannot tell from a
  // register that holds 0.
  if (address > kLastAlgoRegister)
    return 0;
  return SendProcessorCommand(PCC_READ_ALGO_REGISTER, address, 0, 0);
}

/*
 * Supplies the register bank of the Gen6 test model and builds the EEPROM images that simulated
 * boards carry.
 */
#include "Gen5DeviceTest.h"

#include "EepromImage.h"
#include "eeprom/EepromLayout.h"

namespace zyntest {

// DUP_ADDR and dup_addr differ in case alone but have different addresses, 0x11 and 0x12; the row
// with the empty name ends the table.
const regdef kTestGen6Bank[] = {
    {"GPIO_O_ADDR", 0x10, 1, 0x7},    {"DUP_ADDR", 0x11, 1, 0x1},      {"dup_addr", 0x12, 1, 0x2},
    {"ERROR_VECTOR_ADDR", 0x5, 0, 0}, {"EEPROM_WC_N_ADDR", 0x4, 0, 0}, {"", 0, 0, 0},
};

std::vector<uint8_t> BasicImage(const std::string& option, const std::string& serial, const std::string& product) {
  BlockData basic;
  basic.Str(product, 16).To(66).Str(serial, 16).To(100).Str(option, 32).To(332);
  return EepromImage().Add(zyn::eeprom::kTagBasic, 1, basic).Last().Build(512);
}

} // namespace zyntest

// The register frame of the JESD204 ADCs: [R/W | address 14-8][address 7-0]
// [data], the read byte last. One definition for every ADC driver.
#pragma once

#include "base/GenMod_SPI.h"

#include <cstddef>
#include <cstdint>

namespace zyn::adc {

inline int RegisterRW(GenMod_SPI* spi, unsigned chip_select, unsigned address, unsigned value, bool read,
                      unsigned* value_read) {
  const char tx[3] = {char((read ? 0x80 : 0) | ((address >> 8) & 0x7F)), char(address & 0xFF), char(value & 0xFF)};
  char rx[3] = {};
  const int ok = spi->Send(chip_select, tx, 3, read ? 4 : 0, 0, 0, rx) ? 1 : 0;
  if (value_read)
    *value_read = static_cast<unsigned char>(rx[2]);
  return ok;
}

struct RegisterWrite {
  uint16_t address;
  uint8_t value;
};

// Writes in order, stopping at the first failure.
template <std::size_t N>
int WriteAll(GenMod_SPI* spi, unsigned chip_select, const RegisterWrite (&writes)[N]) {
  for (const RegisterWrite& w : writes)
    if (!RegisterRW(spi, chip_select, w.address, w.value, false, nullptr))
      return 0;
  return 1;
}

} // namespace zyn::adc

// An SPI EEPROM whose contents are a fuzz input: it answers the read
// instruction (0x03, two address bytes) from the image, 0xFF past its end.
#pragma once

#include "base/GenMod_SPI.h"

#include <cstdint>
#include <vector>

namespace zynfuzz {

class ImageSpiBus : public GenMod_SPI {
public:
  explicit ImageSpiBus(const std::vector<uint8_t>& image) : m_image(image) {}
  int Send(unsigned int, char const* tx, unsigned int length, unsigned int, unsigned int, unsigned int,
           char* rx) override {
    if (rx && length >= 4 && uint8_t(tx[0]) == 0x03) {
      const unsigned address = (unsigned(uint8_t(tx[1])) << 8) | uint8_t(tx[2]);
      rx[length - 1] = char(address < m_image.size() ? m_image[address] : 0xFF);
    }
    return 1;
  }

private:
  const std::vector<uint8_t>& m_image;
};

} // namespace zynfuzz

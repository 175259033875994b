// The command packets of the Gen5/6 on-board processor: a 4-byte head
// {length, 0x0E, command big-endian} and the bytes of the packet's form.
#pragma once

#include "ZYNApi.h"
#include "eeprom/EepromLayout.h"

#include <cstdint>
#include <cstring>

enum ProcessorCommandCode : uint16_t {
  PCC_READ_MEMORY = 6,
  PCC_WRITE_REGISTER = 30,
  PCC_READ_REGISTER = 31,
  PCC_WRITE_ALGO_REGISTER = 32,
  PCC_READ_ALGO_REGISTER = 33,
  PCC_SET_CLOCK_SOURCE = 100,
  PCC_SET_PLL_ADV = 111,
  PCC_CLOCK_ARGUMENT = 112,
  PCC_REVISION_LOW = 130,
  PCC_REVISION_HIGH = 131,
  PCC_I2C_WRITE_READ = 150,
  PCC_I2C_WRITE = 151,
  PCC_SUPPLY = 153,
  PCC_SPI = 156,
  PCC_FLASH = 205,
  PCC_I2C_WRITE_READ_LONG = 210,
  PCC_I2C_LONG_RESULT = 211,
  PCC_DB_I2C_WRITE_READ = 212,
  PCC_DB_I2C_WRITE = 213,
};

namespace zyn {
namespace gen5 {

constexpr uint8_t kPacketMarker = 0x0E;
constexpr uint8_t kStandardLength = 16;
constexpr uint8_t kShortLength = 8;
constexpr uint8_t kWordArgumentLength = 6;
constexpr uint8_t kRevisionLength = 4;

inline void PacketHead(ProcessorCommandPacket& p, uint8_t length, unsigned command) {
  std::memset(&p, 0, sizeof p);
  p.length = length;
  p.marker = kPacketMarker;
  p.command_high = uint8_t(command >> 8);
  p.command_low = uint8_t(command);
}

inline ProcessorCommandPacket StandardPacket(unsigned command, uint32_t address, uint32_t keep_mask, uint32_t data) {
  ProcessorCommandPacket p;
  PacketHead(p, kStandardLength, command);
  eeprom::StoreU32(p.body.bytes, address);
  eeprom::StoreU32(p.body.bytes + 4, keep_mask);
  eeprom::StoreU32(p.body.bytes + 8, data);
  return p;
}

// The short and word-argument forms carry a 16-bit big-endian argument.
inline ProcessorCommandPacket ArgumentPacket(uint8_t length, unsigned command, unsigned argument) {
  ProcessorCommandPacket p;
  PacketHead(p, length, command);
  p.body.bytes[0] = uint8_t(argument >> 8);
  p.body.bytes[1] = uint8_t(argument);
  return p;
}

inline ProcessorCommandPacket RevisionPacket(unsigned command) {
  ProcessorCommandPacket p;
  PacketHead(p, kRevisionLength, command);
  return p;
}

} // namespace gen5
} // namespace zyn

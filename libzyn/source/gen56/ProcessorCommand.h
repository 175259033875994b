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
  PCC_COM_FLASH_ENABLE = 200,
  PCC_FLASH = 205,
  PCC_I2C_WRITE_READ_LONG = 210,
  PCC_I2C_LONG_RESULT = 211,
  PCC_DB_I2C_WRITE_READ = 212,
  PCC_DB_I2C_WRITE = 213,
  PCC_PLL_REGISTER = 113,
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

constexpr unsigned kFlashCommand = 205;
constexpr uint8_t kFlashControlLength = 12;
constexpr uint8_t kFlashEndLength = 8;
constexpr uint8_t kFlashTripleLength = 16;
constexpr uint8_t kFlashBlockMarker = 0xFF;
constexpr unsigned kFlashBlockWords = 64;
enum FlashOperation : uint8_t {
  kFlashWord = 10,
  kFlashWord16 = 16,
  kFlashTriple = 17,
  kFlashBlock = 18,
  kFlashEnd = 19
};

inline ProcessorCommandPacket FlashControlPacket(uint8_t operation, uint32_t data) {
  ProcessorCommandPacket p;
  PacketHead(p, kFlashControlLength, kFlashCommand);
  p.body.bytes[0] = operation;
  eeprom::StoreU32(p.body.bytes + 4, data);
  return p;
}

inline ProcessorCommandPacket FlashEndPacket() {
  ProcessorCommandPacket p;
  PacketHead(p, kFlashEndLength, kFlashCommand);
  p.body.bytes[0] = kFlashEnd;
  return p;
}

// The third word rides in the command's high byte and the three bytes after
// the operation, so that three words fit a 16-byte packet.
inline ProcessorCommandPacket FlashTriplePacket(uint32_t w0, uint32_t w1, uint32_t w2) {
  ProcessorCommandPacket p;
  PacketHead(p, kFlashTripleLength, kFlashCommand);
  p.command_high = uint8_t(w2);
  p.body.bytes[0] = kFlashTriple;
  p.body.bytes[1] = uint8_t(w2 >> 8);
  p.body.bytes[2] = uint8_t(w2 >> 16);
  p.body.bytes[3] = uint8_t(w2 >> 24);
  eeprom::StoreU32(p.body.bytes + 4, w0);
  eeprom::StoreU32(p.body.bytes + 8, w1);
  return p;
}

// n of 1-64 words; the true length 8 + 4n goes to the transport beside it.
inline ProcessorCommandPacket FlashBlockPacket(const uint32_t* words, unsigned n) {
  ProcessorCommandPacket p;
  PacketHead(p, kFlashBlockMarker, kFlashCommand);
  p.body.bytes[0] = kFlashBlock;
  p.body.bytes[1] = uint8_t(n);
  for (unsigned k = 0; k < n && k < kFlashBlockWords; ++k)
    eeprom::StoreU32(p.body.bytes + 4 + 4 * k, words[k]);
  return p;
}

} // namespace gen5
} // namespace zyn

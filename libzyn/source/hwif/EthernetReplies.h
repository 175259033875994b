// The readers of what Ethernet units send back: discovery and port
// replies, command replies and FIFO replies of both unit generations. Each
// takes the datagram as received and its length, and reads nothing beyond.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyn {
namespace eth {

// Request bytes of the discovery exchanges.
constexpr uint8_t kMagic[4] = {0xAA, 0xBB, 0xCC, 0xDD};
constexpr uint8_t kOlderMark[4] = {'K', 'R', 'V', '!'};
constexpr uint8_t kOlderDiscoveryRequest[2] = {0xFD, 0x06};
constexpr uint16_t kDefaultDiscoveryPort = 15000;
constexpr uint16_t kZyn21DiscoveryPort = 15005;
constexpr uint16_t kOlderDiscoveryPort = 1838;

uint32_t BigEndian32(const uint8_t* p);
uint16_t BigEndian16(const uint8_t* p);
void PutBigEndian32(uint8_t* p, uint32_t value);
void PutBigEndian16(uint8_t* p, uint16_t value);

// Swaps the two bytes of every whole 16-bit word in place.
void SwapBytePairs(uint8_t* bytes, size_t length);

// A discovery reply of a current unit opens with the magic.
bool IsDiscoveryReply(const uint8_t* bytes, size_t length);

struct UnitPorts {
  uint16_t command = 0, fifo = 0, data = 0;
};
// The 16-byte port reply.
bool ParsePortReply(const uint8_t* bytes, size_t length, UnitPorts* ports);

enum class Ack { kAck, kNack, kUnknown };
struct CommandReply {
  Ack ack = Ack::kUnknown;
  uint32_t status = 0; // the first word, where one arrived
  uint32_t data = 0;   // the second word, host order, where one arrived
  size_t words = 0;    // whole words that arrived (at most 2)
};
// The 8-byte reply to a command packet, of either generation.
CommandReply ParseCommandReply(const uint8_t* bytes, size_t length);

// Current units: the count reply carries the count in its first word.
// false for fewer than 8 bytes.
bool ParseFifoCountReply(const uint8_t* bytes, size_t length, uint32_t* count);
// n entries of {word, status}; false when fewer than 8 n bytes arrived.
bool ParseFifoReadReply(const uint8_t* bytes, size_t length, unsigned int n, uint32_t* words, uint32_t* statuses);

// Older units: a discovery reply opens with "KRV!" and is at least 8 bytes.
bool IsOlderDiscoveryReply(const uint8_t* bytes, size_t length);
// The reply of exactly 8 bytes that gives the command port.
bool ParseOlderPortReply(const uint8_t* bytes, size_t length, uint16_t* command_port);
// Exactly 8 bytes, status 1 in either byte order, then the count.
bool ParseOlderFifoCountReply(const uint8_t* bytes, size_t length, uint32_t* count);
// Up to n big-endian words of the FIFO data; answers how many arrived.
unsigned int ParseOlderFifoData(const uint8_t* bytes, size_t length, unsigned int n, uint32_t* words);

} // namespace eth
} // namespace zyn

// The EEPROM dump file of the letter commands E and W: a 52-byte header
// (sums, address range, selector, serial) and the scrambled copy of an
// EEPROM window. The checks run on the file's bytes before anything is
// written to a board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zynlegacy {

constexpr size_t kDumpHeaderSize = 52;
constexpr size_t kDumpSerialSize = 32;
// One directory window at most.
constexpr uint32_t kDumpMaxLength = 16384;
constexpr uint8_t kDumpMark1 = 11, kDumpMark2 = 12;

struct DumpHeader {
  uint32_t sum = 0; // of the plain bytes, unsigned
  uint32_t first = 0, last = 0;
  uint8_t xor_value = 0;
  uint8_t selector = 1; // 1: the board's EEPROM, other: the daughter board's
  uint32_t length = 0;
  std::string serial; // up to its first zero, at most 32 characters
};

// Sum and XOR of the plain payload as the header holds them.
void DumpSums(const uint8_t* plain, size_t count, uint32_t* sum, uint8_t* xor_value);

// The whole file for a plain payload read from first on; the serial is cut
// to 31 characters.
std::vector<uint8_t> BuildDumpFile(const std::string& serial, uint8_t selector, uint32_t first,
                                   const std::vector<uint8_t>& plain);

// The file's checks, in the order they run.
enum class DumpCheck {
  kOk,
  kIntegrity, // header cut short or its two marks wrong
  kSerial,    // made on another board
  kSelector,  // made from the other EEPROM
  kLayout,    // addresses and length disagree, or more than one window
  kShortPayload,
  kSums,        // payload changed
  kDirectory,   // no BASIC block inside the payload
  kBasicSerial, // the BASIC block names another board
};

// What the program prints for a failed check, before its closing line.
std::vector<const char*> DumpCheckMessages(DumpCheck check);

// Checks size bytes of a dump file for the board of device_serial and the
// selector given on the command line. On kOk header holds the fields and
// plain the descrambled payload, every byte of it in the file.
DumpCheck CheckDumpFile(const uint8_t* bytes, size_t size, const std::string& device_serial, int selector,
                        DumpHeader* header, std::vector<uint8_t>* plain);

// The directory checks of a plain payload: a BASIC block within it, and
// (unless character 15 of the header's serial is '*') its serial, first 15
// characters, equal to the board's.
DumpCheck CheckDumpPayload(const std::vector<uint8_t>& plain, const std::string& header_serial,
                           const std::string& device_serial);

} // namespace zynlegacy

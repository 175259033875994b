// EEPROM image files (a dumped directory window) and EEPROM patch files
// (whole blocks to merge into a board's directory): their 37-byte header,
// the checksums, the scrambler and the directory checks. The updaters and
// the calibration utility read and write both through these.
#pragma once

#include "WholeFile.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zynupdater {

constexpr uint32_t kEepromImageVersion = 1;
constexpr uint32_t kEepromPatchVersion = 2;
// The directory window, and its factory copy's address.
constexpr uint32_t kEepromWindowSize = 16384;
constexpr uint32_t kEepromFactoryAddress = 16384;
constexpr uint32_t kEepromFileHeaderSize = 37;
constexpr size_t kEepromSerialSize = 16;
// The file keeps this much of the BASIC serial, then a zero byte.
constexpr size_t kEepromFileSerialChars = 15;

struct EepromFileHeader {
  uint32_t version = kEepromImageVersion;
  char serial[kEepromSerialSize + 1] = {}; // always terminated
  uint32_t payload_length = 0;
  uint32_t header_length = kEepromFileHeaderSize;
  int32_t checksum = 0;
  uint8_t xor_value = 0;
  // Byte 33, which an editor keeps: in a dump, the EEPROM it came from
  // (kEepromFileMainBoard, kEepromFileDaughterBoard); 0 in older files.
  uint8_t reserved = 0;
};

constexpr uint8_t kEepromFileMainBoard = 1;
constexpr uint8_t kEepromFileDaughterBoard = 2;

// One block of a directory or a patch: its whole bytes from the length
// field on.
struct EepromBlockRecord {
  char tag[9] = {};
  uint32_t length = 0;
  std::vector<uint8_t> data;
};

// The same call scrambles and unscrambles; in and out may be the same.
void ScrambleEepromData(const uint8_t* in, uint8_t* out, size_t count);
// The same register from another start (the legacy dump files).
void ScrambleEepromData(const uint8_t* in, uint8_t* out, size_t count, uint16_t seed);
// Sum of the bytes as signed 8-bit values, and their XOR.
void EepromChecksum(const uint8_t* data, size_t count, int32_t* checksum, uint8_t* xor_value);

// 0 when buffer holds "0001" and blocks from 16, every one marked valid and
// whole within limit, up to LAST; 1 after its message (none when quiet).
// A failure at a block not marked valid puts its offset in invalid_at,
// when given; any other failure leaves it as it was.
int ValidateEepromDirectory(const uint8_t* buffer, size_t limit, bool quiet, size_t* invalid_at = nullptr);

// Version 1 header and payload, the payload still scrambled (at most
// max_payload bytes). 0, or 1 after the reader's message.
int ReadEepromImageFile(const std::string& path, std::vector<uint8_t>* payload, EepromFileHeader* header);
int ReadEepromImageStream(std::FILE* file, std::vector<uint8_t>* payload, EepromFileHeader* header,
                          uint32_t max_payload = kEepromWindowSize);
// Checksums of the plain payload against the header, then its directory.
int CheckEepromImage(const std::vector<uint8_t>& plain, const EepromFileHeader& header);

// Version 2: header and the plain payload cut into blocks.
int ReadEepromPatchFile(const std::string& path, EepromFileHeader* header, std::vector<EepromBlockRecord>* blocks);
int ReadEepromPatchStream(std::FILE* file, EepromFileHeader* header, std::vector<EepromBlockRecord>* blocks);

// Writes header and scrambled payload; the serial is cut to 15 characters,
// board goes to byte 33. False when the file cannot be made or written whole
// (WriteWholeFile: an older file at path stays as it was).
bool WriteEepromFile(const std::string& path, uint32_t version, const std::string& serial,
                     const std::vector<uint8_t>& plain, uint8_t board = 0, int* error = nullptr);

// The serial field of a BASIC block (bytes from its length field on), up
// to its first zero; false when the block is too short to hold one.
bool BasicBlockSerial(const uint8_t* block, size_t length, std::string* serial);
// 0 when a BASIC block of the list holds the serial (first 15 characters).
int MatchBasicSerial(const std::vector<EepromBlockRecord>& blocks, const std::string& serial);
// The serial of the BASIC block of a plain image payload; false without one.
bool ImageBasicSerial(const std::vector<uint8_t>& plain, std::string* serial);
// The product name of a BASIC block, up to its first zero; empty when the
// block is too short to hold one.
std::string BasicBlockModel(const uint8_t* block, size_t length);

// One byte of a board EEPROM: false when the access fails.
using EepromByteReader = std::function<bool(uint32_t address, uint8_t* byte)>;
using EepromByteWriter = std::function<bool(uint32_t address, uint8_t byte)>;

// The block at address, read whole (its length field included) into
// buffer: its length, 0 for a zero length field, -1 when a read fails or the
// length is below a header or above maximum.
int ReadEepromBlockWith(const EepromByteReader& read, uint32_t address, uint8_t* buffer, uint32_t maximum);
// The directory from "0001" at address 0 up to and including LAST, every
// block within the window: 0, or 1 (after a message on a failed read or a
// wrong map version).
int ReadEepromDirectoryWith(const EepromByteReader& read, std::vector<EepromBlockRecord>* blocks);

// The first BASIC block reached from address 16 over whole blocks marked
// valid, when it names a serial: what a directory whose "0001" a cut write
// cleared still says about its board. end: the first address after the
// serial, so a write that leaves 16 up to end as they are keeps it standing.
bool StandingBasicBlock(const EepromByteReader& read, EepromBlockRecord* basic, uint32_t* end);

// Merges patch blocks into a board's directory as read (ending with its
// LAST): each replaces the first block of its tag, one of a new tag goes to
// the front. The patch blocks and the whole result are checked as a written
// image file is: 0 with the result, or 1 after its message, and then
// nothing may be written.
int MergeEepromPatch(const std::vector<EepromBlockRecord>& directory, const std::vector<EepromBlockRecord>& patch,
                     std::vector<EepromBlockRecord>* merged);
// The window bytes of a directory: "0001", 12 bytes 0xFF, the blocks.
std::vector<uint8_t> EepromDirectoryBytes(const std::vector<EepromBlockRecord>& blocks);
// Writes a merged directory from address 0: the map version made invalid
// first and written last, address 4 left as it is, the blocks from 16.
// false at the first failing write; tell names each block before it goes.
bool WriteEepromDirectoryWith(const EepromByteWriter& write, const std::vector<EepromBlockRecord>& blocks,
                              const std::function<void(const EepromBlockRecord&)>& tell = {});

// A dump file name from board data: only [A-Za-z0-9._-] are kept, others
// become "_", and the name never starts with ".".
std::string SafeFileNamePart(const std::string& text);

} // namespace zynupdater

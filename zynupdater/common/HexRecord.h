// One Intel HEX record read from text, bounded by the text and its count
// byte, and the search for the FPGA identification in a bitstream's bytes.
// Shared by the updater and the letter-command updater.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zynupdater {

enum RecordStatus { kRecordOk, kRecordNone, kRecordInvalid, kRecordChecksum };

struct HexRecord {
  uint8_t count = 0;
  uint8_t type = 0;
  uint16_t address = 0;
  uint8_t data[255];
};

// Skips blanks, then reads one record at *pos; kRecordNone at the end of
// the text.
RecordStatus ReadHexRecord(const std::string& text, size_t* pos, HexRecord* record);

// The base address an address record (type 2 or 4) sets; false for other
// records or a malformed one.
bool BaseOf(const HexRecord& record, uint64_t* base);

// The sequence 0x30 0x01 0x80 0x01 and the four bytes after it, big-endian;
// a byte that does not continue the sequence restarts it with the next.
class FpgaIdSearch {
public:
  void Feed(const uint8_t* data, unsigned count);
  bool Found() const { return m_found; }
  uint32_t Id() const { return m_found ? m_id : 0; }

private:
  unsigned m_state = 0;
  uint32_t m_id = 0;
  bool m_found = false;
};

} // namespace zynupdater

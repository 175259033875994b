// A dump file as W reads it, for the board "SPD-05001" and selector 1:
// whatever the bytes, a file passes only whole (its range one window, its
// payload in the file and summing as its header says, a BASIC block inside
// it); a file the writer made passes its header checks and gives back the
// bytes it was made of; the payload checks stay inside the bytes given.
#include "EepromDump.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zynlegacy::DumpHeader header;
  std::vector<uint8_t> plain;
  const zynlegacy::DumpCheck check = zynlegacy::CheckDumpFile(data, size, "SPD-05001", 1, &header, &plain);
  if (check == zynlegacy::DumpCheck::kOk) {
    if (header.length == 0 || header.length > zynlegacy::kDumpMaxLength || plain.size() != header.length ||
        uint64_t(header.last) - header.first + 1 != header.length || size < zynlegacy::kDumpHeaderSize + header.length)
      std::abort();
    uint32_t sum = 0;
    uint8_t x = 0;
    zynlegacy::DumpSums(plain.data(), plain.size(), &sum, &x);
    if (sum != header.sum || x != header.xor_value)
      std::abort();
    // What passed is what the writer makes of it (the serial field may
    // hold anything after its first zero).
    const std::vector<uint8_t> again = zynlegacy::BuildDumpFile(header.serial, header.selector, header.first, plain);
    if (std::memcmp(again.data(), data, 20) != 0 ||
        std::memcmp(again.data() + zynlegacy::kDumpHeaderSize, data + zynlegacy::kDumpHeaderSize, header.length) != 0)
      std::abort();
  }
  // The bytes as the window of a file the writer made for this board: its
  // header always passes, whatever the directory in it.
  if (size >= 1 && size <= zynlegacy::kDumpMaxLength) {
    const std::vector<uint8_t> file =
        zynlegacy::BuildDumpFile("SPD-05001", 1, 7, std::vector<uint8_t>(data, data + size));
    const zynlegacy::DumpCheck own =
        zynlegacy::CheckDumpFile(file.data(), file.size(), "SPD-05001", 1, &header, &plain);
    if (own != zynlegacy::DumpCheck::kOk && own != zynlegacy::DumpCheck::kDirectory &&
        own != zynlegacy::DumpCheck::kBasicSerial)
      std::abort();
    if (own == zynlegacy::DumpCheck::kOk && (plain.size() != size || std::memcmp(plain.data(), data, size) != 0))
      std::abort();
  }
  // The bytes as a plain payload, the header's serial field skipped.
  const std::vector<uint8_t> payload(data, data + size);
  zynlegacy::CheckDumpPayload(payload, "SPD-05001", "SPD-05001");
  zynlegacy::CheckDumpPayload(payload, "SPD-05001      *", "SPD-05001");
  return 0;
}

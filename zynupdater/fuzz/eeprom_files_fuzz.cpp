// EEPROM image and patch files as the updaters read them: header, payload,
// unscrambling, checksums and the directory and block walks over the
// payload. Whatever the bytes, a reader keeps to the 16384-byte window and
// every block it hands out lies whole within the payload.
//
// Input: a byte choosing the reader and a walk limit, then the file.
#include "EepromFile.h"
#include "QuietOutput.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace zynupdater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zynupdater_fuzz::QuietOutput();
  if (size < 2)
    return 0;
  const bool patch = (data[0] & 1) != 0;
  const unsigned cut = data[0] >> 1; // a limit below the payload's own
  std::vector<uint8_t> file(data + 1, data + size);
  std::FILE* f = fmemopen(file.data(), file.size(), "rb");
  if (!f)
    return 0;
  EepromFileHeader header;
  if (patch) {
    std::vector<EepromBlockRecord> blocks;
    if (ReadEepromPatchStream(f, &header, &blocks) == 0) {
      uint64_t total = 0;
      for (const EepromBlockRecord& b : blocks) {
        if (b.length < 18 || b.data.size() != b.length)
          std::abort();
        total += b.length;
      }
      if (total != header.payload_length || total > kEepromWindowSize)
        std::abort();
      MatchBasicSerial(blocks, header.serial);
    }
  } else {
    std::vector<uint8_t> payload;
    if (ReadEepromImageStream(f, &payload, &header) == 0) {
      if (payload.size() != header.payload_length || payload.size() > kEepromWindowSize)
        std::abort();
      ScrambleEepromData(payload.data(), payload.data(), payload.size());
      CheckEepromImage(payload, header);
      // The walk reads nothing past its limit (ASan sees a copy that ends there).
      const size_t limit = payload.size() > cut ? payload.size() - cut : 0;
      std::vector<uint8_t> exact(payload.begin(), payload.begin() + long(limit));
      ValidateEepromDirectory(exact.data(), exact.size(), true);
      std::string serial;
      ImageBasicSerial(exact, &serial);
    }
  }
  std::fclose(f);
  return 0;
}

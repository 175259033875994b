// The capability walk of a QuickPCIe board's configuration header, as the
// board gives it: a chain of pointers and identifiers followed to the
// capability asked for.
//
// Input: the identifier, the word count, then the 256-byte header.
#include "FuzzInput.h"
#include "hwif/QPCIeDriver.h"

#include <cstring>

using namespace zynfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t id = in.Byte();
  const uint32_t words = in.Byte() % 80;
  uint8_t header[zyn::qpcie::kConfigHeaderBytes] = {};
  in.Copy(header, sizeof header);
  uint32_t out[80];
  std::memset(out, 0xA5, sizeof out);
  const int rc = zyn::qpcie::FindCapability(header, id, words, out);
  if (rc != 0 && rc != -1)
    Violated();
  if (rc == 0) {
    // The copy is the header's bytes at a pointer with bit 6 or 7 set that
    // starts with the identifier asked for.
    bool found = false;
    for (uint32_t at = 0x40; at + words * 4 <= sizeof header && !found; ++at)
      found = header[at] == id && std::memcmp(out, header + at, words * 4) == 0;
    if (!found || (words < 80 && out[words] != 0xA5A5A5A5u))
      Violated();
  }
  return 0;
}

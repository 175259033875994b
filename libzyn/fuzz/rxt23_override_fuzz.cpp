// The RXT23's override file as anyone may leave it in the working directory.
//
// Input: the file's bytes.
#include "special/RXT23Override.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zyn::rxt23;
  DramAreas areas{0, 0x7FFFFF, 0x800000, 0xFFFFFF};
  ApplyOverride(reinterpret_cast<const char*>(data), size, areas);
  // Whatever the text, the two areas stay ordered, apart and in the DRAM.
  const bool ordered = areas.start <= areas.end && areas.awg_base <= areas.awg_end;
  const bool apart = areas.end < areas.awg_base || areas.awg_end < areas.start;
  if (!ordered || !apart || areas.end > kLastDramWord || areas.awg_end > kLastDramWord)
    __builtin_trap();
  return 0;
}

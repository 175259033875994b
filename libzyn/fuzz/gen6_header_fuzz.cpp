// The record header of the Gen6 multi-record readout as the board writes
// it, under every geometry the set-up can leave.
//
// Input: seven geometry words (G, SPW, words per page, pages per record,
// DRAM words per page, trigger delay, pre-trigger), the word offset, the
// vector before the header, then the eight header words.
#include "FuzzInput.h"
#include "gen56/Gen6Header.h"

using namespace zynfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  zyn::gen5::Gen6HeaderGeometry g{uint32_t(in.Le(4)), uint32_t(in.Le(4)), uint32_t(in.Le(4)), uint32_t(in.Le(4)), uint32_t(in.Le(4)), uint32_t(in.Le(4)), uint32_t(in.Le(4))};
  const uint32_t offset = uint32_t(in.Le(4));
  const uint32_t vector = uint32_t(in.Le(4));
  uint32_t h[8];
  for (uint32_t& w : h)
    w = uint32_t(in.Le(4));
  zyn::gen5::Gen6Header parsed;
  if (zyn::gen5::ParseGen6Header(h, offset, g, vector, &parsed) && !parsed.page_out_of_range) {
    // The trigger lands inside the record.
    const int64_t page_cycles = int64_t(g.words_per_page / g.words_per_cycle);
    if (parsed.cycle < 0 || parsed.cycle >= page_cycles || parsed.page >= g.pages_per_record)
      __builtin_trap();
  }
  return 0;
}

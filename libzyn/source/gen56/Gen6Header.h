// The record header of the Gen6 multi-record readout: trigger type and
// vector, the trigger's page and cycle in the record, the sub-word trigger
// position. Free of the device so the parse can be driven on its own.
#pragma once

#include <cstdint>

namespace zyn {
namespace gen5 {

struct Gen6HeaderGeometry {
  uint32_t words_per_cycle;  // G
  uint32_t samples_per_word; // SPW
  uint32_t words_per_page;
  uint32_t pages_per_record; // M
  uint32_t dram_words_per_page;
  uint32_t trigger_delay_words; // D
  uint32_t pretrig_words;       // Q
};

struct Gen6Header {
  unsigned type = 0;
  bool type_failed = false; // types 0 and 5
  bool level = false;       // type 1: the model interprets the vector
  uint32_t vector = 0;      // the trigger vector after the parse
  bool page_out_of_range = false;
  int64_t cycle = 0;  // trigger cycle in its page
  uint32_t page = 0;  // trigger page in the record
  bool empty = false; // no bit set in the vector
  unsigned sub = 0;   // sub-word trigger position
};

// h: the header words (pair-swapped from the page); `vector` the trigger
// vector before this header. False when the geometry is unset.
bool ParseGen6Header(const uint32_t h[8], unsigned offset, const Gen6HeaderGeometry& g, uint32_t vector,
                     Gen6Header* out);

} // namespace gen5
} // namespace zyn

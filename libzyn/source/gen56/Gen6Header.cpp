#include "Gen6Header.h"

namespace zyn {
namespace gen5 {

namespace {
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }
int64_t Mod(int64_t a, int64_t m) { return ((a % m) + m) % m; }
} // namespace

// The page and the position in it come by division (the board's h0 may lie
// many pages away).
bool ParseGen6Header(const uint32_t h[8], unsigned offset, const Gen6HeaderGeometry& g, uint32_t vector,
                     Gen6Header* out) {
  const int64_t cycle_words = g.words_per_cycle;
  const int64_t pages = g.pages_per_record;
  const int64_t page_cycles = cycle_words != 0 ? int64_t(g.words_per_page) / cycle_words : 0;
  if (out == nullptr || cycle_words == 0 || pages == 0 || page_cycles == 0)
    return false;
  Gen6Header r;
  r.type = (h[2] >> 16) & 7;
  // The sub-word position scale as samples per cycle over `divisor`, in
  // integers: (G · SPW / 16) · i is exact, and a board-sized geometry
  // cannot overflow it.
  const uint64_t cycle_samples = uint64_t(g.words_per_cycle) * g.samples_per_word;
  uint64_t scale = 0, divisor = 1;
  switch (r.type) {
  case 0:
  case 5:
    r.type_failed = true;
    break;
  case 1:
    vector = h[5];
    scale = 1;
    r.level = true;
    break;
  case 2:
  case 7:
    vector = h[2] & 0xFFFF;
    scale = cycle_samples;
    divisor = 16;
    break;
  case 3:
  case 4:
    vector = 0xFFFF;
    scale = 1;
    break;
  default: // 6
    vector = h[2] & 3;
    scale = cycle_samples;
    divisor = 2;
    break;
  }
  r.vector = vector;

  int64_t p = CeilDiv(g.trigger_delay_words, cycle_words) + CeilDiv(offset, cycle_words) + int64_t(h[0]) -
              CeilDiv(g.pretrig_words, cycle_words);
  int64_t page = 0;
  if (pages != 1) {
    if (h[1] >= uint64_t(pages)) {
      r.page_out_of_range = true;
      *out = r;
      return true;
    }
    page = h[1];
  }
  const int64_t moved = p >= 0 ? p / page_cycles : -CeilDiv(-p, page_cycles);
  r.cycle = p - moved * page_cycles;
  r.page = uint32_t(Mod(page + moved, pages));

  unsigned lowest = 32;
  if (vector == 0)
    r.empty = true;
  else
    lowest = unsigned(__builtin_ctz(vector));
  r.sub = unsigned(scale * lowest / divisor);
  *out = r;
  return true;
}

} // namespace gen5
} // namespace zyn

/*
 * Finds the table entry whose key lies closest to the target by a linear scan and returns its two
 * 16-bit values, blended with an adjacent entry when interpolation is asked for.
 */
#include "gen6/Gen6TwinDelayTable.h"

#include <cstdlib>

namespace zyn {
namespace gen6 {

namespace {
constexpr size_t kHeaderBytes = 18;
constexpr size_t kEntryBytes = 6;
} // namespace

bool DelayFromTable(const uint8_t* block, size_t length, int target, bool interpolate, unsigned* a, unsigned* b) {
  if (block == nullptr || a == nullptr || b == nullptr || length < kHeaderBytes + kEntryBytes)
    return false;
  // A trailing partial entry is dropped: 31 bytes give (31 - 18) / 6 = 2 entries.
  const size_t count = (length - kHeaderBytes) / kEntryBytes;
  auto field = [&](size_t entry, unsigned k) {
    const uint8_t* p = block + kHeaderBytes + kEntryBytes * entry + 2 * k;
    return int(unsigned(p[0]) | unsigned(p[1]) << 8);
  };
  auto key = [&](size_t entry) { return field(entry, 2); };
  size_t nearest = 0;
  // The strict comparison leaves a tie with the lower index.
  for (size_t e = 1; e < count; ++e)
    if (std::abs(int64_t(target) - key(e)) < std::abs(int64_t(target) - key(nearest)))
      nearest = e;
  size_t neighbour = nearest;
  // Weight of the neighbour: keys 100 and 200 with target 170 give nearest 200, span -100 and f =
  // -30 / -100 = 0.3.
  double f = 0.0;
  // Targets beyond the end keys are not extrapolated.
  if (interpolate && target != key(nearest) && target >= key(0) && target <= key(count - 1)) {
    if (target < key(nearest) && nearest > 0)
      neighbour = nearest - 1;
    else if (target > key(nearest) && nearest + 1 < count)
      neighbour = nearest + 1;
    // Equal keys give no slope: the entry's own values stand.
    const int span = key(neighbour) - key(nearest);
    if (neighbour != nearest && span != 0)
      f = (double(target) - key(nearest)) / double(span);
  }
  *a = unsigned(int(field(nearest, 0) * (1.0 - f) + field(neighbour, 0) * f));
  *b = unsigned(int(field(nearest, 1) * (1.0 - f) + field(neighbour, 1) * f));
  return true;
}

} // namespace gen6
} // namespace zyn

// Widening of the 16-bit record numbers the firmware writes: a raw number
// below the channel's last widened number counts as one wrap.
#pragma once

#include <cstdint>

inline uint32_t WidenRecordNumber(uint16_t raw, uint32_t& last, uint32_t& wraps) {
  uint32_t n = wraps * 65536u + raw;
  if (n < last) {
    ++wraps;
    n += 65536u;
  }
  last = n;
  return n;
}

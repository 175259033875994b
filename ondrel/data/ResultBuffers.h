// Sizing of result buffers within what the program will ever ask for, so
// that a shape from a board or a file cannot make an allocation fail hard.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

namespace ResultBuffers {

constexpr uint64_t kMaxBytes = uint64_t(1) << 34;

// Resizes the buffer to count elements, zero-filling growth; false (and an
// empty buffer) when that cannot be had.
template <class T>
bool Resize(std::vector<T>& buffer, uint64_t count) {
  if (count > kMaxBytes / sizeof(T)) {
    std::vector<T>().swap(buffer);
    return false;
  }
  try {
    buffer.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    std::vector<T>().swap(buffer);
    return false;
  }
  return true;
}

} // namespace ResultBuffers

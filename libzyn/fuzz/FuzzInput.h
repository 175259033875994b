// Takes the fields of a fuzz input from its front; past the end every
// field reads as 0, so any input is a complete one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zynfuzz {

class FuzzInput {
public:
  FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  uint64_t Le(size_t bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i)
      v |= static_cast<uint64_t>(Byte()) << (8 * i);
    return v;
  }
  uint8_t Byte() { return m_used < m_size ? m_data[m_used++] : 0; }
  // The rest of the input.
  const uint8_t* Rest() const { return m_data + m_used; }
  size_t Remaining() const { return m_size - m_used; }
  // Up to n bytes from the front; how many there were.
  size_t Take(size_t n, const uint8_t*& bytes) {
    bytes = Rest();
    const size_t taken = n < Remaining() ? n : Remaining();
    m_used += taken;
    return taken;
  }

  // Fills n bytes of out from the front, zeros past the end of the input.
  void Copy(void* out, size_t n) {
    const uint8_t* bytes = nullptr;
    const size_t taken = Take(n, bytes);
    std::memset(out, 0, n);
    if (taken != 0)
      std::memcpy(out, bytes, taken);
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_used = 0;
};

// A property of the code under test that does not hold: a finding.
[[noreturn]] inline void Violated() { std::abort(); }

} // namespace zynfuzz

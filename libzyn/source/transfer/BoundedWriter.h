// The one gate between a read-out and the caller's channel buffers. A call
// states its whole per-channel write first; one that does not fit the size
// the caller gave is refused before the first byte is written. The spans it
// hands out then carry that size down to the unpackers, which write through
// them: a miscount further down drops the write and is reported, instead of
// running past the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zyn {
namespace transfer {

// Bytes from a start pointer that one channel buffer still takes.
class SampleSpan {
public:
  static constexpr uint64_t kUnbounded = ~uint64_t(0);

  SampleSpan() = default;
  SampleSpan(void* base, uint64_t bytes) : m_base(static_cast<uint8_t*>(base)), m_bytes(base ? bytes : 0) {}
  // A buffer of the device's own, sized by its owner.
  static SampleSpan Own(void* base) { return SampleSpan(base, kUnbounded); }

  uint8_t* Data() const { return m_base; }
  uint64_t Bytes() const { return m_bytes; }
  bool Bounded() const { return m_bytes != kUnbounded; }
  // Whether `count` elements of `size` bytes from element `index` fit.
  bool Fits(uint64_t index, uint64_t count, size_t size) const {
    if (m_base == nullptr || size == 0)
      return false;
    if (!Bounded())
      return true;
    const uint64_t cap = m_bytes / size;
    return index <= cap && count <= cap - index;
  }
  // Element `index` of type T; false (the write dropped) when it lies past the end.
  template <class T>
  bool Put(uint64_t index, T value) {
    if (!Fits(index, 1, sizeof(T)))
      return Miss();
    std::memcpy(m_base + index * sizeof(T), &value, sizeof(T));
    return true;
  }
  // `bytes` bytes at byte offset `at`.
  bool Copy(uint64_t at, const void* source, uint64_t bytes) {
    if (!Fits(at, bytes, 1))
      return Miss();
    std::memcpy(m_base + at, source, size_t(bytes));
    return true;
  }
  // The rest past the first `bytes` bytes.
  SampleSpan Tail(uint64_t bytes) const {
    if (m_base == nullptr)
      return {};
    if (!Bounded())
      return Own(m_base + bytes);
    const uint64_t step = bytes < m_bytes ? bytes : m_bytes;
    return SampleSpan(m_base + step, m_bytes - step);
  }
  // Whether a write was dropped since the span was made.
  bool Missed() const { return m_missed; }

private:
  bool Miss() {
    m_missed = true;
    return false;
  }
  uint8_t* m_base = nullptr;
  uint64_t m_bytes = 0;
  bool m_missed = false;
};

// The channel buffers of one call, each stated as `samples` samples of
// `bytes_per_sample` bytes.
class BoundedWriter {
public:
  BoundedWriter(uint64_t stated_samples, unsigned bytes_per_sample)
      : m_stated(stated_samples), m_width(bytes_per_sample) {}

  // Whether a write of `samples` samples into each channel buffer fits;
  // otherwise Refusal() names both numbers.
  bool Admit(uint64_t samples);
  const char* Refusal() const { return m_refusal; }

  uint64_t StatedSamples() const { return m_stated; }
  uint64_t StatedBytes() const { return m_stated * m_width; }
  // The stated extent of one channel buffer.
  SampleSpan Span(void* base) const { return SampleSpan(base, StatedBytes()); }

private:
  uint64_t m_stated;
  unsigned m_width;
  char m_refusal[192] = {};
};

} // namespace transfer
} // namespace zyn

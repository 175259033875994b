// Unpacking of the Gen5 DRAM pages: 16-byte DRAM words of two 8-byte lanes,
// each lane one little-endian bit stream of N-bit data words holding SPW
// slots of S bits, a sample being the low W bits of its slot.
#pragma once

#include "transfer/BoundedWriter.h"

#include <cstdint>
#include <cstring>

namespace zyn {
namespace gen5 {

struct UnpackFormat {
  unsigned bits;      // N
  unsigned width;     // W
  unsigned per_word;  // SPW
  unsigned slot_bits; // S
};

// Samples go through the spans, which drop a write past the buffer's end
// and remember it (`Missed`).
struct UnpackTarget {
  unsigned output_width = 4; // 2 or 4 bytes
  uint8_t mask = 1;
  zyn::transfer::SampleSpan out[2];
  uint8_t overflow = 0;
  bool Missed() const { return out[0].Missed() || out[1].Missed(); }
  // Whether samples [from, to) of every channel written fit its span: then a
  // page is unpacked without a check per sample.
  bool Fits(unsigned from, unsigned to) const {
    for (unsigned c = 0; c < 2; ++c)
      if ((mask & (1u << c)) && out[c].Data() != nullptr && to > from && !out[c].Fits(from, to - from, output_width))
        return false;
    return true;
  }
};

constexpr unsigned kDramWordBytes = 16;
constexpr unsigned kLaneBytes = 8;

// The S bits of a lane starting at bit b; false when they reach past the page.
inline bool LaneSlot(const uint8_t* page, uint64_t dram_words, unsigned lane, uint64_t b, unsigned s, uint32_t& value) {
  if ((b + s - 1) / 64 >= dram_words)
    return false;
  uint64_t v = 0;
  unsigned got = 0;
  while (got < s) {
    const uint64_t at = b + got;
    const uint8_t byte = page[kDramWordBytes * (at / 64) + kLaneBytes * lane + (at / 8) % 8];
    const unsigned bit = unsigned(at % 8);
    const unsigned take = 8 - bit < s - got ? 8 - bit : s - got;
    v |= uint64_t((byte >> bit) & ((1u << take) - 1)) << got;
    got += take;
  }
  value = uint32_t(v);
  return true;
}

inline int32_t TakeSample(uint32_t slot, unsigned w, uint8_t& overflow) {
  const uint32_t raw = w >= 32 ? slot : slot & ((1u << w) - 1);
  const uint32_t top = 1u << (w - 1);
  if (raw == top || raw == top - 1)
    overflow = 1;
  if (w >= 32)
    return int32_t(raw);
  return int32_t(raw ^ top) - int32_t(top);
}

// kChecked: each write goes through the span, which drops one past its end;
// otherwise the caller has found the whole range inside (UnpackTarget::Fits).
template <bool kChecked>
inline void Store(UnpackTarget& t, unsigned channel, uint64_t index, int32_t value) {
  if (!(t.mask & (1u << channel)))
    return;
  zyn::transfer::SampleSpan& out = t.out[channel];
  if (out.Data() == nullptr)
    return;
  if (!kChecked) {
    const int16_t narrow = int16_t(value);
    if (t.output_width == 4)
      std::memcpy(out.Data() + index * 4, &value, 4);
    else
      std::memcpy(out.Data() + index * 2, &narrow, 2);
  } else if (t.output_width == 4) {
    out.Put<int32_t>(index, value);
  } else {
    out.Put<int16_t>(index, int16_t(value));
  }
}

template <bool kChecked>
inline void CopyBytes(UnpackTarget& t, unsigned channel, uint64_t at, const void* source, uint64_t bytes) {
  if (kChecked)
    t.out[channel].Copy(at, source, bytes);
  else
    std::memcpy(t.out[channel].Data() + at, source, size_t(bytes));
}

// One channel on both lanes: even samples on lane 0, odd on lane 1.
template <bool kChecked>
inline unsigned UnpackInterleavedAs(const uint8_t* page, uint64_t dram_words, const UnpackFormat& f,
                                    uint64_t page_samples, unsigned cycle_offset, unsigned sub, unsigned done,
                                    unsigned limit, UnpackTarget& t) {
  if (f.per_word == 0 || f.slot_bits == 0 || f.width == 0 || f.width > 32)
    return done;
  uint64_t k = uint64_t(cycle_offset) * f.per_word * 2 + sub;
  uint64_t b = uint64_t(cycle_offset) * f.bits + uint64_t(sub / 2) * f.slot_bits;
  bool skip_first = (sub & 1) != 0;
  while (done < limit && k < page_samples) {
    uint32_t s0 = 0, s1 = 0;
    if (!LaneSlot(page, dram_words, 0, b, f.slot_bits, s0) || !LaneSlot(page, dram_words, 1, b, f.slot_bits, s1))
      return done;
    const int32_t v0 = TakeSample(s0, f.width, t.overflow);
    const int32_t v1 = TakeSample(s1, f.width, t.overflow);
    if (!skip_first) {
      Store<kChecked>(t, 0, done, v0);
      ++done;
      ++k;
      if (done >= limit || k >= page_samples)
        return done;
    }
    skip_first = false;
    Store<kChecked>(t, 0, done, v1);
    ++done;
    ++k;
    b += f.slot_bits;
  }
  return done;
}

// Channel A on lane 0, channel B on lane 1.
template <bool kChecked>
inline unsigned UnpackTwoChannelAs(const uint8_t* page, uint64_t dram_words, const UnpackFormat& f,
                                   uint64_t page_samples, unsigned cycle_offset, unsigned sub, unsigned done,
                                   unsigned limit, UnpackTarget& t) {
  if (f.per_word == 0 || f.slot_bits == 0 || f.width == 0 || f.width > 32)
    return done;
  uint64_t k = uint64_t(cycle_offset) * f.per_word + sub;
  uint64_t b = uint64_t(cycle_offset) * f.bits + uint64_t(sub) * f.slot_bits;
  while (done < limit && k < page_samples) {
    uint32_t s0 = 0, s1 = 0;
    if (!LaneSlot(page, dram_words, 0, b, f.slot_bits, s0) || !LaneSlot(page, dram_words, 1, b, f.slot_bits, s1))
      return done;
    Store<kChecked>(t, 0, done, TakeSample(s0, f.width, t.overflow));
    Store<kChecked>(t, 1, done, TakeSample(s1, f.width, t.overflow));
    ++done;
    ++k;
    b += f.slot_bits;
  }
  return done;
}

// 16-bit samples to 16-bit output: byte-aligned copies, four at a time when
// a whole lane word is wanted. Leaves the overflow flag alone.
template <bool kChecked>
inline unsigned CopyTwoChannel16As(const uint8_t* page, uint64_t dram_words, uint64_t page_samples,
                                   unsigned cycle_offset, unsigned sub, unsigned done, unsigned limit,
                                   UnpackTarget& t) {
  uint64_t k = uint64_t(cycle_offset) * 2 + sub;
  uint64_t byte = k * 2; // position in each lane stream
  while (done < limit && k < page_samples) {
    const uint64_t word = byte / kLaneBytes;
    if (word >= dram_words)
      return done;
    const unsigned lane_byte = unsigned(byte % kLaneBytes);
    const uint8_t* at = page + kDramWordBytes * word;
    if (lane_byte == 0 && limit - done > 4 && page_samples - k >= 4) {
      for (unsigned c = 0; c < 2; ++c)
        if ((t.mask & (1u << c)) && t.out[c].Data() != nullptr)
          CopyBytes<kChecked>(t, c, uint64_t(done) * 2, at + kLaneBytes * c, kLaneBytes);
      done += 4;
      k += 4;
      byte += kLaneBytes;
      continue;
    }
    for (unsigned c = 0; c < 2; ++c)
      if ((t.mask & (1u << c)) && t.out[c].Data() != nullptr)
        CopyBytes<kChecked>(t, c, uint64_t(done) * 2, at + kLaneBytes * c + lane_byte, 2);
    ++done;
    ++k;
    byte += 2;
  }
  return done;
}

inline unsigned UnpackInterleaved(const uint8_t* page, uint64_t dram_words, const UnpackFormat& f,
                                  uint64_t page_samples, unsigned cycle_offset, unsigned sub, unsigned done,
                                  unsigned limit, UnpackTarget& t) {
  return t.Fits(done, limit)
             ? UnpackInterleavedAs<false>(page, dram_words, f, page_samples, cycle_offset, sub, done, limit, t)
             : UnpackInterleavedAs<true>(page, dram_words, f, page_samples, cycle_offset, sub, done, limit, t);
}

inline unsigned UnpackTwoChannel(const uint8_t* page, uint64_t dram_words, const UnpackFormat& f, uint64_t page_samples,
                                 unsigned cycle_offset, unsigned sub, unsigned done, unsigned limit, UnpackTarget& t) {
  return t.Fits(done, limit)
             ? UnpackTwoChannelAs<false>(page, dram_words, f, page_samples, cycle_offset, sub, done, limit, t)
             : UnpackTwoChannelAs<true>(page, dram_words, f, page_samples, cycle_offset, sub, done, limit, t);
}

inline unsigned CopyTwoChannel16(const uint8_t* page, uint64_t dram_words, uint64_t page_samples, unsigned cycle_offset,
                                 unsigned sub, unsigned done, unsigned limit, UnpackTarget& t) {
  return t.Fits(done, limit)
             ? CopyTwoChannel16As<false>(page, dram_words, page_samples, cycle_offset, sub, done, limit, t)
             : CopyTwoChannel16As<true>(page, dram_words, page_samples, cycle_offset, sub, done, limit, t);
}

} // namespace gen5
} // namespace zyn

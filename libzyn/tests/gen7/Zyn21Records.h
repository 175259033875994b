// Multi-record data of a ZYN21 as its board sends it: ramp records of two
// channels on the 128-bit bus, interleaved chunk by chunk.
#pragma once

#include "Gen3PacketWriter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zyntest {
namespace zyn21records {

constexpr unsigned kChunk = 1024;
// On the 128-bit bus of 8 parallel samples the packets carry wide headers:
// a record of two chunks, 992 data bytes after the start header and 1008
// after the continue header.
constexpr unsigned kRecordSamples = 1000;
constexpr unsigned kRecordBytes = 2 * kChunk;

inline int16_t Ramp(unsigned channel, unsigned record, unsigned i) {
  return int16_t(channel * 10000 + record * 1010 + i);
}

// Record r of both channels as the multiplexer sends it: one chunk of each
// enabled channel in turn.
inline void RecordBytes(unsigned r, std::vector<uint8_t>& out) {
  std::array<std::vector<uint8_t>, 2> chunks;
  for (unsigned c = 0; c < 2; ++c) {
    std::vector<int16_t> s(kRecordSamples);
    for (unsigned i = 0; i < kRecordSamples; ++i)
      s[i] = Ramp(c, r, i);
    chunks[c].assign(2 * kChunk, 0);
    Gen3PacketWriter w(Gen3Family::ZYN21, chunks[c].data(), chunks[c].size());
    Gen3PacketFields f;
    f.channel = uint8_t(c);
    f.record_number = uint16_t(r);
    f.timestamp = 400000u * (r + 1);
    f.trigger = 0x8000;
    f.type = 5;
    w.Start(f, s.data(), 992);
    f.type = 6;
    f.last = true;
    w.Continue(f, reinterpret_cast<const uint8_t*>(s.data()) + 992, 1008);
  }
  for (unsigned k = 0; k < 2; ++k)
    for (unsigned c = 0; c < 2; ++c)
      out.insert(out.end(), chunks[c].begin() + k * kChunk, chunks[c].begin() + (k + 1) * kChunk);
}

} // namespace zyn21records
} // namespace zyntest

// The RXT23's override file "RXT23conf.ini": four hexadecimal keys that move
// the DRAM acquisition area and the waveform generators' area.
#pragma once

#include <cstddef>

namespace zyn {
namespace rxt23 {

constexpr size_t kOverrideBytes = 500;
constexpr unsigned kLastDramWord = 0xFFFFFF;

struct DramAreas {
  unsigned start, end, awg_base, awg_end;
};

enum class OverrideResult { kApplied, kRejected };

// Looks each key up in the first 500 bytes of `text`; a key found with a
// value moves that value. Areas out of order, overlapping or passing the
// DRAM leave `areas` as they were (kRejected).
OverrideResult ApplyOverride(const char* text, size_t length, DramAreas& areas);

} // namespace rxt23
} // namespace zyn

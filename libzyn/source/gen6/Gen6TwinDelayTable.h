// The delay-line calibration table of the ZYN305 and ZYN504 daughter-board
// EEPROM: six-byte entries {value a, value b, key} after the block header,
// keys ascending. Free of the device so the parse can be driven on its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyn {
namespace gen6 {

// The values for `target` from a block of `length` bytes (header included):
// the nearest entry's, or interpolated with its neighbour on the target's
// side. False when the block holds no entry.
bool DelayFromTable(const uint8_t* block, size_t length, int target, bool interpolate, unsigned* a, unsigned* b);

} // namespace gen6
} // namespace zyn

// Fixed-point helpers of the range-extension IPs: a value v in a format of
// width W and fractional bits F is round(v x 2^F), half away from zero, as
// a two's complement of W bits.
#pragma once

#include <cmath>
#include <cstdint>

namespace Gen4_QlevFixedPoint {

// Rounded in double, so callers compare it with their bounds before any
// conversion to an integer.
inline double Scaled(double value, int fractional_bits) { return std::round(std::ldexp(value, fractional_bits)); }

// The rounded value as a signed 32-bit integer; false when it is not finite
// or does not fit.
inline bool ToInt32(double rounded, int32_t& out) {
  if (!std::isfinite(rounded) || rounded < double(INT32_MIN) || rounded > double(INT32_MAX))
    return false;
  out = static_cast<int32_t>(rounded);
  return true;
}

// The low `bits` bits (0 to 32) of a value.
inline uint32_t LowBits(uint32_t value, int bits) { return bits >= 32 ? value : value & ((1u << bits) - 1u); }

// The low `bits` bits (1 to 32) of a field, sign-extended from bit bits - 1.
inline int64_t SignExtend(uint32_t field, int bits) {
  const uint32_t low = LowBits(field, bits);
  if (bits >= 32)
    return static_cast<int32_t>(low);
  return (low >> (bits - 1)) & 1u ? int64_t(low) - (int64_t(1) << bits) : int64_t(low);
}

} // namespace Gen4_QlevFixedPoint

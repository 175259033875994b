// Curve points of every step-th code of a record: point j is
// (j * dx * step + offset + x0, code[j * step] * k + y0), computed in that
// order so that every point equals the one-point expression.
#pragma once

#include <cstdint>

namespace CurveSamples {

// The processor runs AVX2 (and the build can emit it).
bool HasAvx2();

struct StrideScale {
  double dx, step, offset, x0, k, y0;
};

// Writes count points as 2 * count doubles, x before y, from out (aligned
// to 8 bytes); in holds every code the points read. Long runs are shared
// with helper threads and done when it returns.
void WriteStrided(const int16_t* in, int64_t count, int64_t step, const StrideScale& scale, double* out);

} // namespace CurveSamples

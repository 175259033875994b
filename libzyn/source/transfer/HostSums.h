// The host's share of the averaging readout: adding one record's 32-bit
// sums into the accumulator, word by word, with saturation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zyn {

// sum[i] += source[i] for i below words, as 32-bit signed integers: a sum
// above INT32_MAX becomes INT32_MAX and one below INT32_MIN becomes
// INT32_MIN. True when any word saturated. The two blocks do not overlap.
bool SaturatingSum(int32_t* sum, const int32_t* source, size_t words);

// Every way of summing that this processor runs, the plain loop first; the
// one SaturatingSum takes is the last. For tests and benchmarks.
struct SumKernel {
  const char* name;
  bool (*sum)(int32_t* sum, const int32_t* source, size_t words);
};
std::vector<SumKernel> AvailableSumKernels();

} // namespace zyn

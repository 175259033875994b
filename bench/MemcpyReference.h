// The same-run yardstick of the host-side data benchmarks: memcpy between
// two blocks, as bytes per second.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace benchsummary {

// memcpy of `bytes` between two blocks, as bytes per second.
inline void CopyBytes(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

inline void MemcpyReference(benchmark::State& state) { CopyBytes(state, size_t(state.range(0))); }

} // namespace benchsummary

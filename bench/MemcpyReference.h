// The same-run yardstick of the host-side data benchmarks: memcpy between
// two blocks, as bytes per second.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace benchsummary {

// A page-aligned block: two such blocks lie at the same offset within their
// pages. Blocks placed at a small distance modulo the page size make memcpy
// stall on false store-to-load dependencies (a tenth of its speed on 64 KiB
// here), which would flatter every ratio against this yardstick.
struct PageBlock {
  explicit PageBlock(size_t bytes, uint8_t fill)
      : data(static_cast<uint8_t*>(std::aligned_alloc(4096, (bytes + 4095) / 4096 * 4096 + 4096))) {
    if (data == nullptr)
      throw std::bad_alloc();
    std::memset(data, fill, bytes);
  }
  ~PageBlock() { std::free(data); }
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  uint8_t* data;
};

// memcpy of `bytes` between two blocks, as bytes per second.
inline void CopyBytes(benchmark::State& state, size_t bytes) {
  PageBlock from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data, from.data, bytes);
    benchmark::DoNotOptimize(to.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

inline void MemcpyReference(benchmark::State& state) { CopyBytes(state, size_t(state.range(0))); }

} // namespace benchsummary

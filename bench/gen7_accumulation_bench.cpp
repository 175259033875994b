// The averaging run's host accumulation: one batch record of 32-bit sums
// added into a record with saturation, beside memcpy of the same bytes and
// beside a plain (wrapping) add of the same two arrays, which like the
// accumulation reads two arrays and writes one, measured in the same run.
// Reported: bytes per second of each and the ratios of their medians.
#include "Gen7Modules/ZYNGen7_MVR.h"
#include "MedianRatioSummary.h"
#include "MemcpyReference.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void BM_BatchAccumulation(benchmark::State& state) {
  const size_t n = size_t(state.range(0)) / 4;
  std::vector<int32_t> batch(n), record(n, 0);
  for (size_t i = 0; i < n; ++i)
    batch[i] = int32_t(i % 4096);
  unsigned int overflow = 0;
  for (auto _ : state) {
    ZYNGen7_MVR::SaturatingAccumulation(record.data(), batch.data(), n, overflow);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(overflow);
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Built as the accumulation is, so that only the saturation differs.
__attribute__((always_inline)) inline void AddBody(int32_t* sums, const int32_t* addends, size_t n) {
  for (size_t i = 0; i < n; ++i)
    sums[i] = int32_t(uint32_t(sums[i]) + uint32_t(addends[i]));
}
__attribute__((noinline, optimize("O3"), target("avx2"))) void AddAvx2(int32_t* sums, const int32_t* addends,
                                                                      size_t n) {
  AddBody(sums, addends, n);
}
__attribute__((noinline, optimize("O3"))) void AddPlain(int32_t* sums, const int32_t* addends, size_t n) {
  AddBody(sums, addends, n);
}
void PlainAdd(int32_t* sums, const int32_t* addends, size_t n) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  avx2 ? AddAvx2(sums, addends, n) : AddPlain(sums, addends, n);
}

void BM_PlainAdd(benchmark::State& state) {
  const size_t n = size_t(state.range(0)) / 4;
  std::vector<int32_t> batch(n), record(n, 0);
  for (size_t i = 0; i < n; ++i)
    batch[i] = int32_t(i % 4096);
  for (auto _ : state) {
    PlainAdd(record.data(), batch.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Memcpy(benchmark::State& state) {
  benchsummary::CopyBytes(state, size_t(state.range(0)));
}

BENCHMARK(BM_BatchAccumulation)->Arg(0x80000)->UseRealTime();
BENCHMARK(BM_Memcpy)->Arg(0x80000)->UseRealTime();
BENCHMARK(BM_PlainAdd)->Arg(0x80000)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_Memcpy/", "BM_BatchAccumulation/", "accumulation / memcpy speed");
  reporter.AddPair("BM_PlainAdd/", "BM_BatchAccumulation/", "accumulation / plain add speed");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"524288"});
}

// The averaging run's host accumulation: one batch record of 32-bit sums
// added into a record with saturation, beside memcpy of the same bytes
// measured in the same run. Reported: bytes per second of both and the
// ratio of their medians.
#include "Gen7Modules/ZYNGen7_MVR.h"
#include "MedianRatioSummary.h"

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

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_BatchAccumulation)->Arg(0x80000)->UseRealTime();
BENCHMARK(BM_Memcpy)->Arg(0x80000)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_Memcpy/", "BM_BatchAccumulation/", "accumulation / memcpy speed");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"524288"});
}

// The averaging driver's conversion of one averaged record (32-bit sums
// into 16-bit samples); beside it, memcpy of the record's bytes in the same
// run. Five repetitions: min, median and max of each, the ratio of the
// medians, and the machine's load around the run.
#include <drivers/CZYNDigitizerMVR.h>

#include "MedianRatioSummary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void BM_AveragingConversion(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<int32_t> sums(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    sums[size_t(i)] = int32_t((i % 4001) - 2000) * 100;
  std::vector<int16_t> samples(static_cast<size_t>(n));
  for (auto _ : state) {
    CZYNDigitizerMVR::ConvertRecord(samples.data(), sums.data(), n, 100);
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  if (samples[1] != int16_t(-7996))
    state.SkipWithError("the record was not converted");
  state.SetBytesProcessed(state.iterations() * n * 4);
}

void BM_MemcpyReference(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<int32_t> from(static_cast<size_t>(n), 7), to(static_cast<size_t>(n));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size_t(n) * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n * 4);
}

} // namespace

BENCHMARK(BM_AveragingConversion)->Arg(1000000)->Arg(2500000)->Repetitions(5);
BENCHMARK(BM_MemcpyReference)->Arg(1000000)->Arg(2500000)->Repetitions(5);

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_AveragingConversion/", "BM_MemcpyReference/", "convert / memcpy");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"1000000", "2500000"});
}

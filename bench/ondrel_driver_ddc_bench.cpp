// The down-converter driver's copy of one library record into the I result
// of its input, under the result's write lock; beside it, memcpy of the
// same bytes in the same run. Five repetitions: min, median and max of each,
// the ratio of the medians, and the machine's load around the run.
#include <data/CShortResult.h>
#include <drivers/CZYNDigitizerDDC.h>

#include "MedianRatioSummary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void BM_DownConverterCopy(benchmark::State& state) {
  const int64_t n = state.range(0);
  CShortResult result;
  ResultHeader header;
  header.m_NumSamples = n;
  header.m_NumRecords = 1;
  result.SetHeader(header);
  std::vector<int16_t> record(size_t(n), 7);
  for (auto _ : state) {
    CZYNDigitizerDDC::CopyRecord(&result, record.data(), n * 2, n, 0, nullptr);
    benchmark::ClobberMemory();
  }
  if (result.Samples().size() != size_t(n) || result.Samples()[size_t(n - 1)] != 7)
    state.SkipWithError("the record did not reach the result");
  state.SetBytesProcessed(state.iterations() * n * 2);
}

void BM_MemcpyReference(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<int16_t> from(static_cast<size_t>(n), 7), to(static_cast<size_t>(n));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size_t(n) * 2);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n * 2);
}

} // namespace

BENCHMARK(BM_DownConverterCopy)->Arg(1000000)->Arg(2500000)->Repetitions(5);
BENCHMARK(BM_MemcpyReference)->Arg(1000000)->Arg(2500000)->Repetitions(5);

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_DownConverterCopy/", "BM_MemcpyReference/", "copy / memcpy");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"1000000", "2500000"});
}

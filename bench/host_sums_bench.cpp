// The averaging readout's host sum of one record into its accumulator, at
// record sizes from one that stays in the first-level cache to one that
// does not fit the last; reference: memcpy of the same bytes between the
// same two blocks, in the same run.
#include "transfer/HostSums.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<int32_t> Words(size_t bytes, int32_t sign) {
  std::vector<int32_t> w(bytes / 4);
  for (size_t i = 0; i < w.size(); ++i)
    w[i] = sign * static_cast<int32_t>(i % 1000 + 1);
  return w;
}

// Records of opposite sign in turn, so the sums never saturate and every
// record costs the same however long the run.
void BM_HostSum(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<int32_t> sum = Words(bytes, 1);
  const std::vector<int32_t> records[2] = {Words(bytes, 1), Words(bytes, -1)};
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zyn::SaturatingSum(sum.data(), records[k].data(), sum.size()));
    benchmark::ClobberMemory();
    k ^= 1;
  }
  if (sum != Words(bytes, 1) && sum != Words(bytes, 2))
    state.SkipWithError("the sums drifted");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Reference_MemcpyOfTheRecord(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<int32_t> sum = Words(bytes, 1);
  const std::vector<int32_t> source = Words(bytes, -1);
  for (auto _ : state) {
    std::memcpy(sum.data(), source.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t bytes : {int64_t{4} << 10, int64_t{64} << 10, int64_t{1} << 20, int64_t{16} << 20})
    b->Arg(bytes);
  b->ArgName("bytes");
}

BENCHMARK(BM_HostSum)->Apply(Sizes);
BENCHMARK(BM_Reference_MemcpyOfTheRecord)->Apply(Sizes);

} // namespace

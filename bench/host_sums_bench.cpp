// The averaging readout's host sum of one record into its accumulator, at
// record sizes from one that stays in the first-level cache to one that
// does not fit the last; reference: the page-aligned memcpy yardstick of
// the same bytes, timed in turn with the sums. The sum's two blocks are
// page-aligned as the yardstick's are, so neither side stalls on blocks
// that lie a small distance apart modulo the page size.
#include "InTurnRatio.h"
#include "MemcpyReference.h"
#include "transfer/HostSums.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using benchsummary::PageBlock;

int32_t* Words(PageBlock& block) { return reinterpret_cast<int32_t*>(block.data); }

void Fill(int32_t* w, size_t words, int32_t sign) {
  for (size_t i = 0; i < words; ++i)
    w[i] = sign * static_cast<int32_t>(i % 1000 + 1);
}

// Records of opposite sign in turn, so the sums never saturate and every
// record costs the same however long the run. A batch of sums, then a
// batch of copies of as many bytes, about a megabyte each.
void BM_HostSumVsMemcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  const size_t words = bytes / 4;
  PageBlock sum(bytes, 0), plus(bytes, 0), minus(bytes, 0);
  PageBlock from(bytes, 1), to(bytes, 0);
  Fill(Words(sum), words, 1);
  Fill(Words(plus), words, 1);
  Fill(Words(minus), words, -1);
  const int32_t* records[2] = {Words(plus), Words(minus)};
  size_t k = 0;
  const int batch = static_cast<int>(std::max<size_t>(1, (size_t{1} << 20) / bytes));
  benchsummary::TimeInTurn(
      state, batch,
      [&] {
        benchmark::DoNotOptimize(zyn::SaturatingSum(Words(sum), records[k], words));
        benchmark::ClobberMemory();
        k ^= 1;
      },
      [&] {
        std::memcpy(to.data, from.data, bytes);
        benchmark::DoNotOptimize(to.data);
        benchmark::ClobberMemory();
      });
  // After an even number of records the sums are where they started, after
  // an odd number twice that.
  for (size_t i = 0; i < words; ++i) {
    const int32_t start = static_cast<int32_t>(i % 1000 + 1);
    if (Words(sum)[i] != (k == 0 ? start : 2 * start)) {
      state.SkipWithError("the sums drifted");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * batch * static_cast<int64_t>(bytes));
}

BENCHMARK(BM_HostSumVsMemcpy)
    ->ArgName("bytes")
    ->Arg(int64_t{4} << 10)
    ->Arg(int64_t{64} << 10)
    ->Arg(int64_t{1} << 20)
    ->Arg(int64_t{16} << 20)
    ->Repetitions(5)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
  // memcpy's time over the sum's: the sum's speed as a share of memcpy's.
  benchsummary::InTurnSummary summary("sum", "memcpy", true);
  return benchsummary::RunInTurn(argc, argv, summary);
}

// unpack10to16 over whole groups in output bytes per second, beside memcpy
// of the same output bytes in the same run, in the caches and past them.
#include "MedianRatioSummary.h"
#include "MemcpyReference.h"
#include "ZYNApi.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Output bytes: a record in the core's cache, one in the shared cache, one in DRAM.
constexpr int64_t kSizes[] = {64 << 10, 4 << 20, 64 << 20};

void BM_Unpack10To16(benchmark::State& state) {
  const size_t out_bytes = size_t(state.range(0));
  std::vector<uint16_t> packed(out_bytes * 10 / 16 / 2);
  for (size_t i = 0; i < packed.size(); ++i)
    packed[i] = uint16_t(i * 40503u + 7);
  std::vector<uint16_t> unpacked(out_bytes / 2);
  for (auto _ : state) {
    if (unpack10to16(packed.data(), unpacked.data(), packed.size() * 2, out_bytes) != 1) {
      state.SkipWithError("refused");
      return;
    }
    benchmark::DoNotOptimize(unpacked.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out_bytes));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t s : kSizes)
    b->Arg(s);
  b->Repetitions(7)->UseRealTime();
}
BENCHMARK(BM_Unpack10To16)->Apply(Sizes);
BENCHMARK(benchsummary::MemcpyReference)->Apply(Sizes);

} // namespace

int main(int argc, char** argv) {
  // Reference time over the figure's: the unpacking's speed as a share of memcpy's.
  benchsummary::MedianRatioSummary summary("benchsummary::MemcpyReference/", "BM_Unpack10To16/",
                                           "unpack / memcpy speed");
  return benchsummary::RunWithSummary(argc, argv, summary, {"65536", "4194304", "67108864"});
}

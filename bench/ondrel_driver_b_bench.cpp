// The parameter-interface driver's two bulk paths: the simulated ramps of a
// record and the copy of a library record into a channel result; beside
// each, memcpy of the same bytes in the same run.
#include <data/CShortResult.h>
#include <drivers/CZYNDigitizerB.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void BM_SimulatedFill(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<int16_t> buffer(static_cast<size_t>(n));
  int step = 1;
  for (auto _ : state) {
    step = CZYNDigitizerB::FillRamps(buffer.data(), n, 1, n, 2, step);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n * 2);
}

void BM_RecordCopy(benchmark::State& state) {
  const int64_t n = state.range(0);
  CShortResult result;
  ResultHeader header;
  header.m_NumSamples = n;
  header.m_NumRecords = 1;
  result.SetHeader(header);
  std::vector<int16_t> record(size_t(n), 7);
  for (auto _ : state) {
    result.Lock().LockForWrite();
    result.SetData(record.data(), 0, n * 2, nullptr);
    result.Lock().UnlockWrite();
    benchmark::ClobberMemory();
  }
  if (result.Samples().size() != size_t(n))
    state.SkipWithError("the result did not allocate its buffer");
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

BENCHMARK(BM_SimulatedFill)->Arg(1000000)->Arg(2500000);
BENCHMARK(BM_RecordCopy)->Arg(1000000)->Arg(2500000);
BENCHMARK(BM_MemcpyReference)->Arg(1000000)->Arg(2500000);

// The classic driver's simulated read-out of one channel: the header set
// again under the result's write lock and the record filled with its ramp,
// as every simulated cycle does; beside it, memcpy of the same bytes in the
// same run, and the ratio of the two.
#include <data/CShortResult.h>
#include <drivers/CZYNDigitizerA.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

void BM_ClassicSimulatedFill(benchmark::State& state) {
  const int64_t n = state.range(0);
  CShortResult result;
  ResultHeader header;
  header.m_NumSamples = n;
  header.m_NumRecords = 1;
  int step = 1;
  for (auto _ : state) {
    result.Lock().LockForWrite();
    result.SetHeader(header);
    std::vector<int16_t>& buffer = result.Samples();
    step = IZYNDigitizer::FillRamps(buffer.data(), int64_t(buffer.size()), 1, n, 2, step);
    benchmark::DoNotOptimize(buffer.data());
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

// Mean real time per run name, for the ratios.
class Ratios : public benchmark::ConsoleReporter {
public:
  // Plain text: the lines are read by scripts as well as by people.
  Ratios() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Print() const {
    std::printf("\nSimulated fill against memcpy of the same bytes (same run):\n");
    for (const char* n : {"1000000", "2500000"}) {
      auto x = m_Times.find(std::string("BM_ClassicSimulatedFill/") + n);
      auto y = m_Times.find(std::string("BM_MemcpyReference/") + n);
      if (x != m_Times.end() && y != m_Times.end() && y->second > 0)
        std::printf("  %8s samples: %6.2f\n", n, x->second / y->second);
    }
  }

private:
  std::map<std::string, double> m_Times;
};

} // namespace

BENCHMARK(BM_ClassicSimulatedFill)->Arg(1000000)->Arg(2500000);
BENCHMARK(BM_MemcpyReference)->Arg(1000000)->Arg(2500000);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  Ratios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Print();
  benchmark::Shutdown();
  return 0;
}

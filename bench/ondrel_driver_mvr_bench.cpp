// The averaging driver's conversion of one averaged record (32-bit sums
// into 16-bit samples); beside it, memcpy of the record's bytes in the same
// run. Five repetitions: min, median and max of each, the ratio of the
// medians, and the machine's load around the run.
#include <drivers/CZYNDigitizerMVR.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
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

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string line;
  std::getline(in, line);
  return line.empty() ? std::string("unknown") : line;
}

// Every repetition's real time per run name, for the summary.
class Summary : public benchmark::ConsoleReporter {
public:
  Summary() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        m_Times[run.run_name.function_name + "/" + run.run_name.args].push_back(run.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }
  void Print() {
    std::printf("\nmin / median / max real time (ns) of %s repetitions:\n", "5");
    for (const char* n : {"1000000", "2500000"}) {
      double medians[2] = {0, 0};
      int i = 0;
      for (const char* name : {"BM_AveragingConversion/", "BM_MemcpyReference/"}) {
        std::vector<double>& t = m_Times[std::string(name) + n];
        if (t.empty()) {
          ++i;
          continue;
        }
        std::sort(t.begin(), t.end());
        medians[i++] = t[t.size() / 2];
        std::printf("  %-22s%8s: %10.0f %10.0f %10.0f\n", name, n, t.front(), t[t.size() / 2], t.back());
      }
      if (medians[1] > 0)
        std::printf("  convert / memcpy   %8s: %6.2f\n", n, medians[0] / medians[1]);
    }
  }

private:
  std::map<std::string, std::vector<double>> m_Times;
};

} // namespace

BENCHMARK(BM_AveragingConversion)->Arg(1000000)->Arg(2500000)->Repetitions(5);
BENCHMARK(BM_MemcpyReference)->Arg(1000000)->Arg(2500000)->Repetitions(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  const std::string before = LoadAverage();
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Print();
  std::printf("/proc/loadavg before: %s\n/proc/loadavg after:  %s\n", before.c_str(), LoadAverage().c_str());
  benchmark::Shutdown();
  return 0;
}

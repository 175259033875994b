// The down-converter driver's copy of one library record into the I result
// of its input, under the result's write lock; beside it, memcpy of the
// same bytes in the same run. Five repetitions: min, median and max of each,
// the ratio of the medians, and the machine's load around the run.
#include <data/CShortResult.h>
#include <drivers/CZYNDigitizerDDC.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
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
      for (const char* name : {"BM_DownConverterCopy/", "BM_MemcpyReference/"}) {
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
        std::printf("  copy / memcpy      %8s: %6.2f\n", n, medians[0] / medians[1]);
    }
  }

private:
  std::map<std::string, std::vector<double>> m_Times;
};

} // namespace

BENCHMARK(BM_DownConverterCopy)->Arg(1000000)->Arg(2500000)->Repetitions(5);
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

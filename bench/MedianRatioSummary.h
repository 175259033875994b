// A benchmark program's closing summary: min, median and max real time of
// each repetition of a figure and of its reference at each size, the ratio of
// the medians, and the machine's load around the run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace benchsummary {

inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string line;
  std::getline(in, line);
  return line.empty() ? std::string("unknown") : line;
}

class MedianRatioSummary : public benchmark::ConsoleReporter {
public:
  // figure and reference: the benchmarks' names with their trailing "/";
  // label: what the ratio line calls the two.
  MedianRatioSummary(const char* figure, const char* reference, const char* label)
      : ConsoleReporter(OO_None), m_Pairs{{{figure, reference}, label}} {}
  // A further pair the summary prints after the first.
  void AddPair(const char* figure, const char* reference, const char* label) {
    m_Pairs.push_back({{figure, reference}, label});
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        m_Times[run.run_name.function_name + "/" + run.run_name.args].push_back(run.GetAdjustedRealTime());
        m_Unit = run.time_unit;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  void Print(std::initializer_list<const char*> sizes) {
    size_t repetitions = 0;
    for (const auto& entry : m_Times)
      repetitions = std::max(repetitions, entry.second.size());
    std::printf("\nmin / median / max real time (%s) of %zu repetitions:\n", benchmark::GetTimeUnitString(m_Unit),
                repetitions);
    for (const Pair& pair : m_Pairs)
      for (const char* n : sizes) {
        double medians[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
          std::vector<double>& t = m_Times[std::string(pair.names[i]) + n];
          if (t.empty())
            continue;
          std::sort(t.begin(), t.end());
          medians[i] = t[t.size() / 2];
          std::printf("  %-22s%8s: %10.0f %10.0f %10.0f\n", pair.names[i], n, t.front(), t[t.size() / 2], t.back());
        }
        if (medians[1] > 0)
          std::printf("  %-18s %8s: %6.2f\n", pair.label, n, medians[0] / medians[1]);
      }
  }

private:
  struct Pair {
    const char* names[2];
    const char* label;
  };
  std::vector<Pair> m_Pairs;
  std::map<std::string, std::vector<double>> m_Times;
  benchmark::TimeUnit m_Unit = benchmark::kNanosecond;
};

// Every benchmark through the reporter, then summarize(), then the machine's
// load before and after the run.
template <class Summarize> void RunReported(benchmark::BenchmarkReporter& reporter, Summarize summarize) {
  const std::string before = LoadAverage();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  summarize();
  std::printf("/proc/loadavg before: %s\n/proc/loadavg after:  %s\n", before.c_str(), LoadAverage().c_str());
}

// The program's main: every benchmark through the summary, then the summary.
inline int RunWithSummary(int argc, char** argv, MedianRatioSummary& reporter,
                          std::initializer_list<const char*> sizes) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RunReported(reporter, [&] { reporter.Print(sizes); });
  benchmark::Shutdown();
  return 0;
}

} // namespace benchsummary

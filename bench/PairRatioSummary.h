// A benchmark program's closing summary: min, median and max real time of
// every benchmark's repetitions, then the ratio of the medians of each
// figure to its reference.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchsummary {

class PairRatioSummary : public benchmark::ConsoleReporter {
public:
  // Each pair: a figure's and its reference's benchmark function names.
  explicit PairRatioSummary(std::vector<std::pair<const char*, const char*>> pairs)
      : ConsoleReporter(OO_None), m_Pairs(std::move(pairs)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        m_Times[run.run_name.function_name].push_back(
            {run.GetAdjustedRealTime(), benchmark::GetTimeUnitString(run.time_unit)});
    ConsoleReporter::ReportRuns(runs);
  }
  double Median(const std::string& name) {
    auto& t = m_Times[name];
    if (t.empty())
      return 0;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2].first;
  }
  void Print() {
    std::printf("\nmin / median / max real time of the repetitions:\n");
    for (auto& e : m_Times) {
      auto& t = e.second;
      std::sort(t.begin(), t.end());
      std::printf("  %-22s %10.2f %10.2f %10.2f %s\n", e.first.c_str(), t.front().first, t[t.size() / 2].first,
                  t.back().first, t.front().second);
    }
    for (const auto& p : m_Pairs) {
      const double ref = Median(p.second);
      if (ref > 0)
        std::printf("  %s / %s: %.2f\n", p.first, p.second, Median(p.first) / ref);
    }
  }

private:
  std::vector<std::pair<const char*, const char*>> m_Pairs;
  std::map<std::string, std::vector<std::pair<double, const char*>>> m_Times;
};

} // namespace benchsummary

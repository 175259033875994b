// A figure and its reference timed in turn inside one benchmark: a batch of
// the one, then a batch of the other, every iteration. On a shared machine
// whose load changes from second to second both then see the same moments;
// two benchmarks run one after the other each catch a different one, and
// their ratio moves with the load rather than with the code. Each
// repetition gives its ratio; the closing summary prints the min, median and
// max of the two times and of the ratio over the repetitions.
#pragma once

#include "MedianRatioSummary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchsummary {

// Runs figure() and reference() batch times each per iteration; the
// iteration time is the figure's. Counters: the time of one figure and of
// one reference in ns, and figure time over reference time.
template <class Figure, class Reference>
void TimeInTurn(benchmark::State& state, int batch, Figure figure, Reference reference) {
  using Clock = std::chrono::steady_clock;
  Clock::duration figure_time{}, reference_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int k = 0; k < batch; ++k)
      figure();
    const auto t1 = Clock::now();
    for (int k = 0; k < batch; ++k)
      reference();
    const auto t2 = Clock::now();
    figure_time += t1 - t0;
    reference_time += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double n = static_cast<double>(state.iterations()) * batch;
  const double f = std::chrono::duration<double, std::nano>(figure_time).count();
  const double r = std::chrono::duration<double, std::nano>(reference_time).count();
  state.counters["figure_ns"] = f / n;
  state.counters["reference_ns"] = r / n;
  state.counters["figure_over_reference"] = r > 0 ? f / r : 0;
}

// The closing summary of benchmarks timed with TimeInTurn, per benchmark
// name with its arguments. invert: the ratio line gives reference time over
// figure time (a speed as a share of the reference's).
class InTurnSummary : public benchmark::ConsoleReporter {
public:
  InTurnSummary(const char* figure, const char* reference, bool invert)
      : ConsoleReporter(OO_None), m_figure(figure), m_reference(reference), m_invert(invert) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.counters.count("figure_ns") == 0)
        continue;
      auto value = [&](const char* name) {
        auto it = run.counters.find(name);
        return it == run.counters.end() ? 0.0 : static_cast<double>(it->second);
      };
      Times& t = m_times[run.benchmark_name()];
      t.figure.push_back(value("figure_ns"));
      t.reference.push_back(value("reference_ns"));
      const double ratio = value("figure_over_reference");
      t.ratio.push_back(m_invert ? (ratio > 0 ? 1.0 / ratio : 0.0) : ratio);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Print() {
    std::printf("\nmin / median / max over the repetitions, the two timed in turn:\n");
    for (auto& entry : m_times) {
      std::printf("  %s\n", entry.first.c_str());
      Line(m_figure, "ns", entry.second.figure);
      Line(m_reference, "ns", entry.second.reference);
      Line(m_invert ? "reference / figure time" : "figure / reference time", "", entry.second.ratio);
    }
  }

private:
  struct Times {
    std::vector<double> figure, reference, ratio;
  };
  static void Line(const char* label, const char* unit, std::vector<double>& v) {
    if (v.empty())
      return;
    std::sort(v.begin(), v.end());
    std::printf("    %-26s %10.3f %10.3f %10.3f %s\n", label, v.front(), v[v.size() / 2], v.back(), unit);
  }
  const char* m_figure;
  const char* m_reference;
  bool m_invert;
  std::map<std::string, Times> m_times;
};

inline int RunInTurn(int argc, char** argv, InTurnSummary& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RunReported(reporter, [&] { reporter.Print(); });
  benchmark::Shutdown();
  return 0;
}

} // namespace benchsummary

// The range-extension parameter calculation on 100 records of 25600
// samples of both channels (equalizer and reflection filter designed);
// reference: memcpy of the same input bytes.
#include "MedianRatioSummary.h"
#include "QlevCalculation.h"
#include "QlevPulses.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kLength = 25600;

const qlevtest::PulseRecords& Records() {
  static const qlevtest::PulseRecords records = [] {
    qlevtest::PulseModel model;
    model.record_length = kLength;
    model.peaks.clear();
    for (double p = 1400; p < kLength - 100; p += 2000)
      model.peaks.push_back(p);
    model.reflection_delay = 40;
    return qlevtest::MakePulseRecords(model);
  }();
  return records;
}

void BM_QlevCalculation(benchmark::State& state) {
  const qlevtest::PulseRecords& records = Records();
  std::vector<double> stages(5 * size_t(kLength));
  double equalizer[qlev::kEqualizerCoefficients], reflection[qlev::kReflectionFilterCoefficients];
  qlev::QlevInputs in;
  in.low_gain = records.low_gain.data();
  in.high_gain = records.high_gain.data();
  in.record_length = kLength;
  in.approximate_reflection_delay = 40;
  in.sampling_rate = 1e9;
  for (auto _ : state) {
    qlev::QlevSettings settings;
    qlev::QlevOutputs out;
    out.equalizer = equalizer;
    out.reflection_filter = reflection;
    out.combined = &stages[0];
    out.baseline_stabilized = &stages[size_t(kLength)];
    out.equalizer_reference = &stages[2 * size_t(kLength)];
    out.equalizer_output = &stages[3 * size_t(kLength)];
    out.reflection_filter_output = &stages[4 * size_t(kLength)];
    if (qlev::CalculateQlevParameters(in, settings, out) != 0)
      state.SkipWithError("the calculation failed");
    benchmark::DoNotOptimize(equalizer[24]);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(records.low_gain.size() * 4));
}

void BM_Reference_MemcpyOfTheRecords(benchmark::State& state) {
  const qlevtest::PulseRecords& records = Records();
  const size_t bytes = records.low_gain.size() * 2;
  std::vector<int16_t> low(records.low_gain.size()), high(low.size());
  for (auto _ : state) {
    std::memcpy(low.data(), records.low_gain.data(), bytes);
    std::memcpy(high.data(), records.high_gain.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * bytes));
}

BENCHMARK(BM_QlevCalculation);
BENCHMARK(BM_Reference_MemcpyOfTheRecords);

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_QlevCalculation/", "BM_Reference_MemcpyOfTheRecords/",
                                            "calculation/memcpy");
  return benchsummary::RunWithSummary(argc, argv, reporter, {""});
}

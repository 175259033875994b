// Costs of the signal-processing configuration of a Gen4 firmware.
//
// BM_QlevFilterCoefficients: per channel, the range-extension filter's
// AC-compensation filter from its pole and zero and the range check of
// every coefficient and value (the driver's ValidateParameters, with every
// capability served from the register cache). Yardstick, timed in the same
// run: the same number of fixed-point roundings and bound compares in a
// plain loop, which is the least the checks can cost.
//
// BM_ConfigureQlevSet: register accesses of writing the range-extension
// chain (combine, gain, filter) for every output channel of an 8-channel
// firmware, first from a fresh register cache as after open, then again with
// the same values. Each access is a round trip over the link. Yardstick: the
// writes that change a register's value (the filter has one register set,
// so each output channel rewrites it), one access each.
#include "FakePCIeDriver.h"
#include "Gen4FirmwareBuilder.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_QlevCombine.h"
#include "gen4/ips/Gen4_QlevFilter.h"
#include "gen4/ips/Gen4_QlevGain.h"
#include "hwif/PCIe_linux.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <chrono>
#include <cmath>
#include <map>

using namespace zyntest;

namespace {

constexpr uint32_t kFilterBase = 0x200000, kCombineBase = 0x210000, kGainBase = 0x220000;
constexpr uint32_t kOutputChannels = 0xAA; // channels 1, 3, 5 and 7

struct Rig {
  Rig() : node(driver->AddBoard(49, 1, 2)), logger(0, 0, 0, "bench", "none") {
    pcie.reset(new PCIe_linux(49, zyn::pcie_system().Open(node.path.c_str(), O_RDWR), (1 << 16) | 2));
    pcie->SetTraceLogger(&logger);
    pcie->Open();
    Gen4FirmwareBuilder::PlaceQlevFilter(node.board, filter_row);
    Gen4QlevCombineRow combine{kCombineBase};
    combine.output_channels = kOutputChannels;
    Gen4FirmwareBuilder::PlaceQlevCombine(node.board, combine);
    Gen4FirmwareBuilder::PlaceQlevGain(node.board, {kGainBase});
  }
  ScopedFakePCIeDriver driver;
  FakePCIeDriver::Node& node;
  ZYNTraceLogger logger;
  std::unique_ptr<PCIe_linux> pcie;
  Gen4QlevFilterRow filter_row{kFilterBase};
};

ZYNQlevParametersChannel Channel(int channel) {
  ZYNQlevParametersChannel p{};
  p.enabled = 1;
  p.polarity = channel % 4 == 1 ? ZYN_POLARITY_POSITIVE : ZYN_POLARITY_NEGATIVE;
  p.equalizer_enabled = p.reflection_filter_enabled = p.ac_compensation_enabled = 1;
  p.reflection_delay = 20 + channel;
  p.dc_offset = 100 * channel - 300;
  p.gain = 1.0 + channel / 8.0;
  p.ac_compensation_filter_pole = 0.9 - channel / 100.0;
  p.ac_compensation_filter_zero = 0.2;
  p.ac_compensation_pulse_level = 1.5;
  p.ac_compensation_pulse_steepness = 0.25;
  for (int k = 0; k < 49; ++k)
    p.equalizer[k] = std::sin(0.3 * (k + channel));
  for (int k = 0; k < 9; ++k)
    p.reflection_filter[k] = 0.1 * std::cos(0.7 * (k + channel));
  return p;
}

// The checks' arithmetic on its own: round(v x 2^F) and two compares per
// value, the AC coefficients as powers of the pole.
double ReferenceNanoseconds(const ZYNQlevParametersChannel& p, const Gen4QlevFilterRow& row, int repeats) {
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r) {
    int failures = 0;
    auto check = [&failures](double v, int f, double lower, double upper) {
      const double scaled = std::round(std::ldexp(v, f));
      failures += !(scaled >= lower && scaled <= upper);
    };
    for (unsigned k = 0; k < row.equalizer_count; ++k)
      check(p.equalizer[k], int(row.equalizer_fraction), -32768.0, 32767.0);
    for (unsigned k = 0; k < row.reflection_count; ++k)
      check(p.reflection_filter[k], int(row.reflection_fraction), -8192.0, 32767.0);
    double c = 1.0;
    for (unsigned k = 0; k < row.ac_count; ++k, c *= p.ac_compensation_filter_pole)
      check(c, int(row.ac_fraction), -67108864.0, 67108863.0);
    const double gain = (1 + p.ac_compensation_filter_pole) / (1 + p.ac_compensation_filter_zero);
    const int shift = int(std::ceil(-std::log2(1.0 - std::pow(p.ac_compensation_filter_pole, int(row.ac_count)))));
    check(gain, int(row.sample_fraction), -8192.0, 65535.0);
    check(p.ac_compensation_filter_zero, int(row.ac_fraction), -67108864.0, 67108863.0);
    check(p.ac_compensation_pulse_level, int(row.sample_fraction), -65536.0, 65535.0);
    check(p.ac_compensation_pulse_steepness, int(row.sample_fraction), -65536.0, 65535.0);
    failures += shift > 31;
    benchmark::DoNotOptimize(failures);
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / repeats;
}

void BM_QlevFilterCoefficients(benchmark::State& state) {
  Rig rig;
  Gen4_QlevFilter filter(*rig.pcie, rig.logger);
  filter.Enumerate(kFilterBase);
  const ZYNQlevParametersChannel p = Channel(1);
  const int ok = int(sizeof(ZYNQlevParametersChannel));
  if (filter.ValidateParameters(p) != ok) { // fills the register cache
    state.SkipWithError("parameters refused");
    return;
  }
  const uint64_t before = rig.node.board.HostAccesses();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    benchmark::DoNotOptimize(filter.ValidateParameters(p));
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  const double transport = double(rig.node.board.HostAccesses() - before) / double(state.iterations());
  const double reference = ReferenceNanoseconds(p, rig.filter_row, 20000);
  state.counters["reference_ns"] = reference;
  state.counters["transport_accesses"] = transport;
  state.counters["values"] =
      double(rig.filter_row.equalizer_count + rig.filter_row.reflection_count + rig.filter_row.ac_count + 4);
  state.counters["ratio"] = elapsed.count() / double(state.iterations()) / reference;
}
BENCHMARK(BM_QlevFilterCoefficients)->Unit(benchmark::kMicrosecond);

// One set of the chain as the device class writes it: each output channel
// in order through combine, gain and filter.
int WriteQlevSet(Gen4_QlevCombine& combine, Gen4_QlevGain& gain, Gen4_QlevFilter& filter) {
  const int ok = int(sizeof(ZYNQlevParametersChannel));
  if (!combine.IsPresent())
    return -8;
  const bool with_filter = filter.IsPresent();
  for (int channel = 0; channel < 8; ++channel) {
    if (!combine.IsOutputChannel(channel))
      continue;
    const ZYNQlevParametersChannel p = Channel(channel);
    if (combine.SetParameters(p) != ok || gain.SetParameters(p) != ok || (with_filter && filter.SetParameters(p) != ok))
      return -1;
  }
  return 0;
}

void BM_ConfigureQlevSet(benchmark::State& state) {
  Rig rig;
  SimBoard& board = rig.node.board;
  uint64_t cold = 0, cold_writes = 0, warm = 0, runs = 0;
  size_t changed = 0;
  for (auto _ : state) {
    Gen4_QlevCombine combine(*rig.pcie, rig.logger);
    Gen4_QlevGain gain(*rig.pcie, rig.logger);
    Gen4_QlevFilter filter(*rig.pcie, rig.logger);
    combine.Enumerate(kCombineBase);
    gain.Enumerate(kGainBase);
    filter.Enumerate(kFilterBase);
    board.ClearWriteLog();
    uint64_t before = board.HostAccesses();
    if (WriteQlevSet(combine, gain, filter) != 0) {
      state.SkipWithError("set refused");
      return;
    }
    cold += board.HostAccesses() - before;
    cold_writes += board.WriteLog().size();
    changed = 0;
    std::map<uint32_t, uint32_t> last;
    for (const auto& w : board.WriteLog()) {
      auto it = last.find(w.first);
      changed += it == last.end() || it->second != w.second;
      last[w.first] = w.second;
    }
    board.ClearWriteLog();
    before = board.HostAccesses();
    WriteQlevSet(combine, gain, filter);
    warm += board.HostAccesses() - before;
    ++runs;
  }
  state.counters["accesses"] = double(cold) / double(runs);
  state.counters["writes"] = double(cold_writes) / double(runs);
  state.counters["repeat_accesses"] = double(warm) / double(runs);
  state.counters["reference"] = double(changed);
  state.counters["ratio"] = double(cold) / double(runs) / double(changed);
}
BENCHMARK(BM_ConfigureQlevSet)->Unit(benchmark::kMicrosecond);

} // namespace

// Costs of the signal-processing configuration of a Gen4 firmware.
//
// BM_QlevFilterCoefficients and BM_FirCoefficients: per channel, the
// coefficient computation and range checks of the range-extension filter
// (AC-compensation filter from pole and zero, every coefficient and value)
// and of the FIR filter (ten doubles rounded tie-to-even), through each
// driver's ValidateParameters with every capability served from the
// register cache. Yardstick, timed in the same run: the same roundings and
// bound compares in a plain loop, the least the checks can cost.
//
// BM_ConfigureSignalProcessingSet: register accesses of writing a full
// signal-processing configuration to an 8-channel firmware from a fresh
// register cache, as after open: gain and offset of every ADC core, the
// sample-skip, baseline-stabilisation and FIR sets, and the range-extension
// chain (combine, gain, filter) for each of its output channels, and the
// averaging set with its threshold filters (an averaging firmware's part:
// the simulated board carries every IP, each part is counted on its own);
// then the same again with the register cache warm. Each access is a round
// trip over the link. Yardstick: the writes that change a register's value
// (the QLEV filter has one register set, so each output channel rewrites
// it), one access each.
#include "Gen4BenchSupport.h"
#include "Gen4DbsModel.h"
#include "Gen4FirmwareBuilder.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_Dbs.h"
#include "gen4/ips/Gen4_FirFilter.h"
#include "gen4/ips/Gen4_GainAndOffset.h"
#include "gen4/ips/Gen4_Mvr.h"
#include "gen4/ips/Gen4_QlevCombine.h"
#include "gen4/ips/Gen4_QlevFilter.h"
#include "gen4/ips/Gen4_QlevGain.h"
#include "gen4/ips/Gen4_SampleSkip.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>

using namespace zyntest;

namespace {

constexpr uint32_t kFilterBase = 0x200000, kCombineBase = 0x210000, kGainBase = 0x220000;
constexpr uint32_t kGainOffsetBase = 0x230000, kSkipBase = 0x240000, kDbsBase = 0x250000, kFirBase = 0x260000;
constexpr uint32_t kMvrBase = 0x270000;
constexpr uint32_t kOutputChannels = 0xAA; // channels 1, 3, 5 and 7
constexpr unsigned kChannels = 8, kCoresPerChannel = 2;

struct Rig : WithFakeClock, Gen4BenchTransport {
  Rig() {
    Gen4FirmwareBuilder::PlaceQlevFilter(node.board, filter_row);
    Gen4QlevCombineRow combine{kCombineBase};
    combine.output_channels = kOutputChannels;
    Gen4FirmwareBuilder::PlaceQlevCombine(node.board, combine);
    Gen4FirmwareBuilder::PlaceQlevGain(node.board, {kGainBase});
    Gen4FirmwareBuilder::PlaceGainAndOffset(node.board,
                                            {kGainOffsetBase, std::vector<unsigned>(kChannels, kCoresPerChannel)});
    Gen4FirmwareBuilder::PlaceSampleSkip(node.board, {kSkipBase, kChannels});
    Gen4FirmwareBuilder::PlaceFirFilter(node.board, {kFirBase, std::vector<Gen4FirChannel>(kChannels)});
    dbs.reset(new Gen4DbsModel(node.board, {kDbsBase, kChannels}));
    Gen4MvrRow mvr{kMvrBase};
    mvr.channels = kChannels;
    Gen4FirmwareBuilder::PlaceMvr(node.board, mvr);
  }
  Gen4QlevFilterRow filter_row{kFilterBase};
  std::unique_ptr<Gen4DbsModel> dbs;
};

ZYNQlevParametersChannel QlevChannel(int channel) {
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

// Times validate(), which accepts with ok, from a register cache its first
// call filled, beside reference(): the yardstick's nanoseconds per check.
template <class Validate, class Reference>
void TimeChecks(benchmark::State& state, Rig& rig, Validate validate, int ok, Reference reference, double values) {
  if (validate() != ok) { // fills the register cache
    state.SkipWithError("parameters refused");
    return;
  }
  const uint64_t before = rig.node.board.HostAccesses();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    benchmark::DoNotOptimize(validate());
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  const double transport = double(rig.node.board.HostAccesses() - before) / double(state.iterations());
  const double reference_ns = reference();
  state.counters["reference_ns"] = reference_ns;
  state.counters["transport_accesses"] = transport;
  state.counters["values"] = values;
  state.counters["ratio"] = elapsed.count() / double(state.iterations()) / reference_ns;
}

void BM_QlevFilterCoefficients(benchmark::State& state) {
  Rig rig;
  Gen4_QlevFilter filter(*rig.pcie, rig.logger);
  filter.Enumerate(kFilterBase);
  const ZYNQlevParametersChannel p = QlevChannel(1);
  const Gen4QlevFilterRow& row = rig.filter_row;
  TimeChecks(
      state, rig, [&] { return filter.ValidateParameters(p); }, int(sizeof(ZYNQlevParametersChannel)),
      [&] { return ReferenceNanoseconds(p, row, 20000); },
      double(row.equalizer_count + row.reflection_count + row.ac_count + 4));
}
BENCHMARK(BM_QlevFilterCoefficients)->Unit(benchmark::kMicrosecond);

ZYNFirFilterParametersChannel FirChannel(int channel) {
  ZYNFirFilterParametersChannel p{};
  p.rounding_method = ZYN_ROUNDING_METHOD_TIE_TO_EVEN;
  p.format = ZYN_COEFFICIENT_FORMAT_DOUBLE;
  for (int k = 0; k < 10; ++k)
    p.coefficient[k] = 0.9 * std::sin(0.5 * (k + channel));
  return p;
}

double FirReferenceNanoseconds(const ZYNFirFilterParametersChannel& p, const Gen4FirChannel& format, int repeats) {
  const double lower = -std::ldexp(1.0, int(format.bits) - 1), upper = std::ldexp(1.0, int(format.bits) - 1) - 1;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r) {
    int failures = 0;
    for (unsigned k = 0; k < format.coefficients; ++k) {
      const double scaled = std::nearbyint(std::ldexp(p.coefficient[k], int(format.fractional_bits)));
      failures += !(scaled >= lower && scaled <= upper);
    }
    benchmark::DoNotOptimize(failures);
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / repeats;
}

void BM_FirCoefficients(benchmark::State& state) {
  Rig rig;
  Gen4_FirFilter fir(*rig.pcie, rig.logger);
  fir.Enumerate(kFirBase);
  const ZYNFirFilterParametersChannel p = FirChannel(1);
  TimeChecks(
      state, rig, [&] { return fir.ValidateParameters(1, p); }, int(sizeof(ZYNFirFilterParametersChannel)),
      [&] { return FirReferenceNanoseconds(p, Gen4FirChannel{}, 200000); }, double(Gen4FirChannel{}.coefficients));
}
BENCHMARK(BM_FirCoefficients)->Unit(benchmark::kMicrosecond);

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
    const ZYNQlevParametersChannel p = QlevChannel(channel);
    if (combine.SetParameters(p) != ok || gain.SetParameters(p) != ok || (with_filter && filter.SetParameters(p) != ok))
      return -1;
  }
  return 0;
}

struct Drivers {
  explicit Drivers(Rig& rig)
      : gain_offset(*rig.pcie, rig.logger), skip(*rig.pcie, rig.logger), dbs(*rig.pcie, rig.logger),
        fir(*rig.pcie, rig.logger), combine(*rig.pcie, rig.logger), gain(*rig.pcie, rig.logger),
        filter(*rig.pcie, rig.logger), mvr(*rig.pcie, rig.logger) {
    gain_offset.Enumerate(kGainOffsetBase);
    skip.Enumerate(kSkipBase);
    dbs.Enumerate(kDbsBase);
    fir.Enumerate(kFirBase);
    combine.Enumerate(kCombineBase);
    gain.Enumerate(kGainBase);
    filter.Enumerate(kFilterBase);
    mvr.Enumerate(kMvrBase);
  }
  Gen4_GainAndOffset gain_offset;
  Gen4_SampleSkip skip;
  Gen4_Dbs dbs;
  Gen4_FirFilter fir;
  Gen4_QlevCombine combine;
  Gen4_QlevGain gain;
  Gen4_QlevFilter filter;
  Gen4_Mvr mvr;
};

// The sets as the device class hands them to the drivers; a refused set
// ends the run.
struct Sets {
  explicit Sets(Drivers& d) {
    d.skip.InitializeParameters(skip);
    d.dbs.InitializeParameters(dbs);
    d.fir.InitializeParameters(fir);
    d.mvr.InitializeParameters(mvr);
    mvr.common.nof_accumulations = 1000;
    for (unsigned c = 0; c < kChannels; ++c) {
      skip.channel[c].skip_factor = 1 << (c % 3);
      dbs.channel[c] = {int64_t(100 * c) - 400, -30000, 30000, c % 2 == 0};
      fir.channel[c] = FirChannel(int(c));
    }
  }
  ZYNSampleSkipParameters skip;
  ZYNDbsParameters dbs;
  ZYNFirFilterParameters fir;
  ZYNMvrParameters mvr;
};

enum Part { GAIN_OFFSET, SAMPLE_SKIP, DBS, FIR, QLEV, MVR, PARTS };
const char* const kPartNames[PARTS] = {"gain_offset", "sample_skip", "dbs", "fir", "qlev", "mvr"};

// The part that refused its set, or PARTS.
Part WriteSignalProcessingSet(Drivers& d, const Sets& sets, SimBoard& board, uint64_t (&accesses)[PARTS]) {
  uint64_t before = board.HostAccesses();
  auto mark = [&](Part part) {
    const uint64_t now = board.HostAccesses();
    accesses[part] += now - before;
    before = now;
  };
  for (int c = 0; c < int(kChannels); ++c)
    for (int k = 0; k < int(kCoresPerChannel); ++k) {
      const int user_gain = 1024, user_offset = 10 * c;
      if (d.gain_offset.SetGain(c, k, user_gain + c) || d.gain_offset.SetOffset(c, k, user_offset + k) ||
          d.gain_offset.StoreUserGain(c, k, user_gain) || d.gain_offset.StoreUserOffset(c, k, user_offset))
        return GAIN_OFFSET;
    }
  mark(GAIN_OFFSET);
  if (d.skip.SetParameters(sets.skip) != int(sizeof(ZYNSampleSkipParameters)))
    return SAMPLE_SKIP;
  mark(SAMPLE_SKIP);
  if (d.dbs.SetParameters(sets.dbs) != int(sizeof(ZYNDbsParameters)))
    return DBS;
  mark(DBS);
  if (d.fir.SetParameters(sets.fir) != int(sizeof(ZYNFirFilterParameters)))
    return FIR;
  mark(FIR);
  if (WriteQlevSet(d.combine, d.gain, d.filter) != 0)
    return QLEV;
  mark(QLEV);
  if (d.mvr.SetParameters(sets.mvr) != int(sizeof(ZYNMvrParameters)))
    return MVR;
  mark(MVR);
  return PARTS;
}

void BM_ConfigureSignalProcessingSet(benchmark::State& state) {
  Rig rig;
  SimBoard& board = rig.node.board;
  uint64_t cold[PARTS] = {}, warm[PARTS] = {}, writes = 0, changed = 0, runs = 0;
  for (auto _ : state) {
    Drivers drivers(rig);
    const Sets sets(drivers);
    board.ClearWriteLog();
    const Part refused = WriteSignalProcessingSet(drivers, sets, board, cold);
    if (refused != PARTS) {
      state.SkipWithError(kPartNames[refused]);
      return;
    }
    writes += board.WriteLog().size();
    std::map<uint32_t, uint32_t> last;
    for (const auto& w : board.WriteLog()) {
      auto it = last.find(w.first);
      changed += it == last.end() || it->second != w.second;
      last[w.first] = w.second;
    }
    WriteSignalProcessingSet(drivers, sets, board, warm);
    ++runs;
  }
  uint64_t total = 0, total_warm = 0;
  for (int part = 0; part < PARTS; ++part) {
    state.counters[kPartNames[part]] = double(cold[part]) / double(runs);
    total += cold[part];
    total_warm += warm[part];
  }
  state.counters["accesses"] = double(total) / double(runs);
  state.counters["writes"] = double(writes) / double(runs);
  state.counters["repeat_accesses"] = double(total_warm) / double(runs);
  state.counters["reference"] = double(changed) / double(runs);
  state.counters["ratio"] = double(total) / double(changed);
}
BENCHMARK(BM_ConfigureSignalProcessingSet)->Unit(benchmark::kMicrosecond);

} // namespace

// Gen7 trigger and signal-processing set-ups on the simulated board through
// the register adaptor and the fake PCIe driver:
// - the register commands of an averaging set-up (9216 samples, 1000
//   accumulations), a 16-coefficient user-logic filter and a four-filter
//   equalizer load of 16 taps, each beside the words of data it carries;
// - WriteBitPattern of the longest pattern the module reports, in words per
//   second, beside memcpy of the same bytes in the same run.
#include "FakePCIeDriver.h"
#include "Gen7BenchSupport.h"
#include "Gen7Board.h"
#include "Gen7Modules/ZYNGen7_DataTrig.h"
#include "Gen7Modules/ZYNGen7_Decimation.h"
#include "Gen7Modules/ZYNGen7_MVR.h"
#include "GenericModules/GenMod_UserLogic.h"
#include "MedianRatioSummary.h"
#include "SimClock.h"
#include "gen7/ZYNGen7.h"
#include "hwif/PCIe_linux.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace zyntest;

namespace {

constexpr uint32_t kMvrBase = 0x03000000, kUserLogicBase = 0x03010000, kDecimationBase = 0x03020000,
                   kTriggerBase = 0x03030000;
constexpr unsigned kEqualizerTaps = 16;
constexpr unsigned kFilterCoefficients = 16;
// The simulated trigger module's pattern memory: 2^18 bits, 8192 words.
constexpr uint32_t kPatternBits = 1u << 18;
constexpr unsigned kPatternWords = kPatternBits / 32;

// An open device and, beside its own drivers, one module of each kind at a
// base of its own.
struct Rig : Gen7Rig<> {
  explicit Rig(FakePCIeDriver& driver) : Gen7Rig(driver) {
    SimBoard& b = board.board();
    Place(kMvrBase, 22, 3);
    Place(kUserLogicBase, 1, 1u << 16 | 2);
    b.Poke(kUserLogicBase + 0x1C, kFilterCoefficients | 14u << 8 | 16u << 16);
    Place(kDecimationBase, 32, 1);
    b.Poke(kDecimationBase + 0x0C, kEqualizerTaps << 24);
    Place(kTriggerBase, 0, 3u << 16 | 8);
    // Read-only capability words: the board stores a block write at
    // consecutive addresses, which would reach them from the data port.
    b.OnRead(kTriggerBase + 0x74, [](uint32_t, uint32_t& v) { v = 1u | 32u << 8 | 16u << 16; });
    b.OnRead(kTriggerBase + 0x70, [](uint32_t, uint32_t& v) { v = kPatternBits; });
  }
  void Place(uint32_t base, uint32_t type, uint32_t version) {
    board.board().Poke(base, type);
    board.board().Poke(base + 4, version);
  }
  bool Open() {
    if (device->Open() != 1)
      return false;
    GenMod_Register* reg = &device->RegisterBus();
    ZYNTraceLogger* log = device->GetTraceLogger();
    mvr.reset(new ZYNGen7_MVR(device.get(), reg, log));
    user_logic.reset(new ZYNGen7_UserLogic1(reg, log));
    decimation.reset(new ZYNGen7_Decimation(reg, log));
    trigger.reset(new ZYNGen7_DataTrig(reg, log));
    if (!mvr->Init(kMvrBase) || !user_logic->Init(kUserLogicBase) || !decimation->Init(kDecimationBase) ||
        !trigger->Init(kTriggerBase))
      return false;
    mvr->SetParameters(2, 4);
    user_logic->SetParameters(4, 4);
    decimation->SetParameters(8, 8);
    trigger->SetParameters(4, 4);
    return true;
  }
  // Register commands: single writes and reads, block writes and reads.
  size_t Accesses() const {
    size_t n = 0;
    for (uint32_t command : {30u, 31u, 32u, 33u})
      n += board.CommandsOf(command).size();
    return n;
  }

  std::unique_ptr<ZYNGen7_MVR> mvr;
  std::unique_ptr<ZYNGen7_UserLogic1> user_logic;
  std::unique_ptr<ZYNGen7_Decimation> decimation;
  std::unique_ptr<ZYNGen7_DataTrig> trigger;
};

// Runs one set-up per iteration and reports its register commands beside
// the words of data it carries.
void CountAccesses(benchmark::State& state, const std::function<int(Rig&)>& setup, double data_words) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  Rig rig(driver.get());
  if (!rig.Open()) {
    state.SkipWithError("open failed");
    return;
  }
  uint64_t accesses = 0, runs = 0;
  for (auto _ : state) {
    const size_t before = rig.Accesses();
    if (setup(rig) != 1) {
      state.SkipWithError("set-up failed");
      return;
    }
    state.PauseTiming();
    accesses += rig.Accesses() - before;
    ++runs;
    state.ResumeTiming();
  }
  state.counters["accesses"] = double(accesses) / double(runs);
  state.counters["data_words"] = data_words;
  state.counters["per_word"] = double(accesses) / double(runs) / data_words;
}

// Seven set-up words: segment and record lengths in both clocks, segments
// per record, batch size, accumulations.
void BM_Gen7AveragingSetup(benchmark::State& state) {
  CountAccesses(
      state, [](Rig& rig) { return rig.mvr->SetupWFA(9216, 0, 0, 1000, 1); }, 7);
}
BENCHMARK(BM_Gen7AveragingSetup)->Iterations(5);

void BM_Gen7UserLogicFilter(benchmark::State& state) {
  float coefficients[kFilterCoefficients];
  for (unsigned i = 0; i < kFilterCoefficients; ++i)
    coefficients[i] = 0.0625f * float(i) - 0.5f;
  CountAccesses(
      state,
      [&coefficients](Rig& rig) {
        return rig.user_logic->SetUserLogicFilter(1, coefficients, kFilterCoefficients, 1, 0);
      },
      kFilterCoefficients);
}
BENCHMARK(BM_Gen7UserLogicFilter)->Iterations(5);

void BM_Gen7EqualizerLoad(benchmark::State& state) {
  float taps[kEqualizerTaps];
  for (unsigned i = 0; i < kEqualizerTaps; ++i)
    taps[i] = i == kEqualizerTaps / 2 ? 1.0f : -0.01f * float(i);
  CountAccesses(
      state,
      [&taps](Rig& rig) {
        for (unsigned filter = 1; filter <= 4; ++filter)
          if (rig.decimation->SetEQFilter(1, filter, taps) != 1)
            return 0;
        return 1;
      },
      4.0 * kEqualizerTaps);
}
BENCHMARK(BM_Gen7EqualizerLoad)->Iterations(5);

void BM_Gen7WriteBitPattern(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  Rig rig(driver.get());
  if (!rig.Open()) {
    state.SkipWithError("open failed");
    return;
  }
  const unsigned words = unsigned(state.range(0));
  std::vector<uint32_t> pattern(words);
  for (unsigned i = 0; i < words; ++i)
    pattern[i] = 0x9E3779B9u * (i + 1);
  const size_t before = rig.Accesses();
  if (rig.trigger->WriteBitPattern(pattern.data(), words * 4) != 1) {
    state.SkipWithError("pattern write failed");
    return;
  }
  const double accesses = double(rig.Accesses() - before);
  for (auto _ : state)
    if (rig.trigger->WriteBitPattern(pattern.data(), words * 4) != 1)
      state.SkipWithError("pattern write failed");
  state.counters["words_per_s"] = benchmark::Counter(double(words), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["accesses"] = accesses;
}
BENCHMARK(BM_Gen7WriteBitPattern)->Arg(kPatternWords);

// The reference: the same bytes copied in host memory.
void BM_MemcpyReference(benchmark::State& state) {
  const size_t words = size_t(state.range(0));
  std::vector<uint32_t> from(words, 1), to(words);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), words * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["words_per_s"] = benchmark::Counter(double(words), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MemcpyReference)->Arg(kPatternWords);

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_Gen7WriteBitPattern/", "BM_MemcpyReference/", "pattern / memcpy");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"8192"});
}

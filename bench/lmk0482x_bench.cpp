// LMK0482x: the frequency planning of one sample rate (the worked LMK04828B
// plan, its PLL1 search taking four R steps) beside a bare 999-step R search
// loop of the same arithmetic as the reference; and the bus transactions of
// one programming of the chip (pairs, defaults, image write) on the model.
#include "ChipModels.h"
#include "HWModules/HWMod_LMK0482x_generic.h"
#include "ZYNTraceLogger.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

class BoardLmk : public HWMod_LMK0482x_generic {
public:
  using HWMod_LMK0482x_generic::HWMod_LMK0482x_generic;
  ~BoardLmk() override {}
};

ZYNTraceLogger& Logger() {
  static ZYNTraceLogger logger(0, 0, 0, "bench", "none");
  return logger;
}

void Inputs(BoardLmk& lmk) {
  const int dividers[7] = {10, 10, 1, 8, 1, 1, 1};
  for (int k = 0; k < 7; ++k) {
    lmk.m_clock_pairs[k] = HWMod_LMK0482x_generic::ClockOutputPair();
    lmk.m_clock_pairs[k].dclk_mode = HWMod_LMK0482x_generic::DCLK_ON;
    lmk.m_clock_pairs[k].divider = dividers[k];
  }
  lmk.m_clock_pairs[0].sysref_aligned = lmk.m_clock_pairs[1].sysref_aligned = false;
  lmk.m_clock_rate = 2500;
  lmk.m_vcxo_frequency = 100;
  lmk.m_reference_frequency = 10;
  lmk.m_channel_divider = 0;
}

void BM_PlanOneSampleRate(benchmark::State& state) {
  zyntest::FakeLmkChip chip(32);
  BoardLmk lmk(&chip, &Logger());
  lmk.ReadPllType();
  for (auto _ : state) {
    Inputs(lmk);
    int ok = lmk.SelectVCO();
    lmk.m_pll2_reference_frequency = lmk.m_vcxo_frequency;
    ok &= lmk.FindDividerValues();
    benchmark::DoNotOptimize(ok);
    if (!ok)
      state.SkipWithError("plan failed");
  }
}
BENCHMARK(BM_PlanOneSampleRate);

// Reference: 999 steps of rounding, pdf and error test, the bound of one search.
void BM_ReferenceBareSearchLoop(benchmark::State& state) {
  double f_ref = 10, f_out = 2500;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f_ref);
    int hits = 0;
    const double ratio = f_out / f_ref;
    for (int r = 1; r < 1000; ++r) {
      const double n = std::floor(r * ratio * 1.0000001 + 0.5);
      hits += std::fabs(f_ref / r * n / f_out - 1) < 1e-12;
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_ReferenceBareSearchLoop);

void BM_ProgramTheChip(benchmark::State& state) {
  zyntest::FakeLmkChip chip(32);
  BoardLmk lmk(&chip, &Logger());
  lmk.ReadPllType();
  Inputs(lmk);
  lmk.SelectVCO();
  lmk.m_pll2_reference_frequency = lmk.m_vcxo_frequency;
  lmk.FindDividerValues();
  size_t transactions = 0;
  for (auto _ : state) {
    chip.frames.clear();
    chip.accesses.clear();
    int ok = lmk.SetupClockPairs() && lmk.SetRegisterMapDefaults() && lmk.WriteRegisterMap();
    benchmark::DoNotOptimize(ok);
    transactions = chip.frames.size();
  }
  state.counters["bus_transactions"] = double(transactions);
}
BENCHMARK(BM_ProgramTheChip);

} // namespace

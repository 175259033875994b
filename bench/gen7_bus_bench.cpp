// The processor commands of a Gen7 open on the simulated board (processor
// check, both module maps, each KRV module's type, the drivers' version
// checks, the link state) beside the least the open can send: one command
// per word it must learn. And the words per second of the register
// adaptor's block read and block write through the fake PCIe driver,
// beside memcpy of the same bytes in the same run.
#include "ChipModels.h"
#include "FakePCIeDriver.h"
#include "Gen7BenchSupport.h"
#include "Gen7Board.h"
#include "HWModules/HWMod_AD9517.h"
#include "HWModules/HWMod_AD9680.h"
#include "HWModules/HWMod_LMK04821.h"
#include "SimClock.h"
#include "gen7/ZYNGen7.h"
#include "hwif/PCIe_linux.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace zyntest;

namespace {

using Rig = Gen7Rig<>;

void BM_Gen7OpenCommands(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  const Gen7BoardProfile profile = profiles::Gen7Pcie();
  uint64_t commands = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<Rig>(driver.get());
    const size_t before = rig->board.board().Commands().size();
    state.ResumeTiming();
    const int opened = rig->device->Open();
    state.PauseTiming();
    commands += rig->board.board().Commands().size() - before;
    ++runs;
    rig.reset();
    state.ResumeTiming();
    if (opened != 1)
      state.SkipWithError("open failed");
  }
  // Check and two map sizes; per KRV module its type, and per bound driver
  // its identity and version; the JESD204 core's two; the link state twice.
  unsigned bound = 0;
  for (const BoardModule& m : profile.board.modules)
    bound += (m.id & 0xFFFF) != 11;
  const double reference = 3 + double(profile.board.modules.size()) + 2.0 * bound + 2 + 2;
  state.counters["commands"] = double(commands) / double(runs);
  state.counters["reference"] = reference;
  state.counters["ratio"] = double(commands) / double(runs) / reference;
}
BENCHMARK(BM_Gen7OpenCommands)->Unit(benchmark::kMillisecond)->Iterations(5);

// The chip bring-up through the device's SPI adaptor: clock chip, link
// clock and both ADCs set up and checked, beside the least it can send: one
// processor command per register access the chip drivers make.
void BM_Gen7ChipBringUpCommands(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  Rig rig(driver.get());
  if (rig.device->Open() != 1) {
    state.SkipWithError("open failed");
    return;
  }
  FakeLmkChip lmk(36);
  FakeAd9517 link_clock;
  FakeAdiAdc adc1(0xC5, 0xC0), adc2(0xC5, 0xC0);
  lmk.regs[0x182] = lmk.regs[0x183] = 0x02;
  link_clock.vco_reads = 0;
  rig.board.AttachSpiChip(1, lmk);
  rig.board.AttachSpiChip(2, link_clock);
  rig.board.AttachSpiChip(3, adc1);
  rig.board.AttachSpiChip(4, adc2);
  GenMod_SPI& spi = rig.device->SpiBus();
  ZYNTraceLogger* log = rig.device->GetTraceLogger();
  HWMod_LMK04821 clock_chip(&spi, log);
  HWMod_AD9517 pll(&spi, log);
  HWMod_AD9680 first(&spi, log), second(&spi, log);
  clock_chip.Init(1);
  pll.Init(2, false);
  first.Init(3);
  second.Init(4);
  uint64_t commands = 0, accesses = 0, runs = 0;
  for (auto _ : state) {
    const size_t before = rig.board.CommandsOf(40).size();
    const size_t frames = lmk.frames.size() + link_clock.frames.size() + adc1.frames.size() + adc2.frames.size();
    const bool ok = clock_chip.Reset() && clock_chip.VerifyChipID() && clock_chip.Setup(0) &&
                    clock_chip.VerifyPLL1Lock(true) && clock_chip.VerifyPLL2Lock(true) && pll.Setup(0x0F, false) &&
                    pll.SetDividers(1, 0, 25, 4, 2) && pll.Calibrate() && pll.VerifyVCOCal(true) &&
                    first.VerifyChipID() && first.Setup(false, false) && first.VerifyClockDetect() &&
                    second.VerifyChipID() && second.Setup(false, false) && second.VerifyClockDetect();
    if (!ok) {
      state.SkipWithError("bring-up failed");
      return;
    }
    commands += rig.board.CommandsOf(40).size() - before;
    accesses += lmk.frames.size() + link_clock.frames.size() + adc1.frames.size() + adc2.frames.size() - frames;
    ++runs;
  }
  state.counters["commands"] = double(commands) / double(runs);
  state.counters["reference"] = double(accesses) / double(runs);
  state.counters["ratio"] = double(commands) / double(accesses);
}
BENCHMARK(BM_Gen7ChipBringUpCommands)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Gen7BlockRead(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  Rig rig(driver.get());
  if (rig.device->Open() != 1) {
    state.SkipWithError("open failed");
    return;
  }
  const unsigned words = unsigned(state.range(0));
  std::vector<unsigned int> data(words);
  for (auto _ : state)
    if (rig.device->RegisterBus().BlockRead(0x02000000, data.data(), words * 4, 0) != 1)
      state.SkipWithError("block read failed");
  state.counters["words_per_s"] = benchmark::Counter(double(words), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Gen7BlockRead)->Arg(256)->Arg(4096);

void BM_Gen7BlockWrite(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  Rig rig(driver.get());
  if (rig.device->Open() != 1) {
    state.SkipWithError("open failed");
    return;
  }
  const unsigned words = unsigned(state.range(0));
  std::vector<unsigned int> data(words, 0x5A5A5A5A);
  for (auto _ : state)
    if (rig.device->RegisterBus().BlockWrite(0x02000000, data.data(), words * 4, 0) != 1)
      state.SkipWithError("block write failed");
  state.counters["words_per_s"] = benchmark::Counter(double(words), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Gen7BlockWrite)->Arg(256)->Arg(4096);

// The reference: the same bytes copied in host memory.
void BM_MemcpyReference(benchmark::State& state) {
  const size_t words = size_t(state.range(0));
  std::vector<unsigned int> from(words, 1), to(words);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), words * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["words_per_s"] = benchmark::Counter(double(words), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MemcpyReference)->Arg(256)->Arg(4096);

} // namespace

// The ZYN5 open through the control unit on the simulated board: processor
// commands per phase (processor check, module maps, binding, board
// identification from the EEPROMs, configuration) and the library-clock
// time its fixed waits take, over PCIe and USB 3; one whole clock set; beside
// a 64 KiB memcpy of the same run as the machine's reference.
#include "FakePCIeDriver.h"
#include "FakeUsb.h"
#include "hwif/PCIe_linux.h"
#include "MemcpyReference.h"
#include "SimClock.h"
#include "zyn5/ZYN5.h"
#include "Zyn5Board.h"
#include "ZYNApi.h"
#include "ZYNConstants.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace zyntest;

namespace {

void Open(benchmark::State& state, bool usb3) {
  uint64_t commands = 0, check = 0, maps = 0, binding = 0, identify = 0, waited_ns = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ScopedSimClock clock;
    ScopedFakePCIeDriver driver;
    ScopedFakeUsb usb;
    Zyn5Variant variant;
    variant.usb3 = usb3;
    const Gen7BoardProfile profile = profiles::Zyn5Board(variant);
    std::unique_ptr<Gen7Board> board(usb3 ? new Gen7Board(usb.get(), profile) : new Gen7Board(driver.get(), profile));
    PresetZyn5Identity(board->board(), variant);
    const auto chips = AttachZyn5Chips(*board, variant);
    void* cu = CreateZYNControlUnit();
    const uint64_t waited_before = clock->WaitedNs();
    state.ResumeTiming();
    const int found = ZYNControlUnit_FindDevices(cu);
    state.PauseTiming();
    const auto log = board->board().Commands();
    // Phase ends: the map-size request, the KRV map request, the
    // processor's status query, the first read of the general I/O firmware
    // information.
    size_t first_map = log.size(), krv_map = log.size(), status = log.size(), info = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i][0] == 71 && first_map == log.size())
        first_map = i;
      if (log[i][0] == 70 && krv_map == log.size())
        krv_map = i + 1;
      if (log[i][0] == zyn::kZyn5CmdProcessorStatus && status == log.size())
        status = i;
      if (log[i][0] == 31 && log[i][1] == zyn5board::kGeneralIo + 0x40 && info == log.size())
        info = i;
    }
    commands += log.size();
    check += first_map;
    maps += krv_map - first_map;
    binding += status - krv_map;
    identify += info - status;
    waited_ns += clock->WaitedNs() - waited_before;
    ++runs;
    DeleteZYNControlUnit(cu);
    board.reset();
    state.ResumeTiming();
    if (found != 1)
      state.SkipWithError("open failed");
  }
  state.counters["commands"] = double(commands) / double(runs);
  state.counters["check_commands"] = double(check) / double(runs);
  state.counters["map_commands"] = double(maps) / double(runs);
  state.counters["bind_commands"] = double(binding) / double(runs);
  state.counters["identify_commands"] = double(identify) / double(runs);
  state.counters["configure_commands"] = double(commands - check - maps - binding - identify) / double(runs);
  state.counters["fake_clock_ms"] = double(waited_ns) / double(runs) / 1e6;
}

void BM_Zyn5PcieOpen(benchmark::State& s) { Open(s, false); }
void BM_Zyn5Usb3Open(benchmark::State& s) { Open(s, true); }

// The device with the crosspoint the configuration's power-up would set.
class Zyn5BenchDevice : public ZYN5 {
public:
  using ZYN5::ZYN5;
  int InitCrosspoint() { return m_clock_buffer->Init(0x55); }
};

// One classic clock source set on a DC board before ECO 4710: routing, the
// HMC7044, both ADCs, both links and their alignment, the trigger taps.
void BM_Zyn5ClockSet(benchmark::State& state) {
  uint64_t commands = 0, waited_ns = 0, runs = 0;
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  Zyn5Variant variant;
  Gen7BoardProfile profile = profiles::Zyn5Board(variant);
  AddZyn5JesdCores(profile);
  Gen7Board board(driver.get(), profile);
  PresetZyn5Identity(board.board(), variant);
  PresetZyn5JesdCores(board.board());
  const auto chips = AttachZyn5Chips(board, variant);
  Zyn5BenchDevice device(board.OpenTransport());
  if (!device.Open() || !device.InitSpiHwModulesZYN5DC() || !device.InitCrosspoint()) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    const size_t before = board.board().Commands().size();
    const uint64_t waited_before = clock->WaitedNs();
    const int set = device.SetClockSource(0);
    state.PauseTiming();
    commands += board.board().Commands().size() - before;
    waited_ns += clock->WaitedNs() - waited_before;
    ++runs;
    state.ResumeTiming();
    if (set != 1)
      state.SkipWithError("clock set failed");
  }
  state.counters["commands"] = double(commands) / double(runs);
  state.counters["fake_clock_ms"] = double(waited_ns) / double(runs) / 1e6;
}

void BM_ReferenceMemcpy64KiB(benchmark::State& state) {
  benchsummary::CopyBytes(state, 64 * 1024);
}

BENCHMARK(BM_ReferenceMemcpy64KiB);
BENCHMARK(BM_Zyn5PcieOpen)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(BM_Zyn5Usb3Open)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(BM_Zyn5ClockSet)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);

} // namespace

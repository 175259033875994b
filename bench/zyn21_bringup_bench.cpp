// The ZYN21, ZYN19 and EV12AS350 evaluation-module bring-up through the
// control unit on the simulated boards: processor commands per open and the library-clock time its fixed
// waits and lock polls take, per profile, beside the processor commands of
// the Gen7 base's open alone on the same board (the bring-up's share is the
// difference).
#include "Ev12EvmBoard.h"
#include "FakePCIeDriver.h"
#include "FakeUsb.h"
#include "SimClock.h"
#include "ZYNApi.h"
#include "Zyn21Board.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace zyntest;

namespace {

template <class Board, class Profile>
void BringUp(benchmark::State& state, Profile (*make)(BoardTransport), BoardTransport transport) {
  uint64_t commands = 0, open_commands = 0, waited_ns = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ScopedSimClock clock;
    ScopedFakePCIeDriver driver;
    ScopedFakeUsb usb;
    const Profile profile = make(transport);
    std::unique_ptr<Board> board(transport == BoardTransport::kUsb3 ? new Board(usb.get(), profile)
                                                                    : new Board(driver.get(), profile));
    void* cu = CreateZYNControlUnit();
    const uint64_t waited_before = clock->WaitedNs();
    state.ResumeTiming();
    const int found = ZYNControlUnit_FindDevices(cu);
    state.PauseTiming();
    const auto log = board->gen7().board().Commands();
    commands += log.size();
    // The base's open ends with the first command the bring-up sends: the
    // processor status read of the processor-parameters module.
    size_t first = log.size();
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i][0] == 31 && log[i][1] == Zyn21Board::kProcessor + 0x50) {
        first = i;
        break;
      }
    open_commands += first;
    waited_ns += clock->WaitedNs() - waited_before;
    ++runs;
    DeleteZYNControlUnit(cu);
    board.reset();
    state.ResumeTiming();
    if (found != 1)
      state.SkipWithError("bring-up failed");
  }
  state.counters["commands"] = double(commands) / double(runs);
  state.counters["open_commands"] = double(open_commands) / double(runs);
  state.counters["bringup_commands"] = double(commands - open_commands) / double(runs);
  state.counters["fake_clock_ms"] = double(waited_ns) / double(runs) / 1e6;
}

void BM_Zyn21PcieBringUp(benchmark::State& s) { BringUp<Zyn21Board>(s, profiles::Zyn21, BoardTransport::kPCIe); }
void BM_Zyn19PcieBringUp(benchmark::State& s) { BringUp<Zyn21Board>(s, profiles::Zyn19, BoardTransport::kPCIe); }
void BM_Zyn21Usb3BringUp(benchmark::State& s) { BringUp<Zyn21Board>(s, profiles::Zyn21, BoardTransport::kUsb3); }
void BM_Ev12EvmPcieBringUp(benchmark::State& s) { BringUp<Ev12EvmBoard>(s, profiles::Ev12Evm, BoardTransport::kPCIe); }
void BM_Ev12EvmUsb3BringUp(benchmark::State& s) { BringUp<Ev12EvmBoard>(s, profiles::Ev12Evm, BoardTransport::kUsb3); }
BENCHMARK(BM_Zyn21PcieBringUp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Zyn19PcieBringUp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Zyn21Usb3BringUp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ev12EvmPcieBringUp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ev12EvmUsb3BringUp)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// Register accesses of a ZYN43 and a ZYN47 open (enumeration, firmware
// information, DMA defaults, bus checks, EEPROM parse, sensors, then the
// product set-up) on the simulated boards: each access is a round trip over
// PCIe, so the count is what the open costs.
// Beside it the least the same work can take: reading the map's entries and
// each listed IP's version word once, plus two register accesses per byte
// on the SPI wires (into the transmit FIFO, out of the receive FIFO) for the
// system-manager and EEPROM traffic the open needs. Reported: accesses, the
// reference, their ratio, the SPI bytes, and the time per open (the fake
// clock takes the fixed waits).
#include "Gen4BenchSupport.h"

#include <benchmark/benchmark.h>

using namespace zyntest;

namespace {

void BM_Gen4Open(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  const Gen4BoardProfile profile = ProductProfile(state.range(0));
  uint64_t accesses = 0, wire = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<Gen4BenchDevice>(driver.get(), profile);
    Gen4Board& board = *rig->board;
    const uint64_t before = board.board().HostAccesses();
    state.ResumeTiming();
    const int opened = rig->device->Open();
    state.PauseTiming();
    accesses += board.board().HostAccesses() - before;
    wire += WireBytes(board.system_manager_spi.get()) + WireBytes(board.eeprom_spi.get());
    ++runs;
    rig.reset();
    state.ResumeTiming();
    if (opened != 1)
      state.SkipWithError("open failed");
  }
  unsigned paged = 1; // the map's own version word
  for (const auto& row : profile.ips)
    paged += row.version != 0;
  const double spi = double(wire) / double(runs);
  const double reference = 1 + 2.0 * double(profile.ips.size()) + paged + 2.0 * spi;
  state.counters["accesses"] = double(accesses) / double(runs);
  state.counters["spi_bytes"] = spi;
  state.counters["reference"] = reference;
  state.counters["ratio"] = double(accesses) / double(runs) / reference;
}
BENCHMARK(BM_Gen4Open)->Arg(43)->Arg(47)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

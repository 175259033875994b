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
#include "FakeClock.h"
#include "Gen4Board.h"
#include "gen4/ZYN43.h"
#include "gen4/ZYN47.h"
#include "hwif/PCIe_linux.h"

#include <benchmark/benchmark.h>

using namespace zyntest;

namespace {

uint64_t WireBytes(const SpiMasterModel* model) {
  uint64_t n = 0;
  if (model)
    for (const auto& t : model->transfers)
      n += t.size();
  return n;
}

void BM_Gen4Open(benchmark::State& state) {
  ScopedFakeClock clock;
  ScopedFakePCIeDriver driver;
  const bool zyn43 = state.range(0) == 43;
  const Gen4BoardProfile profile = zyn43 ? profiles::Zyn43Board() : profiles::Zyn47Board();
  uint64_t accesses = 0, wire = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto board = std::make_unique<Gen4Board>(driver.get(), profile);
    PCIe_linux* transport = board->OpenTransport();
    std::unique_ptr<ZYNGen4> device;
    if (zyn43)
      device.reset(new ZYN43(transport));
    else
      device.reset(new ZYN47(transport));
    const uint64_t before = board->board().HostAccesses();
    state.ResumeTiming();
    const int opened = device->Open();
    state.PauseTiming();
    accesses += board->board().HostAccesses() - before;
    wire += WireBytes(board->system_manager_spi.get()) + WireBytes(board->eeprom_spi.get());
    ++runs;
    device.reset();
    board.reset();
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

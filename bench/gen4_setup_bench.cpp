// Register accesses of the product set-up at open, SetupDevice(0), of a
// ZYN43 and a ZYN47 on their simulated boards: I/O checks, clock chip,
// DACs, ADCs, DRAM, the default clock system with its JESD synchronisation
// and trigger delays. Each access is a round trip over PCIe.
// Beside it the least the chip traffic alone can take: two register
// accesses per byte on the board SPI wires (into the transmit FIFO, out of
// the receive FIFO) and one per word into the I2C master's FIFO. Reported:
// accesses, that reference, their ratio, the wire bytes and I2C words, and
// the time per set-up (the fake clock takes the fixed waits).
#include "Gen4BenchSupport.h"

#include <benchmark/benchmark.h>

using namespace zyntest;

namespace {

void BM_Gen4SetupDevice(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  const Gen4BoardProfile profile = ProductProfile(state.range(0));
  uint64_t accesses = 0, wire = 0, i2c = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<Gen4BenchDevice>(driver.get(), profile);
    ZYNGen4& device = *rig->device;
    if (device.EnumerateIps() != 0 || device.ParseEEPROM(true) != 0)
      state.SkipWithError("enumeration or EEPROM parse failed");
    Gen4BoardChips& chips = *rig->board->chips;
    const uint64_t before = rig->board->board().HostAccesses();
    const uint64_t wire_before = WireBytes(&chips.spi(0)) + WireBytes(&chips.spi(1));
    state.ResumeTiming();
    const int rc = device.SetupDevice(ZYNGen4::SETUP_MODE_DEFAULT);
    state.PauseTiming();
    accesses += rig->board->board().HostAccesses() - before;
    wire += WireBytes(&chips.spi(0)) + WireBytes(&chips.spi(1)) - wire_before;
    i2c += chips.i2c() ? chips.i2c()->words : 0;
    ++runs;
    rig.reset();
    state.ResumeTiming();
    if (rc != 0)
      state.SkipWithError("set-up failed");
  }
  const double n = double(runs);
  const double reference = 2.0 * double(wire) / n + double(i2c) / n;
  state.counters["accesses"] = double(accesses) / n;
  state.counters["spi_bytes"] = double(wire) / n;
  state.counters["i2c_words"] = double(i2c) / n;
  state.counters["reference"] = reference;
  state.counters["ratio"] = double(accesses) / n / reference;
}
BENCHMARK(BM_Gen4SetupDevice)->Arg(43)->Arg(47)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

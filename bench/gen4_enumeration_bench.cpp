// Register accesses of bringing up a typical Gen4 firmware and of reading
// the board's temperatures from its system manager over SPI: each access is
// a round trip over the link, so the count is what the bring-up costs.
// Beside each count the least the same work can take: for the map, reading
// its entries and each listed IP's version word once; for the sensors, two
// register accesses per byte on the wire (one into the transmit FIFO, one
// out of the receive FIFO). Reported: accesses, the reference and their
// ratio, and the time per bring-up.
#include "FakeSystemManagerMcu.h"
#include "Gen4BenchSupport.h"
#include "Gen4BusModels.h"
#include "Gen4FirmwareBuilder.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_SystemManagerSpi.h"
#include "gen4/ips/Gen4_Acquisition.h"
#include "gen4/ips/Gen4_BarrelShifter.h"
#include "gen4/ips/Gen4_BaseAddressMap.h"
#include "gen4/ips/Gen4_DebugCounters.h"
#include "gen4/ips/Gen4_DramFlowController.h"
#include "gen4/ips/Gen4_FirmwareInfo.h"
#include "gen4/ips/Gen4_I2c.h"
#include "gen4/ips/Gen4_ModuleTable.h"
#include "gen4/ips/Gen4_P2p.h"
#include "gen4/ips/Gen4_Pretrigger.h"
#include "gen4/ips/Gen4_Spi.h"
#include "gen4/ips/Gen4_TriggerDelay.h"
#include "gen4/ips/Gen4_UserLogic.h"
#include "gen4/ips/Gen4_XdmaControl.h"

#include <benchmark/benchmark.h>

using namespace zyntest;

namespace {

// Sizes the simulated map as well as the channel counts poked into its registers, so the two stay
// in step when it changes.
constexpr unsigned kChannels = 4;

// A ZYN43-like map: the IPs whose drivers exist, at 64 KiB steps.
std::vector<Gen4IpRow> TypicalMap() {
  // With 4 channels this gives 5 pages, shared by the rows that scale with the channel count.
  const unsigned pages = kChannels + 1;
  // Module 23 has to stay first, because the benchmark pokes its channel count through rows[0]. A
  // version of 0 marks a row that gets no channel count and adds no version read to the reference;
  // 9 of the 20 rows have a non-zero one.
  std::vector<Gen4IpRow> rows = {{23, (1 << 16) | 4, 0, 1, 0, 64},
                                 {3, 0, 0},
                                 {4, 0, 0},
                                 {16, 1 << 16, 0, pages, 0, 16},
                                 {28, 1 << 16, 0, pages, 0, 16},
                                 {30, 1 << 16, 0, pages, 0, 16},
                                 {24, 1 << 16, 0, pages, 0, 16},
                                 {18, 1 << 16, 0, pages, 0, 16},
                                 {20, 1 << 16, 0, pages, 0, 16},
                                 {27, (1 << 16) | 1, 0, pages, kChannels, 104},
                                 {7, 1 << 16, 0, 2, 0, 32},
                                 {22, 0, 0},
                                 {13, 0, 0},
                                 {14, 0, 0},
                                 {12, 0, 0},
                                 {15, 0, 0},
                                 {32, 0, 0},
                                 {5, 0, 0},
                                 {2, 0, 0},
                                 {17, 0, 0}};
  uint32_t base = 0x100000;
  // The base is advanced before it is stored, so the first row lands at 0x110000 and the twentieth
  // at 0x240000; 0x100000 itself is given to no row.
  for (auto& row : rows)
    row.base = base += 0x10000;
  return rows;
}

using Rig = Gen4BenchTransport;

void BM_EnumerateTypicalMap(benchmark::State& state) {
  Rig rig;
  const auto rows = TypicalMap();
  Gen4FirmwareBuilder::Place(rig.node.board, rows);
  // Module 23 takes the channel count at offset 40, the other versioned rows at offset 44, hence
  // its exclusion from the loop below.
  rig.node.board.Poke(rows[0].base + 40, kChannels);
  for (const auto& row : rows)
    if (row.version != 0 && row.module_id != 23)
      rig.node.board.Poke(row.base + 44, kChannels);
  uint64_t accesses = 0, runs = 0;
  for (auto _ : state) {
    HWIF& hwif = *rig.pcie;
    ZYNTraceLogger& log = rig.logger;
    // New driver objects in each iteration keep state held in them from carrying over and making
    // later bring-ups cheaper. Their construction and binding are timed, but precede the access
    // snapshot and so stay out of the count.
    Gen4_BaseAddressMap map(hwif, log);
    Gen4_FirmwareInfo info(hwif, log);
    Gen4_XdmaControl xdma(hwif, log);
    Gen4_Acquisition acquisition(hwif, log);
    Gen4_Pretrigger pretrigger(hwif, log);
    Gen4_TriggerDelay delay(hwif, log);
    Gen4_BarrelShifter shifter(hwif, log);
    Gen4_DebugCounters counters(hwif, log);
    Gen4_P2pPacker packer(hwif, log);
    Gen4_P2pDispatcher dispatcher(hwif, log);
    Gen4_DramFlowController dram(hwif, log);
    Gen4_Spi spi22(hwif, log), spi13(hwif, log), spi14(hwif, log), spi12(hwif, log);
    Gen4_I2c i2c(hwif, log);
    Gen4_UserLogic user1(hwif, log), user2(hwif, log);
    Gen4_ModuleBinder binder(log);
    // Each id gets an object of its own, even where four SPI masters or two user logics share a
    // class. Ids 4, 2 and 17 are in the map but are not bound here; the run still fails if any of
    // them ends up in unknown.
    binder.Bind(23, info);
    binder.Bind(3, xdma);
    binder.Bind(16, acquisition);
    binder.Bind(28, pretrigger);
    binder.Bind(30, delay);
    binder.Bind(24, shifter);
    binder.Bind(18, counters);
    binder.Bind(20, packer);
    binder.Bind(27, dispatcher);
    binder.Bind(7, dram);
    binder.Bind(22, spi22);
    binder.Bind(13, spi13);
    binder.Bind(14, spi14);
    binder.Bind(12, spi12);
    binder.Bind(15, i2c);
    binder.Bind(32, user1);
    binder.Bind(5, user2);
    const uint64_t before = rig.node.board.HostAccesses();
    std::vector<Gen4_BaseAddressMap::BaseAddress> entries, unknown;
    // The order matters: the map is enumerated first, its entries are then fetched, and the binder
    // works from those entries.
    map.Enumerate(Gen4_BaseAddressMap::kBase);
    map.GetIpBaseAddresses(entries);
    binder.EnumerateAll(entries, unknown);
    // Both buses write into the same buffers and the values are not looked at; the calls are here
    // for the accesses they make.
    int samples[8], bits[8];
    for (auto bus : {Gen4_FirmwareInfo::DBT1, Gen4_FirmwareInfo::DBT2}) {
      info.GetNofParallelSamples(bus, samples);
      info.GetNofBitsPerSample(bus, bits);
    }
    info.ValidateNofChannels();
    accesses += rig.node.board.HostAccesses() - before;
    ++runs;
    if (!unknown.empty())
      state.SkipWithError("unknown module ids");
  }
  unsigned paged = 1; // the map's own version word
  for (const auto& row : rows)
    paged += row.version != 0;
  // With the 20 rows above, 9 of them versioned, this is 1 + 2 x 20 + 10 = 51 accesses.
  const double reference = 1 + 2.0 * rows.size() + paged;
  state.counters["accesses"] = double(accesses) / double(runs);
  state.counters["reference"] = reference;
  state.counters["ratio"] = double(accesses) / double(runs) / reference;
}
BENCHMARK(BM_EnumerateTypicalMap)->Unit(benchmark::kMicrosecond);

void BM_SystemManagerTemperaturesOverSpi(benchmark::State& state) {
  Rig rig;
  constexpr uint32_t kBase = 0x200000;
  SpiMasterModel model(rig.node.board, kBase);
  FakeSystemManagerMcu mcu;
  FakeSystemManagerSpi peripheral(mcu);
  // The model is given a plain pointer, so the peripheral and the MCU behind it must live as long
  // as transfers run.
  model.peripheral = &peripheral;
  // Ids 0, 3, 6 and 9 become temperatures and the other eight voltages, which is where the 4
  // values expected in the loop come from.
  for (uint32_t id = 0; id < 12; ++id)
    mcu.sensors.push_back({id, "Sensor", id % 3 == 0 ? "degC" : "V", 1, 40.0f + float(id), 0});
  Gen4_Spi spi(*rig.pcie, rig.logger);
  // Enumeration and Init run once ahead of the loop, so the measured cost covers the sensor
  // queries alone.
  spi.Enumerate(kBase);
  Gen4_SystemManagerSpi manager(spi, rig.logger);
  manager.Init(0);
  uint64_t accesses = 0, wire = 0, runs = 0;
  for (auto _ : state) {
    // Drops the set-up's or previous iteration's transfers; otherwise their bytes would be added
    // to wire again and inflate the reference.
    model.transfers.clear();
    const uint64_t before = rig.node.board.HostAccesses();
    std::vector<unsigned> ids;
    std::vector<float> values;
    // Fills ids with the sensors whose unit matches, which the next call then reads.
    manager.GetSensors(ids, "degC");
    manager.GetSensorValue(ids, values);
    accesses += rig.node.board.HostAccesses() - before;
    for (const auto& t : model.transfers)
      wire += t.size();
    ++runs;
    if (values.size() != 4)
      state.SkipWithError("temperatures not read");
  }
  state.counters["accesses"] = double(accesses) / double(runs);
  state.counters["reference"] = 2.0 * double(wire) / double(runs);
  // The run count cancels out, so totals are divided directly: 250 accesses for 100 wire bytes
  // would give 250 / 200 = 1.25.
  state.counters["ratio"] = double(accesses) / (2.0 * double(wire));
  // Unlike the other counters this is no average: the list is cleared in each iteration, so it
  // holds the last one's transfers.
  state.counters["transfers"] = double(model.transfers.size());
}
BENCHMARK(BM_SystemManagerTemperaturesOverSpi)->Unit(benchmark::kMicrosecond);

} // namespace

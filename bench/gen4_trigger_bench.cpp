// Register accesses of configuring the event sources and functions of a
// four-channel Gen4 board from their parameter sets, on a driver fresh from
// enumeration (every register read once, then served from the cache) and
// again with the same sets (the cache skips every write of an unchanged
// value). Beside the counts the least the same work can take: one write
// per distinct register the configuration changes. Reported: accesses, the
// reference and their ratio, and the time of both configurations.
#include "FakePCIeDriver.h"
#include "Gen4FirmwareBuilder.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_PortLayout.h"
#include "gen4/ips/Gen4_TriggerControl.h"
#include "hwif/PCIe_linux.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <set>

using namespace zyntest;

namespace {

constexpr uint32_t kBase = 0x60000;
constexpr int kChannels = 4;
constexpr double kSampleRate = 2.5e9;

struct Rig {
  Rig() : node(driver->AddBoard(49, 1, 2)), logger(0, 0, 0, "bench", "none") {
    pcie.reset(new PCIe_linux(49, zyn::pcie_system().Open(node.path.c_str(), O_RDWR), (1 << 16) | 2));
    pcie->SetTraceLogger(&logger);
    pcie->Open();
    Gen4TriggerControlRow row;
    row.base = kBase;
    row.features = 0xFFFFF;
    Gen4FirmwareBuilder::PlaceTriggerControl(node.board, row);
    SimBoard& board = node.board;
    board.Poke(Gen4FirmwareBuilder::At(kBase, 0, 0x2C), 16 | (5 << 8) | (4 << 16));  // W, slots, pulse generators
    board.Poke(Gen4FirmwareBuilder::At(kBase, 0, 0x74), 4);                          // reference clock synchronised
    board.Poke(Gen4FirmwareBuilder::At(kBase, 0, 0x84), 8 | (16 << 8) | (16 << 16)); // counter widths
    board.Poke(Gen4FirmwareBuilder::At(kBase, 1, 0x04), (6 << 8) | 8);               // matrix inputs, samples
    board.Poke(Gen4FirmwareBuilder::At(kBase, 2, 0x2C), 8);
  }
  ScopedFakePCIeDriver driver;
  FakePCIeDriver::Node& node;
  ZYNTraceLogger logger;
  std::unique_ptr<PCIe_linux> pcie;
  Gen4_PortLayout layout;
};

// The sets a device receives for its event sources and functions.
struct Sets {
  Sets(Gen4_TriggerControl& tc) {
    tc.EventCore().InitializeParameters(periodic);
    periodic.frequency = 1e6;
    tc.InitializeParameters(matrix);
    matrix.input[0] = {ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_BOTH};
    matrix.input[1] = {ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_RISING};
    matrix.input[2] = {ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING};
    const ZYNEventSource sources[4] = {ZYN_EVENT_SOURCE_TRIG, ZYN_EVENT_SOURCE_PERIODIC, ZYN_EVENT_SOURCE_MATRIX,
                                       ZYN_EVENT_SOURCE_SYNC};
    for (int i = 0; i < 4; ++i) {
      const ZYNParameterId id = ZYNParameterId(ZYN_PARAMETER_ID_PULSE_GENERATOR0 + i);
      tc.InitializePulseGeneratorParameters(id, pulse[i]);
      pulse[i].source = sources[i];
      pulse[i].length = i == 1 ? -1 : 64 * (i + 1);
    }
  }
  ZYNEventSourcePeriodicParameters periodic;
  ZYNEventSourceMatrixParameters matrix;
  ZYNPulseGeneratorParameters pulse[4];
};

// Returns the number of calls that failed.
int Configure(Gen4_TriggerControl& tc, const Sets& sets) {
  int failed = 0;
  auto check = [&](int rc, int expected) { failed += rc != expected; };
  check(tc.SetupClockReferenceGenerator(400, 125), 0);
  for (int channel = 0; channel < kChannels; ++channel)
    check(tc.SetChannelTriggerSource(channel, channel % 2 ? ZYN_EVENT_SOURCE_MATRIX : ZYN_EVENT_SOURCE_TRIG,
                                     ZYN_EDGE_RISING),
          0);
  check(tc.EventCore().SetParameters(sets.periodic, kSampleRate), 48);
  check(tc.EnableClockReferenceSynchronization(ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING, true), 0);
  for (ZYNEventSource port : {ZYN_EVENT_SOURCE_TRIG, ZYN_EVENT_SOURCE_SYNC}) {
    check(tc.SetEventSourceProgrammableDelay(port, 0.25), 0);
    check(tc.EnableClockReferenceSynchronization(port, ZYN_EDGE_RISING, true), 0);
  }
  check(tc.SetParameters(sets.matrix), 80);
  for (const auto& pulse : sets.pulse)
    check(tc.SetPulseGeneratorParameters(pulse), 32);
  return failed;
}

void BM_ConfigureEventSourcesAndFunctions(benchmark::State& state) {
  uint64_t cold = 0, warm = 0, runs = 0;
  std::set<uint32_t> changed;
  const int ps[8] = {8, 8, 8, 8}, bits[8] = {16, 16, 16, 16};
  for (auto _ : state) {
    // Each run starts from the board's power-up registers; only the driver's
    // work is timed.
    state.PauseTiming();
    auto rig = std::make_unique<Rig>();
    SimBoard& board = rig->node.board;
    auto tc = std::make_unique<Gen4_TriggerControl>(*rig->pcie, rig->logger, rig->layout);
    if (tc->Enumerate(kBase) != 0 || tc->EnumerateCore() != 0) {
      state.ResumeTiming();
      state.SkipWithError("enumeration failed");
      break;
    }
    tc->SetProperties(kChannels, ps, bits);
    const Sets sets(*tc);
    board.ClearWriteLog();
    state.ResumeTiming();
    uint64_t before = board.HostAccesses();
    const int failed = Configure(*tc, sets);
    cold += board.HostAccesses() - before;
    before = board.HostAccesses();
    Configure(*tc, sets);
    warm += board.HostAccesses() - before;
    state.PauseTiming();
    if (failed != 0) {
      state.ResumeTiming();
      state.SkipWithError("a set was refused");
      break;
    }
    if (runs++ == 0)
      for (const auto& w : board.WriteLog())
        changed.insert(w.first);
    tc.reset();
    rig.reset();
    state.ResumeTiming();
  }
  if (runs == 0)
    return;
  const double reference = double(changed.size());
  state.counters["accesses"] = double(cold) / double(runs);
  state.counters["again"] = double(warm) / double(runs);
  state.counters["reference"] = reference;
  state.counters["ratio"] = double(cold) / double(runs) / reference;
}
BENCHMARK(BM_ConfigureEventSourcesAndFunctions)->Unit(benchmark::kMicrosecond);

} // namespace

// Register accesses of one full eye scan of a transceiver and of a JESD204C
// link bring-up (PHY and link set-up, resets, PLL check, status checks).
// Each access is a round trip over the link. Yardsticks: for the scan, three
// accesses per DRP operation (command, status, data) times the nine DRP
// operations a measurement needs at least (idle check, two offsets, start,
// done check, stop, three counters); for the bring-up, the register writes
// it makes, so the ratio shows what the read-modify-writes and status
// polls add. The fake clock stands in for the 1 ms measurement sleeps.
#include "Gen4BenchSupport.h"
#include "Gen4JesdModels.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_Jesd204.h"
#include "gen4/ips/Gen4_Jesd204Phy.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>

using namespace zyntest;

namespace {

constexpr uint32_t kPhyBase = 0x200000, kLinkBase = 0x210000;

struct Rig : WithFakeClock, Gen4BenchTransport {};

void BM_EyeScanOneTransceiver(benchmark::State& state) {
  Rig rig;
  JesdPhyModel model(rig.node.board, kPhyBase, 1);
  model.errors = [](unsigned, int, int, int, unsigned) { return 5u; }; // one measurement per point
  char folder[] = "/tmp/zyn_eye_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  Gen4_Jesd204Phy phy(*rig.pcie, rig.logger, 1);
  phy.Enumerate(kPhyBase);
  uint64_t accesses = 0, measurements = 0, runs = 0;
  for (auto _ : state) {
    const unsigned before_measurements = model.Measurements();
    const uint64_t before = rig.node.board.HostAccesses();
    phy.SetEyeScanResultFolder(folder);
    phy.SetScanParameters(4, 10, 3, 1, 40);
    phy.SetEyeScanScaleFactor(1800);
    if (phy.RunEyeScans() != 0)
      state.SkipWithError("scan failed");
    accesses += rig.node.board.HostAccesses() - before;
    measurements += model.Measurements() - before_measurements;
    ++runs;
  }
  const std::string file = std::string(folder) + "/adc1_gth0_results.dmp";
  unlink(file.c_str());
  rmdir(folder);
  const double per_run = double(accesses) / double(runs);
  const double reference = 27.0 * double(measurements) / double(runs);
  state.counters["accesses"] = per_run;
  state.counters["reference"] = reference;
  state.counters["ratio"] = per_run / reference;
}
BENCHMARK(BM_EyeScanOneTransceiver)->Unit(benchmark::kMillisecond);

void BM_Jesd204CLinkBringUp(benchmark::State& state) {
  Rig rig;
  JesdPhyModel phy_model(rig.node.board, kPhyBase, 8);
  JesdLinkModel link_model(rig.node.board, kLinkBase, true);
  Gen4_Jesd204Phy phy(*rig.pcie, rig.logger, 1);
  Gen4_Jesd204C link(*rig.pcie, rig.logger, Gen4_Jesd204C::ENCODING_8B10B, 1);
  phy.Enumerate(kPhyBase);
  link.Enumerate(kLinkBase);
  uint64_t accesses = 0, writes = 0, runs = 0;
  for (auto _ : state) {
    rig.node.board.ClearWriteLog();
    const uint64_t before = rig.node.board.HostAccesses();
    int rc = phy.Setup(15);
    rc |= link.Setup(8, 32, 0);
    rc |= phy.Reset();
    rc |= link.Reset();
    rc |= phy.ForceLpmEqualizer();
    rc |= phy.VerifyClockDetect();
    rc |= link.ResetLinkStatusFlags();
    rc |= link.CheckLaneStatus();
    rc |= link.CheckLinkStatus();
    if (rc != 0)
      state.SkipWithError("bring-up failed");
    writes += rig.node.board.WriteLog().size();
    accesses += rig.node.board.HostAccesses() - before;
    ++runs;
  }
  const double per_run = double(accesses) / double(runs);
  state.counters["accesses"] = per_run;
  state.counters["reference"] = double(writes) / double(runs);
  state.counters["ratio"] = double(accesses) / double(writes);
}
BENCHMARK(BM_Jesd204CLinkBringUp)->Unit(benchmark::kMicrosecond);

} // namespace

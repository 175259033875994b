// Eye-scan points per second of the ZYN5 JESD204 PHY driver against the DRP
// model of a simulated transceiver, one measurement per point. Reference from
// the same run: the points per second that the model's register accesses
// alone allow (plain register reads through the same adaptor, divided by the
// accesses one point takes), so the ratio shows what the driver adds.
#include "Gen4JesdModels.h"
#include "HWModules/JESD_conf.h"
#include "SimBoard.h"
#include "SimClock.h"
#include "SimRegisterAdaptor.h"
#include "ZYN5Modules/ZYN5_JESD204PHY.h"
#include "ZYNTraceLogger.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <string>

using namespace zyntest;

namespace {

constexpr uint32_t kBase = 0x200000;

void BM_Zyn5EyeScanPoints(benchmark::State& state) {
  ScopedSimClock clock;
  ZYNTraceLogger logger(0, 0, 0, "bench", "none");
  SimBoard board;
  SimRegisterAdaptor reg(board);
  JesdPhyModel model(board, kBase, 1);
  model.errors = [](unsigned, int, int, int, unsigned) { return 5u; }; // one measurement per point
  board.Poke(kBase, 4u << 24);
  ZYN5_JESD204PHY phy(1, &reg, &logger);
  phy.Init(kBase);
  JESD_conf conf;
  phy.Setup(&conf, 0);
  char folder[] = "/tmp/zyn5_eye_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  phy.SetEyeScanResultFolder(folder);
  phy.SetScanParameters(4, 8, 3, 1, 40);
  uint64_t points = 0, accesses = 0;
  double seconds = 0;
  for (auto _ : state) {
    const uint64_t before = board.HostAccesses();
    const auto t0 = std::chrono::steady_clock::now();
    if (!phy.RunEyeScans())
      state.SkipWithError("scan failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    accesses += board.HostAccesses() - before;
    points += 2 * 31 * 17;
  }
  // Reference: plain reads through the same adaptor and board.
  unsigned v = 0;
  const unsigned kReads = 200000;
  const auto t0 = std::chrono::steady_clock::now();
  for (unsigned i = 0; i < kReads; ++i)
    reg.Read(kBase + 0x80, &v);
  const double read_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kReads;
  const double per_point = double(accesses) / double(points);
  const std::string file = std::string(folder) + "/adc1_gth0_results.dmp";
  unlink(file.c_str());
  rmdir(folder);
  state.counters["points_per_s"] = double(points) / seconds;
  state.counters["accesses_per_point"] = per_point;
  state.counters["reference_points_per_s"] = 1.0 / (read_s * per_point);
  state.counters["ratio"] = (double(points) / seconds) * read_s * per_point;
}
BENCHMARK(BM_Zyn5EyeScanPoints)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

} // namespace

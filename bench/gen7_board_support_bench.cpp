// Two Gen7 board-support drivers on the simulated board through the
// register adaptor and the fake PCIe driver:
// - the GTX eye scan of one JESD204 lane (31 x 17 points per UT sign, both
//   signs) against the board's DRP error model, in points per second, beside
//   the same number of plain register reads in the same run;
// - one EV12AS350 delay calibration (32 taps of 56 lines) against the
//   line-phase model, its register accesses beside the least a sweep of
//   those taps and lines needs.
#include "Ev12as350Model.h"
#include "FakePCIeDriver.h"
#include "Gen7BenchSupport.h"
#include "Gen7Board.h"
#include "MedianRatioSummary.h"
#include "SimClock.h"
#include "gen7/ZYNGen7.h"
#include "hwif/PCIe_linux.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace zyntest;

namespace {

constexpr uint32_t kJesdBridge = 0x44A20000;
constexpr uint32_t kAdcModule = 0x010A0000;
constexpr uint32_t kAdcChip = 2;
constexpr unsigned kLane = 1;

class BenchProduct : public Gen7BenchProduct {
public:
  using Gen7BenchProduct::Gen7BenchProduct;
  ZYNGen7_EyeScanGTX& EyeScan() { return *m_eye_scan_jesd; }
  ZYNGen7_EV12AS350& Adc() { return *m_ev12as350; }
};

Gen7BoardProfile WithAdc() {
  Gen7BoardProfile p = profiles::Gen7Pcie();
  p.board.modules.push_back({kAdcModule, 50, 0});
  return p;
}

struct Rig : Gen7Rig<BenchProduct> {
  explicit Rig(FakePCIeDriver& driver) : Gen7Rig(driver, WithAdc()) {}
  size_t Accesses() const { return board.CommandsOf(30).size() + board.CommandsOf(31).size(); }
};

// A folder of its own for the dump files, removed with its files.
class DumpFolder {
public:
  DumpFolder() {
    char name[] = "/tmp/zyn_eye_bench_XXXXXX";
    if (::mkdtemp(name) != nullptr)
      m_path = name;
  }
  ~DumpFolder() {
    if (m_path.empty())
      return;
    for (unsigned lane = 0; lane < 8; ++lane)
      std::remove((m_path + "/gtx" + std::to_string(lane) + ".dmp").c_str());
    ::rmdir(m_path.c_str());
  }
  const std::string& path() const { return m_path; }

private:
  std::string m_path;
};

// An open eye: no errors inside, errors growing towards the edges, so the
// inner points walk their prescale up.
uint32_t EyeErrors(const Gen7Board::EyePoint& p) {
  const int v = p.vertical < 0 ? -p.vertical : p.vertical;
  const int h = p.horizontal < 0 ? -p.horizontal : p.horizontal;
  if (v < 48 && h < 16)
    return 0;
  const uint32_t e = uint32_t(v + 8 * h) << (p.prescale > 4 ? 4 : p.prescale);
  return e > 0xFFFF ? 0xFFFF : e;
}

// The register reads one scan of the lane makes, counted on a first scan.
size_t g_scan_accesses = 0;

bool PrepareScan(Rig& rig, const DumpFolder& folder) {
  rig.board.SetEyeModel(EyeErrors);
  ZYNGen7_EyeScanGTX& scan = rig.device->EyeScan();
  return rig.device->Open() == 1 && !folder.path().empty() && scan.SetScanParameters(4, 8, 10) == 1 &&
         scan.SetDumpFolder(folder.path().c_str()) == 1 && scan.InitEyeScan(kLane) == 1;
}

void BM_Gen7EyeScanLane(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  DumpFolder folder;
  Rig rig(driver.get());
  if (!PrepareScan(rig, folder)) {
    state.SkipWithError("eye-scan set-up failed");
    return;
  }
  ZYNGen7_EyeScanGTX& scan = rig.device->EyeScan();
  const size_t before = rig.Accesses();
  if (scan.RunEyeScan(kLane) != 1) {
    state.SkipWithError("eye scan failed");
    return;
  }
  g_scan_accesses = rig.Accesses() - before;
  const double points = 2.0 * 31 * 17;
  for (auto _ : state)
    if (scan.RunEyeScan(kLane) != 1)
      state.SkipWithError("eye scan failed");
  state.counters["points_per_s"] = benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["accesses_per_point"] = double(g_scan_accesses) / points;
}
BENCHMARK(BM_Gen7EyeScanLane)->Arg(kLane);

// The reference: as many register reads as one scan makes, through the same
// adaptor and driver, of a DRP word of the same lane.
void BM_Gen7EyeScanBusReference(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  DumpFolder folder;
  Rig rig(driver.get());
  if (!PrepareScan(rig, folder) || g_scan_accesses == 0) {
    state.SkipWithError("run the eye-scan benchmark first");
    return;
  }
  GenMod_Register& bus = rig.device->RegisterBus();
  const unsigned address = kJesdBridge + 4096 * kLane + 4 * 0x151;
  for (auto _ : state) {
    unsigned v = 0;
    for (size_t i = 0; i < g_scan_accesses; ++i)
      if (bus.Read(address, &v) != 1) {
        state.SkipWithError("register read failed");
        break;
      }
    benchmark::DoNotOptimize(v);
  }
  state.counters["reads_per_s"] =
      benchmark::Counter(double(g_scan_accesses), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Gen7EyeScanBusReference)->Arg(kLane);

// One delay calibration: the register commands it sends, beside the least:
// per tap one tap word, two line masks, the snapshot strobe (two writes) and
// eight snapshot reads; per line one tap word and one mask for its centre;
// the final snapshot.
void BM_Ev12as350DelayCalibration(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  Rig rig(driver.get());
  FakeEv12as350 chip;
  rig.board.AttachSpiChip(kAdcChip, chip);
  Ev12LineModel lines(rig.board, kAdcModule);
  // Every fourth line lags by three taps: centres 14 and 11.
  for (unsigned line = 0; line < Ev12LineModel::kLines; line += 4)
    lines.offset[line] = 3;
  if (rig.device->Open() != 1) {
    state.SkipWithError("open failed");
    return;
  }
  ZYNGen7_EV12AS350& adc = rig.device->Adc();
  adc.SetSPIAddress(kAdcChip);
  uint64_t accesses = 0, frames = 0, runs = 0;
  for (auto _ : state) {
    lines.snapshots = 0;
    const size_t before = rig.Accesses(), spi = chip.frames.size();
    if (adc.CalibrateDelays() != 1) {
      state.SkipWithError("calibration failed");
      return;
    }
    accesses += rig.Accesses() - before;
    frames += chip.frames.size() - spi;
    ++runs;
  }
  const double taps = ZYNGen7_EV12AS350::kNofTaps, nof_lines = ZYNGen7_EV12AS350::kNofLines;
  const double reference = taps * (1 + 2 + 2 + 8) + nof_lines * 2 + (2 + 8);
  state.counters["accesses"] = double(accesses) / double(runs);
  state.counters["spi_frames"] = double(frames) / double(runs);
  state.counters["line_samples"] = taps * nof_lines;
  state.counters["reference"] = reference;
  state.counters["ratio"] = double(accesses) / double(runs) / reference;
}
BENCHMARK(BM_Ev12as350DelayCalibration)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_Gen7EyeScanLane/", "BM_Gen7EyeScanBusReference/", "scan / bus reads");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"1"});
}

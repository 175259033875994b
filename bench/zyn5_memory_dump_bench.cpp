// The ZYN5 DRAM dump on the simulated PCIe board: each iteration has
// ZYN_MemoryDump read 1 MiB (64 Ki addresses of 16 bytes) through the host
// read port in transfers of 64 KiB; beside memcpy of the same bytes.
// Reported: min/median/max real time of both and the ratio of the medians
// (dump bytes/s over memcpy bytes/s).
#include "FakePCIeDriver.h"
#include "Gen7Board.h"
#include "MedianRatioSummary.h"
#include "MemcpyReference.h"
#include "SimClock.h"
#include "ZYNApi.h"
#include "ZYNDeviceFactory.h"
#include "Zyn5Board.h"
#include "zyn5/ZYN5.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr unsigned kTransferSize = 0x10000;
constexpr unsigned kAddresses = 0x10000;
constexpr int64_t kBytes = int64_t(kAddresses) * 16;

struct Run {
  zyntest::FakePCIeDriver driver;
  zyntest::ScopedSimClock clock; // the bring-up's sleeps pass at once
  std::unique_ptr<zyntest::Gen7Board> board;
  std::shared_ptr<zyntest::Zyn5Chips> chips;
  void* cu = nullptr;

  bool Open() {
    zyn::SetPCIeSystem(&driver);
    driver.link_bytes_per_s = 0; // the host's side alone: transfers land at once
    zyn::SetDeviceClassHook([](unsigned int product, HWIF* transport) -> ZYN* {
      return product == ZYN5::kProductId && transport ? new ZYN5(transport) : nullptr;
    });
    zyntest::Zyn5Variant v;
    board.reset(new zyntest::Gen7Board(driver, zyntest::profiles::Zyn5Board(v)));
    zyntest::PresetZyn5Identity(board->board(), v);
    chips = zyntest::AttachZyn5Chips(*board, v);
    cu = CreateZYNControlUnit();
    if (ZYNControlUnit_FindDevices(cu) != 1 || ZYN_SetTransferBuffers(cu, 1, 4, kTransferSize) != 1)
      return false;
    board->DramOnHostReadPort(zyntest::zyn5board::kMemManager, [](uint64_t a) { return uint8_t(a); });
    return true;
  }
  ~Run() {
    if (cu)
      DeleteZYNControlUnit(cu);
    board.reset();
    zyn::SetDeviceClassHook(nullptr);
    zyn::SetPCIeSystem(nullptr);
  }
};

void BM_MemoryDump(benchmark::State& state) {
  Run run;
  if (!run.Open()) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<unsigned char> out(kAddresses * 16u);
  for (auto _ : state) {
    unsigned written = 0;
    if (ZYN_MemoryDump(run.cu, 1, 0, kAddresses - 1, out.data(), &written, 0) != 1 || written != kBytes) {
      state.SkipWithError("dump failed");
      return;
    }
    benchmark::DoNotOptimize(out.back());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void BM_MemcpyDump(benchmark::State& state) { benchsummary::CopyBytes(state, size_t(state.range(0))); }

BENCHMARK(BM_MemoryDump)->Arg(kBytes)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_MemcpyDump)->Arg(kBytes)->UseRealTime()->MinTime(0.3)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_MemcpyDump/", "BM_MemoryDump/", "MemoryDump / memcpy bytes per second");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"1048576"});
}

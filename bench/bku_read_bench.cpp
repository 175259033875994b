// BKU_ReadDataFromBKU on the fake PCIe driver over the simulated recorder:
// bytes played back from disk per second, beside memcpy of the same bytes
// in the same run.
#include "FakePCIeDriver.h"
#include "MemcpyReference.h"
#include "SimClock.h"
#include "SpecialBoards.h"
#include "ZYNApi.h"
#include "ZYNDeviceFactory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace zyntest;

namespace {

void BM_BKUReadDataFromBKU(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  zyn::SetDeviceClassHook(nullptr);
  SpecialBoardOptions options;
  FakePCIeDriver::Node& node = driver->AddBoard(SpecialBoardProfile(options));
  node.link_bytes_per_s = 0; // the host's side alone: transfers land at once
  BKUFirmware firmware(*node.board.Processor(), node, options);
  void* cu = CreateZYNControlUnit();
  const unsigned bytes = unsigned(state.range(0)) * 0x200000u;
  std::vector<uint8_t> data(bytes, 0x5A), back(bytes);
  if (ZYNControlUnit_FindDevices(cu) != 1 || BKU_WriteDataToBKU(cu, 1, 0, 0, bytes, data.data()) != 1) {
    state.SkipWithError("set-up failed");
    DeleteZYNControlUnit(cu);
    return;
  }
  for (auto _ : state) {
    if (BKU_ReadDataFromBKU(cu, 1, 0, 0, bytes, back.data()) != 1) {
      state.SkipWithError("ReadDataFromBKU failed");
      break;
    }
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  DeleteZYNControlUnit(cu);
}
BENCHMARK(BM_BKUReadDataFromBKU)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// The reference: memcpy of the same bytes in the same run.
BENCHMARK(benchsummary::MemcpyReference)->Arg(0x200000)->Arg(8 * 0x200000)->Unit(benchmark::kMillisecond);

} // namespace

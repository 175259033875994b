// VexloAA_GetData on the fake PCIe driver over the simulated board: bytes of
// batches delivered per second, beside memcpy of the same bytes in the same
// run. The simulated DMA writes each transfer with memset: the library
// itself hands out the transport's buffer without copying it.
#include "FakePCIeDriver.h"
#include "MemcpyReference.h"
#include "SimClock.h"
#include "VexloAABoard.h"
#include "ZYNApi.h"
#include "ZYNDeviceFactory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace zyntest;

namespace {

constexpr unsigned kSendLength = 1024; // 2048-byte batches in mode 0
constexpr unsigned kContinuousBatches = 0xFFFFFF;

void BM_VexloAAGetData(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  zyn::SetDeviceClassHook(nullptr);
  FakePCIeDriver::Node& node = driver->AddBoard(VexloAAProfile());
  node.auto_complete = true;
  node.link_bytes_per_s = 0; // the host's side alone: transfers land at once
  node.fill = [](uint32_t index, uint8_t* data, uint32_t bytes) {
    std::memset(data, int(index), bytes);
    return size_t(bytes);
  };
  void* cu = CreateZYNControlUnit();
  const unsigned batches = unsigned(state.range(0));
  // A continuous run, each GetData taking `batches` batches: a finite run
  // ends after its batches.
  if (ZYNControlUnit_FindDevices(cu) != 1 || !VexloAA_SetSendLength(cu, 1, kSendLength) ||
      !VexloAA_SetNofBatches(cu, 1, kContinuousBatches) || !VexloAA_SetMaxNofBatchesPerGetData(cu, 1, batches) ||
      !VexloAA_ArmTrigger(cu, 1)) {
    state.SkipWithError("set-up failed");
    DeleteZYNControlUnit(cu);
    return;
  }
  for (auto _ : state) {
    if (VexloAA_GetData(cu, 1) != 1) {
      state.SkipWithError("GetData failed");
      break;
    }
    benchmark::DoNotOptimize(VexloAA_GetPtrData(cu, 1));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(batches) * kSendLength * 2);
  VexloAA_DisarmTrigger(cu, 1);
  DeleteZYNControlUnit(cu);
}
BENCHMARK(BM_VexloAAGetData)->Arg(16)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The reference: the same bytes copied in host memory.
void BM_MemcpyReference(benchmark::State& state) {
  benchsummary::CopyBytes(state, size_t(state.range(0)) * kSendLength * 2);
}
BENCHMARK(BM_MemcpyReference)->Arg(16)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

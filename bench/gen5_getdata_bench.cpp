// Multi-record acquisitions of a Gen5 stand-in read through GetData over the
// fake PCIe driver, in MB/s of delivered samples beside memcpy of the same
// bytes in the same run, with the read commands (command 6) per record.
#include "../libzyn/tests/gen5/DataPathStandIn.h"
#include "Gen5BenchSupport.h"

#include "FakePCIeDriver.h"
#include "MemcpyReference.h"
#include "SimClock.h"
#include "ZYNApi.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// Sets up, arms and triggers a 32-record acquisition once, then reads the same stored records
// again in every iteration, so only the readout is timed. Acquisition owns the control unit and
// the device class hook, while the board belongs to the fake driver, which must therefore outlive
// it.
constexpr unsigned kRecords = 32;

struct Acquisition {
  Acquisition(FakePCIeDriver& driver, unsigned samples) {
    // Has to be installed before FindDevices, which creates the device. The hook is global, so the
    // destructor clears it for whatever runs next.
    zyn::SetDeviceClassHook([](unsigned int, HWIF* transport) -> ZYN* {
      return transport ? new Gen5Data(transport, true) : nullptr;
    });
    BoardProfile profile = profiles::Gen5Pcie();
    profile.dma_engine = 0;
    node = &PlaceGen5Pcie(driver, profile);
    processor = node->board.Processor();
    cu = CreateZYNControlUnit();
    ok = ZYNControlUnit_FindDevices(cu) == 1 && ZYN_MultiRecordSetup(cu, 1, kRecords, samples) == 1 &&
         ZYN_ArmTrigger(cu, 1) == 1;
    // One software trigger per record; the first failure ends the loop and leaves ok false.
    for (unsigned k = 0; ok && k < kRecords; ++k)
      ok = ZYN_SWTrig(cu, 1) == 1;
  }
  ~Acquisition() {
    DeleteZYNControlUnit(cu);
    zyn::SetDeviceClassHook(nullptr);
  }
  FakePCIeDriver::Node* node = nullptr;
  Gen5Processor* processor = nullptr;
  void* cu = nullptr;
  bool ok = false;
};

void BM_Gen5GetData(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  const unsigned samples = unsigned(state.range(0));
  Acquisition acquisition(driver.get(), samples);
  if (!acquisition.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  // Both buffers hold every record of their channel: 32 * 4000 = 128000 values in the smaller
  // case.
  std::vector<uint32_t> a(size_t(kRecords) * samples), b(size_t(kRecords) * samples);
  void* buffers[2] = {a.data(), b.data()};
  // Taken after the set-up, so its commands do not count as fetches.
  const size_t before = acquisition.processor->CountOf(6);
  uint64_t reads = 0;
  for (auto _ : state) {
    if (ZYN_GetData(acquisition.cu, 1, buffers, kRecords * samples, 4, 0, kRecords, 3, 0, samples, 0) != 1) {
      state.SkipWithError(("GetData failed, error " + std::to_string(ZYN_GetLastError(acquisition.cu, 1)) + " in read " + std::to_string(reads)).c_str());
      break;
    }
    ++reads;
  }
  // Four bytes for each of two channels: 1024000 bytes per read at 4000 samples. Starting from
  // int64_t keeps the whole product in 64 bits.
  state.SetBytesProcessed(int64_t(state.iterations()) * kRecords * samples * 4 * 2);
  // Divides by completed reads, with 1 standing in when the first read already failed.
  state.counters["fetches_per_record"] =
      double(acquisition.processor->CountOf(6) - before) / double(reads ? reads * kRecords : 1);
}
BENCHMARK(BM_Gen5GetData)->Arg(4000)->Arg(60000)->Unit(benchmark::kMillisecond);

// The reference: the delivered bytes copied in host memory.
void BM_MemcpyReference(benchmark::State& state) {
  // Must stay the same product as in BM_Gen5GetData, or the two speeds no longer compare.
  benchsummary::CopyBytes(state, size_t(kRecords) * size_t(state.range(0)) * 4 * 2);
}
BENCHMARK(BM_MemcpyReference)->Arg(4000)->Arg(60000)->Unit(benchmark::kMillisecond);

} // namespace

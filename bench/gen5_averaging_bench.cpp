// The averaged readout of a ZYN517 on the fake PCIe driver: one set-up of
// 16384 samples per channel, then per iteration the readout of the sums
// through ZYN517_WaveformAveragingGetWaveform and their split with
// ZYN517_WaveformAveragingParseDataStream, in MB/s of sums beside a memcpy
// of the same bytes in the same run.
#include "eeprom/EepromLayout.h"
#include "EepromImage.h"
#include "FakePCIeDriver.h"
#include "Gen5AlgFpga.h"
#include "Gen5BenchSupport.h"
#include "MemcpyReference.h"
#include "SimClock.h"
#include "ZYNApi.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace zyntest;

namespace {

constexpr unsigned kSamples = 16384;       // per channel
constexpr unsigned kValues = 2 * kSamples; // sums of both channels
constexpr size_t kBytes = size_t(kValues) * 4;

struct Averaging {
  explicit Averaging(FakePCIeDriver& driver) {
    BoardProfile profile = profiles::Gen5Pcie();
    profile.product_id = 21;
    profile.dma_engine = 0;
    BlockData basic;
    basic.Str("ZYN517", 16).To(66).Str("SPD-05517", 16).To(100).Str("-PCIe", 32).To(332);
    profile.processor.eeproms[0x50] = EepromImage().Add(zyn::eeprom::kTagBasic, 1, basic).Last().Build(512);
    node = &PlaceGen5Pcie(driver, profile);
    processor = node->board.Processor();
    processor->packed_data = true;
    alg = std::make_unique<Gen5AlgFpga>(*processor, 8000);
    alg->wfa_two_channels = true;
    cu = CreateZYNControlUnit();
    ok = ZYNControlUnit_FindDevices(cu) == 1 && ZYN517_WaveformAveragingSetup(cu, 1, 4, kSamples, 0, 0, 0x40) == 1 &&
         ZYN517_WaveformAveragingArm(cu, 1) == 1;
    for (unsigned k = 0; ok && k < 4; ++k)
      ok = ZYN517_SWTrig(cu, 1) == 1;
  }
  ~Averaging() { DeleteZYNControlUnit(cu); }
  FakePCIeDriver::Node* node = nullptr;
  Gen5Processor* processor = nullptr;
  std::unique_ptr<Gen5AlgFpga> alg;
  void* cu = nullptr;
  bool ok = false;
};

void BM_Gen5AveragedReadoutAndSplit(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  Averaging averaging(driver.get());
  if (!averaging.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  std::vector<int> sums(kValues), a(kSamples), b(kSamples);
  int* channels[2] = {a.data(), b.data()};
  for (auto _ : state) {
    if (ZYN517_WaveformAveragingGetWaveform(averaging.cu, 1, sums.data()) != 1 ||
        ZYN517_WaveformAveragingParseDataStream(averaging.cu, 1, kSamples, sums.data(), channels) != 1) {
      state.SkipWithError("readout failed");
      break;
    }
    benchmark::DoNotOptimize(a.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_Gen5AveragedReadoutAndSplit)->Unit(benchmark::kMicrosecond);

// The reference: the sums' bytes copied in host memory.
void BM_MemcpyReference(benchmark::State& state) {
  benchsummary::CopyBytes(state, kBytes);
}
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMicrosecond);

} // namespace

// Records per second of a ZYN21 acquisition through the parameter interface
// on the simulated PCIe board: the exported path (ZYN_SWTrig, then
// ZYN_WaitForRecordBuffer and ZYN_ReturnRecordBuffer for the record of each
// of two channels) beside the bare data path in the same run (the software
// trigger's register edge written straight through the register adaptor,
// the transfer object's own wait and return). Both sides run the same
// configuration, set through the exported functions, over the same firmware
// model: one ramp record per channel for each trigger, as many triggers
// ahead as a channel has transfer buffers. Reported: min/median/max real
// time per trigger (two records) of both and the ratio of their medians.
#include "FakePCIeDriver.h"
#include "Gen3PacketWriter.h"
#include "MedianRatioSummary.h"
#include "RampRecords.h"
#include "RecordLoopBench.h"
#include "SimClock.h"
#include "ZYNApi.h"
#include "ZYNDeviceFactory.h"
#include "Zyn21Board.h"
#include "gen7/ZYN21.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr unsigned kSamples = 1024, kStreamBuffer = 0x8000, kAhead = 3;

class BenchZyn21 : public ZYN21 {
public:
  using ZYN21::ZYN21;
  ZYNGen7_DataTransfer& Transfer() { return *m_data_transfer; }
};

struct Run {
  zyntest::FakePCIeDriver driver;
  zyntest::ScopedSimClock clock; // the bring-up's sleeps pass at once
  std::unique_ptr<zyntest::Zyn21Board> board;
  void* cu = nullptr;
  BenchZyn21* device = nullptr;
  uint32_t trigger = 0;
  std::shared_ptr<std::atomic<unsigned>> record = std::make_shared<std::atomic<unsigned>>(0);

  bool Start() {
    zyn::SetPCIeSystem(&driver);
    driver.link_bytes_per_s = 0; // the host's side alone: transfers land at once
    zyn::SetDeviceClassHook([](unsigned int product, HWIF* transport) -> ZYN* {
      return product == ZYN21::kProductId && transport ? new BenchZyn21(transport, false) : nullptr;
    });
    zyntest::Zyn21Profile p = zyntest::profiles::Zyn21();
    for (auto& m : p.gen7.board.modules)
      if (m.base == zyntest::Zyn21Board::kTrigger)
        m.version = 2u << 16;
    board.reset(new zyntest::Zyn21Board(driver, p));
    cu = CreateZYNControlUnit();
    if (ZYNControlUnit_FindDevices(cu) != 1)
      return false;
    device = dynamic_cast<BenchZyn21*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(cu, 1)));
    if (device == nullptr || ZYN_SWTrig(cu, 1) != 1)
      return false;
    trigger = board->gen7().CommandsOf(30).back()[1];
    auto next = record;
    board->gen7().StreamOnTrigger(trigger, 15, kStreamBuffer, 0x1000, [next](zyntest::Gen3StreamWriter& w) {
      const unsigned r = (*next)++;
      std::vector<int16_t> s(kSamples);
      for (unsigned c = 0; c < 2; ++c)
        zyntest::WriteRampRecord(w, c, r, s, 1000);
    });
    board->gen7().CompleteTransfersOnStatus();

    return benchsupport::SetUpRecordAcquisition(cu, 2, kSamples, 4, 0x10000) && ZYN_StartDataAcquisition(cu, 1) == 0;
  }
  ~Run() {
    if (cu) {
      ZYN_StopDataAcquisition(cu, 1);
      DeleteZYNControlUnit(cu);
    }
    board.reset();
    zyn::SetDeviceClassHook(nullptr);
    zyn::SetPCIeSystem(nullptr);
  }
};

template <class Trigger, class Take>
void Loop(benchmark::State& state, Trigger trigger, Take take) {
  for (unsigned k = 1; k < kAhead; ++k)
    trigger();
  for (auto _ : state) {
    trigger();
    for (int k = 0; k < 2; ++k)
      if (!take()) {
        state.SkipWithError("no record");
        return;
      }
  }
  state.SetItemsProcessed(2 * state.iterations());
}

void BM_BareDataPath(benchmark::State& state) {
  Run run;
  if (!run.Start()) {
    state.SkipWithError("setup failed");
    return;
  }
  GenMod_Register& reg = run.device->RegisterBus();
  ZYNGen7_DataTransfer& transfer = run.device->Transfer();
  const uint32_t address = run.trigger, keep = ~(1u << 15);
  Loop(
      state,
      [&] {
        reg.Write(address, keep, 1u << 15); // the trigger module's pulse: 1, then 0
        reg.Write(address, keep, 0);
      },
      [&] { return benchsupport::TakeBareRecord(transfer); });
}

void BM_ExportedAcquisition(benchmark::State& state) {
  Run run;
  if (!run.Start()) {
    state.SkipWithError("setup failed");
    return;
  }
  void* cu = run.cu;
  Loop(
      state, [cu] { ZYN_SWTrig(cu, 1); }, [cu] { return benchsupport::TakeExportedRecord(cu); });
}

BENCHMARK(BM_BareDataPath)->Arg(kSamples)->UseRealTime()->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_ExportedAcquisition)->Arg(kSamples)->UseRealTime()->MinTime(0.5)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_BareDataPath/", "BM_ExportedAcquisition/",
                                            "exported / bare records per second");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"1024"});
}

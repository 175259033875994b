// Averaged records of a ZYN5 averaging run in queue mode on the simulated
// PCIe board: two software triggers stream the two D-batches of one
// waveform per channel, the stream thread adds them up, and
// ZYN_MVRWaitForWFABuffer hands each channel's waveform back to be
// registered again. Beside it, measured in the same run, the bare host
// accumulation of the same batches (the assembly the stream thread uses,
// fed the two batch records of each channel directly). Reported: averaged
// records per second of both, min/median/max real time per iteration (two
// averaged records) and the ratio of the medians.
#include "FakePCIeDriver.h"
#include "Gen7Board.h"
#include "MedianRatioSummary.h"
#include "SimClock.h"
#include "ZYN5Modules/ZYN5_MVRAssembly.h"
#include "ZYNApi.h"
#include "ZYNDeviceFactory.h"
#include "ZYNTraceLogger.h"
#include "Zyn5Board.h"
#include "zyn5/ZYN5.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr unsigned kAccumulations = 5; // D-batches of 2 and 3

struct Run {
  zyntest::FakePCIeDriver driver;
  zyntest::ScopedSimClock clock;
  std::unique_ptr<zyntest::Gen7Board> board;
  std::shared_ptr<zyntest::Zyn5Chips> chips;
  std::shared_ptr<zyntest::MvrBatchStream> stream;
  void* cu = nullptr;
  bool running = false;
  std::vector<int32_t> data[2];
  MVRWFABuffer waveform[2] = {};

  bool Start(unsigned length) {
    zyn::SetPCIeSystem(&driver);
    driver.link_bytes_per_s = 0; // the host's side alone: transfers land at once
    zyn::SetDeviceClassHook([](unsigned int product, HWIF* transport) -> ZYN* {
      return product == ZYN5::kProductId && transport ? new ZYN5(transport) : nullptr;
    });
    zyntest::Zyn5Variant v;
    v.mvr = true;
    v.parallel = 16;
    board.reset(new zyntest::Gen7Board(driver, zyntest::profiles::Zyn5Board(v)));
    zyntest::PresetZyn5Identity(board->board(), v);
    chips = zyntest::AttachZyn5Chips(*board, v);
    cu = CreateZYNControlUnit();
    if (ZYNControlUnit_FindDevices(cu) != 1 || ZYN_SWTrig(cu, 1) != 1)
      return false;
    stream = zyntest::StreamMvrBatches(*board, board->CommandsOf(30).back()[1], 15, length);
    if (ZYN_MVRSetupWFA(cu, 1, length, 0, 0, kAccumulations, 0xFFFFFFFFu) != 1)
      return false;
    for (unsigned c = 0; c < 2; ++c) {
      data[c].assign(length, 0);
      waveform[c].Data = data[c].data();
      if (ZYN_MVRRegisterWFABuffer(cu, 1, c + 1, &waveform[c]) != 1)
        return false;
    }
    stream->armed = true;
    running = ZYN_MVRStartWFA(cu, 1, nullptr, 0x3, 0) == 1;
    return running;
  }

  // One averaged record per channel.
  bool Waveforms() {
    if (ZYN_SWTrig(cu, 1) != 1 || ZYN_SWTrig(cu, 1) != 1)
      return false;
    for (unsigned c = 0; c < 2; ++c) {
      void* got = nullptr;
      if (ZYN_MVRWaitForWFABuffer(cu, 1, c + 1, &got, 5000) != 1 || got != &waveform[c] ||
          waveform[c].RecordsAccumulated != kAccumulations || ZYN_MVRRegisterWFABuffer(cu, 1, c + 1, got) != 1)
        return false;
    }
    return true;
  }

  ~Run() {
    if (running) {
      board->CompleteTransfersOnStatus(false);
      ZYN_MVRStopWFA(cu, 1);
      ZYN_MVRWaitForWFACompletion(cu, 1);
    }
    if (stream)
      stream->armed = false;
    if (cu)
      DeleteZYNControlUnit(cu);
    board.reset();
    zyn::SetDeviceClassHook(nullptr);
    zyn::SetPCIeSystem(nullptr);
  }
};

void BM_ExportedWaveforms(benchmark::State& state) {
  Run run;
  if (!run.Start(unsigned(state.range(0)))) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state)
    if (!run.Waveforms()) {
      state.SkipWithError("no waveform");
      return;
    }
  state.SetItemsProcessed(2 * int64_t(state.iterations()));
}

// Every waveform goes back into the same caller record.
class QueueRun : public ZYN5_MVRAssembly::Run {
public:
  explicit QueueRun(int32_t* data) { m_record.Data = data; }
  MvrWfaRecord* TakeTarget(unsigned int, uint32_t, bool&) override { return &m_record; }
  void Hand(unsigned int, MvrWfaRecord*) override { ++handed; }
  bool StopRequested() override { return false; }
  bool ReadCounts(ZYN5_MVRCounts&) override { return true; }
  uint64_t handed = 0;

private:
  MvrWfaRecord m_record{};
};

void BM_BareAccumulation(benchmark::State& state) {
  const uint32_t length = uint32_t(state.range(0));
  // The same two batches of both channels the board streams.
  std::vector<int32_t> batch[2][2];
  ZYNRecordHeader header[2][2] = {};
  for (unsigned c = 0; c < 2; ++c)
    for (unsigned b = 0; b < 2; ++b) {
      batch[c][b].resize(length);
      for (uint32_t i = 0; i < length; ++i)
        batch[c][b][i] = zyntest::MvrBatchStream::Sum(c + 1, b, i);
      header[c][b].GeneralPurposeStart = b == 0 ? zyn5mvr::kBatchStart : zyn5mvr::kPartitionSet1;
    }
  ZYNTraceLogger logger(0, 0, 0, "bench", "none");
  ZYN5_MVRCounts counts;
  counts.batches = 2;
  counts.accumulations[0] = 2;
  counts.accumulations[1] = 3;
  ZYN5_MVRAssembly assembly(&logger, length, counts);
  std::vector<int32_t> out[2] = {std::vector<int32_t>(length), std::vector<int32_t>(length)};
  QueueRun run[2] = {QueueRun(out[0].data()), QueueRun(out[1].data())};
  uint32_t number = 0;
  for (auto _ : state) {
    ++number;
    for (unsigned c = 0; c < 2; ++c)
      for (unsigned b = 0; b < 2; ++b) {
        header[c][b].RecordNumber = number;
        if (!assembly.AddTransfer(run[c], c + 1, batch[c][b].data(), length, &header[c][b], 1)) {
          state.SkipWithError("assembly refused");
          return;
        }
      }
    benchmark::ClobberMemory();
  }
  if (run[0].handed + run[1].handed != 2 * uint64_t(state.iterations()))
    state.SkipWithError("waveforms missing");
  state.SetItemsProcessed(2 * int64_t(state.iterations()));
}

BENCHMARK(BM_ExportedWaveforms)->Arg(4096)->Arg(65536)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_BareAccumulation)->Arg(4096)->Arg(65536)->UseRealTime()->MinTime(0.3)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_ExportedWaveforms/", "BM_BareAccumulation/",
                                            "exported / bare time per averaged record");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"4096", "65536"});
}

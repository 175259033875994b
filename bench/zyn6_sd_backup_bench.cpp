// ZYN6 SD-card read-back on the simulated PCIe board: a card holding eight
// records of four channels (1000 samples each), read back with
// ZYN_SDCardBackupGetData (sector reads through the processor's output
// FIFO, unpacking, parse and sort); beside memcpy of the same sample bytes.
// Reported: min/median/max real time of both and the ratio of the medians
// (read-back bytes/s over memcpy bytes/s).
#include "MedianRatioSummary.h"
#include "MemcpyReference.h"
#include "Zyn56BenchSupport.h"
#include "Zyn6BackupImage.h"
#include "Zyn6SdCard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr unsigned kRecords = 8, kChannels = 4, kMask = 0x0F, kPackets = 3, kSamples = 1000;
constexpr uint32_t kCircularBytes = 34560;
constexpr int64_t kBytes = int64_t(kRecords) * kChannels * kSamples * 2;

struct Run : benchsupport::ExportedZyn6<> {
  std::unique_ptr<zyntest::Zyn6SdCard> card;

  bool Open() {
    zyntest::Zyn6Variant v;
    v.dram = true;
    v.sd_card = true;
    if (!Find(v))
      return false;
    card.reset(new zyntest::Zyn6SdCard(*board));
    const SDCardConfiguration c =
        zyntest::Zyn6BackupConfiguration(kChannels, kMask, kRecords, kCircularBytes, kSamples);
    card->WriteSector(0, &c, sizeof c);
    const std::vector<uint8_t> data = zyntest::Zyn6PackedRecords(kRecords, kChannels, kMask, kPackets);
    for (size_t s = 0; s * 512 < data.size(); ++s)
      card->WriteSector(uint32_t(2 + s), data.data() + 512 * s, std::min<size_t>(512, data.size() - 512 * s));
    return ZYN_SDCardInit(cu, 1) == 1;
  }
  // The unit closes while the card is still in the board.
  ~Run() { CloseUnit(); }
};

void BM_SDCardBackupGetData(benchmark::State& state) {
  Run run;
  if (!run.Open()) {
    state.SkipWithError("open failed");
    return;
  }
  benchsupport::ChannelTargets targets(kChannels, size_t(kRecords) * kSamples);
  ZYNRecordHeader headers[kRecords] = {};
  for (auto _ : state) {
    if (ZYN_SDCardBackupGetData(run.cu, 1, targets.pointers, headers, kRecords * kSamples * 2, 2, 0, kRecords, kMask, 0,
                                kSamples) != 1) {
      state.SkipWithError("read-back failed");
      return;
    }
    benchmark::DoNotOptimize(targets.data[3].back());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void BM_MemcpySamples(benchmark::State& state) { benchsummary::CopyBytes(state, size_t(state.range(0))); }

BENCHMARK(BM_SDCardBackupGetData)->Arg(kBytes)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_MemcpySamples)->Arg(kBytes)->UseRealTime()->MinTime(0.3)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_MemcpySamples/", "BM_SDCardBackupGetData/",
                                            "SDCardBackupGetData / memcpy bytes per second");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"64000"});
}

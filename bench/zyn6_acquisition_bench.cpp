// A ZYN6 acquisition on the simulated PCIe board with a periodic trigger
// that keeps pace with the host, so that no per-record call paces it:
// through the parameter interface (ZYN_WaitForRecordBuffer and
// ZYN_ReturnRecordBuffer for the record of each of four channels) beside
// the bare transfer object's own wait and return over the same device and
// firmware model, and memcpy of the same bytes, for records of 16 KiB and
// 1 MiB. Reported: min/median/max real time of each and the ratios of the
// medians.
#include "MedianRatioSummary.h"
#include "MemcpyReference.h"
#include "RampRecords.h"
#include "RecordLoopBench.h"
#include "Zyn56BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr int64_t kSmallRecord = 16 * 1024, kLargeRecord = 1024 * 1024;
constexpr unsigned kChannels = 4;
constexpr unsigned kTransferBuffers = 8, kTransferSize = 0x90000; // whole 4608-byte transfer units

class BenchZyn6 : public ZYN6 {
public:
  using ZYN6::ZYN6;
  ZYN6_DataTransfer& Transfer() { return *m_data_transfer; }
};

struct Run : benchsupport::ExportedZyn6<BenchZyn6> {
  std::shared_ptr<std::atomic<unsigned>> record = std::make_shared<std::atomic<unsigned>>(0);
  bool acquiring = false;

  bool Open(unsigned samples) {
    zyntest::Zyn6Variant v;
    v.channels = kChannels;
    if (!Find(v))
      return false;
    // One ramp record of every armed channel each time the host finds the
    // stream empty.
    auto next = record;
    auto ramp = std::make_shared<std::vector<int16_t>>(samples);
    zyntest::Zyn6RecordsContinuously(*board, kChannels, kTransferSize,
                                     [next, ramp](uint32_t mask, zyntest::Gen3StreamWriter& w) {
                                       const unsigned r = (*next)++;
                                       for (unsigned c = 0; c < kChannels; ++c)
                                         if (mask >> c & 1)
                                           zyntest::WriteRampRecord(w, c, r, *ramp, 1000);
                                     });
    board->CompleteTransfersOnStatus();
    return true;
  }

  bool StartAcquisition(unsigned samples) {
    acquiring = Open(samples) &&
                benchsupport::SetUpRecordAcquisition(cu, kChannels, samples, kTransferBuffers, kTransferSize,
                                                     ZYN_EVENT_SOURCE_PERIODIC) &&
                ZYN_StartDataAcquisition(cu, 1) == 0;
    return acquiring;
  }

  ~Run() {
    if (acquiring)
      ZYN_StopDataAcquisition(cu, 1);
  }
};

void BM_BareDataPath(benchmark::State& state) { benchsupport::BareRecords<Run>(state, kChannels); }
void BM_ExportedAcquisition(benchmark::State& state) { benchsupport::ExportedRecords<Run>(state, kChannels); }

// Four records' bytes, as the acquisitions deliver per iteration.
void BM_MemcpyRecords(benchmark::State& state) { benchsummary::CopyBytes(state, size_t(kChannels * state.range(0))); }

BENCHMARK(BM_BareDataPath)->Arg(kSmallRecord)->Arg(kLargeRecord)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_ExportedAcquisition)->Arg(kSmallRecord)->Arg(kLargeRecord)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_MemcpyRecords)->Arg(kSmallRecord)->Arg(kLargeRecord)->UseRealTime()->MinTime(0.3)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_BareDataPath/", "BM_ExportedAcquisition/",
                                            "exported / bare records per second");
  reporter.AddPair("BM_MemcpyRecords/", "BM_ExportedAcquisition/", "exported / memcpy bytes per second");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"16384", "1048576"});
}

// A ZYN5 acquisition on the simulated PCIe board with a periodic trigger
// that keeps pace with the host, so that no per-record call paces it:
// - through the parameter interface (ZYN_WaitForRecordBuffer and
//   ZYN_ReturnRecordBuffer for the record of each of two channels) beside
//   the bare transfer object's own wait and return over the same device and
//   firmware model, and memcpy of the same bytes, for records of 16 KiB and
//   1 MiB;
// - through ZYN_GetDataStreaming (one transfer buffer a call) beside memcpy
//   of the transfer buffer.
// Reported: min/median/max real time of each and the ratios of the medians.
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
constexpr unsigned kTransferBuffers = 8, kTransferSize = 0x100000;

class BenchZyn5 : public ZYN5 {
public:
  using ZYN5::ZYN5;
  ZYN5_DataTransfer& Transfer() { return *m_data_transfer; }
};

struct Run : benchsupport::ExportedZyn5<BenchZyn5> {
  std::shared_ptr<std::atomic<unsigned>> record = std::make_shared<std::atomic<unsigned>>(0);
  std::shared_ptr<std::atomic<bool>> armed = std::make_shared<std::atomic<bool>>(false);
  bool acquiring = false, streaming = false;

  bool Open(unsigned samples) {
    if (!Find())
      return false;
    // One ramp record per channel each time the host finds the stream empty.
    auto next = record;
    auto ramp = std::make_shared<std::vector<int16_t>>(samples);
    const size_t packet = zyntest::Gen3PacketWriter::MaxDataBytes(zyntest::Gen3Family::ZYN5, 1) & ~size_t(127);
    auto on = armed;
    board->StreamContinuously(
        kTransferSize, packet,
        [next, ramp](zyntest::Gen3StreamWriter& w) {
          const unsigned r = (*next)++;
          for (unsigned c = 0; c < 2; ++c)
            zyntest::WriteRampRecord(w, c, r, *ramp, 1000);
        },
        [on] { return on->load(); }, zyntest::Gen3Family::ZYN5);
    board->CompleteTransfersOnStatus();
    return ZYN_SetTransferBuffers(cu, 1, kTransferBuffers, kTransferSize) == 1;
  }

  bool StartAcquisition(unsigned samples) {
    if (!Open(samples) || !benchsupport::SetUpRecordAcquisition(cu, 2, samples, kTransferBuffers, kTransferSize,
                                                                ZYN_EVENT_SOURCE_PERIODIC))
      return false;
    armed->store(true);
    acquiring = ZYN_StartDataAcquisition(cu, 1) == 0;
    return acquiring;
  }

  bool StartStreaming(unsigned samples) {
    if (!Open(samples) || ZYN_SetTriggerMode(cu, 1, ZYN_EVENT_SOURCE_PERIODIC) != 1 ||
        ZYN_TriggeredStreamingSetup(cu, 1, 0x80000000u, samples, 0, 0, 0x3) != 1)
      return false;
    armed->store(true);
    streaming = ZYN_StartStreaming(cu, 1) == 1;
    return streaming;
  }

  ~Run() {
    armed->store(false);
    if (acquiring)
      ZYN_StopDataAcquisition(cu, 1);
    if (streaming)
      ZYN_StopStreaming(cu, 1);
  }
};

void BM_BareDataPath(benchmark::State& state) { benchsupport::BareRecords<Run>(state, 2); }
void BM_ExportedAcquisition(benchmark::State& state) { benchsupport::ExportedRecords<Run>(state, 2); }

// Two records' bytes, as the acquisitions deliver per iteration.
void BM_MemcpyRecords(benchmark::State& state) { benchsummary::CopyBytes(state, size_t(2 * state.range(0))); }

void BM_GetDataStreaming(benchmark::State& state) {
  Run run;
  if (!run.StartStreaming(unsigned(kSmallRecord / 2))) {
    state.SkipWithError("setup failed");
    return;
  }
  std::vector<std::vector<uint8_t>> data(2, std::vector<uint8_t>(kTransferSize));
  std::vector<std::vector<ZYNRecordHeader>> headers(2, std::vector<ZYNRecordHeader>(kTransferSize / 128 + 1));
  void* data_buffers[8] = {data[0].data(), data[1].data()};
  void* header_buffers[8] = {headers[0].data(), headers[1].data()};
  unsigned added[8], headers_added[8], status[8];
  for (auto _ : state)
    if (ZYN_GetDataStreaming(run.cu, 1, data_buffers, header_buffers, 0x3, added, headers_added, status) != 1) {
      state.SkipWithError("collection failed");
      return;
    }
  state.SetBytesProcessed(int64_t(state.iterations()) * kTransferSize);
}

BENCHMARK(BM_BareDataPath)->Arg(kSmallRecord)->Arg(kLargeRecord)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_ExportedAcquisition)->Arg(kSmallRecord)->Arg(kLargeRecord)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_MemcpyRecords)->Arg(kSmallRecord)->Arg(kLargeRecord)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_GetDataStreaming)->Arg(kTransferSize)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(benchsummary::MemcpyReference)->Arg(kTransferSize)->UseRealTime()->MinTime(0.3)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_BareDataPath/", "BM_ExportedAcquisition/",
                                            "exported / bare records per second");
  reporter.AddPair("BM_MemcpyRecords/", "BM_ExportedAcquisition/", "exported / memcpy bytes per second");
  reporter.AddPair("benchsummary::MemcpyReference/", "BM_GetDataStreaming/", "GetDataStreaming / memcpy bytes per second");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"16384", "1048576"});
}

// The ZYN5 averaging run's host accumulation: one transfer of D-batch
// records of 32-bit sums added into the waveform they belong to, as the
// stream thread does it, beside memcpy of the same bytes measured in the
// same run. Reported: bytes per second of both and the ratio of their
// medians (accumulation speed over memcpy speed).
#include "MedianRatioSummary.h"
#include "MemcpyReference.h"
#include "ZYN5Modules/ZYN5_MVRAssembly.h"
#include "ZYNTraceLogger.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRecordLength = 4096;

// One waveform that never completes: every record after the first is added.
class OneWaveform : public ZYN5_MVRAssembly::Run {
public:
  explicit OneWaveform(int32_t* data) { m_record.Data = data; }
  MvrWfaRecord* TakeTarget(unsigned int, uint32_t, bool&) override { return &m_record; }
  void Hand(unsigned int, MvrWfaRecord*) override {}
  bool StopRequested() override { return false; }
  bool ReadCounts(ZYN5_MVRCounts&) override { return true; }

private:
  MvrWfaRecord m_record{};
};

void BM_TransferAccumulation(benchmark::State& state) {
  const uint32_t values = uint32_t(state.range(0) / 4), records = values / kRecordLength;
  std::vector<int32_t> transfer(values), waveform(kRecordLength);
  for (uint32_t i = 0; i < values; ++i)
    transfer[i] = int32_t(i % 4096) - 2048;
  std::vector<ZYNRecordHeader> headers(records);
  for (uint32_t r = 0; r < records; ++r)
    headers[r].RecordNumber = r;
  ZYNTraceLogger logger(0, 0, 0, "bench", "none");
  ZYN5_MVRCounts counts;
  counts.batches = 0xFFFFFFFFu;
  counts.accumulations[0] = 4;
  ZYN5_MVRAssembly assembly(&logger, kRecordLength, counts);
  OneWaveform run(waveform.data());
  headers[0].GeneralPurposeStart = zyn5mvr::kBatchStart;
  assembly.AddTransfer(run, 1, transfer.data(), values, headers.data(), records);
  headers[0].GeneralPurposeStart = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(assembly.AddTransfer(run, 1, transfer.data(), values, headers.data(), records));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_TransferAccumulation)->Arg(0x80000)->Arg(0x400000)->UseRealTime();
BENCHMARK(benchsummary::MemcpyReference)->Name("BM_Memcpy")->Arg(0x80000)->Arg(0x400000)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_Memcpy/", "BM_TransferAccumulation/", "accumulation / memcpy speed");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"524288", "4194304"});
}

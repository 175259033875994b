// ZYN5 multi-record readout on the simulated PCIe board: each iteration sets
// up, arms and triggers 16 records of two channels into the DRAM FIFO model
// (outside the timing), then ZYN_GetData reads them all; beside memcpy of
// the same sample bytes. Reported: min/median/max real time of both and
// the ratio of the medians (GetData bytes/s over memcpy bytes/s).
#include "Gen3PacketWriter.h"
#include "MedianRatioSummary.h"
#include "MemcpyReference.h"
#include "Zyn56BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr unsigned kRecords = 16, kChannels = 2, kChunk = 1024;
constexpr unsigned kSamples = 992 * 32; // 64 chunks of data per record
constexpr unsigned kTransferSize = 0x100000;
constexpr int64_t kBytes = int64_t(kRecords) * kChannels * kSamples * 2;
constexpr uint32_t kAcquired = zyntest::zyn5board::kAcquisition + 0x28, kStride = 28;

// Record r of both channels as the firmware packs it: packets up to each
// chunk's end, the last chunk closed by a flush packet.
std::vector<uint8_t> RecordBytes(unsigned r) {
  std::vector<uint8_t> out;
  std::vector<int16_t> s(kSamples);
  for (unsigned c = 0; c < kChannels; ++c) {
    for (unsigned i = 0; i < kSamples; ++i)
      s[i] = int16_t(c * 10000 + r * 100 + i);
    const auto* d = reinterpret_cast<const uint8_t*>(s.data());
    zyntest::Gen3PacketFields f;
    f.channel = uint8_t(c);
    f.record_number = uint16_t(r);
    f.timestamp = 1000u * (r + 1);
    for (size_t at = 0; at < kSamples * 2u;) {
      f.type = at == 0 ? 9 : 10;
      const size_t room = kChunk - out.size() % kChunk;
      const size_t n = std::min(kSamples * 2u - at, room - 32);
      f.last = at + n == kSamples * 2u;
      std::vector<uint8_t> p(zyntest::Gen3PacketWriter::PacketSize(zyntest::Gen3Family::ZYN5, f.type, n));
      zyntest::Gen3PacketWriter w(zyntest::Gen3Family::ZYN5, p.data(), p.size());
      if (at == 0 ? !w.Start(f, d + at, n) : !w.Continue(f, d + at, n))
        return {};
      out.insert(out.end(), p.begin(), p.end());
      at += n;
    }
  }
  if (out.size() % kChunk != 0) {
    std::vector<uint8_t> flush(kChunk - out.size() % kChunk);
    zyntest::Gen3PacketWriter w(zyntest::Gen3Family::ZYN5, flush.data(), flush.size());
    w.Flush(uint16_t(flush.size() - 4));
    out.insert(out.end(), flush.begin(), flush.end());
  }
  return out;
}

struct Run : benchsupport::ExportedZyn5<> {
  benchsupport::AcquiredCounters acquired{nullptr, kAcquired, kStride, kChannels};

  bool Open() {
    if (!Find() || ZYN_SetTransferBuffers(cu, 1, 4, kTransferSize) != 1 || ZYN_SWTrig(cu, 1) != 1)
      return false;
    auto records = std::make_shared<std::vector<std::vector<uint8_t>>>();
    for (unsigned r = 0; r < kRecords; ++r)
      records->push_back(RecordBytes(r));
    auto next = std::make_shared<unsigned>(0);
    acquired.sim = &board->board();
    const benchsupport::AcquiredCounters counters = acquired;
    board->RecordsOnTrigger(board->CommandsOf(30).back()[1], 15, [records, next, counters](std::vector<uint8_t>& out) {
      out = (*records)[(*next)++ % kRecords];
      counters.Count();
    });
    return ZYN_MultiRecordSetChannelMask(cu, 1, 0x3) == 1;
  }
  bool Acquire() {
    acquired.Clear();
    return benchsupport::AcquireRecords(cu, kRecords, kSamples);
  }
};

void BM_GetData(benchmark::State& state) {
  Run run;
  if (!run.Open()) {
    state.SkipWithError("open failed");
    return;
  }
  benchsupport::ChannelTargets targets(kChannels, size_t(kRecords) * kSamples);
  benchsupport::TimedGetData(state, run, kRecords, kSamples, targets);
}

void BM_MemcpySamples(benchmark::State& state) { benchsummary::CopyBytes(state, size_t(state.range(0))); }

BENCHMARK(BM_GetData)->Arg(kBytes)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_MemcpySamples)->Arg(kBytes)->UseRealTime()->MinTime(0.3)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_MemcpySamples/", "BM_GetData/", "GetData / memcpy bytes per second");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"2031616"});
}

// ZYN6 multi-record readout on the simulated PCIe board: each iteration sets
// up, arms and triggers 16 records of two channels into their circular-buffer
// slots (outside the timing), then ZYN_GetData reads them all through the
// host read port, parsing and rotating each record; beside memcpy of the same
// sample bytes. Reported: min/median/max real time of both and the ratio of
// the medians (GetData bytes/s over memcpy bytes/s).
#include "Gen3PacketWriter.h"
#include "MedianRatioSummary.h"
#include "MemcpyReference.h"
#include "Zyn56BenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr unsigned kRecords = 16, kChannels = 2;
// Sixteen packets a channel fill a record's slot: 15 of 2000 samples, one of 2032.
constexpr unsigned kPackets = 16, kPacketSamples = 2000;
constexpr unsigned kSamples = kPackets * kPacketSamples + 32;
constexpr int64_t kBytes = int64_t(kRecords) * kChannels * kSamples * 2;
constexpr uint32_t kAcquired = zyntest::zyn6board::kAcquisition + 0x54, kStride = 64;
constexpr uint32_t kSoftwareTrigger = zyntest::zyn6board::kDataTrig + 0x1C;

// Record r's slot as the firmware leaves it with no pretrigger: the start
// packet first, the channels' packets interleaved.
bool WriteSlot(unsigned r, std::vector<uint8_t>& region) {
  zyntest::Gen3PacketWriter w(zyntest::Gen3Family::ZYN6, region.data(), region.size());
  std::vector<int16_t> s;
  for (unsigned k = 0; k < kPackets; ++k)
    for (unsigned c = 0; c < kChannels; ++c) {
      const unsigned first = k * kPacketSamples, end = k + 1 == kPackets ? kSamples : first + kPacketSamples;
      s.clear();
      for (unsigned i = first; i < end; ++i)
        s.push_back(int16_t(c * 10000 + r * 100 + i));
      zyntest::Gen3PacketFields f;
      f.channel = uint8_t(c);
      f.record_number = uint16_t(r);
      f.timestamp = 1000u * (r + 1);
      if (k == 0 ? !w.Start(f, s.data(), s.size() * 2) : !w.Continue(f, s.data(), s.size() * 2))
        return false;
    }
  return w.Remaining() == 0;
}

struct Run : benchsupport::ExportedZyn6<> {
  benchsupport::AcquiredCounters acquired{nullptr, kAcquired, kStride, kChannels};
  bool slots_ok = true;

  bool Open() {
    zyntest::Zyn6Variant v;
    v.dram = true;
    if (!Find(v))
      return false;
    auto slots = std::make_shared<std::vector<std::vector<uint8_t>>>(kRecords);
    acquired.sim = &board->board();
    const benchsupport::AcquiredCounters counters = acquired;
    bool* ok = &slots_ok;
    board->CircularRecordsOnTrigger(
        kSoftwareTrigger, 15, zyntest::zyn6board::kMemManager,
        [slots, counters, ok](unsigned r, std::vector<uint8_t>& region) {
          std::vector<uint8_t>& slot = (*slots)[r % kRecords];
          if (slot.size() != region.size()) {
            slot.assign(region.size(), 0);
            *ok = *ok && WriteSlot(r % kRecords, slot);
          }
          region = slot;
          counters.Count();
        },
        nullptr, zyntest::kZyn6Circular);
    return ZYN_MultiRecordSetChannelMask(cu, 1, 0x3) == 1;
  }
  bool Acquire() {
    acquired.Clear();
    return benchsupport::AcquireRecords(cu, kRecords, kSamples) && slots_ok;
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
  if (targets.data[1].back() != int16_t(10000 + (kRecords - 1) * 100 + kSamples - 1))
    state.SkipWithError("the last sample is not the board's");
}

void BM_MemcpySamples(benchmark::State& state) { benchsummary::CopyBytes(state, size_t(state.range(0))); }

BENCHMARK(BM_GetData)->Arg(kBytes)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_MemcpySamples)->Arg(kBytes)->UseRealTime()->MinTime(0.3)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_MemcpySamples/", "BM_GetData/", "GetData / memcpy bytes per second");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"2050048"});
}

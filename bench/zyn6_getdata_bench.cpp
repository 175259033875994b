// ZYN6 multi-record readout on the simulated PCIe board: each iteration sets
// up, arms and triggers 16 records of two channels into their circular-buffer
// slots (outside the timing), then ZYN_GetData reads them all through the
// host read port, parsing and rotating each record; beside memcpy of the same
// sample bytes. Reported: min/median/max real time of both and the ratio of
// the medians (GetData bytes/s over memcpy bytes/s).
#include "FakePCIeDriver.h"
#include "Gen3PacketWriter.h"
#include "Gen7Board.h"
#include "MedianRatioSummary.h"
#include "MemcpyReference.h"
#include "ThreadFakeClock.h"
#include "ZYNApi.h"
#include "ZYNDeviceFactory.h"
#include "Zyn6Board.h"
#include "zyn6/ZYN6.h"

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

struct Run {
  zyntest::FakePCIeDriver driver;
  zyntest::ScopedThreadFakeClock clock; // the bring-up's sleeps pass at once
  std::unique_ptr<zyntest::Gen7Board> board;
  zyntest::Zyn6BoardParts parts;
  void* cu = nullptr;
  bool slots_ok = true;

  bool Open() {
    zyn::SetPCIeSystem(&driver);
    zyn::SetDeviceClassHook([](unsigned int product, HWIF* transport) -> ZYN* {
      return product == ZYN6::kProductId && transport ? new ZYN6(transport) : nullptr;
    });
    zyntest::Zyn6Variant v;
    v.dram = true;
    board.reset(new zyntest::Gen7Board(driver, zyntest::profiles::Zyn6Board(v)));
    zyntest::PresetZyn6Board(*board, v, parts);
    cu = CreateZYNControlUnit();
    if (ZYNControlUnit_FindDevices(cu) != 1)
      return false;
    auto slots = std::make_shared<std::vector<std::vector<uint8_t>>>(kRecords);
    zyntest::SimBoard* sim = &board->board();
    bool* ok = &slots_ok;
    board->CircularRecordsOnTrigger(
        kSoftwareTrigger, 15, zyntest::zyn6board::kMemManager,
        [slots, sim, ok](unsigned r, std::vector<uint8_t>& region) {
          std::vector<uint8_t>& slot = (*slots)[r % kRecords];
          if (slot.size() != region.size()) {
            slot.assign(region.size(), 0);
            *ok = *ok && WriteSlot(r % kRecords, slot);
          }
          region = slot;
          for (uint32_t c = 0; c < kChannels; ++c)
            sim->Poke(kAcquired + c * kStride, sim->Peek(kAcquired + c * kStride) + 1);
        },
        nullptr, zyntest::kZyn6Circular);
    return ZYN_MultiRecordSetChannelMask(cu, 1, 0x3) == 1;
  }
  bool Acquire() {
    for (uint32_t c = 0; c < kChannels; ++c)
      board->board().Poke(kAcquired + c * kStride, 0);
    if (ZYN_MultiRecordSetup(cu, 1, kRecords, kSamples) != 1 || ZYN_ArmTrigger(cu, 1) != 1)
      return false;
    for (unsigned t = 0; t < kRecords; ++t)
      if (ZYN_SWTrig(cu, 1) != 1)
        return false;
    return slots_ok && ZYN_GetAcquiredAll(cu, 1) == 1;
  }
  ~Run() {
    if (cu)
      DeleteZYNControlUnit(cu);
    board.reset();
    zyn::SetDeviceClassHook(nullptr);
    zyn::SetPCIeSystem(nullptr);
  }
};

void BM_GetData(benchmark::State& state) {
  Run run;
  if (!run.Open()) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<std::vector<int16_t>> targets(kChannels, std::vector<int16_t>(size_t(kRecords) * kSamples));
  void* pointers[8] = {targets[0].data(), targets[1].data()};
  for (auto _ : state) {
    state.PauseTiming();
    const bool acquired = run.Acquire();
    state.ResumeTiming();
    if (!acquired || ZYN_GetData(run.cu, 1, pointers, kRecords * kSamples, 2, 0, kRecords, 0x3, 0, kSamples, 0) != 1) {
      state.SkipWithError("readout failed");
      return;
    }
    benchmark::DoNotOptimize(targets[1].back());
  }
  if (targets[1].back() != int16_t(10000 + (kRecords - 1) * 100 + kSamples - 1))
    state.SkipWithError("the last sample is not the board's");
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void BM_MemcpySamples(benchmark::State& state) { benchsummary::CopyBytes(state, size_t(state.range(0))); }

BENCHMARK(BM_GetData)->Arg(kBytes)->UseRealTime()->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_MemcpySamples)->Arg(kBytes)->UseRealTime()->MinTime(0.3)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_MemcpySamples/", "BM_GetData/", "GetData / memcpy bytes per second");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"2050048"});
}

// A ZYN6 acquisition on the simulated PCIe board with a periodic trigger
// that keeps pace with the host, so that no per-record call paces it:
// through the parameter interface (ZYN_WaitForRecordBuffer and
// ZYN_ReturnRecordBuffer for the record of each of four channels) beside
// the bare transfer object's own wait and return over the same device and
// firmware model, and memcpy of the same bytes, for records of 16 KiB and
// 1 MiB. Reported: min/median/max real time of each and the ratios of the
// medians.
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

struct Run {
  zyntest::FakePCIeDriver driver;
  zyntest::ScopedThreadFakeClock clock; // the bring-up's sleeps pass at once
  std::unique_ptr<zyntest::Gen7Board> board;
  zyntest::Zyn6BoardParts parts;
  void* cu = nullptr;
  BenchZyn6* device = nullptr;
  std::shared_ptr<std::atomic<unsigned>> record = std::make_shared<std::atomic<unsigned>>(0);
  bool acquiring = false;

  bool Open(unsigned samples) {
    zyn::SetPCIeSystem(&driver);
    zyn::SetDeviceClassHook([](unsigned int product, HWIF* transport) -> ZYN* {
      return product == ZYN6::kProductId && transport ? new BenchZyn6(transport) : nullptr;
    });
    zyntest::Zyn6Variant v;
    v.channels = kChannels;
    board.reset(new zyntest::Gen7Board(driver, zyntest::profiles::Zyn6Board(v)));
    zyntest::PresetZyn6Board(*board, v, parts);
    cu = CreateZYNControlUnit();
    if (ZYNControlUnit_FindDevices(cu) != 1)
      return false;
    device = dynamic_cast<BenchZyn6*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(cu, 1)));
    if (device == nullptr)
      return false;
    // One ramp record of every armed channel each time the host finds the
    // stream empty.
    auto next = record;
    auto ramp = std::make_shared<std::vector<int16_t>>(samples);
    zyntest::Zyn6RecordsContinuously(*board, kChannels, kTransferSize,
                                     [next, ramp](uint32_t mask, zyntest::Gen3StreamWriter& w) {
                                       const unsigned r = (*next)++;
                                       for (unsigned c = 0; c < kChannels; ++c) {
                                         if (!(mask >> c & 1))
                                           continue;
                                         for (size_t i = 0; i < ramp->size(); ++i)
                                           (*ramp)[i] = int16_t(c * 1000 + r * 100 + i);
                                         zyntest::Gen3PacketFields f;
                                         f.channel = uint8_t(c);
                                         f.record_number = uint16_t(r);
                                         f.timestamp = 1000u * (r + 1);
                                         w.WriteRecord(f, ramp->data(), ramp->size() * 2);
                                       }
                                     });
    board->CompleteTransfersOnStatus();
    return true;
  }

  bool StartAcquisition(unsigned samples) {
    if (!Open(samples))
      return false;
    ZYNDataTransferParameters t;
    ZYNDataAcquisitionParameters a;
    ZYNDataReadoutParameters r;
    bool ok = ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t) == int(sizeof t);
    t.channel[0].nof_buffers = kTransferBuffers;
    t.channel[0].record_buffer_size = kTransferSize;
    ok = ok && ZYN_SetParameters(cu, 1, &t) == int(sizeof t);
    ok = ok && ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a) == int(sizeof a);
    for (unsigned c = 0; c < kChannels; ++c) {
      a.channel[c].nof_records = -1;
      a.channel[c].record_length = samples;
      a.channel[c].trigger_source = ZYN_EVENT_SOURCE_PERIODIC;
    }
    ok = ok && ZYN_SetParameters(cu, 1, &a) == int(sizeof a);
    ok = ok && ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r) == int(sizeof r);
    ok = ok && ZYN_SetParameters(cu, 1, &r) == int(sizeof r);
    acquiring = ok && ZYN_StartDataAcquisition(cu, 1) == 0;
    return acquiring;
  }

  ~Run() {
    if (acquiring)
      ZYN_StopDataAcquisition(cu, 1);
    if (cu)
      DeleteZYNControlUnit(cu);
    board.reset();
    zyn::SetDeviceClassHook(nullptr);
    zyn::SetPCIeSystem(nullptr);
  }
};

template <class Take>
void Records(benchmark::State& state, Take take) {
  for (auto _ : state)
    for (unsigned k = 0; k < kChannels; ++k)
      if (!take()) {
        state.SkipWithError("no record");
        return;
      }
  state.SetBytesProcessed(int64_t(kChannels) * state.iterations() * state.range(0));
}

void BM_BareDataPath(benchmark::State& state) {
  Run run;
  if (!run.StartAcquisition(unsigned(state.range(0) / 2))) {
    state.SkipWithError("setup failed");
    return;
  }
  ZYN6_DataTransfer& transfer = run.device->Transfer();
  Records(state, [&] {
    int channel = -1;
    void* buffer = nullptr;
    if (transfer.WaitForRecordBuffer(&channel, &buffer, 1000, nullptr) < 0)
      return false;
    transfer.ReturnRecordBuffer(channel, buffer);
    return true;
  });
}

void BM_ExportedAcquisition(benchmark::State& state) {
  Run run;
  if (!run.StartAcquisition(unsigned(state.range(0) / 2))) {
    state.SkipWithError("setup failed");
    return;
  }
  void* cu = run.cu;
  Records(state, [cu] {
    int channel = -1;
    void* buffer = nullptr;
    if (ZYN_WaitForRecordBuffer(cu, 1, &channel, &buffer, 1000, nullptr) < 0)
      return false;
    ZYN_ReturnRecordBuffer(cu, 1, channel, buffer);
    return true;
  });
}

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

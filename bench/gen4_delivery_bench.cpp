// Gen4 record delivery: the caller's wait, header read and return of each
// record, with the transfer thread cutting the buffers that the simulated
// firmware marks (it writes headers and markers, no samples) behind the
// fake PCIe driver. Records and record bytes per second, the bytes as a
// ratio to a PCIe Gen3 x8 link (7.9 GB/s, a fixed reference); and the CPU
// the polling transfer thread uses while no data arrives.
#include "Gen4Rig.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr double kPcieGen3x8BytesPerSecond = 7.9e9;

struct Rig {
  explicit Rig(int channels, int64_t record, int64_t buffer) {
    zyn::SetPCIeSystem(&driver);
    gen4.reset(new zyntest::Gen4Rig(driver, logger, channels));
    gen4->node->max_buffers = 512; // 16 record and 16 metadata buffers per channel, and the markers
    firmware = gen4->firmware.get();
    transfer = gen4->transfer.get();
    ZYNDataTransferParameters p;
    transfer->InitializeDataTransferParameters(p);
    // 15, not 16: the fake driver's mmap offsets wrap after 256 buffers.
    gen4->Layout(p, channels, 15, record, buffer, 64 * (buffer / record));
    ok = gen4->ok() && transfer->SetDataTransferParameters(p) == 6840;
    ok = ok && transfer->StartDataTransfer(zyntest::Gen4Rig::Configuration("SPD-07500")) == 0;
  }
  ~Rig() {
    firmware->Stop();
    transfer->StopDataTransfer();
    gen4.reset();
    zyn::SetPCIeSystem(nullptr);
  }

  zyntest::FakePCIeDriver driver;
  ZYNTraceLogger logger{0, 0, 0, "bench", "none"};
  std::unique_ptr<zyntest::Gen4Rig> gen4;
  zyntest::Gen4Firmware* firmware = nullptr;
  Gen4_DataTransfer* transfer = nullptr;
  bool ok = false;
};

// args: record bytes, channels
void BM_Gen4Delivery(benchmark::State& state) {
  const int64_t record = state.range(0);
  const int channels = static_cast<int>(state.range(1));
  Rig rig(channels, record, std::max<int64_t>(record, 262144));
  if (!rig.ok) {
    state.SkipWithError("setup failed");
    return;
  }
  rig.firmware->Start();
  uint64_t check = 0;
  for (auto _ : state) {
    int c = channels == 1 ? 0 : -1;
    void* b = nullptr;
    if (rig.transfer->WaitForRecordBuffer(&c, &b, 1000, nullptr) < 0) {
      std::string filled = "no record; buffers filled/unlocked:";
      for (int k = 0; k < channels; ++k)
        filled += " " + std::to_string(rig.firmware->BuffersFilled(k)) + "/" + std::to_string(rig.firmware->Unlocks(k));
      state.SkipWithError(filled.c_str());
      break;
    }
    auto* r = static_cast<ZYNGen4Record*>(b);
    check += r->header->RecordNumber;
    rig.transfer->ReturnRecordBuffer(c, r);
  }
  benchmark::DoNotOptimize(check);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * record);
  state.counters["ratio_to_pcie_gen3_x8"] = benchmark::Counter(static_cast<double>(record) / kPcieGen3x8BytesPerSecond,
                                                               benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Gen4Delivery)
    ->ArgNames({"record", "channels"})
    ->Args({4096, 1})
    ->Args({4096, 8})
    ->Args({65536, 1})
    ->Args({65536, 2})
    ->Args({65536, 4})
    ->Args({65536, 8})
    ->Args({262144, 1})
    ->Args({262144, 2})
    ->Args({262144, 4})
    ->Args({262144, 8})
    ->UseRealTime()
    ->MinTime(1.0);

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The transfer thread polls the markers without sleeping, yielding once per
// round: its CPU use while the board sends nothing, as a share of one core.
void BM_Gen4IdlePolling(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)), 4096, 262144);
  if (!rig.ok) {
    state.SkipWithError("setup failed");
    return;
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += ProcessCpuSeconds() - c0;
    wall += seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["transfer_thread_cores"] = cpu / wall;
}

BENCHMARK(BM_Gen4IdlePolling)->ArgNames({"channels"})->Arg(1)->Arg(8)->UseManualTime()->Iterations(5);

} // namespace

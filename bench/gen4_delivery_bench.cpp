// Gen4 record delivery: the caller's wait, header read and return of each
// record, with the transfer thread cutting the buffers that the simulated
// firmware marks (it writes headers and markers, no samples) behind the
// fake PCIe driver. Records and record bytes per second, the bytes as a
// ratio to a PCIe Gen3 x8 link (7.9 GB/s, a fixed reference); the same
// under contention, with one competing busy thread on each core of the
// bench's affinity mask; and the CPU the polling transfer thread uses
// while no data arrives.
#include "Gen4Rig.h"

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// One thread spinning on each core the bench may run on, each pinned to its
// core: the caller, the transfer thread and the firmware then share every
// core with a thread that never gives it up, as on a loaded host.
class BusyThreads {
public:
  BusyThreads() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0)
      return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &mask))
        continue;
      m_threads.emplace_back([this, cpu] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        uint64_t spins = 0;
        while (!m_stop.load(std::memory_order_relaxed))
          benchmark::DoNotOptimize(++spins);
      });
    }
  }
  ~BusyThreads() {
    m_stop.store(true);
    for (std::thread& t : m_threads)
      t.join();
  }
  int Count() const { return static_cast<int>(m_threads.size()); }

private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

// args: record bytes, channels, busy (one competing thread per core)
void BM_Gen4Delivery(benchmark::State& state) {
  const int64_t record = state.range(0);
  const int channels = static_cast<int>(state.range(1));
  Rig rig(channels, record, std::max<int64_t>(record, 262144));
  if (!rig.ok) {
    state.SkipWithError("setup failed");
    return;
  }
  std::unique_ptr<BusyThreads> busy(state.range(2) != 0 ? new BusyThreads : nullptr);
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
  state.counters["pcie_gen3_x8_GBps"] = kPcieGen3x8BytesPerSecond / 1e9;
  state.counters["busy_threads"] = busy ? busy->Count() : 0;
}

BENCHMARK(BM_Gen4Delivery)
    ->ArgNames({"record", "channels", "busy"})
    ->Args({4096, 1, 0})
    ->Args({4096, 8, 0})
    ->Args({65536, 1, 0})
    ->Args({65536, 2, 0})
    ->Args({65536, 4, 0})
    ->Args({65536, 8, 0})
    ->Args({262144, 1, 0})
    ->Args({262144, 2, 0})
    ->Args({262144, 4, 0})
    ->Args({262144, 8, 0})
    ->Args({4096, 1, 1})
    ->Args({4096, 8, 1})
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

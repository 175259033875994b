// The QuickPCIe ring on the fake driver: 128 KiB buffers handed out by the
// DMA interrupt thread (the fake fills each as the engine would) beside
// memcpy of the same bytes in the same run; the per-buffer overhead is the
// ring's time per buffer less that copy. Lock and unlock pairs of the
// inter-process lock table.
#include "FakeQPCIeDriver.h"
#include "MemcpyReference.h"
#include "hwif/QPCIe.h"
#include "hwif/QPCIeLibrary.h"
#include "hwif/QPCIeLocks.h"

#include <benchmark/benchmark.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

using namespace zyntest;

namespace {

constexpr unsigned kBuffer = 0x20000;

// Lock objects named for this run, unlinked afterwards.
struct LockNames {
  std::string sem = "/zyn_qpcie_bench_" + std::to_string(getpid()) + "_sem";
  std::string shm = "/zyn_qpcie_bench_" + std::to_string(getpid()) + "_shm";
  LockNames() { zyn::SetQPCIeLockNames(sem, shm); }
  ~LockNames() {
    sem_unlink(sem.c_str());
    shm_unlink(shm.c_str());
    zyn::SetQPCIeLockNames("", "");
  }
};

struct Rig {
  LockNames names;
  ScopedFakeQPCIeDriver driver;
  std::unique_ptr<qpcie> transport;
  explicit Rig(bool data) {
    driver->AddBoard(0x4023).no_data = !data;
    unsigned n = 0;
    zyn::qpcie_controlunit_find(&n);
    transport = std::make_unique<qpcie>(0);
    transport->Open();
    transport->SetupDMA();
    transport->ReceiveDataInit(int(kBuffer), 0);
  }
  ~Rig() {
    transport.reset();
    zyn::QPCIe_Uninit();
  }
};

// Argument 1: the fake writes every byte as the engine would; 0: the
// buffers complete unwritten, which leaves the ring's own cost.
void BM_RingBuffers(benchmark::State& state) {
  Rig rig(state.range(0) != 0);
  qpcie& t = *rig.transport;
  uint64_t buffers = 0;
  for (auto _ : state) {
    unsigned char* data = nullptr;
    unsigned bytes = 0;
    if (t.ReceiveDataFinish(int(kBuffer), &data, &bytes) != 1) {
      state.SkipWithError("the ring stopped");
      break;
    }
    benchmark::DoNotOptimize(data);
    ++buffers;
  }
  state.SetBytesProcessed(int64_t(buffers) * kBuffer);
  state.SetItemsProcessed(int64_t(buffers));
}
BENCHMARK(BM_RingBuffers)->Arg(1)->Arg(0)->UseRealTime();

BENCHMARK(benchsummary::MemcpyReference)->Arg(kBuffer);

void BM_LockUnlockPairs(benchmark::State& state) {
  LockNames names;
  zyn::plda_locks locks(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(locks.lock("dma_lock.0.1"));
    locks.unlock("dma_lock.0.1");
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LockUnlockPairs);

} // namespace

// The averaging stream thread's CPU time while no data arrives: a ZYN21
// with the averaging firmware on the simulated PCIe board runs without
// end, its board sends nothing, and the process CPU time over 200 ms of
// wall time is taken (the caller's thread sleeps meanwhile). Reported: CPU
// time per second of wall time; the reference is one busy core (1.0).
#include "FakePCIeDriver.h"
#include "SimClock.h"
#include "ZYNClock.h"
#include "Zyn21Board.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_AveragingThreadIdle(benchmark::State& state) {
  zyntest::ScopedFakePCIeDriver driver;
  zyntest::Zyn21Profile profile = zyntest::profiles::Zyn21();
  profile.firmware = zyntest::Zyn21Firmware::kFwmvr;
  zyntest::Zyn21Board board(driver.get(), profile);
  void* cu = nullptr;
  {
    // The bring-up's waits on a fake clock; the run on the real one.
    zyntest::ScopedSimClock clock;
    cu = CreateZYNControlUnit();
    if (ZYNControlUnit_FindDevices(cu) != 1 || ZYN_MVRSetupWFA(cu, 1, 1152, 0, 0, 4, 0xFFFFFFFF) != 1) {
      state.SkipWithError("no averaging device");
      DeleteZYNControlUnit(cu);
      return;
    }
  }
  if (ZYN_MVRStartWFA(cu, 1, nullptr, 0x3, 0) != 1) {
    state.SkipWithError("the run did not start");
    DeleteZYNControlUnit(cu);
    return;
  }
  double fraction = 0;
  for (auto _ : state) {
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    fraction = cpu / wall;
    state.SetIterationTime(wall);
  }
  state.counters["cpu_per_wall_second"] = fraction;
  state.counters["one_core"] = 1.0;
  ZYN_MVRStopWFA(cu, 1);
  ZYN_MVRWaitForWFACompletion(cu, 1);
  DeleteZYNControlUnit(cu);
}

BENCHMARK(BM_AveragingThreadIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

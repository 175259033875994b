// The whole open of a simulated ZYN43 or ZYN47 through the control unit's
// search, and a whole configuration applied with one top-level Set, both
// through the exported functions. Each register access is a PCIe round
// trip, so the counts are what the two cost on the bus. Beside each count,
// its yardstick from the same run: the number of distinct registers the
// work wrote, what writing each of them once would take (ratio = accesses
// / registers written). Times per run beside them; the
// fake clock takes the fixed waits of the open.
#include "Gen4BenchSupport.h"
#include "ZYNApi.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace zyntest;

namespace {

const Gen4BoardProfile& Profile(bool zyn43) {
  static const Gen4BoardProfile p43 = profiles::Zyn43Board(), p47 = profiles::Zyn47Board();
  return zyn43 ? p43 : p47;
}

void BM_Gen4WholeOpen(benchmark::State& state) {
  ScopedSimClock clock;
  const bool zyn43 = state.range(0) == 43;
  uint64_t accesses = 0, distinct = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A driver of its own per run: the search lists every board it holds.
    auto driver = std::make_unique<ScopedFakePCIeDriver>();
    auto board = std::make_unique<Gen4Board>(driver->get(), Profile(zyn43));
    board->board().ClearWriteLog();
    const uint64_t before = board->board().HostAccesses();
    state.ResumeTiming();
    void* cu = CreateZYNControlUnit();
    const int found = ZYNControlUnit_FindDevices(cu);
    state.PauseTiming();
    accesses += board->board().HostAccesses() - before;
    distinct += DistinctRegisters(board->board().WriteLog());
    ++runs;
    DeleteZYNControlUnit(cu);
    board.reset();
    driver.reset();
    state.ResumeTiming();
    if (found != 1)
      state.SkipWithError("the board was not opened");
  }
  state.counters["accesses"] = double(accesses) / double(runs);
  state.counters["registers_written"] = double(distinct) / double(runs);
  state.counters["ratio"] = double(accesses) / double(distinct);
}
BENCHMARK(BM_Gen4WholeOpen)->Arg(43)->Arg(47)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Gen4WholeConfiguration(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  const bool zyn43 = state.range(0) == 43;
  auto board = std::make_unique<Gen4Board>(driver.get(), Profile(zyn43));
  void* cu = CreateZYNControlUnit();
  if (ZYNControlUnit_FindDevices(cu) != 1) {
    state.SkipWithError("the board was not opened");
    DeleteZYNControlUnit(cu);
    return;
  }
  std::unique_ptr<ZYNParameters> top(new ZYNParameters);
  ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_TOP, top.get());
  uint64_t accesses = 0, distinct = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    board->board().ClearWriteLog();
    const uint64_t before = board->board().HostAccesses();
    state.ResumeTiming();
    const int set = ZYN_SetParameters(cu, 1, top.get());
    state.PauseTiming();
    accesses += board->board().HostAccesses() - before;
    distinct += DistinctRegisters(board->board().WriteLog());
    ++runs;
    state.ResumeTiming();
    if (set != int(sizeof(ZYNParameters)))
      state.SkipWithError("the configuration was refused");
  }
  state.counters["accesses"] = double(accesses) / double(runs);
  state.counters["registers_written"] = double(distinct) / double(runs);
  state.counters["ratio"] = double(accesses) / double(distinct);
  DeleteZYNControlUnit(cu);
}
BENCHMARK(BM_Gen4WholeConfiguration)->Arg(43)->Arg(47)->Unit(benchmark::kMicrosecond)->Iterations(20);

// A whole configuration as JSON text: written by Get (arg 1 = 0) or read
// and applied by Set (arg 1 = 1), beside the binary Set above.
void BM_Gen4WholeConfigurationText(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  const bool zyn43 = state.range(0) == 43;
  const bool set = state.range(1) != 0;
  auto board = std::make_unique<Gen4Board>(driver.get(), Profile(zyn43));
  void* cu = CreateZYNControlUnit();
  std::vector<char> text(1 << 20);
  const int written = ZYNControlUnit_FindDevices(cu) == 1
                          ? ZYN_GetParametersString(cu, 1, ZYN_PARAMETER_ID_TOP, text.data(), text.size(), 0)
                          : -1;
  if (written <= 0) {
    state.SkipWithError("no configuration text");
    DeleteZYNControlUnit(cu);
    return;
  }
  const unsigned long length = static_cast<unsigned long>(written - 1);
  for (auto _ : state) {
    const int rc = set ? ZYN_SetParametersString(cu, 1, text.data(), length)
                       : ZYN_GetParametersString(cu, 1, ZYN_PARAMETER_ID_TOP, text.data(), text.size(), 0);
    if (rc <= 0)
      state.SkipWithError("the text form failed");
  }
  state.counters["text_bytes"] = double(length);
  DeleteZYNControlUnit(cu);
}
BENCHMARK(BM_Gen4WholeConfigurationText)
    ->Args({43, 0})
    ->Args({43, 1})
    ->Args({47, 0})
    ->Args({47, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);

} // namespace

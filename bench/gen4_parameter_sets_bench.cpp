// Register accesses of applying the acquisition set (every channel
// recording), the transfer set and the signal-processing set (gain and
// offset, sample skip, FIR filter, averaging, baseline stabilisation) to a
// ZYN43 and a ZYN47 on the simulated boards, once on a device fresh from
// its open and again with the same sets. Each access is a round trip over PCIe.
// Beside the counts the least the same work can take: one write per
// distinct register the first application changes. Reported: accesses,
// the reference, their ratio, and the time of one application of the
// three sets.
#include "Gen4BenchSupport.h"

#include <benchmark/benchmark.h>

using namespace zyntest;

namespace {

struct Sets {
  ZYNDataAcquisitionParameters acquisition;
  ZYNDataTransferParameters transfer;
  ZYNSignalProcessingParameters signal_processing;
};

bool Apply(ZYNGen4& p, const Sets& s) {
  return p.SetParameters(&s.acquisition) == int(sizeof s.acquisition) &&
         p.SetParameters(&s.transfer) == int(sizeof s.transfer) &&
         p.SetParameters(&s.signal_processing) == int(sizeof s.signal_processing);
}

void BM_Gen4ParameterSets(benchmark::State& state) {
  ScopedSimClock clock;
  ScopedFakePCIeDriver driver;
  const bool again = state.range(1) != 0;
  const Gen4BoardProfile profile = ProductProfile(state.range(0));
  uint64_t accesses = 0, reference = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<Gen4BenchDevice>(driver.get(), profile);
    SimBoard& board = rig->board->board();
    ZYNGen4& parameters = *rig->device;
    const bool opened = parameters.Open() == 1;
    Sets sets;
    parameters.InitializeParameters(ZYN_PARAMETER_ID_DATA_ACQUISITION, &sets.acquisition);
    parameters.InitializeParameters(ZYN_PARAMETER_ID_DATA_TRANSFER, &sets.transfer);
    parameters.InitializeParameters(ZYN_PARAMETER_ID_SIGNAL_PROCESSING, &sets.signal_processing);
    // The averaging firmware records every channel alike.
    for (auto& c : sets.acquisition.channel) {
      c.nof_records = 4;
      c.record_length = 1024;
    }
    auto changed = [&board] {
      const size_t written = DistinctRegisters(board.WriteLog());
      board.ClearWriteLog();
      return written;
    };
    board.ClearWriteLog();
    bool ok = opened;
    if (again) {
      ok = Apply(parameters, sets) && ok;
      reference += changed();
    }
    const uint64_t before = board.HostAccesses();
    state.ResumeTiming();
    ok = Apply(parameters, sets) && ok;
    state.PauseTiming();
    accesses += board.HostAccesses() - before;
    if (!again)
      reference += changed();
    ++runs;
    rig.reset();
    state.ResumeTiming();
    if (!ok)
      state.SkipWithError("a set was refused");
  }
  state.counters["accesses"] = double(accesses) / double(runs);
  state.counters["reference"] = double(reference) / double(runs);
  state.counters["ratio"] = reference ? double(accesses) / double(reference) : 0.0;
}
BENCHMARK(BM_Gen4ParameterSets)
    ->ArgNames({"product", "again"})
    ->Args({43, 0})
    ->Args({43, 1})
    ->Args({47, 0})
    ->Args({47, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(5);

} // namespace

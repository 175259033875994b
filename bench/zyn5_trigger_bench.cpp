// Register accesses of a full ZYN5 trigger set-up as a device hands it to
// the trigger module driver: channel and auxiliary sources, edges, the
// trigger outputs and the 32 IDELAY lines of the external trigger (measured,
// then walked to their taps). Beside the count the least the same work can
// take: one write per distinct register the set-up changes. Reported:
// accesses, the reference, their ratio, and the time of the set-up.
#include "SimBoard.h"
#include "SimClock.h"
#include "SimRegisterAdaptor.h"
#include "ZYN5Modules/ZYN5_DataTrig.h"
#include "ZYNTraceLogger.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <set>

using namespace zyntest;

namespace {

constexpr uint32_t kBase = 0x40000;

// The trigger module's IDELAY: one tap per line, shown for the selected line
// and moved by each load; the controller is ready at once. Even lines start
// 1200 ps (24 taps) ahead of odd ones.
struct Rig {
  Rig() : regs(board), logger(0, 0, 0, "bench", "none") {
    board.Poke(kBase, 0);
    board.Poke(kBase + 4, 5u << 16 | 5);
    for (uint32_t line = 0; line < 32; line += 2)
      taps[line] = 24;
    board.OnWrite(kBase + 0x0C, [this](uint32_t, uint32_t old, uint32_t& v) {
      if ((v >> 29 & 1) && !(old >> 29 & 1))
        taps[v & 0x1F] = (v >> 5) & 0x1FF;
    });
    board.OnRead(kBase + 0x0C,
                 [this](uint32_t, uint32_t& v) { v = (v & ~(0x1FFu << 14)) | taps[v & 0x1F] << 14 | 1u << 28; });
  }
  SimBoard board;
  SimRegisterAdaptor regs;
  ZYNTraceLogger logger;
  std::map<uint32_t, uint32_t> taps;
};

// Returns the number of calls that failed.
int Configure(ZYN5_DataTrig& t) {
  int failed = 0;
  auto check = [&](int rc) { failed += rc != 1; };
  for (unsigned channel = 1; channel <= 4; ++channel)
    check(t.SelectChannelTrigger(channel, channel + 1));
  check(t.SelectAuxTrigger(2));
  for (unsigned slot = 0; slot < 6; ++slot)
    check(t.SetTriggerEdge(slot, slot % 3));
  for (int output : {0, 1, 12}) {
    check(t.SetTrigoutSource(output, 3));
    check(t.InvertTrigout(output, output == 1));
    check(t.SetupTrigoutPulser(output, true, 64));
    check(t.SetTrigoutEdgeMask(output, true, false));
    check(t.TrigoutEnable(output, true));
  }
  check(t.SetExternalTriggerDelay(4));
  check(t.SetupTriggerIdelays(5e9));
  return failed;
}

void BM_Zyn5TriggerSetup(benchmark::State& state) {
  ScopedSimClock clock;
  uint64_t accesses = 0, runs = 0;
  size_t changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<Rig>();
    ZYN5_DataTrig trig(&rig->regs, &rig->logger);
    if (!trig.Init(kBase) || !trig.SetParameters(4, 16)) {
      state.ResumeTiming();
      state.SkipWithError("the module did not bind");
      break;
    }
    rig->board.ClearWriteLog();
    const uint64_t before = rig->board.HostAccesses();
    state.ResumeTiming();
    const int failed = Configure(trig);
    state.PauseTiming();
    accesses += rig->board.HostAccesses() - before;
    if (failed != 0) {
      state.ResumeTiming();
      state.SkipWithError("a set-up call failed");
      break;
    }
    if (runs++ == 0) {
      std::set<uint32_t> seen;
      for (const auto& w : rig->board.WriteLog())
        seen.insert(w.first);
      changed = seen.size();
    }
    rig.reset();
    state.ResumeTiming();
  }
  if (runs == 0)
    return;
  state.counters["accesses"] = double(accesses) / double(runs);
  state.counters["reference"] = double(changed);
  state.counters["ratio"] = double(accesses) / double(runs) / double(changed);
}
BENCHMARK(BM_Zyn5TriggerSetup)->Unit(benchmark::kMicrosecond);

} // namespace

// qlevcal over simulated boards, as its own process: ZYN_SIM_SCENARIO picks
// the boards ("zyn43" by default, "two-zyn43", "other-models") and events
// ("sigint": SIGINT arrives during the record loop). With
// ZYN_SIM_SIGINT_AT=<step> the run says "at <step>" on stderr when it gets
// there and holds until a SIGINT from outside has arrived.
#include "QlevCal.h"
#include "QlevSimulation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>

int main(int argc, char** argv) {
  const char* env = std::getenv("ZYN_SIM_SCENARIO");
  const std::string scenario = env ? env : "zyn43";
  qlevtest::PulseModel model;
  model.record_length = 25600;
  model.peaks.clear();
  for (double p = 1400; p < 25500; p += 2000)
    model.peaks.push_back(p);
  model.reflection_delay = 40;
  model.cutoff = 1000;
  model.sampling_rate = 1e9;
  const qlevtest::PulseRecords records = qlevtest::MakePulseRecords(model);

  qlevtest::QlevSimulation simulation;
  if (scenario == "other-models") {
    simulation.AddOtherModel();
  } else {
    simulation.AddZyn43(records);
    if (scenario == "two-zyn43")
      simulation.AddZyn43(records);
    if (scenario == "sigint")
      simulation.sigint_at_wait = 30;
  }
  if (const char* at = std::getenv("ZYN_SIM_SIGINT_AT")) {
    const std::string wanted = at;
    qlev::g_qlevcal_step = [wanted](const std::string& step) {
      if (step != wanted)
        return;
      std::fprintf(stderr, "at %s\n", step.c_str());
      std::fflush(stderr);
      // Any thread may take the signal, so the flag is looked at rather
      // than waited for; the wait ends with the signal, not a time.
      while (!qlev::g_qlevcal_stop)
        poll(nullptr, 0, 5);
    };
  }
  return qlev::QlevCalMain(argc, argv);
}

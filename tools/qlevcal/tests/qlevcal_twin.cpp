// qlevcal over simulated boards, as its own process: ZYN_SIM_SCENARIO picks
// the boards ("zyn43" by default, "two-zyn43", "other-models") and events
// ("sigint": SIGINT arrives during the record loop).
#include "QlevCal.h"
#include "QlevSimulation.h"

#include <cstdlib>
#include <cstring>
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
  return qlev::QlevCalMain(argc, argv);
}

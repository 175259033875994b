// zynupdater_legacy over the boards of a scenario (see SimScenario.h); the
// monitor mode serves on ZYN_SIM_MONITOR_PORT when that is set.
#include "LegacyMain.h"
#include "SimScenario.h"
#include "StandardStreams.h"
#include "ZYNConstants.h"

#include <cstdlib>

int main(int argc, char** argv) {
  zynupdater::HoldStandardDescriptors();
  uint16_t port = zyn::kMonitorPort;
  if (const char* text = std::getenv("ZYN_SIM_MONITOR_PORT")) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > 0 && value <= 65535)
      port = uint16_t(value);
  }
  return zynupdater_test::RunSimTwin(argc, argv, [port](int n, char** args) {
    zynlegacy::LegacyConsole console;
    console.lock_folder = zynupdater_test::ProgramLockFolder();
    return zynupdater::SayIfOutputLost("zynupdater_legacy", zynlegacy::LegacyMain(n, args, port, console));
  });
}

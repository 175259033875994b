#include "LegacyMain.h"

#include "ZynMonitor.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace zynlegacy {

namespace {

constexpr const char* kEdition = "2023.1";

void Banner() {
  const std::string rule(67, '=');
  std::printf("%s\nZYNUpdater - ZYN Firmware Configuration Utility (%s)\n%s\n", rule.c_str(), kEdition, rule.c_str());
}

} // namespace

int LegacyMain(int argc, char** argv, uint16_t monitorPort) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  Banner();
  if (argc >= 2 && std::strcmp(argv[1], "zynmon") == 0) {
    // The client table alone is large.
    auto state = std::make_unique<zynmon::MonitorState>();
    return zynmon::ZynmonMode(argc, argv, monitorPort, *state);
  }
  std::printf("ERROR: The letter commands are not available in this build.\n");
  std::printf("\nINFO : Finished");
  return 1;
}

} // namespace zynlegacy

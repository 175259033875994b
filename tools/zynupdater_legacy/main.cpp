#include "LegacyMain.h"

#include "StandardStreams.h"
#include "ZYNConstants.h"

int main(int argc, char** argv) {
  zynupdater::HoldStandardDescriptors();
  return zynupdater::SayIfOutputLost("zynupdater_legacy", zynlegacy::LegacyMain(argc, argv, zyn::kMonitorPort));
}

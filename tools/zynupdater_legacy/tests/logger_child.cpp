// One device-library trace logger sending three messages to the monitor at
// the port given, then telling by its exit status whether it stayed
// connected (0) or not (3).
#include "ZYNTraceLogger.h"

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  zyn::SetMonitorPortForTest(static_cast<uint16_t>(std::atoi(argv[1])));
  ZYNTraceLogger log(0xAB, 0xC0FFEE, 3, "ZYN43", "PCIe");
  log.LogMessage(ZYN_TRACE_LEVEL_INFO, "first message\n");
  log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "second message\n");
  log.LogMessage(ZYN_TRACE_LEVEL_WARNING, "third message\n");
  return log.IsMonitorConnected() ? 0 : 3;
}

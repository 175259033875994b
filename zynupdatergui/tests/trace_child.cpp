// A traced process: the device library's own trace logger, pointed at the
// port of the first argument. The second names what it does: "plain" logs
// an error, a warning and an info line; "plot" also asks for a block of its
// memory to be plotted; "uid:<n>" first becomes user n. Prints whether the
// logger kept its link.
#include <ZYNTraceLogger.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3)
    return 2;
  const char* mode = argv[2];
  if (std::strncmp(mode, "uid:", 4) == 0) {
    const uid_t uid = static_cast<uid_t>(std::atoi(mode + 4));
    if (setgid(uid) != 0 || setuid(uid) != 0)
      return 3;
  }
  zyn::SetMonitorPortForTest(static_cast<uint16_t>(std::atoi(argv[1])));
  const unsigned long long address = 0x20005, unit = 0xC0FFEE, number = 2;
  ZYNTraceLogger log(address, unit, number, "4", "USB3");
  log.LogMessage(1, "first error\n");
  log.LogMessage(2, "a warning\n");
  log.LogMessage(3, "some info\n");
  static int16_t samples[4096];
  if (std::strcmp(mode, "plot") == 0) {
    log.LogMessageNoLevel("RunCmd( 1, Triggered_Streaming_Record, %p, %d, int16, %d);\n", static_cast<void*>(samples),
                          int(sizeof samples), 1);
    log.LogMessageNoLevel("%s", "");
    log.LogMessage(3, "after the plot\n");
  }
  std::printf("connected=%d pointer=%p\n", log.IsMonitorConnected() ? 1 : 0, static_cast<void*>(samples));
  return 0;
}

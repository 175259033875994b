// A traced program that asks the monitor of the first argument's port to
// plot a block of its memory through the device library's exported call,
// says when the call returned, and keeps the block until its input ends.
#include <ZYNApi.h>
#include <ZYNTraceLogger.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  zyn::SetMonitorPortForTest(static_cast<uint16_t>(std::atoi(argv[1])));
  static int16_t block[4096];
  for (int i = 0; i < 4096; ++i)
    block[i] = static_cast<int16_t>((i * 37) % 2001 - 1000);
  void* cu = CreateZYNControlUnit();
  std::printf("pointer=%p\n", static_cast<void*>(block));
  std::fflush(stdout);
  const int rc = ZYNControlUnit_PlotAssist(cu, "block", block, sizeof block, 4096, "int16");
  std::printf("returned=%d\n", rc);
  std::fflush(stdout);
  char c;
  while (::read(0, &c, 1) > 0) {}
  DeleteZYNControlUnit(cu);
  return 0;
}

// Log calls per second of one trace logger, with a trace file open and with
// neither file nor monitor; references: the same line written with one
// plain write() to the same kind of file, and a bare lock/unlock pair.
#include "ZYNTraceLogger.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string TempPath() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/zynbench.XXXXXX";
  int fd = mkstemp(&templ[0]);
  if (fd >= 0)
    close(fd);
  return templ;
}

const unsigned long long kZero = 0;

void BM_LogWithTraceFile(benchmark::State& state) {
  std::string path = TempPath();
  ZYNTraceLogger logger(kZero, kZero, kZero, "ZYNCU", "NA");
  logger.OpenLog(path.c_str(), 3, 0, state.range(0) != 0);
  int i = 0;
  for (auto _ : state)
    logger.LogMessage(3, "Created info entry for USB ZYN with pID %04X.\n", ++i);
  state.SetItemsProcessed(state.iterations());
  logger.CloseLog();
  unlink(path.c_str());
}
BENCHMARK(BM_LogWithTraceFile)->Arg(0)->Arg(1)->ArgName("timestamps");

void BM_Reference_PlainWriteOfTheLine(benchmark::State& state) {
  std::string path = TempPath();
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_TRUNC);
  int i = 0;
  char line[128];
  for (auto _ : state) {
    int n = snprintf(line, sizeof line, "INFO : Created info entry for USB ZYN with pID %04X.\n", ++i);
    benchmark::DoNotOptimize(write(fd, line, static_cast<size_t>(n)));
  }
  state.SetItemsProcessed(state.iterations());
  close(fd);
  unlink(path.c_str());
}
BENCHMARK(BM_Reference_PlainWriteOfTheLine);

void BM_LogWithoutFileOrMonitor(benchmark::State& state) {
  ZYNTraceLogger logger(kZero, kZero, kZero, "ZYNCU", "NA");
  int i = 0;
  for (auto _ : state)
    logger.LogMessage(3, "Created info entry for USB ZYN with pID %04X.\n", ++i);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogWithoutFileOrMonitor);

void BM_Reference_LockUnlock(benchmark::State& state) {
  mutex m;
  for (auto _ : state) {
    m.lock();
    benchmark::ClobberMemory();
    m.unlock();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reference_LockUnlock);

} // namespace

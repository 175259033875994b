#include "Waits.h"

#include "SimClock.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace zyntest {

bool WaitUntil(const std::function<bool()>& holds, std::chrono::nanoseconds bound) {
  // On simulated time the wait looks whenever everything else waits.
  if (SimClock* sim = SimClock::Current())
    return sim->Poll(holds, uint64_t(bound.count()));
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (holds())
      return true;
    if (std::chrono::steady_clock::now() >= end)
      return holds();
    // Short enough not to slow a quick answer, long enough to leave the
    // core to the thread that publishes.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

namespace {
// The state letter of /proc/self/task/<tid>/stat, 0 when unreadable.
char ThreadState(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(in, line))
    return 0;
  // "pid (name) S ...": the name may hold spaces and parentheses.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

} // namespace

bool ThreadSleepsWithin(pid_t tid, std::chrono::nanoseconds bound) {
  return WaitUntil([&] { return ThreadState(tid) == 'S'; }, bound);
}

bool ThreadWaitsOnAFutexWithin(pid_t tid, std::chrono::nanoseconds bound) {
  return WaitUntil(
      [&] {
        // The first field of .../syscall is the number of the call the
        // thread is blocked in; it is read after the state, so a thread seen
        // sleeping in a futex wait was there at both looks.
        if (ThreadState(tid) != 'S')
          return false;
        std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
        long number = -1;
        return bool(in >> number) && number == SYS_futex && ThreadState(tid) == 'S';
      },
      bound);
}

} // namespace zyntest

// Linked into every Qt test program (and the probe preloaded into the
// shipped program) as an object of its own, so it is there without a
// reference. The leak checker stops and scans every thread of the
// process after the last static destructor. Qt's threads are detached:
// QThread::wait() (the D-Bus connection thread's, in a static destructor)
// returns while the thread still tears its thread-local storage down, and a
// check that meets that teardown crashes the checker itself ("Tracer caught
// signal 11"). This object is constructed before main, so its destructor
// runs after every static destructor registered later: it lets the other
// threads go before the check.
#include <dirent.h>
#include <sched.h>

#include <chrono>

namespace {

int Tasks() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir)
    return 1;
  int n = 0;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.')
      ++n;
  closedir(dir);
  return n;
}

struct ThreadsGoneAtExit {
  ~ThreadsGoneAtExit() {
    // A thread that never ends is the program's fault, not a reason to hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Tasks() > 1 && std::chrono::steady_clock::now() < until)
      sched_yield();
  }
} threads_gone_at_exit;

} // namespace

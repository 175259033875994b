#include "WriteStop.h"

#include <atomic>
#include <csignal>

namespace zynupdater {

namespace {

// Any thread may take the signal; a lock-free atomic is safe in a handler
// and seen by the thread that writes.
std::atomic<int> g_stop{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set in a signal handler");
int g_depth = 0;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previous[3];

extern "C" void OnStopSignal(int signal) {
  if (g_stop.load() != 0) {
    // The second one: the default action, delivered once this handler
    // returns (the three are blocked while it runs).
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  g_stop.store(signal);
}

} // namespace

WriteStopGuard::WriteStopGuard() {
  if (g_depth++ != 0)
    return;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals)
    sigaddset(&action.sa_mask, s);
  // Board transfers resume rather than fail half-way; the write loops poll
  // the flag between pages.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i)
    sigaction(kSignals[i], &action, &g_previous[i]);
}

WriteStopGuard::~WriteStopGuard() {
  if (--g_depth != 0)
    return;
  for (int i = 0; i < 3; ++i)
    sigaction(kSignals[i], &g_previous[i], nullptr);
}

int StopSignal() { return g_stop.load(); }

const char* StopSignalName() {
  switch (g_stop.load()) {
  case SIGTERM:
    return "SIGTERM";
  case SIGINT:
    return "SIGINT";
  case SIGHUP:
    return "SIGHUP";
  default:
    return "no signal";
  }
}

} // namespace zynupdater

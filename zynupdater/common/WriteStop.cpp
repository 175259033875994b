#include "WriteStop.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace zynupdater {

namespace {

// Any thread may take the signal; a lock-free atomic is safe in a handler
// and seen by the thread that writes.
std::atomic<int> g_stop{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set in a signal handler");
std::atomic<bool> g_asked{false};
int g_depth = 0;
// The first three are a person's request; the others come from an output
// that failed and repeat with every later line.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ};
constexpr int kCount = int(sizeof kSignals / sizeof kSignals[0]);
struct sigaction g_previous[kCount];

bool Asked(int signal) { return signal == SIGTERM || signal == SIGINT || signal == SIGHUP; }

// What a person is told at once: a page or an erase request can take
// seconds on a board. Standard error, as it is unbuffered: a write here
// cannot overtake or split text the program still holds for its output.
void SayStopping(int signal) {
  static const char kTerm[] = "\nINFO: Caught SIGTERM, stopping after this page.\n";
  static const char kInt[] = "\nINFO: Caught SIGINT, stopping after this page.\n";
  static const char kHup[] = "\nINFO: Caught SIGHUP, stopping after this page.\n";
  const char* text = signal == SIGTERM ? kTerm : signal == SIGINT ? kInt : kHup;
  const size_t length = signal == SIGTERM ? sizeof kTerm - 1 : signal == SIGINT ? sizeof kInt - 1 : sizeof kHup - 1;
  const int saved = errno;
  if (write(STDERR_FILENO, text, length) < 0) {}
  errno = saved;
}

extern "C" void OnStopSignal(int signal) {
  if (!Asked(signal)) {
    int none = 0;
    g_stop.compare_exchange_strong(none, signal);
    return;
  }
  // A repeat (an impatient second Ctrl-C) is the same stop: ending the run
  // now would cut the lines that say what it left and the way back.
  if (g_asked.exchange(true))
    return;
  int none = 0;
  g_stop.compare_exchange_strong(none, signal);
  SayStopping(signal);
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
  for (int i = 0; i < kCount; ++i)
    sigaction(kSignals[i], &action, &g_previous[i]);
}

WriteStopGuard::~WriteStopGuard() {
  if (--g_depth != 0)
    return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < kCount; ++i) {
    // After a stop the run still prints what it left and ends with its
    // failure status: neither an output gone by then nor a repeated signal
    // may end it first.
    const bool keep_ignored = g_stop.load() != 0;
    sigaction(kSignals[i], keep_ignored ? &ignore : &g_previous[i], nullptr);
  }
}

int StopSignal() { return g_stop.load(); }

void MoveOutputToStderrIfGone() {
  // A buffered line not yet written shows the failure only when flushed.
  std::fflush(stdout);
  if (!std::ferror(stdout))
    return;
  if (dup2(STDERR_FILENO, STDOUT_FILENO) >= 0)
    std::clearerr(stdout);
}

const char* StopSignalName() {
  switch (g_stop.load()) {
  case SIGTERM:
    return "SIGTERM";
  case SIGINT:
    return "SIGINT";
  case SIGHUP:
    return "SIGHUP";
  case SIGPIPE:
    return "SIGPIPE";
  case SIGXFSZ:
    return "SIGXFSZ";
  default:
    return "no signal";
  }
}

} // namespace zynupdater

/*
 * Supplies the default clock, built on CLOCK_MONOTONIC, and the process-wide pointer through which
 * clock() hands out that clock or a replacement. Relative waits become absolute monotonic
 * deadlines, and conditions must come from MakeCondition so that their time base matches.
 * Deadline::ClipMs asks the clock in use, so it follows a replacement as well.
 */
#include "ZYNClock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace zyn {
namespace {

// Splits into whole seconds and a remainder below one second, as timespec requires: 1500000000 ns
// becomes 1 s and 500000000 ns.
timespec ToTimespec(uint64_t ns) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(ns / 1000000000ull);
  ts.tv_nsec = static_cast<long>(ns % 1000000000ull);
  return ts;
}

uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

class SystemClock final : public Clock {
public:
  uint64_t NowNs() override { return MonotonicNs(); }

  void SleepNs(uint64_t ns) override {
    timespec ts = ToTimespec(ns);
    // An interrupted nanosleep writes the remaining time back into ts, so the retry sleeps only
    // the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
  }

  int SemTimedWait(sem_t* sem, unsigned int ms) override {
    // Monotonic deadline: a step of the wall clock must not stretch the wait.
    timespec deadline = ToTimespec(MonotonicNs() + static_cast<uint64_t>(ms) * 1000000ull);
    for (;;) {
      // The deadline is absolute, so retrying after a signal does not lengthen the wait.
      if (sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) == 0)
        return 0;
      if (errno != EINTR)
        return errno;
    }
  }

  int CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override {
    timespec deadline = ToTimespec(deadline_ns);
    return pthread_cond_timedwait(cond, mutex, &deadline);
  }
};

SystemClock g_system_clock;
std::atomic<Clock*> g_clock{&g_system_clock};

} // namespace

unsigned int Deadline::ClipMs(unsigned int ms) const {
  if (!IsSet())
    return ms;
  const uint64_t now = clock().NowNs();
  const uint64_t left = m_ns > now ? (m_ns - now) / 1000000ull : 0;
  if (ms != 0 && ms <= left)
    return ms;
  // Reached when ms is 0 or exceeds what is left. With 250 ms left, 0 and 400 both give 250, while
  // 100 was returned unchanged above; a passed deadline gives 1.
  return left > 1 ? unsigned(left < 0xFFFFFFFFull ? left : 0xFFFFFFFFull) : 1u;
}

namespace detail {
std::atomic<bool> g_clock_watches_threads{false};
}

Clock& clock() { return *g_clock.load(std::memory_order_acquire); }

void SetClock(Clock* c) {
  Clock* next = c ? c : &g_system_clock;
  // Off before the clock goes, on only once it is in place.
  detail::g_clock_watches_threads.store(false, std::memory_order_seq_cst);
  g_clock.store(next, std::memory_order_seq_cst);
  detail::g_clock_watches_threads.store(next->WatchesThreads(), std::memory_order_seq_cst);
}

int MakeCondition(pthread_cond_t* cond) {
  pthread_condattr_t attr;
  int rc = pthread_condattr_init(&attr);
  if (rc != 0)
    return rc;
  // pthread_cond_timedwait measures its deadline on the condition's own clock, which would
  // otherwise be the wall clock.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  rc = pthread_cond_init(cond, &attr);
  pthread_condattr_destroy(&attr);
  return rc;
}

} // namespace zyn

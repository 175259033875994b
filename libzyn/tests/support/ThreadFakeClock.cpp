/*
 * Lets real threads signal each other while time is simulated. A wait blocks for a capped real
 * time, and only when that runs out is fake time moved on to the deadline. SleepNs, CondWaitUntil
 * and SemTimedWait let the simulated hardware settle before they move time; ThreadWaitUntil does
 * not.
 */
#include "ThreadFakeClock.h"

#include "Waits.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace zyntest {

namespace {
// The time ns from now on the given system clock.
timespec In(clockid_t id, uint64_t ns) {
  timespec ts;
  clock_gettime(id, &ts);
  // The carry keeps tv_nsec below a second, as timed waits demand: 0.9 s plus 1.2 s gives 2 more
  // seconds and 100000000 ns.
  uint64_t total = uint64_t(ts.tv_nsec) + ns % 1000000000ull;
  ts.tv_sec += time_t(ns / 1000000000ull + total / 1000000000ull);
  ts.tv_nsec = long(total % 1000000000ull);
  return ts;
}
} // namespace

void ThreadFakeClock::Settle() {
  if (settled && !settled())
    WaitUntil(settled, std::chrono::nanoseconds(real_wait_cap_ns));
}

void ThreadFakeClock::SleepNs(uint64_t ns) {
  Settle();
  if (pace == 0) {
    FakeClock::SleepNs(ns);
    return;
  }
  Advance(ns);
  NoteWait(ns);
  Pace(ns);
}

int ThreadFakeClock::CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) {
  uint64_t now = NowNs();
  if (now >= deadline_ns)
    return ETIMEDOUT;
  timespec ts = In(CLOCK_MONOTONIC, std::min<uint64_t>(deadline_ns - now, real_wait_cap_ns));
  int r = pthread_cond_timedwait(cond, mutex, &ts);
  if (r == ETIMEDOUT) {
    // The mutex is held again here, so settled must not need it.
    Settle();
    // Other threads may have moved the time meanwhile; only what is left is added.
    uint64_t later = NowNs();
    if (later < deadline_ns)
      Advance(deadline_ns - later);
  }
  return r;
}

int ThreadFakeClock::ThreadWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) {
  const uint64_t now = NowNs();
  if (now >= deadline_ns)
    return ETIMEDOUT;
  timespec ts = In(CLOCK_MONOTONIC, std::min<uint64_t>(deadline_ns - now, thread_wait_cap_ns.load()));
  const int r = pthread_cond_timedwait(cond, mutex, &ts);
  const uint64_t later = NowNs();
  if (r == ETIMEDOUT && later < deadline_ns)
    Advance(deadline_ns - later);
  return r;
}

int ThreadFakeClock::SemTimedWait(sem_t* sem, unsigned int ms) {
  // An absolute time, taken once, so retries after a signal do not lengthen the wait.
  timespec ts = In(CLOCK_REALTIME, std::min<uint64_t>(uint64_t(ms) * 1000000ull, real_wait_cap_ns));
  while (sem_timedwait(sem, &ts) != 0) {
    if (errno == EINTR)
      continue;
    if (errno == ETIMEDOUT) {
      Settle();
      Advance(uint64_t(ms) * 1000000ull);
      return ETIMEDOUT;
    }
    return errno;
  }
  return 0;
}

} // namespace zyntest

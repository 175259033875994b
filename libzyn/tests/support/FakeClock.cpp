#include "FakeClock.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace zyntest {

namespace {
uint64_t RealNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}
} // namespace

void FakeClock::Pace(uint64_t ns) const {
  // Real time that passed since the last call pays what is owed, so a
  // thread slowed by a loaded machine is not paused again on top; what is
  // still owed is paid in pauses of 100 µs or more, as a real pause costs
  // some 50 µs however short. Credit is capped, so a thread that idled does
  // not run fake time far ahead afterwards.
  constexpr int64_t kMinPauseNs = 100000, kCreditNs = 2000000;
  thread_local int64_t owed = 0;
  thread_local uint64_t last = 0;
  const uint64_t now = RealNs();
  if (last != 0)
    owed -= int64_t(now - last);
  owed = std::max(owed, -kCreditNs) + int64_t(std::min<uint64_t>(ns / pace, 1000000ull));
  last = now;
  if (owed < kMinPauseNs)
    return;
  timespec ts{0, long(owed)};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
  const uint64_t after = RealNs();
  owed = std::max(owed - int64_t(after - now), -kCreditNs);
  last = after;
}

void FakeClock::SleepNs(uint64_t ns) {
  m_wait_calls++;
  m_waited += ns;
  m_now += ns;
  if (PacesThisThread()) {
    Pace(ns);
    return;
  }
  // Let the thread we pretend to wait for make progress, at most once per
  // millisecond of real time after the last yield returned: beside busy
  // threads every yield waits for the whole run queue, so a poll of many
  // short sleeps that yields at each would take minutes on a loaded machine.
  constexpr uint64_t kYieldEveryNs = 1000000;
  thread_local uint64_t last_yield = 0;
  if (RealNs() - last_yield < kYieldEveryNs)
    return;
  sched_yield();
  last_yield = RealNs();
}

int FakeClock::SemTimedWait(sem_t* sem, unsigned int ms) {
  m_wait_calls++;
  if (sem_trywait(sem) == 0)
    return 0;
  if (errno != EAGAIN)
    return errno;
  sched_yield();
  if (sem_trywait(sem) == 0)
    return 0;
  uint64_t ns = static_cast<uint64_t>(ms) * 1000000ull;
  PaceOthers(ns);
  m_waited += ns;
  m_now += ns;
  return ETIMEDOUT;
}

int FakeClock::CondWaitUntil(pthread_cond_t*, pthread_mutex_t* mutex, uint64_t deadline_ns) {
  m_wait_calls++;
  uint64_t now = m_now.load();
  if (now >= deadline_ns)
    return ETIMEDOUT;
  // Give other threads a chance to signal, then let the deadline arrive.
  pthread_mutex_unlock(mutex);
  sched_yield();
  PaceOthers(deadline_ns - now);
  pthread_mutex_lock(mutex);
  m_waited += deadline_ns - now;
  uint64_t expected = now;
  while (expected < deadline_ns && !m_now.compare_exchange_weak(expected, deadline_ns)) {}
  return ETIMEDOUT;
}

int FakeClock::ThreadWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) {
  m_wait_calls++;
  const uint64_t now = m_now.load();
  if (now >= deadline_ns)
    return ETIMEDOUT;
  const uint64_t until = RealNs() + std::min(deadline_ns - now, thread_wait_cap_ns.load());
  const timespec ts{time_t(until / 1000000000ull), long(until % 1000000000ull)};
  if (pthread_cond_timedwait(cond, mutex, &ts) == 0)
    return 0;
  m_waited += deadline_ns - now;
  uint64_t expected = now;
  while (expected < deadline_ns && !m_now.compare_exchange_weak(expected, deadline_ns)) {}
  return ETIMEDOUT;
}

} // namespace zyntest

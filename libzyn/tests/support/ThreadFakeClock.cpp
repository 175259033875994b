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
  uint64_t total = uint64_t(ts.tv_nsec) + ns % 1000000000ull;
  ts.tv_sec += time_t(ns / 1000000000ull + total / 1000000000ull);
  ts.tv_nsec = long(total % 1000000000ull);
  return ts;
}
// The calling thread's own real cap, 0 for none.
thread_local uint64_t t_real_cap_ns = 0;
} // namespace

ThreadFakeClock::ThreadCap::ThreadCap(uint64_t cap_ns) : m_before(t_real_cap_ns) { t_real_cap_ns = cap_ns; }
ThreadFakeClock::ThreadCap::~ThreadCap() { t_real_cap_ns = m_before; }

uint64_t ThreadFakeClock::RealCap() const { return t_real_cap_ns != 0 ? t_real_cap_ns : real_wait_cap_ns; }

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
  timespec ts = In(CLOCK_MONOTONIC, std::min<uint64_t>(deadline_ns - now, RealCap()));
  int r = pthread_cond_timedwait(cond, mutex, &ts);
  if (r == ETIMEDOUT) {
    Settle();
    uint64_t later = NowNs();
    if (later < deadline_ns)
      Advance(deadline_ns - later);
  }
  return r;
}

int ThreadFakeClock::ThreadWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) {
  return ThreadWaitAtMost(cond, mutex, deadline_ns, thread_wait_cap_ns.load());
}

int ThreadFakeClock::ThreadWaitAtMost(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns,
                                      uint64_t cap_ns) {
  const uint64_t now = NowNs();
  if (now >= deadline_ns)
    return ETIMEDOUT;
  timespec ts = In(CLOCK_MONOTONIC, std::min<uint64_t>(deadline_ns - now, cap_ns));
  const int r = pthread_cond_timedwait(cond, mutex, &ts);
  const uint64_t later = NowNs();
  if (r == ETIMEDOUT && later < deadline_ns)
    Advance(deadline_ns - later);
  return r;
}

int ThreadFakeClock::SemTimedWait(sem_t* sem, unsigned int ms) {
  timespec ts = In(CLOCK_REALTIME, std::min<uint64_t>(uint64_t(ms) * 1000000ull, RealCap()));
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

uint64_t ReadWatchedClock::NowNs() {
  m_reads.fetch_add(1);
  // The lock waits until a watcher that has not seen this read is waiting.
  if (m_watched.load()) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_read.notify_all();
  }
  return ThreadFakeClock::NowNs();
}

bool ReadWatchedClock::AdvanceMsUntilRead(uint64_t ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_watched = true;
  AdvanceMs(ms);
  // Counted after the advance: only a read that saw the new time ends the wait.
  const uint64_t seen = m_reads.load();
  const bool read = m_read.wait_for(lock, std::chrono::nanoseconds(real_wait_cap_ns),
                                    [&] { return m_reads.load() != seen; });
  m_watched = false;
  return read;
}

StallingClock::StallingClock() { real_wait_cap_ns = 50000000ull; }

bool StallingClock::Held() const { return hold.load() && !OnMaker(); }

int StallingClock::HoldWait(pthread_mutex_t* mutex) {
  holding = true;
  pthread_mutex_unlock(mutex);
  WaitUntil([this] { return !hold.load(); });
  pthread_mutex_lock(mutex);
  return 0;
}

int StallingClock::CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) {
  return Held() ? HoldWait(mutex) : ThreadFakeClock::CondWaitUntil(cond, mutex, deadline_ns);
}

int StallingClock::ThreadWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) {
  if (Held())
    return HoldWait(mutex);
  if (hold.load())
    return ThreadWaitAtMost(cond, mutex, deadline_ns, std::min(kHeldThreadWaitCapNs, thread_wait_cap_ns.load()));
  return ThreadFakeClock::ThreadWaitUntil(cond, mutex, deadline_ns);
}

void StallingClock::SleepNs(uint64_t ns) {
  if (!hold_sleeps.load() || !Held()) {
    ThreadFakeClock::SleepNs(ns);
    return;
  }
  holding = true;
  WaitUntil([this] { return !hold.load(); });
}

} // namespace zyntest

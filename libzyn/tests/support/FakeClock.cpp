#include "FakeClock.h"

#include <cerrno>
#include <sched.h>

namespace zyntest {

void FakeClock::SleepNs(uint64_t ns) {
  m_wait_calls++;
  m_waited += ns;
  m_now += ns;
  // Let the thread we pretend to wait for make progress.
  sched_yield();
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
  pthread_mutex_lock(mutex);
  m_waited += deadline_ns - now;
  uint64_t expected = now;
  while (expected < deadline_ns && !m_now.compare_exchange_weak(expected, deadline_ns)) {}
  return ETIMEDOUT;
}

} // namespace zyntest

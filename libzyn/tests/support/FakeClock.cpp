#include "FakeClock.h"

#include <cerrno>
#include <sched.h>

namespace zyntest {

void FakeClock::SleepNs(uint64_t ns) {
  wait_calls_++;
  waited_ += ns;
  now_ += ns;
  // Let the thread we pretend to wait for make progress.
  sched_yield();
}

int FakeClock::SemTimedWait(sem_t* sem, unsigned int ms) {
  wait_calls_++;
  if (sem_trywait(sem) == 0)
    return 0;
  if (errno != EAGAIN)
    return errno;
  sched_yield();
  if (sem_trywait(sem) == 0)
    return 0;
  uint64_t ns = static_cast<uint64_t>(ms) * 1000000ull;
  waited_ += ns;
  now_ += ns;
  return ETIMEDOUT;
}

int FakeClock::CondWaitUntil(pthread_cond_t*, pthread_mutex_t* mutex, uint64_t deadline_ns) {
  wait_calls_++;
  uint64_t now = now_.load();
  if (now >= deadline_ns)
    return ETIMEDOUT;
  // Give other threads a chance to signal, then let the deadline arrive.
  pthread_mutex_unlock(mutex);
  sched_yield();
  pthread_mutex_lock(mutex);
  waited_ += deadline_ns - now;
  uint64_t expected = now;
  while (expected < deadline_ns && !now_.compare_exchange_weak(expected, deadline_ns)) {
  }
  return ETIMEDOUT;
}

} // namespace zyntest

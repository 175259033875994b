// A fake clock for tests where the library's own threads must run: sleeps
// and time still advance instantly, but a wait on a condition or semaphore
// really waits (at most a bounded real time) for the other thread's signal,
// so a wait ends when the thread it waits for has done its part.
#pragma once

#include "FakeClock.h"

namespace zyntest {

class ThreadFakeClock : public FakeClock {
public:
  int CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override;
  int SemTimedWait(sem_t* sem, unsigned int ms) override;

  // Longest real wait of one call; a wait that long counts as timed out.
  uint64_t real_wait_cap_ns = 2000000000ull;
};

class ScopedThreadFakeClock {
public:
  ScopedThreadFakeClock() { zyn::SetClock(&m_clock); }
  ~ScopedThreadFakeClock() { zyn::SetClock(nullptr); }
  ThreadFakeClock* operator->() { return &m_clock; }

private:
  ThreadFakeClock m_clock;
};

} // namespace zyntest

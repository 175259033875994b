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

  void SleepNs(uint64_t ns) override;

  // Longest real wait of one call; a wait that long counts as timed out.
  uint64_t real_wait_cap_ns = 2000000000ull;
  // Sleeps also pause for real 1/pace of their length (at most 1 ms a
  // call; none with pace 0), so a thread polling a deadline, a lock say,
  // cannot run fake time past another thread's real work on a loaded
  // machine.
  uint64_t pace = 50;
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

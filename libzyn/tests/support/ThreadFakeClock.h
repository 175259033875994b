// A fake clock for tests where the library's own threads must run: sleeps
// and time still advance instantly, but a wait on a condition or semaphore
// really waits (at most a bounded real time) for the other thread's signal,
// so a wait ends when the thread it waits for has done its part.
#pragma once

#include "FakeClock.h"

#include <functional>

namespace zyntest {

class ThreadFakeClock : public FakeClock {
public:
  int CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override;
  // A wait for another thread (a read leaving, a thread's end), at most
  // thread_wait_cap_ns of real time: a woken wait never spends it, so it is
  // set for a loaded machine, apart from real_wait_cap_ns, which a fixture
  // may set short so that transfers that never come end quickly. A fixture
  // that holds a thread for ever sets it short where it does so.
  int ThreadWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override;
  int SemTimedWait(sem_t* sem, unsigned int ms) override;

  void SleepNs(uint64_t ns) override;

  // Longest real wait of one call; a wait that long counts as timed out.
  uint64_t real_wait_cap_ns = 2000000000ull;
  // Every thread's sleeps, the maker's too, run fake time at most `pace`
  // times as fast as real time, so a thread polling a deadline, a lock say,
  // cannot run fake time past another thread's real work on a loaded
  // machine. Pace 0: no real pause, a yield instead.
  // Whether the simulated hardware has done all it can with what it was
  // given (unset: always). A sleep, and a wait that ran out, first wait for
  // it, at most real_wait_cap_ns of real time: a board works in real time,
  // and other threads' sleeps could otherwise run fake time past a wait's
  // time-out before a loaded machine ran the board at all.
  std::function<bool()> settled;

private:
  void Settle();
};

// The threaded tests' clock: simulated time, which needs no real waits.
using ScopedThreadFakeClock = ScopedSimClock;

} // namespace zyntest

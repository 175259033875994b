// A clock that never sleeps: sleeps and timed waits advance fake time at
// once; only a wait for what another thread signals first gives that
// thread real time. Kept for the tests not on simulated time yet, which
// install it by name (ScopedClockOf<FakeClock>); ScopedFakeClock installs
// the simulated clock.
#pragma once

#include "SimClock.h"
#include "ZYNClock.h"

#include <atomic>
#include <thread>

namespace zyntest {

class FakeClock : public zyn::Clock {
public:
  uint64_t NowNs() override { return m_now.load(); }
  void SleepNs(uint64_t ns) override;
  int SemTimedWait(sem_t* sem, unsigned int ms) override;
  int CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override;
  // Another thread runs in real time: as much of it as the wait would take,
  // at most thread_wait_cap_ns, for the signal; then the deadline arrives.
  // A woken wait never spends the cap, and a test run at a lower priority
  // than busy loops gets a hundredth of a core: a thread winding down there
  // took more than 2 s, and was taken for one that never ends.
  int ThreadWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override;
  std::atomic<uint64_t> thread_wait_cap_ns{20000000000ull}; // set by a test while library threads wait

  // The sleeps and timed waits of any thread but the one that made the
  // clock (the library's own threads, a test's helpers) run fake time at
  // most `pace` times as fast as real time. A thread idling in short sleeps
  // would otherwise run fake time at the speed of the CPU: a caller the
  // machine had not run for a few milliseconds between taking a deadline
  // and waiting by it found the deadline long past. 0: no pause.
  uint64_t pace = 50;

  void Advance(uint64_t ns) { m_now.fetch_add(ns); }
  void AdvanceMs(uint64_t ms) { Advance(ms * 1000000ull); }
  // Total time the library slept or waited through this clock.
  uint64_t WaitedNs() const { return m_waited.load(); }
  uint64_t WaitCalls() const { return m_wait_calls.load(); }

protected:
  // Pauses the calling thread for what ns of fake time owes at `pace`
  // (counting at most 1 ms of real time a call); real time that passed
  // since its last call, however spent, pays first.
  void Pace(uint64_t ns) const;
  // Whether the calling thread is the one that made the clock (a test's).
  bool OnMaker() const { return std::this_thread::get_id() == m_maker; }
  // Pace for the threads the clock paces: all but the one that made it.
  bool PacesThisThread() const { return pace != 0 && !OnMaker(); }
  void PaceOthers(uint64_t ns) const {
    if (PacesThisThread())
      Pace(ns);
  }
  // Counts a sleep or wait of ns in WaitedNs and WaitCalls.
  void NoteWait(uint64_t ns) {
    m_wait_calls++;
    m_waited += ns;
  }

private:
  const std::thread::id m_maker = std::this_thread::get_id();
  std::atomic<uint64_t> m_now{1000000000ull};
  std::atomic<uint64_t> m_waited{0};
  std::atomic<uint64_t> m_wait_calls{0};
};

// The tests' clock for the length of a test: simulated time.
using ScopedFakeClock = ScopedSimClock;

} // namespace zyntest

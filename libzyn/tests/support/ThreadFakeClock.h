// A fake clock for tests where the library's own threads must run: sleeps
// and time still advance instantly, but a wait on a condition or semaphore
// really waits (at most a bounded real time) for the other thread's signal,
// so a wait ends when the thread it waits for has done its part.
#pragma once

#include "FakeClock.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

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
  // While one lives, the waits of the thread that made it may each take up
  // to cap_ns of real time instead: a read the board holds until another
  // thread ends it waits for that thread however slow the machine, while
  // the ender's own waits for the board keep the clock's cap.
  class ThreadCap {
  public:
    // The cap of a wait that only another thread's end of it ends.
    static constexpr uint64_t kUntilEndedNs = 60000000000ull;
    explicit ThreadCap(uint64_t cap_ns = kUntilEndedNs);
    ~ThreadCap();
    ThreadCap(const ThreadCap&) = delete;
    ThreadCap& operator=(const ThreadCap&) = delete;

  private:
    uint64_t m_before;
  };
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

protected:
  // ThreadWaitUntil with at most cap_ns of real time.
  int ThreadWaitAtMost(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns, uint64_t cap_ns);

private:
  void Settle();
  // The real cap of a wait on the calling thread.
  uint64_t RealCap() const;
};

// A ThreadFakeClock that tells a test when a thread has read it. A thread
// that never sleeps sees fake time pass only when it looks, so a test that
// moves time on for it waits for that look, not for a fixed real pause.
class ReadWatchedClock : public ThreadFakeClock {
public:
  uint64_t NowNs() override;
  // Moves time on by `ms`, then waits, at most real_wait_cap_ns of real
  // time, until the clock is read again; answers whether it was.
  bool AdvanceMsUntilRead(uint64_t ms);

private:
  std::atomic<uint64_t> m_reads{0};
  std::atomic<bool> m_watched{false};
  std::mutex m_mutex;
  std::condition_variable m_read;
};

// A ThreadFakeClock that, while `hold` is set, keeps every thread but the
// one that made it in its next condition wait (and with `hold_sleeps` in
// its next sleep too) until `hold` is cleared: a library thread stuck where
// it takes no stop. Only while `hold` is set does a wait for another thread
// end after 50 ms of real time: unheld, a thread (one starting, say) is
// waited for however late a loaded machine runs it.
class StallingClock : public ThreadFakeClock {
public:
  StallingClock();
  int CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override;
  int ThreadWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override;
  void SleepNs(uint64_t ns) override;

  std::atomic<bool> hold{false};
  std::atomic<bool> hold_sleeps{false};
  std::atomic<bool> holding{false}; // a thread is held

private:
  bool Held() const;
  // Keeps the calling thread until `hold` is cleared.
  int HoldWait(pthread_mutex_t* mutex);
  static constexpr uint64_t kHeldThreadWaitCapNs = 50000000ull; // a held thread never ends
};

// The threaded tests' clock: simulated time, which needs no real waits.
using ScopedThreadFakeClock = ScopedSimClock;

} // namespace zyntest

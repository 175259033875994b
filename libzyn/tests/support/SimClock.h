// The tests' simulated time. It moves only when every thread the clock
// knows waits: on the clock (a sleep, a timed wait), on what another thread
// or the simulation will signal (a condition, a semaphore, a lock, a
// thread's end), or for a known thread. Then it moves to the earliest
// deadline and wakes what is due. A thread that runs, or was woken and has
// not run yet, holds time still however long the machine leaves it unrun.
//
// Known are the thread that made the clock, every thread the library starts
// through its thread wrapper, and the tests' own threads started with
// Start() or marked with Known. A thread the clock does not know holds time
// only while it is woken and not yet back from its wait.
#pragma once

#include "ZYNClock.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zyntest {

class SimClock : public zyn::Clock {
public:
  SimClock();
  ~SimClock() override;
  SimClock(const SimClock&) = delete;
  SimClock& operator=(const SimClock&) = delete;

  uint64_t NowNs() override;
  void SleepNs(uint64_t ns) override;
  int SemTimedWait(sem_t* sem, unsigned int ms) override;
  // A wait for another thread (ThreadWaitUntil) is a wait like any: the
  // thread holds time while it runs.
  int CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override;
  int CondWait(pthread_cond_t* cond, pthread_mutex_t* mutex) override;

  bool WatchesThreads() const override { return true; }
  void ThreadStarting() override;
  void ThreadStartFailed() override;
  void ThreadBegins() override;
  void ThreadEnds() override;
  void Woke(const void* what) override;
  void TakeWhenReleased(const void* what, bool (*try_take)(void*), void* arg) override;

  // Moves time on by hand and wakes what is then due.
  void Advance(uint64_t ns);
  void AdvanceMs(uint64_t ms) { Advance(ms * 1000000ull); }
  // Total time the library slept or waited through this clock, and how often.
  uint64_t WaitedNs() const;
  uint64_t WaitCalls() const;

  // A simulated event: waits until `ready()` (asked under the clock's lock)
  // or the clock reaches deadline_ns (UINT64_MAX: without end); whoever
  // makes it ready calls Woke(what) after. True when ready.
  bool WaitFor(const void* what, const std::function<bool()>& ready, uint64_t deadline_ns = UINT64_MAX);

  // A test's wait for what other threads publish: true once `holds()`,
  // asked again whenever everything else waits, before time moves on (and,
  // for what a thread the clock does not know publishes, every few ms);
  // false once bound_ns of simulated time passed first. The bound moves no
  // time itself: a state that never comes while nothing else waits by a
  // deadline is a hang, for the suite's hang bound. While it waits, the
  // caller holds no time.
  bool Poll(const std::function<bool()>& holds, uint64_t bound_ns);

  // A test's own thread, known from its start to its end; join() waits for
  // it as a waiter of the clock, so its sleeps still see time move.
  class Thread {
  public:
    Thread() = default;
    Thread(SimClock& clock, std::function<void()> body);
    ~Thread();
    Thread(Thread&&) = default;
    Thread& operator=(Thread&&) = default;
    void join();
    bool joinable() const { return m_thread.joinable(); }
    std::thread::id get_id() const { return m_thread.get_id(); }

  private:
    struct End;
    SimClock* m_clock = nullptr;
    std::shared_ptr<End> m_end;
    std::thread m_thread;
  };
  Thread Start(std::function<void()> body) { return Thread(*this, std::move(body)); }

  // Marks the calling thread known for its scope (one started elsewhere).
  class Known {
  public:
    explicit Known(SimClock& clock);
    ~Known();
    Known(const Known&) = delete;
    Known& operator=(const Known&) = delete;

  private:
    SimClock& m_clock;
    bool m_marked;
  };

  // Work of the simulation under way on no thread the clock knows (a
  // board's firmware answering what the host asked): time stands still from
  // HoldTime until its ReleaseTime, as the board answers at once.
  void HoldTime();
  void ReleaseTime();

  // Whether the thread waits on the clock now (a condition, a semaphore, a
  // lock, a join, a sleep, a simulated event): a call it made is blocked.
  bool InAWait(std::thread::id id) const;

  // The simulated clock in use, or null.
  static SimClock* Current();

  // How often the clock was read: beside a thread that never waits, time
  // stands still but for a test's Advance, which that thread sees only once
  // it looks again.
  uint64_t Reads() const { return m_reads.load(); }

  // The threads the clock knows now (see above), in the order it came to
  // know them: a test tells the thread a call started from the ones before.
  std::vector<std::thread::id> Threads() const;
  // The one known thread not among `before`; none unless exactly one is.
  std::thread::id NewThread(const std::vector<std::thread::id>& before) const;
  // Whether the clock knows the thread now: a library thread it knew has
  // ended once it does not.
  bool Knows(std::thread::id id) const;

  // ---- held threads ---------------------------------------------------------
  // A thread held where it takes no stop, as in a transport call that hangs:
  // a library wait the hold takes waits on the hold instead, until
  // Release(). Held, the thread waits as any waiter of the clock does, so
  // time moves on past it and a close's own bound runs out in simulated
  // time. A simulation's own waits (WaitFor, Poll) are never held.
  struct Hold {
    bool conditions = true; // condition waits, waits for another thread
    bool sleeps = false;
    // A held condition wait keeps its mutex taken throughout (else it lets
    // it go, as the wait would) and answers `answer` once released.
    bool keeps_mutex = false;
    int answer = 0;
    // Asked on the waiting thread, under none of the clock's locks, whether
    // the hold takes this wait. Unset: every wait of a thread but the one
    // that set the hold.
    std::function<bool()> takes;
  };
  // Holds from now on; a wait already under way is held at the next one.
  void HoldThreads(Hold hold);
  void HoldThreads() { HoldThreads(Hold{}); }
  // Ends the hold: the held waits return, and no wait is held after.
  void Release();
  // The threads held now.
  std::vector<std::thread::id> Held() const;

  struct Record;

private:
  enum class Wake { Told, Due, Slice };
  // Under m_lock. The calling thread's record if this clock knows it.
  Record* Self();
  std::shared_ptr<Record> Transient();
  // Waits on the calling thread's record until told (Woke(what)), due, or,
  // when `slices`, a slice of real time passed (for a wake nobody told).
  Wake WaitLocked(std::unique_lock<std::mutex>& lock, Record& r, const void* what, uint64_t deadline_ns,
                  bool slices);
  void Resume(Record& r);
  void MarkRunning(Record& r);
  // Once nothing runs: time moves to the earliest deadline, what is due wakes.
  void MaybeAdvance();
  void WakeDue();
  // The number of the hold that takes this wait of the calling thread, 0
  // for none; then the wait on it, under m_lock, until that hold ended.
  // A hold ended before the wait came to it takes the wait no more.
  uint64_t HoldTaking(bool sleep, std::shared_ptr<const Hold>& hold);
  void WaitHeld(std::unique_lock<std::mutex>& lock, uint64_t hold);

  mutable std::mutex m_lock;
  const uint64_t m_generation;
  std::atomic<uint64_t> m_now{1000000000ull}; // written under m_lock
  size_t m_running = 0;  // known threads running, woken waiters not yet back, starts under way
  size_t m_starting = 0; // of those, starts whose thread has not begun
  std::vector<Record*> m_waiting;
  // Moves at every step of a thread the clock sees but a poll's own: a
  // poll that looked before the last step looks again before time moves.
  uint64_t m_epoch = 0;
  uint64_t m_waited = 0;
  uint64_t m_wait_calls = 0;
  std::atomic<uint64_t> m_reads{0};
  std::vector<std::thread::id> m_known;
  // The hold in force (null: none), its number and its setter's thread.
  std::shared_ptr<const Hold> m_hold;
  uint64_t m_hold_number = 0;
  std::thread::id m_holder;
  std::vector<std::thread::id> m_held;
};

// Installs a clock of kind C for the length of a test. One at a time: a
// second would leave the first's waiters and its uninstall behind.
template <class C>
class ScopedClockOf {
public:
  ScopedClockOf() {
    if (SimClock::Current() != nullptr) {
      std::fputs("ScopedClockOf: a simulated clock is installed already\n", stderr);
      std::abort();
    }
    zyn::SetClock(&m_clock);
  }
  ~ScopedClockOf() { zyn::SetClock(nullptr); }
  C* operator->() { return &m_clock; }
  C& get() { return m_clock; }

private:
  C m_clock;
};
using ScopedSimClock = ScopedClockOf<SimClock>;

} // namespace zyntest

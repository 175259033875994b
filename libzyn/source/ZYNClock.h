// The one time service of the device library. Every wait, sleep and
// time-out asks it, so tests can replace it with a fake that advances
// instantly instead of sleeping.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <semaphore.h>

namespace zyn {

class Clock {
public:
  virtual ~Clock() = default;

  // Monotonic time in nanoseconds; the origin has no meaning.
  virtual uint64_t NowNs() = 0;
  virtual void SleepNs(uint64_t ns) = 0;

  // Waits on a process-private semaphore until it is taken or ms elapsed.
  // Returns 0 when taken, ETIMEDOUT, or the errno of a failing wait.
  virtual int SemTimedWait(sem_t* sem, unsigned int ms) = 0;

  // Waits on a condition created with MakeCondition until signalled or the
  // deadline (in NowNs() time) passed. The mutex is held on entry and exit.
  // Returns 0 when woken (possibly spuriously) or ETIMEDOUT.
  virtual int CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) = 0;
  // The same wait for what another thread signals as soon as it runs (its
  // end, a cancelled transfer coming back), not for time to pass: a clock
  // whose time jumps gives that thread the real moment it needs.
  virtual int ThreadWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) {
    return CondWaitUntil(cond, mutex, deadline_ns);
  }

  // A wait without end for what another thread signals. The mutex is held
  // on entry and exit; 0 when woken (possibly spuriously).
  virtual int CondWait(pthread_cond_t* cond, pthread_mutex_t* mutex) { return pthread_cond_wait(cond, mutex); }

  // For a clock whose time moves only once every thread it knows waits
  // (WatchesThreads() true): the library says which threads it starts and
  // ends and what it wakes, so that a thread woken but not yet run holds
  // time still. The system clock needs none of it and is never told.
  virtual bool WatchesThreads() const { return false; }
  // On the creating thread, before the new one exists; then exactly one of
  // ThreadStartFailed (there) or ThreadBegins (first step of the new one).
  virtual void ThreadStarting() {}
  virtual void ThreadStartFailed() {}
  virtual void ThreadBegins() {}
  // The thread's last step that may use the clock.
  virtual void ThreadEnds() {}
  // What a waiter of this clock waits on (a condition, a semaphore, a lock)
  // was signalled or released.
  virtual void Woke(const void* what) { (void)what; }
  // Takes a lock another thread holds: `try_take` is asked under the
  // clock's own lock until it succeeds; between tries the thread waits for
  // a Woke(what), that is for the holder.
  virtual void TakeWhenReleased(const void* what, bool (*try_take)(void*), void* arg) {
    (void)what;
    while (!try_take(arg)) {}
  }

  void SleepMs(uint64_t ms) { SleepNs(ms * 1000000ull); }
  void SleepUs(uint64_t us) { SleepNs(us * 1000ull); }
  uint64_t NowMs() { return NowNs() / 1000000ull; }
};

// The clock in use. Never null.
Clock& clock();

// Replaces the clock for the whole process; nullptr restores the system
// clock. For tests: call while no library thread waits.
void SetClock(Clock* clock);

namespace detail {
extern std::atomic<bool> g_clock_watches_threads;
}
// Whether the clock in use wants to be told of threads and wakes; a single
// relaxed load, so what every wake pays with the system clock is nothing
// but this look.
inline bool ClockWatchesThreads() { return detail::g_clock_watches_threads.load(std::memory_order_relaxed); }
// Tells such a clock that `what` was signalled. Called before the signal,
// under the lock the waiter checks its condition with.
inline void NoteWoke(const void* what) {
  if (ClockWatchesThreads())
    clock().Woke(what);
}

// Initialises a condition variable for CondWaitUntil (monotonic time base).
int MakeCondition(pthread_cond_t* cond);

// A point on the library clock by which a run of waits must be over: a
// close's one bound, handed down to every wait of the close. Unset, it
// limits nothing and each wait keeps its own bound.
class Deadline {
public:
  Deadline() = default;
  // ms from now on the library clock.
  static Deadline In(uint64_t ms) { return Deadline(clock().NowNs() + ms * 1000000ull); }
  // From Ns() of a deadline (a stored one); UINT64_MAX or 0: unset.
  static Deadline At(uint64_t ns) { return ns == 0 || ns == UINT64_MAX ? Deadline() : Deadline(ns); }

  bool IsSet() const { return m_ns != 0; }
  bool Passed() const { return IsSet() && clock().NowNs() >= m_ns; }
  // Library-clock ns; for an unset deadline the largest value.
  uint64_t Ns() const { return IsSet() ? m_ns : UINT64_MAX; }
  // Whole ms from now to the deadline, 0 once it passed; for an unset one
  // the largest value. A bound taken at a step's start names the step's bound.
  uint64_t LeftMs() const {
    const uint64_t now = clock().NowNs();
    return !IsSet() ? UINT64_MAX : m_ns > now ? (m_ns - now) / 1000000ull : 0;
  }
  // What a wait of `ms` (0: without end) may take by this deadline: at
  // most what is left, and at least 1 ms, so a clipped wait never turns
  // into one without end.
  unsigned int ClipMs(unsigned int ms) const;
  // The earlier of the two, an unset one not counting.
  Deadline Earlier(const Deadline& other) const { return Ns() <= other.Ns() ? *this : other; }

private:
  explicit Deadline(uint64_t ns) : m_ns(ns == 0 ? 1 : ns) {}
  uint64_t m_ns = 0;
};

} // namespace zyn

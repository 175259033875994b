// Small wrappers over POSIX threads and semaphores, embedded by value in
// their owners. They log nothing and keep no global state.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>

namespace zyn {
class Deadline;
}

class mutex {
public:
  mutex();
  ~mutex();
  mutex(const mutex&) = delete;
  mutex& operator=(const mutex&) = delete;

  int lock();
  int unlock();
  bool try_lock();

protected:
  struct Recursive {};
  explicit mutex(Recursive);

private:
  static bool TryTake(void* self) { return static_cast<mutex*>(self)->try_lock(); }
  pthread_mutex_t m_mutex;
  // Takers waiting through a clock that watches threads: an unlock tells it.
  std::atomic<uint32_t> m_blocked{0};
};

// Takes a mutex that its holders keep only for a few steps: a short spin on
// a taken lock is cheaper than sleeping in the kernel and being woken.
inline void LockBriefly(mutex& m) {
  for (int spin = 0; spin < 100; ++spin)
    if (m.try_lock())
      return;
  m.lock();
}

// What the brief locks share: one word that a free take changes with one
// compare-and-swap, and the count of waiters past their spin.
class brief_lock_word {
public:
  brief_lock_word(const brief_lock_word&) = delete;
  brief_lock_word& operator=(const brief_lock_word&) = delete;

  bool try_lock() {
    uint32_t expected = kFree;
    return m_state.load(std::memory_order_relaxed) == kFree &&
           m_state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire, std::memory_order_relaxed);
  }
  // Waiters past their spin, asleep or about to be: counted on the
  // contended path only, so a look at contention costs the free path nothing.
  uint32_t Sleepers() const { return m_sleepers.load(std::memory_order_acquire); }

protected:
  brief_lock_word() = default;
  enum : uint32_t { kFree = 0, kTaken = 1, kTakenWithSleepers = 2 };
  std::atomic<uint32_t> m_state{kFree};
  std::atomic<uint32_t> m_sleepers{0};
};

// A lock for a few steps on a path taken for every record: taking and
// releasing it is one locked operation each, and the kernel is asked only
// when a waiter sleeps. A waiter spins briefly, then blocks on a futex
// until the holder releases the lock.
class brief_lock : public brief_lock_word {
public:
  brief_lock() = default;

  void lock() {
    if (!try_lock())
      LockContended();
  }
  void unlock() {
    if (m_state.exchange(kFree, std::memory_order_release) == kTakenWithSleepers)
      WakeOne();
  }

private:
  void LockContended();
  void WakeOne();
};

inline void LockBriefly(brief_lock& m) { m.lock(); }

// Asks for a line with the intent to write it, so that a line another core
// wrote arrives owned and the store that follows does not wait for it again.
// The build targets baseline x86-64, where the write hint of
// __builtin_prefetch compiles to a read prefetch; cores without PREFETCHW
// run it as a no-op.
inline void PrefetchForWrite(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("prefetchw (%0)" : : "r"(p));
#else
  __builtin_prefetch(p, 1);
#endif
}

// The interface lock of devices, transports and buffer queues; behaves
// exactly like mutex.
class mutex_nonstandard : public mutex {};

// A mutex its holder may take again: a bus held across a sequence of
// transfers, each of which takes it too.
class mutex_recursive : public mutex {
public:
  mutex_recursive() : mutex(Recursive{}) {}
};

// A joinable thread. Destruction neither waits nor stops it: the owner
// ends the thread's loop and closes it before the object goes. Every
// thread's argument is its owner, so one left running past its object
// would run on freed memory: an object destroyed while its thread runs is
// its owner's fault and aborts the process with a line on stderr. A thread
// that ended unjoined is joined by the destruction.
class thread {
public:
  thread() = default;
  ~thread();
  thread(const thread&) = delete;
  thread& operator=(const thread&) = delete;

  // False without effect while a created thread was not closed.
  bool create(void* (*entry)(void*), void* arg);
  void close();
  // A close's join: waits for the thread's end until `by` on the library
  // clock (unset: without end). False while it runs on: not joined, so a
  // later close joins it, and what it uses must stay.
  bool close(const zyn::Deadline& by);
  // Looked at without waiting: a close gave up on the thread at its bound
  // and it still runs. False once it ended, joined or not.
  bool left_running() const;
  // Created and not yet closed.
  bool joinable() const { return m_thread != 0; }

private:
  struct End; // shared with the running thread, freed by the last of the two
  static void* Run(void* end);
  static void Release(End* end);
  bool Ended() const;
  pthread_t m_thread = 0;
  End* m_end = nullptr;
  bool m_given_up = false;
};

namespace utils {

// Counting semaphore with time-outs and a stop state.
// Results: 0 success, -1 invalid argument, -2 time-out or nothing available,
// -4 not initialised or not running, -5 stopped while waiting, -7 system error.
class Semaphore {
public:
  Semaphore() = default;
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  int Init();
  int Up();
  // timeout in ms; 0 tries once; the total is compared unsigned, so a
  // negative timeout waits until Up or Stop.
  int Down(int timeout);
  int Stop();

private:
  int DownInternal(int ms);

  // Written by Init/Stop, read by waiters on other threads.
  std::atomic<uint32_t> m_initialized{0};
  std::atomic<uint32_t> m_running{0};
  sem_t m_sem;
};

} // namespace utils

// A lock whose waiters sleep until its release (or a wake()) rather than
// poll it, so a wait for a holder that a loaded machine runs late is a wait
// for that thread, on the library clock with its bound.
class waited_lock {
public:
  enum class Result { Taken, GaveUp, TimedOut };
  waited_lock();
  ~waited_lock();
  waited_lock(const waited_lock&) = delete;
  waited_lock& operator=(const waited_lock&) = delete;

  bool try_lock();
  void unlock();
  // Waits until the lock is taken, `give_up()` is true (looked at under
  // the lock's own mutex: whoever makes it true calls wake() after) or the
  // library clock reaches `deadline_ns`.
  template <class GiveUp>
  Result lock_until(uint64_t deadline_ns, GiveUp give_up) {
    pthread_mutex_lock(&m_mutex);
    Result result = Result::Taken;
    ++m_waiters;
    while (m_held) {
      if (give_up()) {
        result = Result::GaveUp;
        break;
      }
      if (Wait(deadline_ns) != 0 && m_held) {
        result = give_up() ? Result::GaveUp : Result::TimedOut;
        break;
      }
    }
    --m_waiters;
    if (result == Result::Taken)
      m_held = true;
    pthread_mutex_unlock(&m_mutex);
    return result;
  }
  // A give-up condition of the waiters may have changed.
  void wake();

private:
  int Wait(uint64_t deadline_ns);
  pthread_mutex_t m_mutex;
  pthread_cond_t m_released;
  bool m_held = false; // under m_mutex
  int m_waiters = 0;   // under m_mutex
};

// Holds a device's long reads on the caller's thread (classic reads, record
// and page reads, memory dumps, streaming reads) across a close or delete
// from another thread. The exported functions take no lock, so a close can
// come while such a read runs: the close ends the gate, each read looks at
// it between its transfers and answers its failure, and the close waits, on
// the library clock with a bound, until every read inside has left before
// anything the reads use goes.
class read_gate {
public:
  read_gate();
  ~read_gate();
  read_gate(const read_gate&) = delete;
  read_gate& operator=(const read_gate&) = delete;

  // False once the reads were ended: the read answers its failure at once.
  bool enter() {
    if (!(m_word.fetch_add(1, std::memory_order_seq_cst) & kEnded))
      return true;
    leave();
    return false;
  }
  void leave() {
    uint32_t word = m_word.load(std::memory_order_relaxed);
    while (!(word & kEnded))
      if (m_word.compare_exchange_weak(word, word - 1, std::memory_order_seq_cst, std::memory_order_relaxed))
        return;
    LeaveEnded();
  }
  // A read inside looks at this between its transfers.
  bool ended() const { return (m_word.load(std::memory_order_acquire) & kEnded) != 0; }
  // Ends the reads and waits held in the gate without waiting for them:
  // each answers its failure at its next look, and none enters again.
  void end_reads() { m_word.fetch_or(kEnded, std::memory_order_seq_cst); }
  // Ends them as end_reads() does, then waits until none is inside, at most
  // until `by`, the deadline of the close (unset: without end); false when
  // one still is.
  bool end_reads_and_wait(const zyn::Deadline& by);
  bool empty() const { return (m_word.load(std::memory_order_seq_cst) & ~kEnded) == 0; }
  // A device opened again takes reads again.
  void reopen() { m_word.fetch_and(~kEnded, std::memory_order_seq_cst); }

private:
  // The end and the count of reads inside in one word, so a read that
  // leaves sees, in the same step, whether a closer may wait for it.
  static constexpr uint32_t kEnded = 0x80000000u;
  void LeaveEnded();
  std::atomic<uint32_t> m_word{0};
  pthread_mutex_t m_lock;
  pthread_cond_t m_left;
};

// One read inside a gate for the scope; entered() says whether it may run.
class read_gate_scope {
public:
  explicit read_gate_scope(read_gate& gate) : m_gate(gate), m_entered(gate.enter()) {}
  ~read_gate_scope() {
    if (m_entered)
      m_gate.leave();
  }
  read_gate_scope(const read_gate_scope&) = delete;
  read_gate_scope& operator=(const read_gate_scope&) = delete;

  bool entered() const { return m_entered; }

private:
  read_gate& m_gate;
  const bool m_entered;
};

// Manual- or auto-reset event.
class eventflag {
public:
  eventflag() = default;
  ~eventflag();
  eventflag(const eventflag&) = delete;
  eventflag& operator=(const eventflag&) = delete;

  int create();
  int createAutoReset();
  int setEvent();
  int resetEvent();
  // ms 0 waits forever. True when the flag was seen set; an auto-reset flag
  // is cleared by the waiter that saw it.
  bool wait(unsigned int ms);
  // The same wait for a flag another thread sets as soon as it runs (a
  // thread's answer to its start or a request), not once time has passed.
  bool wait_for_thread(unsigned int ms);
  bool isSet();
  int close();

private:
  int Create(bool autoReset);
  bool Wait(unsigned int ms, bool for_thread);

  pthread_mutex_t m_mutex{};
  pthread_cond_t m_cond{};
  // Written under m_mutex; isSet reads it without.
  std::atomic<uint8_t> m_set{0};
  uint8_t m_auto_reset = 0;
  bool m_created = false;
};

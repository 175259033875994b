#include "ZYNThreads.h"

#include "ZYNClock.h"
#include "ZYNStoreReleasedLock.h"

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

// ---- mutex ----------------------------------------------------------------

mutex::mutex() { pthread_mutex_init(&m_mutex, nullptr); }
mutex::mutex(Recursive) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m_mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}
mutex::~mutex() { pthread_mutex_destroy(&m_mutex); }
int mutex::lock() {
  if (!zyn::ClockWatchesThreads())
    return pthread_mutex_lock(&m_mutex);
  if (try_lock())
    return 0;
  // A holder that sleeps on such a clock must see its time move: the taker
  // waits for the holder through the clock, not in the kernel.
  m_blocked.fetch_add(1, std::memory_order_seq_cst);
  zyn::clock().TakeWhenReleased(this, &mutex::TryTake, this);
  m_blocked.fetch_sub(1, std::memory_order_relaxed);
  return 0;
}
int mutex::unlock() {
  const int rc = pthread_mutex_unlock(&m_mutex);
  if (zyn::ClockWatchesThreads()) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_blocked.load(std::memory_order_relaxed) != 0)
      zyn::clock().Woke(this);
  }
  return rc;
}
bool mutex::try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }

namespace {
int Futex(std::atomic<uint32_t>& word, int op, uint32_t value, const timespec* timeout = nullptr) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex is a plain 32-bit word");
  return int(syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), op, value, timeout, nullptr, 0));
}

// A holder keeps a brief lock for a few steps: a short spin often finds it
// free. After that the waiter sleeps in the kernel until a release wakes
// it, so a holder taken off its core gets the core back.
bool TakenBySpinning(brief_lock_word& lock) {
  constexpr int kSpins = 128;
  for (int spin = 0; spin < kSpins; ++spin) {
    if (lock.try_lock())
      return true;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return false;
}
} // namespace

void brief_lock::LockContended() {
  if (TakenBySpinning(*this))
    return;
  // Marked as slept on before each sleep, so the release that follows wakes
  // one; a waiter that takes it so keeps the mark and wakes the next.
  m_sleepers.fetch_add(1, std::memory_order_release);
  while (m_state.exchange(kTakenWithSleepers, std::memory_order_acquire) != kFree)
    Futex(m_state, FUTEX_WAIT_PRIVATE, kTakenWithSleepers);
  m_sleepers.fetch_sub(1, std::memory_order_relaxed);
}

void brief_lock::WakeOne() { Futex(m_state, FUTEX_WAKE_PRIVATE, 1); }

// ---- store_released_lock ---------------------------------------------------

namespace {
// Once per process, before the first lock is built; kept across fork.
bool ProcessBarrierRegistered() {
  static const bool registered =
      syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  return registered;
}
} // namespace

store_released_lock::store_released_lock() : m_barrier(ProcessBarrierRegistered()) {}

void store_released_lock::LockContended() {
  if (TakenBySpinning(*this))
    return;
  // Counted, then every running thread passes a barrier: a release after
  // it sees the count and wakes; one before it left the lock free for the
  // exchange below. Once is enough: any release after this one is later.
  m_sleepers.fetch_add(1, std::memory_order_seq_cst);
  if (m_barrier)
    syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
  while (m_state.exchange(kTakenWithSleepers, std::memory_order_seq_cst) != kFree)
    Futex(m_state, FUTEX_WAIT_PRIVATE, kTakenWithSleepers);
  m_sleepers.fetch_sub(1, std::memory_order_relaxed);
}

void store_released_lock::WakeOne() { Futex(m_state, FUTEX_WAKE_PRIVATE, 1); }

// ---- waited_lock -------------------------------------------------------------

waited_lock::waited_lock() {
  pthread_mutex_init(&m_mutex, nullptr);
  zyn::MakeCondition(&m_released);
}

waited_lock::~waited_lock() {
  pthread_cond_destroy(&m_released);
  pthread_mutex_destroy(&m_mutex);
}

bool waited_lock::try_lock() {
  pthread_mutex_lock(&m_mutex);
  const bool taken = !m_held;
  m_held = true;
  pthread_mutex_unlock(&m_mutex);
  return taken;
}

void waited_lock::unlock() {
  pthread_mutex_lock(&m_mutex);
  m_held = false;
  if (m_waiters > 0) {
    zyn::NoteWoke(&m_released);
    pthread_cond_broadcast(&m_released);
  }
  pthread_mutex_unlock(&m_mutex);
}

void waited_lock::wake() {
  pthread_mutex_lock(&m_mutex);
  if (m_waiters > 0) {
    zyn::NoteWoke(&m_released);
    pthread_cond_broadcast(&m_released);
  }
  pthread_mutex_unlock(&m_mutex);
}

// A wait for the holder's thread, which releases as soon as it runs.
int waited_lock::Wait(uint64_t deadline_ns) { return zyn::clock().ThreadWaitUntil(&m_released, &m_mutex, deadline_ns); }

// ---- read_gate ---------------------------------------------------------------

read_gate::read_gate() {
  pthread_mutex_init(&m_lock, nullptr);
  zyn::MakeCondition(&m_left);
}

read_gate::~read_gate() {
  pthread_cond_destroy(&m_left);
  pthread_mutex_destroy(&m_lock);
}

void read_gate::LeaveEnded() {
  // Under the lock, which the closer holds from its look at the count until
  // its wait takes it, so the wake cannot fall between the two. Once the
  // lock is let go the closer may free the gate; nothing here touches it
  // after that.
  pthread_mutex_lock(&m_lock);
  m_word.fetch_sub(1, std::memory_order_seq_cst);
  zyn::NoteWoke(&m_left);
  pthread_cond_broadcast(&m_left);
  pthread_mutex_unlock(&m_lock);
}

bool read_gate::end_reads_and_wait(const zyn::Deadline& by) {
  pthread_mutex_lock(&m_lock);
  end_reads();
  // A wait for the reads' own threads, which leave as soon as they run: on a
  // test clock that jumps it takes the real time that clock gives a thread,
  // then its deadline comes, however far off.
  while (!empty() && (by.IsSet() ? zyn::clock().ThreadWaitUntil(&m_left, &m_lock, by.Ns())
                                  : zyn::clock().CondWait(&m_left, &m_lock)) == 0) {
  }
  const bool left = empty();
  pthread_mutex_unlock(&m_lock);
  return left;
}

// ---- thread ------------------------------------------------------------------

struct thread::End {
  void* (*entry)(void*);
  void* arg;
  pthread_mutex_t lock;
  pthread_cond_t cond;
  bool ended = false;          // under lock
  bool watched = false;        // its clock was told it starts
  std::atomic<int> holders{2}; // the object and the thread
};

void thread::Release(End* end) {
  if (end->holders.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  pthread_cond_destroy(&end->cond);
  pthread_mutex_destroy(&end->lock);
  delete end;
}

thread::~thread() {
  if (m_thread == 0)
    return;
  if (!Ended()) {
    // Detached, it would go on with its owner's freed parts.
    std::fputs("thread: destroyed while its thread runs; its owner must end and close it first.\n", stderr);
    std::abort();
  }
  close();
}

void* thread::Run(void* p) {
  // Touches only its end, which outlives whichever of the two goes last.
  End* end = static_cast<End*>(p);
  if (end->watched)
    zyn::clock().ThreadBegins();
  void* result = end->entry(end->arg);
  pthread_mutex_lock(&end->lock);
  end->ended = true;
  // The joiner is woken before this thread stops counting, so time cannot
  // move between the two.
  zyn::NoteWoke(&end->cond);
  if (end->watched)
    zyn::clock().ThreadEnds();
  pthread_cond_broadcast(&end->cond);
  pthread_mutex_unlock(&end->lock);
  Release(end);
  return result;
}

bool thread::create(void* (*entry)(void*), void* arg) {
  if (m_thread != 0)
    return false;
  End* end = new (std::nothrow) End;
  if (end == nullptr)
    return false;
  end->entry = entry;
  end->arg = arg;
  pthread_mutex_init(&end->lock, nullptr);
  zyn::MakeCondition(&end->cond);
  // Told before the thread exists, so it holds the clock's time from its
  // creation, not only once the machine first runs it.
  end->watched = zyn::ClockWatchesThreads();
  if (end->watched)
    zyn::clock().ThreadStarting();
  pthread_t t;
  if (pthread_create(&t, nullptr, &thread::Run, end) != 0) {
    if (end->watched)
      zyn::clock().ThreadStartFailed();
    end->holders.store(1);
    Release(end);
    return false;
  }
  m_thread = t;
  m_end = end;
  m_given_up = false;
  return true;
}

void thread::close() {
  if (m_thread == 0)
    return;
  if (zyn::ClockWatchesThreads()) {
    // Its end is waited for through the clock, so the thread's own waits
    // on it still see time move.
    pthread_mutex_lock(&m_end->lock);
    while (!m_end->ended)
      zyn::clock().CondWait(&m_end->cond, &m_end->lock);
    pthread_mutex_unlock(&m_end->lock);
  }
  pthread_join(m_thread, nullptr);
  Release(m_end);
  m_thread = 0;
  m_end = nullptr;
  m_given_up = false;
}

bool thread::Ended() const {
  pthread_mutex_lock(&m_end->lock);
  const bool ended = m_end->ended;
  pthread_mutex_unlock(&m_end->lock);
  return ended;
}

bool thread::close(const zyn::Deadline& by) {
  if (m_thread == 0)
    return true;
  if (!by.IsSet()) {
    close();
    return true;
  }
  pthread_mutex_lock(&m_end->lock);
  while (!m_end->ended && zyn::clock().ThreadWaitUntil(&m_end->cond, &m_end->lock, by.Ns()) == 0) {}
  const bool ended = m_end->ended;
  pthread_mutex_unlock(&m_end->lock);
  if (ended)
    close();
  else
    m_given_up = true;
  return ended;
}

bool thread::left_running() const { return m_given_up && m_thread != 0 && !Ended(); }

// ---- utils::Semaphore --------------------------------------------------------

namespace utils {

namespace {
// Length of one wait of Down; a Stop is noticed after at most this long.
constexpr int kDownSliceMs = 5;
} // namespace

Semaphore::~Semaphore() {
  if (m_initialized.load())
    sem_destroy(&m_sem);
}

int Semaphore::Init() {
  if (!m_initialized.load()) {
    if (sem_init(&m_sem, 0, 0) != 0)
      return -7;
    m_initialized.store(1);
  } else {
    // Restart: forget what was posted before.
    for (;;) {
      if (sem_trywait(&m_sem) == 0)
        continue;
      if (errno == EAGAIN)
        break;
      if (errno != EINTR)
        return -7;
    }
  }
  m_running.store(1);
  return 0;
}

int Semaphore::Up() {
  if (!m_initialized.load())
    return -4;
  // Told after the post: a waiter of the clock looks at the semaphore
  // under the clock's lock, so either it sees the post or it is told.
  const int rc = sem_post(&m_sem) == 0 ? 0 : -7;
  zyn::NoteWoke(&m_sem);
  return rc;
}

int Semaphore::DownInternal(int ms) {
  if (ms < 0)
    return -1;
  if (ms == 0) {
    for (;;) {
      if (sem_trywait(&m_sem) == 0)
        return 0;
      if (errno == EAGAIN)
        return -2;
      if (errno != EINTR)
        return -7;
    }
  }
  int rc = zyn::clock().SemTimedWait(&m_sem, static_cast<unsigned int>(ms));
  if (rc == 0)
    return 0;
  return rc == ETIMEDOUT ? -2 : -7;
}

int Semaphore::Down(int timeout) {
  if (!m_initialized.load() || !m_running.load())
    return -4;
  // A count that is already there is taken without reading the clock (the
  // record queues take one per record).
  int rc = DownInternal(0);
  if (timeout == 0 || rc != -2)
    return rc;
  // Blocks in slices on the library clock: a Stop is noticed after at most
  // one slice, and the time-out is what the clock says passed.
  const uint64_t total_ns = uint64_t(static_cast<unsigned int>(timeout)) * 1000000ull;
  const uint64_t start = zyn::clock().NowNs();
  for (;;) {
    const uint64_t passed = zyn::clock().NowNs() - start;
    if (passed >= total_ns)
      return -2;
    const uint64_t left_ms = (total_ns - passed + 999999) / 1000000;
    rc = DownInternal(int(left_ms < uint64_t(kDownSliceMs) ? left_ms : uint64_t(kDownSliceMs)));
    if (rc != -2)
      return rc;
    if (!m_running.load())
      return -5;
  }
}

int Semaphore::Stop() {
  if (!m_initialized.load())
    return -4;
  m_running.store(0);
  return 0;
}

} // namespace utils

// ---- eventflag ---------------------------------------------------------------

eventflag::~eventflag() {
  if (m_created) {
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
  }
}

int eventflag::Create(bool autoReset) {
  if (m_created)
    close();
  pthread_mutex_init(&m_mutex, nullptr);
  zyn::MakeCondition(&m_cond);
  m_set = 0;
  m_auto_reset = autoReset ? 1 : 0;
  m_created = true;
  return 1;
}

int eventflag::create() { return Create(false); }
int eventflag::createAutoReset() { return Create(true); }

int eventflag::setEvent() {
  if (!m_created)
    return 0;
  pthread_mutex_lock(&m_mutex);
  m_set = 1;
  zyn::NoteWoke(&m_cond);
  pthread_cond_signal(&m_cond);
  pthread_mutex_unlock(&m_mutex);
  return 1;
}

int eventflag::resetEvent() {
  if (!m_created)
    return 0;
  pthread_mutex_lock(&m_mutex);
  m_set = 0;
  pthread_mutex_unlock(&m_mutex);
  return 1;
}

bool eventflag::wait(unsigned int ms) { return Wait(ms, false); }
bool eventflag::wait_for_thread(unsigned int ms) { return Wait(ms, true); }

bool eventflag::Wait(unsigned int ms, bool for_thread) {
  if (!m_created)
    return false;
  pthread_mutex_lock(&m_mutex);
  if (ms == 0) {
    while (!m_set) {
      if (zyn::clock().CondWait(&m_cond, &m_mutex) != 0)
        break;
    }
  } else {
    // Monotonic deadline through the clock service: a wall-clock step must
    // not stretch the wait.
    uint64_t deadline = zyn::clock().NowNs() + static_cast<uint64_t>(ms) * 1000000ull;
    while (!m_set) {
      const int r = for_thread ? zyn::clock().ThreadWaitUntil(&m_cond, &m_mutex, deadline)
                               : zyn::clock().CondWaitUntil(&m_cond, &m_mutex, deadline);
      if (r != 0)
        break;
    }
  }
  bool seen = m_set != 0;
  if (seen && m_auto_reset)
    m_set = 0;
  pthread_mutex_unlock(&m_mutex);
  return seen;
}

bool eventflag::isSet() {
  // Without the mutex: the record readout tests the flags on every call.
  return m_created && m_set.load(std::memory_order_acquire) != 0;
}

int eventflag::close() {
  if (m_created) {
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
  }
  std::memset(&m_mutex, 0, sizeof m_mutex);
  std::memset(&m_cond, 0, sizeof m_cond);
  m_set = 0;
  m_auto_reset = 0;
  m_created = false;
  return 1;
}

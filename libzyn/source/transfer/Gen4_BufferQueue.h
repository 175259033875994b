// Eight per-channel FIFO queues between a transfer thread and its callers:
// timed reads of one channel, any-channel reads in round-robin order that
// sleep on one wake-up shared by the eight queues, and a stop that wakes
// every reader. Entries are copied by value.
#pragma once

#include "ZYNClock.h"
#include "ZYNThreads.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace utils {

// First-in first-out entries in one array used as a ring. It grows by
// doubling when full and never shrinks, so a queue that carries a stream
// of records settles at the size of the channel's buffer set and then
// allocates nothing; a deque would allocate and free a block every few
// dozen entries. Not synchronised: its owner holds the queue lock.
template <class T>
class EntryRing {
public:
  bool empty() const { return m_size == 0; }
  size_t size() const { return m_size; }
  size_t capacity() const { return m_slots.size(); }
  T& front() { return m_slots[m_head]; }
  // Where the entry k places behind the front is or will be written.
  const T* slot_at(size_t k) const { return k < m_slots.size() ? &m_slots[Index(k)] : nullptr; }

  void push_back(T entry) {
    if (m_size == m_slots.size())
      Grow(m_size + 1);
    m_slots[Index(m_size)] = std::move(entry);
    ++m_size;
  }

  void append(const T* entries, size_t count) {
    if (count > m_slots.size() - m_size)
      Grow(m_size + count);
    // In at most two runs: up to the end of the array, then from its start.
    const size_t tail = Index(m_size);
    const size_t first = std::min(count, m_slots.size() - tail);
    std::copy(entries, entries + first, m_slots.begin() + static_cast<std::ptrdiff_t>(tail));
    std::copy(entries + first, entries + count, m_slots.begin());
    m_size += count;
  }

  // The removed slot is left as it is (a pointer or a small record) unless
  // it owns memory: the owner's Clear releases all slots.
  void pop_front() {
    if (!std::is_trivially_destructible<T>::value)
      m_slots[m_head] = T();
    m_head = Index(1);
    --m_size;
  }

  void pop_back() {
    --m_size;
    if (!std::is_trivially_destructible<T>::value)
      m_slots[Index(m_size)] = T();
  }

  void swap(EntryRing& other) {
    m_slots.swap(other.m_slots);
    std::swap(m_head, other.m_head);
    std::swap(m_size, other.m_size);
  }

private:
  size_t Index(size_t k) const {
    const size_t i = m_head + k;
    return i < m_slots.size() ? i : i - m_slots.size();
  }

  // Unwraps the entries to the front of a larger array.
  void Grow(size_t needed) {
    size_t capacity = m_slots.empty() ? 16 : m_slots.size();
    while (capacity < needed)
      capacity *= 2;
    std::vector<T> slots(capacity);
    for (size_t k = 0; k < m_size; ++k)
      slots[k] = std::move(m_slots[Index(k)]);
    m_slots.swap(slots);
    m_head = 0;
  }

  std::vector<T> m_slots;
  size_t m_head = 0;
  size_t m_size = 0;
};

// On lines of its own: a reader of one channel does not share a line with
// the transfer thread's writes to the next.
// The entries are counted by the ring itself, under the lock: a count per
// entry beside it would cost the writer and every reader an atomic
// read-modify-write per record on a line the other side also writes.
template <class T>
class alignas(64) BufferQueue {
public:
  EntryRing<T> m_entries;
  brief_lock m_lock;
  // Written under m_lock; read without it on every queue operation.
  std::atomic<int32_t> m_running{0};
  // The ring's size as last written under m_lock: an empty queue is seen
  // without taking the lock, which an any-channel reader's sweep asks of
  // every queue.
  std::atomic<uint32_t> m_available{0};
  // Refused (-4) until the owning set is first cleared: writes, reads.
  std::atomic<bool> m_counted{false};
  // From a clear until the next stop; reads are refused (-4) otherwise.
  std::atomic<bool> m_takeable{false};
};

// One sleeping place for the readers of a set of queues. A reader that
// finds nothing spins briefly (writers come in bursts, one per transfer
// buffer: the next one is caught awake, without a sleep and a wake-up
// system call), then sleeps until a write or a stop wakes it, in steps of
// at most 5 ms on the library clock, until its time-out in ms has passed
// (compared unsigned: a negative time-out in effect never ends) and a last
// look found nothing. The spin does not yield: on a core shared with a busy
// thread a yield gives the core away for that thread's whole time slice,
// while a sleeper that a write wakes gets it back at once.
class ArrivalWait {
public:
  static constexpr int kStepMs = 5;
  // An assisted wait (one whose attempts can make entries themselves) comes
  // back to try in steps this short for its first kAssistedWindowNs.
  static constexpr uint64_t kAssistedStepNs = 20000;
  static constexpr uint64_t kAssistedWindowNs = 2000000;

  ArrivalWait() {
    pthread_mutex_init(&m_wake_lock, nullptr);
    zyn::MakeCondition(&m_wake);
  }
  ~ArrivalWait() {
    pthread_cond_destroy(&m_wake);
    pthread_mutex_destroy(&m_wake_lock);
  }
  ArrivalWait(const ArrivalWait&) = delete;
  ArrivalWait& operator=(const ArrivalWait&) = delete;

  // attempt() answers -2 while there is nothing; any other answer ends the
  // wait. Called after a first attempt found nothing.
  template <class Attempt>
  int Wait(Attempt attempt, int timeout, bool assisted = false) {
    int rc = -2;
    for (int spin = 1; spin < kSpins; ++spin) {
      Pause();
      if ((rc = attempt()) != -2)
        return rc;
    }
    const uint64_t start = zyn::clock().NowNs();
    // The last step ends at the time-out, not up to a step past it.
    const uint64_t end = start + uint64_t{static_cast<uint32_t>(timeout)} * 1000000u;
    for (;;) {
      // Counted as a sleeper before the attempt that decides to sleep, so a
      // write that this attempt misses sees the sleeper and wakes it.
      pthread_mutex_lock(&m_wake_lock);
      m_sleepers.fetch_add(1, std::memory_order_seq_cst);
      const uint64_t seen = m_wakes;
      pthread_mutex_unlock(&m_wake_lock);
      rc = attempt();
      pthread_mutex_lock(&m_wake_lock);
      if (rc == -2) {
        const uint64_t now = zyn::clock().NowNs();
        uint64_t step = assisted && now - start < kAssistedWindowNs ? kAssistedStepNs : uint64_t{kStepMs} * 1000000u;
        if (end > now && end - now < step)
          step = end - now;
        const uint64_t deadline = now + step;
        while (m_wakes == seen)
          if (zyn::clock().CondWaitUntil(&m_wake, &m_wake_lock, deadline) == ETIMEDOUT)
            break;
      }
      m_sleepers.fetch_sub(1, std::memory_order_relaxed);
      pthread_mutex_unlock(&m_wake_lock);
      if (rc != -2)
        return rc;
      // At the time-out one more look: a write that woke this waiter before
      // it, or came while the waiter waited for its core, is taken.
      const uint64_t elapsed_ms = (zyn::clock().NowNs() - start) / 1000000u;
      if (!(elapsed_ms < static_cast<uint32_t>(timeout)))
        return attempt();
    }
  }

  // A write tells the readers asleep; with none asleep, which is the rule
  // while records stream, it costs one uncontended atomic operation. The
  // read-modify-write orders the write before the sleepers are read,
  // against a reader that counts itself before its last attempt.
  void WakeSleepers() {
    if (m_sleepers.fetch_add(0, std::memory_order_seq_cst) != 0)
      WakeAll();
  }

  void WakeAll() {
    pthread_mutex_lock(&m_wake_lock);
    ++m_wakes;
    zyn::NoteWoke(&m_wake);
    pthread_cond_broadcast(&m_wake);
    pthread_mutex_unlock(&m_wake_lock);
  }

private:
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  static constexpr int kSpins = 256;
  // On a line of its own: every write reads it. m_wakes counts the
  // wake-ups, under m_wake_lock.
  alignas(64) std::atomic<int32_t> m_sleepers{0};
  pthread_mutex_t m_wake_lock;
  pthread_cond_t m_wake;
  uint64_t m_wakes = 0;
};

} // namespace utils

template <class T, int N = 8>
class Gen4_BufferQueue {
public:
  Gen4_BufferQueue() { m_stop.create(); }

  ~Gen4_BufferQueue() {
    for (int c = N - 1; c >= 0; --c) {
      m_queues[c].m_takeable = false;
      m_queues[c].m_lock.lock();
      m_queues[c].m_running = 0;
      m_queues[c].m_lock.unlock();
    }
  }

  Gen4_BufferQueue(const Gen4_BufferQueue&) = delete;
  Gen4_BufferQueue& operator=(const Gen4_BufferQueue&) = delete;

  void Start() {
    for (auto& q : m_queues) {
      q.m_lock.lock();
      q.m_running = 1;
      q.m_lock.unlock();
    }
    m_stop.resetEvent();
  }

  void Stop() {
    m_stop.setEvent();
    for (auto& q : m_queues) {
      q.m_takeable = false;
      q.m_lock.lock();
      q.m_running = 0;
      q.m_lock.unlock();
    }
    WakeAll();
  }

  // Empties the set and makes it readable until the next stop.
  int Clear() {
    for (auto& q : m_queues) {
      utils::EntryRing<T> dropped;
      q.m_lock.lock();
      dropped.swap(q.m_entries);
      q.m_available.store(0, std::memory_order_relaxed);
      q.m_counted = true;
      q.m_takeable = true;
      q.m_lock.unlock();
    }
    m_next.store(0, std::memory_order_relaxed);
    return 0;
  }

  int Write(int c, T entry) {
    if (c < 0 || c >= N)
      return -1;
    auto& q = m_queues[c];
    if (!q.m_counted.load(std::memory_order_acquire))
      return -4;
    q.m_lock.lock();
    q.m_entries.push_back(std::move(entry));
    Publish(q);
    q.m_lock.unlock();
    WakeSleepers();
    return 0;
  }

  // Appends entries in order under one short hold of the lock, with one
  // wake-up for the batch.
  int Write(int c, const T* entries, size_t count) {
    if (c < 0 || c >= N)
      return -1;
    auto& q = m_queues[c];
    if (!q.m_counted.load(std::memory_order_acquire))
      return -4;
    if (count == 0)
      return 0;
    LockBriefly(q.m_lock);
    q.m_entries.append(entries, count);
    Publish(q);
    q.m_lock.unlock();
    WakeSleepers();
    return 0;
  }

  int Read(int& c, T& entry, int timeout) { return Read(c, entry, timeout, NoAssist()); }

  // As above; while the queues are empty, the reader calls assist() before
  // each further look (true when it may have written entries itself), and
  // it sleeps in short steps for a while so that it comes back to ask.
  template <class Assist>
  int Read(int& c, T& entry, int timeout, Assist assist) {
    if (c < -1 || c >= N)
      return -1;
    if (c == -1) {
      const int rc = ReadFirstAvailable(c, entry, timeout, assist);
      return rc == -4 ? StoppedCode() : rc;
    }
    // Also one channel's reader waits on the set's wake-up rather than on
    // the channel's counter: a write of many entries then wakes a sleeper
    // once, where every count would be a wake-up system call.
    auto attempt = [&] {
      int rc = TryOne(c, entry);
      if (rc == -2 && assist())
        rc = TryOne(c, entry);
      return rc;
    };
    int rc = TryOne(c, entry);
    if (rc == -2 && timeout != 0)
      rc = m_wait.Wait(attempt, timeout, IsAssisted<Assist>());
    return rc == -4 ? StoppedCode() : rc;
  }

  // Sweeps the eight queues from where the last served read left off; when
  // all are empty it sleeps until a write or a stop wakes it, in steps of
  // at most 5 ms on the library clock, until timeout ms have passed
  // (compared unsigned: a negative timeout in effect never ends).
  template <class Assist>
  int ReadFirstAvailable(int& c, T& entry, int timeout, Assist assist) {
    const int first = m_next.load(std::memory_order_relaxed);
    int rc = Sweep(first, c, entry);
    if (rc != -2 || timeout == 0)
      return rc;
    auto attempt = [&] {
      int r = Sweep(first, c, entry);
      if (r == -2 && assist())
        r = Sweep(first, c, entry);
      return r;
    };
    return m_wait.Wait(attempt, timeout, IsAssisted<Assist>());
  }
  int ReadFirstAvailable(int& c, T& entry, int timeout) { return ReadFirstAvailable(c, entry, timeout, NoAssist()); }

  // Copies the front entry of queue c without removing it: 0, -2 when empty.
  int Peek(int c, T& entry) {
    auto& q = m_queues[c];
    q.m_lock.lock();
    const bool empty = q.m_entries.empty();
    if (!empty)
      entry = q.m_entries.front();
    q.m_lock.unlock();
    return empty ? -2 : 0;
  }

  // Removes the front entry of queue c after a Peek: -4/-5 when stopped.
  int DropFront(int c) {
    if (!IsRunning(c) || !m_queues[c].m_takeable.load(std::memory_order_acquire))
      return StoppedCode();
    T dropped;
    return PopFront(m_queues[c], dropped);
  }

  bool IsRunning(int c) { return m_queues[c].m_running.load(std::memory_order_acquire) != 0; }

  bool IsStopped() { return m_stop.isSet(); }

private:
  struct NoAssist {
    bool operator()() const { return false; }
  };
  template <class Assist>
  static constexpr bool IsAssisted() {
    return !std::is_same<Assist, NoAssist>::value;
  }

  int StoppedCode() { return m_stop.isSet() ? -5 : -4; }

  // One try of queue c: 0 with its front entry, -2 when it is empty, -4
  // when it is not running or not cleared since its stop.
  int TryOne(int c, T& entry) {
    auto& q = m_queues[c];
    if (!IsRunning(c) || !q.m_takeable.load(std::memory_order_acquire))
      return -4;
    if (q.m_available.load(std::memory_order_acquire) == 0)
      return -2;
    return PopFront(q, entry);
  }

  // One try of each queue, from first on: 0 with an entry (the next read
  // starts after its channel), -2 when all were empty, or -4 at a queue
  // that is not running.
  int Sweep(int first, int& c, T& entry) {
    for (int step = 0; step < N; ++step) {
      const int a = (first + step) % N;
      const int rc = TryOne(a, entry);
      if (rc == -2)
        continue;
      if (rc != 0)
        return rc;
      c = a;
      m_next.store((a + 1) % N, std::memory_order_relaxed);
      return 0;
    }
    return -2;
  }

  void WakeSleepers() { m_wait.WakeSleepers(); }
  void WakeAll() { m_wait.WakeAll(); }

  // Under the lock.
  static void Publish(utils::BufferQueue<T>& q) {
    q.m_available.store(static_cast<uint32_t>(q.m_entries.size()), std::memory_order_release);
  }

  static int PopFront(utils::BufferQueue<T>& q, T& entry) {
    LockBriefly(q.m_lock);
    if (q.m_entries.empty()) {
      q.m_lock.unlock();
      return -2;
    }
    entry = std::move(q.m_entries.front());
    q.m_entries.pop_front();
    Publish(q);
    if (!q.m_entries.empty()) {
      PrefetchOf(q.m_entries.front(), 0);
      if (q.m_entries.size() > 1)
        PrefetchOf(*q.m_entries.slot_at(1), 0);
      // The entries after it, by address: reading them would wait for the miss.
      if (q.m_entries.size() > kPrefetchEntries)
        __builtin_prefetch(q.m_entries.slot_at(kPrefetchEntries));
    }
    q.m_lock.unlock();
    return 0;
  }

  // An entry that carries a buffer had it written on the producer's core;
  // asking for it while the queue is at hand hides the miss of the next read.
  template <class U>
  static auto PrefetchOf(const U& e, int) -> decltype((void)e.buffer, void()) {
    PrefetchForWrite(e.buffer);
    PrefetchHeaderOf(e, 0);
  }
  template <class U>
  static void PrefetchOf(const U&, long) {}
  template <class U>
  static auto PrefetchHeaderOf(const U& e, int) -> decltype((void)e.header, void()) {
    __builtin_prefetch(e.header);
  }
  template <class U>
  static void PrefetchHeaderOf(const U&, long) {}
  static constexpr size_t kPrefetchEntries = 3;

  eventflag m_stop;
  // Where the next any-channel read starts. It orders nothing else, so an
  // atomic stands for the index lock: a read costs no lock for it.
  std::atomic<int32_t> m_next{0};
  utils::BufferQueue<T> m_queues[N];
  // The any-channel readers' sleeping place.
  utils::ArrivalWait m_wait;
};

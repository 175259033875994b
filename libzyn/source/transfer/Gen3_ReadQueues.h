// The read queues of the packet-stream readout: per channel the entries
// ready for the callers. An entry is counted by the ring that holds it,
// under the channel's lock, so the transfer queues all records of a
// transfer buffer with one lock and at most one wake-up, and a caller takes
// one with one lock and no semaphore. Waiters on one channel and on any
// channel sleep on one wake-up shared by the eight queues, in steps of at
// most 5 ms on the library clock; a stop wakes them all.
#pragma once

#include "ZYNClock.h"
#include "ZYNThreads.h"
#include "transfer/Gen4_BufferQueue.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>

template <class T, int N = 8>
class Gen3_ReadQueues {
public:
  static constexpr int kWaitStepMs = 5;

  Gen3_ReadQueues() {
    m_stop.create();
    pthread_mutex_init(&m_wake_lock, nullptr);
    zyn::MakeCondition(&m_wake);
  }

  ~Gen3_ReadQueues() {
    pthread_cond_destroy(&m_wake);
    pthread_mutex_destroy(&m_wake_lock);
  }

  Gen3_ReadQueues(const Gen3_ReadQueues&) = delete;
  Gen3_ReadQueues& operator=(const Gen3_ReadQueues&) = delete;

  void Start() {
    for (auto& q : m_queues) {
      q.lock.lock();
      q.running.store(1, std::memory_order_release);
      q.lock.unlock();
    }
    m_stop.resetEvent();
  }

  void Stop() {
    m_stop.setEvent();
    for (auto& q : m_queues) {
      q.lock.lock();
      q.running.store(0, std::memory_order_release);
      q.lock.unlock();
    }
    WakeAll();
  }

  // Empties every queue; the next any-channel read starts at channel 0.
  void Clear() {
    for (auto& q : m_queues) {
      utils::EntryRing<T> dropped;
      q.lock.lock();
      dropped.swap(q.entries);
      q.size.store(0, std::memory_order_seq_cst);
      q.lock.unlock();
    }
    m_next.store(0, std::memory_order_relaxed);
  }

  // Appends entries in order; -1 for a channel outside the set. Entries
  // are taken also while the set is stopped, as a counting semaphore
  // would take their counts; no reader gets them until a start.
  int Write(int c, const T* entries, size_t count) {
    if (c < 0 || c >= N)
      return -1;
    if (count == 0)
      return 0;
    Queue& q = m_queues[c];
    LockBriefly(q.lock);
    q.entries.append(entries, count);
    q.size.store(q.entries.size(), std::memory_order_seq_cst);
    q.lock.unlock();
    WakeSleepers();
    return 0;
  }

  int Write(int c, const T& entry) { return Write(c, &entry, 1); }

  // Channel 0-7 or -1 (any; the channel served is written back). Timeout
  // in ms: 0 tries once, otherwise waits until timeout ms have passed on
  // the library clock (compared unsigned: a negative timeout in effect
  // never ends). 0, -1 bad channel, -2 nothing within the timeout, -4 not
  // running, -5 stopped.
  int Read(int& c, T& entry, int timeout) {
    if (c < -1 || c >= N)
      return -1;
    // An entry that is there costs one try; waiting is out of line.
    int rc = c == -1 ? Sweep(m_next.load(std::memory_order_relaxed), c, entry) : TryOne(c, entry);
    if (rc == -2 && timeout != 0)
      rc = Wait(c, entry, timeout);
    return rc == -4 ? StoppedCode() : rc;
  }

  bool IsRunning(int c) const { return m_queues[c].running.load(std::memory_order_acquire) != 0; }

private:
  static constexpr int kSpins = 256;
  static constexpr int kSpinsPerYield = 16;

  // On lines of their own: a reader of one channel does not share a line
  // with the transfer's writes to the next.
  struct alignas(64) Queue {
    utils::EntryRing<T> entries;
    mutex lock;
    // Written under lock; read without it on every read.
    std::atomic<int32_t> running{0};
    // The number of entries, written under lock: a reader that finds the
    // queue empty does so without the lock, so a caller waiting for the
    // next transfer buffer does not contend with the transfer queueing it.
    std::atomic<size_t> size{0};
  };

  int StoppedCode() { return m_stop.isSet() ? -5 : -4; }

  // channel -1 sweeps all queues from first on, else reads the one.
  int Try(int channel, int first, int& c, T& entry) {
    return channel < 0 ? Sweep(first, c, entry) : TryOne(channel, entry);
  }

  // After a first try found nothing. Every sweep of one any-channel read
  // starts where the read started.
  __attribute__((noinline)) int Wait(int& c, T& entry, int timeout) {
    const int channel = c;
    const int first = m_next.load(std::memory_order_relaxed);
    int rc = -2;
    // The transfer queues a transfer buffer's records at once: a short
    // spin catches the next one awake, without a sleep and a wake-up.
    for (int spin = 1; spin < kSpins; ++spin) {
      if (spin % kSpinsPerYield == 0)
        sched_yield();
      if ((rc = Try(channel, first, c, entry)) != -2)
        return rc;
    }
    const uint64_t start = zyn::clock().NowNs();
    for (;;) {
      // Counted as a sleeper before the try that decides to sleep, so a
      // write that this try misses sees the sleeper and wakes it.
      pthread_mutex_lock(&m_wake_lock);
      m_sleepers.fetch_add(1, std::memory_order_seq_cst);
      const uint64_t seen = m_wakes;
      pthread_mutex_unlock(&m_wake_lock);
      rc = Try(channel, first, c, entry);
      pthread_mutex_lock(&m_wake_lock);
      if (rc == -2) {
        const uint64_t deadline = zyn::clock().NowNs() + uint64_t{kWaitStepMs} * 1000000u;
        while (m_wakes == seen)
          if (zyn::clock().CondWaitUntil(&m_wake, &m_wake_lock, deadline) == ETIMEDOUT)
            break;
      }
      m_sleepers.fetch_sub(1, std::memory_order_relaxed);
      pthread_mutex_unlock(&m_wake_lock);
      if (rc != -2)
        return rc;
      const uint64_t elapsed_ms = (zyn::clock().NowNs() - start) / 1000000u;
      if (!(elapsed_ms < static_cast<uint32_t>(timeout)))
        return -2;
    }
  }

  // 0 with the front entry of queue c, -2 when it is empty, -4 when it is
  // not running.
  int TryOne(int c, T& entry) {
    Queue& q = m_queues[c];
    if (q.running.load(std::memory_order_acquire) == 0)
      return -4;
    if (q.size.load(std::memory_order_seq_cst) == 0)
      return -2;
    q.lock.lock();
    if (q.entries.empty()) {
      q.lock.unlock();
      return -2;
    }
    entry = std::move(q.entries.front());
    q.entries.pop_front();
    q.size.store(q.entries.size(), std::memory_order_relaxed);
    if (!q.entries.empty())
      __builtin_prefetch(q.entries.front().buffer);
    q.lock.unlock();
    return 0;
  }

  // One try of each queue from first on; the next any-channel read starts
  // after the channel served.
  int Sweep(int first, int& c, T& entry) {
    for (int step = 0; step < N; ++step) {
      const int a = (first + step) % N;
      const int rc = TryOne(a, entry);
      if (rc == -2)
        continue;
      if (rc == 0) {
        c = a;
        m_next.store((a + 1) % N, std::memory_order_relaxed);
      }
      return rc;
    }
    return -2;
  }

  // With nobody asleep, which is the rule while records stream, a write
  // costs one uncontended atomic operation here. The read-modify-write
  // orders the entries before the sleepers are read, against a reader that
  // counts itself before its last try.
  void WakeSleepers() {
    if (m_sleepers.fetch_add(0, std::memory_order_seq_cst) != 0)
      WakeAll();
  }

  void WakeAll() {
    pthread_mutex_lock(&m_wake_lock);
    ++m_wakes;
    pthread_cond_broadcast(&m_wake);
    pthread_mutex_unlock(&m_wake_lock);
  }

  eventflag m_stop;
  // Where the next any-channel read starts; it orders nothing else.
  std::atomic<int32_t> m_next{0};
  Queue m_queues[N];
  // The sleepers' wake-up; m_wakes counts wake-ups, under m_wake_lock.
  alignas(64) std::atomic<int32_t> m_sleepers{0};
  pthread_mutex_t m_wake_lock;
  pthread_cond_t m_wake;
  uint64_t m_wakes = 0;
};

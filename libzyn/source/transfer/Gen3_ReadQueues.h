// The read queues of the packet-stream readout: per channel the entries
// ready for the callers. The transfer queues all records of a transfer
// buffer at once, and a caller takes one with one atomic operation: each
// queue is a ring with one producer (the transfer) and any number of
// consumers (callers of one channel and any-channel sweeps), so neither
// side takes a lock while records stream. Waiters on one channel and on any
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
#include <memory>
#include <type_traits>
#include <utility>

// A bounded ring of entries with one producer and several consumers, in
// the usual form with a sequence number per slot: slot k of lap l is free
// for the write of position p = l * capacity + k while its number is p,
// and holds that write's entry while it is p + 1. A consumer claims the
// head position with a compare-and-swap and frees the slot for the next
// lap after copying the entry out, so the producer never overwrites an
// entry a consumer still reads, and no position is taken twice.
template <class T>
class Gen3_EntryRing {
  static_assert(std::is_trivially_copyable<T>::value, "entries are copied through shared slots");

public:
  explicit Gen3_EntryRing(size_t capacity) : m_mask(capacity - 1), m_slots(new Slot[capacity]) {
    for (size_t k = 0; k < capacity; ++k)
      m_slots[k].seq.store(k, std::memory_order_relaxed);
  }

  // The producer's: how many of the entries fit, from the first on.
  size_t Push(const T* entries, size_t count) {
    // In locals: a store of an entry could otherwise be taken to change
    // the tail, which would be read again for every entry.
    size_t tail = m_tail;
    Slot* const slots = m_slots.get();
    size_t k = 0;
    for (; k < count; ++k, ++tail) {
      Slot& s = slots[tail & m_mask];
      if (s.seq.load(std::memory_order_acquire) != tail)
        break;
      s.entry = entries[k];
      s.seq.store(tail + 1, std::memory_order_release);
    }
    m_tail = tail;
    return k;
  }

  // Any consumer's: false when no entry is there.
  bool Pop(T& entry) {
    size_t pos = m_head.load(std::memory_order_relaxed);
    for (;;) {
      Slot& s = m_slots[pos & m_mask];
      const size_t seq = s.seq.load(std::memory_order_acquire);
      const auto ahead = static_cast<std::ptrdiff_t>(seq - (pos + 1));
      if (ahead < 0)
        return false;
      if (ahead > 0) {
        // Another consumer took this position.
        pos = m_head.load(std::memory_order_relaxed);
        continue;
      }
      if (m_head.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        entry = s.entry;
        s.seq.store(pos + m_mask + 1, std::memory_order_release);
        return true;
      }
    }
  }

private:
  struct Slot {
    std::atomic<size_t> seq;
    T entry;
  };
  const size_t m_mask;
  const std::unique_ptr<Slot[]> m_slots;
  // Apart: the callers' claims do not move the line the transfer writes.
  alignas(64) std::atomic<size_t> m_head{0};
  alignas(64) size_t m_tail = 0;
};

template <class T, int N = 8>
class Gen3_ReadQueues {
public:
  Gen3_ReadQueues() { m_stop.create(); }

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
  // The ring is drained as a consumer drains it, so a caller still reading
  // meanwhile takes an entry or none, never half of one.
  void Clear() {
    for (auto& q : m_queues) {
      T entry;
      while (q.ring.Pop(entry)) {}
      utils::EntryRing<T> dropped;
      q.lock.lock();
      dropped.swap(q.spill);
      q.spilled.store(0, std::memory_order_release);
      q.lock.unlock();
    }
    m_next.store(0, std::memory_order_relaxed);
  }

  // Appends entries in order; -1 for a channel outside the set. Entries
  // are taken also while the set is stopped, as a counting semaphore
  // would take their counts; no reader gets them until a start. One thread
  // writes at a time (the transfer thread, or its owner while none runs).
  int Write(int c, const T* entries, size_t count) {
    if (c < 0 || c >= N)
      return -1;
    if (count == 0)
      return 0;
    Queue& q = m_queues[c];
    size_t k = 0;
    // Behind entries that are spilled, entries wait their turn there.
    if (q.spilled.load(std::memory_order_acquire) == 0)
      k = q.ring.Push(entries, count);
    if (k < count) {
      LockBriefly(q.lock);
      q.spill.append(entries + k, count - k);
      q.spilled.store(q.spill.size(), std::memory_order_release);
      q.lock.unlock();
    }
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

  // Channel 0-7: the front entry when it is in the ring and the queue runs.
  // Where this finds nothing, Read gives the answer.
  bool TryTake(int c, T& entry) {
    Queue& q = m_queues[c];
    return q.running.load(std::memory_order_acquire) != 0 && q.ring.Pop(entry);
  }

private:
  // Entries per channel before they spill over into a list under the lock:
  // more than a channel's records in flight with the default buffer count.
  static constexpr size_t kRingEntries = 512;

  // On lines of their own: a reader of one channel does not share a line
  // with the transfer's writes to the next.
  struct alignas(64) Queue {
    Gen3_EntryRing<T> ring{kRingEntries};
    // What did not fit into the ring, in order behind it; under lock. A
    // caller that sees spilled entries takes from the ring first, under the
    // lock: while the spill is not empty the transfer adds only to it.
    utils::EntryRing<T> spill;
    mutex lock;
    // Written under lock; read without it on every read.
    std::atomic<int32_t> running{0};
    // The spill's size, written under lock, read without it.
    std::atomic<size_t> spilled{0};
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
    return m_wait.Wait([&] { return Try(channel, first, c, entry); }, timeout);
  }

  // 0 with the front entry of queue c, -2 when it is empty, -4 when it is
  // not running.
  int TryOne(int c, T& entry) {
    Queue& q = m_queues[c];
    if (q.running.load(std::memory_order_acquire) == 0)
      return -4;
    if (q.ring.Pop(entry))
      return 0;
    if (q.spilled.load(std::memory_order_acquire) == 0)
      return -2;
    return TakeSpilled(q, entry);
  }

  __attribute__((noinline)) int TakeSpilled(Queue& q, T& entry) {
    int rc = -2;
    q.lock.lock();
    if (q.ring.Pop(entry)) {
      rc = 0;
    } else if (!q.spill.empty()) {
      entry = q.spill.front();
      q.spill.pop_front();
      rc = 0;
    }
    q.spilled.store(q.spill.size(), std::memory_order_release);
    q.lock.unlock();
    return rc;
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

  void WakeSleepers() { m_wait.WakeSleepers(); }
  void WakeAll() { m_wait.WakeAll(); }

  eventflag m_stop;
  // Where the next any-channel read starts; it orders nothing else.
  std::atomic<int32_t> m_next{0};
  Queue m_queues[N];
  // The sleepers' wake-up, shared by the queues.
  utils::ArrivalWait m_wait;
};

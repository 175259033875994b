// A brief lock (see brief_lock in ZYNThreads.h) whose release is a store
// and a load rather than a locked operation: on the packet-stream return
// path, taken for every record, the release's locked operation was a sixth
// of the time a 4 KiB record took beyond its copy. The waiter about to
// sleep pays instead: it has every core that runs a thread of the process
// pass a full barrier (membarrier), so a release either has left the lock
// free for the waiter to see, or sees the waiter counted. Where the kernel
// has no such barrier the release is brief_lock's locked exchange.
#pragma once

#include <atomic>
#include <cstdint>

class store_released_lock {
public:
  store_released_lock();
  store_released_lock(const store_released_lock&) = delete;
  store_released_lock& operator=(const store_released_lock&) = delete;

  bool try_lock() {
    uint32_t expected = kFree;
    return m_state.load(std::memory_order_relaxed) == kFree &&
           m_state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void lock() {
    if (!try_lock())
      LockContended();
  }
  void unlock() {
    if (m_barrier) {
      m_state.store(kFree, std::memory_order_release);
      // Kept after the store by the compiler; the processor may still take
      // the load first, which the sleeper's barrier makes up for.
      std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
      m_state.exchange(kFree, std::memory_order_seq_cst);
    }
    if (m_sleepers.load(std::memory_order_seq_cst) != 0)
      WakeOne();
  }
  // Waiters past their spin, asleep or about to be.
  uint32_t Sleepers() const { return m_sleepers.load(std::memory_order_acquire); }

private:
  enum : uint32_t { kFree = 0, kTaken = 1, kTakenWithSleepers = 2 };
  void LockContended();
  void WakeOne();
  std::atomic<uint32_t> m_state{kFree};
  std::atomic<uint32_t> m_sleepers{0};
  // Whether the process is registered for the barrier the sleeper passes.
  const bool m_barrier;
};

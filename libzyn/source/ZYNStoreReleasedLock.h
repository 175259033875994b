// A brief lock (see brief_lock in ZYNThreads.h) whose release is a store
// and a load rather than a locked operation: on the packet-stream return
// path, taken for every record, the release's locked operation was a sixth
// of the time a 4 KiB record took beyond its copy. The waiter about to
// sleep pays instead: it has every core that runs a thread of the process
// pass a full barrier (membarrier), so a release either has left the lock
// free for the waiter to see, or sees the waiter counted. Where the kernel
// has no such barrier the release is brief_lock's locked exchange.
#pragma once

#include "ZYNThreads.h"

#include <atomic>

class store_released_lock : public brief_lock_word {
public:
  store_released_lock();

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

private:
  void LockContended();
  void WakeOne();
  // Whether the process is registered for the barrier the sleeper passes.
  const bool m_barrier;
};

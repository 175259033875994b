/*
 * Runs a loop body over chunks claimed from one atomic counter by the caller and a small pool of
 * waiting threads. ShareChunks hands the loop to Run, which publishes it under the mutex, works
 * through chunks itself, then waits for the helpers that joined. Serve is the helper side: it
 * sleeps until the generation changes, joins if a body is still posted, and reports back through
 * running_.
 */
#include "SharedChunks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace CurveSamples {
namespace {

// More helpers than this gain nothing: the loops shared here are bound by
// stores, which a few cores already saturate.
constexpr int kMostHelpers = 3;

int CoresWeMayUse() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0)
    return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

class Helpers {
public:
  Helpers() {
    const int wanted = std::min(kMostHelpers, CoresWeMayUse() - 1);
    for (int i = 0; i < wanted; ++i) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error&) {
        break; // fewer helpers: the caller takes their chunks
      }
    }
  }
  ~Helpers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
      t.join();
  }

  void Run(int64_t count, int64_t chunk, const std::function<void(int64_t, int64_t)>& body) {
    // The shared fields hold one loop at a time. A second caller does not wait; it runs all its
    // chunks itself on a counter of its own.
    std::unique_lock<std::mutex> one(caller_, std::try_to_lock);
    if (!one.owns_lock() || threads_.empty()) {
      std::atomic<int64_t> alone{0};
      Take(count, chunk, body, alone);
      return;
    }
    next_.store(0, std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      body_ = &body;
      count_ = count;
      chunk_ = chunk;
      ++generation_;
    }
    wake_.notify_all();
    Take(count, chunk, body, next_);
    std::unique_lock<std::mutex> lock(mutex_);
    body_ = nullptr; // a helper waking from now on finds nothing to join
    // Every chunk is claimed by now, but some may still be running, and body belongs to the
    // caller: returning earlier would leave helpers with a dangling reference.
    idle_.wait(lock, [this] { return running_ == 0; });
  }

private:
  static void Take(int64_t count, int64_t chunk, const std::function<void(int64_t, int64_t)>& body,
                   std::atomic<int64_t>& next) {
    for (;;) {
      // For count 40000 and chunk 16384 the claims start at 0, 16384 and 32768, the last range
      // ending at 40000; a further claim finds nothing left.
      const int64_t from = next.fetch_add(chunk, std::memory_order_relaxed);
      if (from >= count)
        return;
      body(from, std::min(count, from + chunk));
    }
  }

  void Serve() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_)
        return;
      seen = generation_;
      if (!body_)
        continue;
      const auto* body = body_;
      const int64_t count = count_, chunk = chunk_;
      // Raised under the same lock that found body_ set, so Run cannot see zero while this helper
      // is about to start.
      ++running_;
      lock.unlock();
      Take(count, chunk, *body, next_);
      lock.lock();
      if (--running_ == 0)
        idle_.notify_all();
    }
  }

  std::mutex caller_; // one shared loop at a time
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::atomic<int64_t> next_{0};
  const std::function<void(int64_t, int64_t)>* body_ = nullptr;
  int64_t count_ = 0, chunk_ = 1;
  uint64_t generation_ = 0;
  int running_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

} // namespace

void ShareChunks(int64_t count, int64_t chunk, const std::function<void(int64_t, int64_t)>& body) {
  if (count <= 0 || chunk <= 0)
    return;
  static Helpers helpers;
  helpers.Run(count, chunk, body);
}

} // namespace CurveSamples

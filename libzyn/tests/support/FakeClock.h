// A clock that never sleeps: sleeps and timed waits advance fake time at
// once. Install with ScopedFakeClock for the length of a test.
#pragma once

#include "ZYNClock.h"

#include <atomic>

namespace zyntest {

class FakeClock : public zyn::Clock {
public:
  uint64_t NowNs() override { return now_.load(); }
  void SleepNs(uint64_t ns) override;
  int SemTimedWait(sem_t* sem, unsigned int ms) override;
  int CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override;

  void Advance(uint64_t ns) { now_.fetch_add(ns); }
  void AdvanceMs(uint64_t ms) { Advance(ms * 1000000ull); }
  // Total time the library slept or waited through this clock.
  uint64_t WaitedNs() const { return waited_.load(); }
  uint64_t WaitCalls() const { return wait_calls_.load(); }

private:
  std::atomic<uint64_t> now_{1000000000ull};
  std::atomic<uint64_t> waited_{0};
  std::atomic<uint64_t> wait_calls_{0};
};

class ScopedFakeClock {
public:
  ScopedFakeClock() { zyn::SetClock(&clock_); }
  ~ScopedFakeClock() { zyn::SetClock(nullptr); }
  FakeClock* operator->() { return &clock_; }
  FakeClock& get() { return clock_; }

private:
  FakeClock clock_;
};

} // namespace zyntest

// The tests' simulated time: it moves only once every known thread waits.
#include "SimClock.h"
#include "Waits.h"
#include "ZYNThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using zyntest::ScopedSimClock;

namespace {
constexpr uint64_t kMs = 1000000ull;

// A library thread running `body`, joined by close().
struct LibraryThread {
  explicit LibraryThread(std::function<void()> f) : body(std::move(f)) {
    EXPECT_TRUE(t.create(&Run, this));
  }
  static void* Run(void* self) {
    static_cast<LibraryThread*>(self)->body();
    return nullptr;
  }
  std::function<void()> body;
  thread t;
};
// Runs without the clock for a while and gives its core away a few times.
// The work is counted, not yielded away: on a crowded machine each yield
// can cost another thread's whole time slice.
void RunAWhile() {
  volatile uint64_t sum = 0;
  for (uint64_t i = 0; i < 2000000; ++i) {
    sum = sum + i;
    if (i % 200000 == 0)
      std::this_thread::yield();
  }
}
} // namespace

// A thread the machine leaves unrun (held at a seam outside the clock)
// holds time: the other threads' deadlines all wait for it. The seam opens
// only once every other thread waits on the clock, the moment a clock that
// moved whenever its waiters wait would have moved.
TEST(SimClock, AThreadStalledOutsideTheClockCostsNoOtherThreadItsDeadline) {
  ScopedSimClock sim;
  const uint64_t start = sim->NowNs();
  const std::thread::id test = std::this_thread::get_id();
  std::mutex seam;
  std::condition_variable opened;
  bool open = false;
  std::atomic<bool> at_seam{false};
  eventflag answer;
  answer.create();
  std::atomic<uint64_t> stalled_saw{UINT64_MAX};
  LibraryThread stalled([&] {
    {
      std::unique_lock<std::mutex> lock(seam);
      at_seam = true;
      opened.wait(lock, [&] { return open; });
    }
    stalled_saw = zyn::clock().NowNs() - start;
    answer.setEvent();
  });
  std::atomic<std::thread::id> waiter_id{};
  std::atomic<bool> waiter_saw{false};
  LibraryThread waiter([&] {
    waiter_id = std::this_thread::get_id();
    waiter_saw = answer.wait(10);
  });
  std::atomic<uint64_t> held_at{UINT64_MAX};
  std::thread opener([&] { // not known to the clock
    EXPECT_TRUE(zyntest::WaitUntil([&] {
      return at_seam.load() && sim->InAWait(test) && sim->InAWait(waiter_id.load());
    }));
    held_at = sim->NowNs() - start;
    std::lock_guard<std::mutex> lock(seam);
    open = true;
    opened.notify_all();
  });
  zyn::clock().SleepMs(1);
  opener.join();
  EXPECT_EQ(held_at.load(), 0u) << "time moved while a thread was held";
  EXPECT_EQ(stalled_saw.load(), 0u) << "time moved while a thread ran";
  EXPECT_EQ(sim->NowNs() - start, 1 * kMs);
  waiter.t.close();
  stalled.t.close();
  EXPECT_TRUE(waiter_saw) << "a 10 ms wait timed out while the thread that answers it was held";
}

TEST(SimClock, ThreadsWakeInDeadlineOrderAtTheirDeadlines) {
  ScopedSimClock sim;
  const uint64_t start = sim->NowNs();
  std::mutex m;
  std::vector<std::pair<int, uint64_t>> woke;
  auto sleeper = [&](int id, uint64_t ms) {
    return [&, id, ms] {
      zyn::clock().SleepMs(ms);
      std::lock_guard<std::mutex> lock(m);
      woke.emplace_back(id, zyn::clock().NowNs() - start);
    };
  };
  LibraryThread late(sleeper(1, 30)), early(sleeper(2, 10)), middle(sleeper(3, 20));
  late.t.close();
  early.t.close();
  middle.t.close();
  const std::vector<std::pair<int, uint64_t>> expected{{2, 10 * kMs}, {3, 20 * kMs}, {1, 30 * kMs}};
  EXPECT_EQ(woke, expected);
  EXPECT_EQ(sim->NowNs() - start, 30 * kMs) << "joins moved time";
}

// A wait for what the simulation delivers holds until it comes, or until
// its deadline is the earliest of all.
TEST(SimClock, AWaitForASimulatedEventEndsByTheEventOrItsDeadline) {
  ScopedSimClock sim;
  const uint64_t start = sim->NowNs();
  std::atomic<bool> ready{false};
  std::atomic<int> answer{-1};
  std::atomic<uint64_t> at{0};
  auto waiter = sim->Start([&] {
    answer = sim->WaitFor(&ready, [&] { return ready.load(); }, start + 100 * kMs) ? 1 : 0;
    at = sim->NowNs() - start;
  });
  zyn::clock().SleepMs(50);
  EXPECT_EQ(answer.load(), -1);
  ready = true;
  sim->Woke(&ready);
  waiter.join();
  EXPECT_EQ(answer.load(), 1);
  EXPECT_EQ(at.load(), 50 * kMs);

  ready = false;
  auto timed_out = sim->Start([&] {
    answer = sim->WaitFor(&ready, [&] { return ready.load(); }, start + 150 * kMs) ? 1 : 0;
    at = sim->NowNs() - start;
  });
  timed_out.join();
  EXPECT_EQ(answer.load(), 0);
  EXPECT_EQ(at.load(), 150 * kMs);
}

// Work of the simulation on a thread the clock does not know (a board's
// firmware) holds time from HoldTime to ReleaseTime, however late the
// machine runs it.
TEST(SimClock, AHoldOfTimeKeepsItStillUntilItsRelease) {
  ScopedSimClock sim;
  const uint64_t start = sim->NowNs();
  std::atomic<uint64_t> released_at{0};
  sim->HoldTime();
  std::thread board([&] {
    RunAWhile();
    released_at = sim->NowNs();
    sim->ReleaseTime();
  });
  zyn::clock().SleepMs(10);
  EXPECT_EQ(released_at.load(), start) << "time moved under the hold";
  EXPECT_EQ(sim->NowNs() - start, 10 * kMs);
  board.join();
}

TEST(SimClock, AJoinNeverMovesTime) {
  ScopedSimClock sim;
  const uint64_t start = sim->NowNs();
  // Works without the clock for a while, then ends.
  LibraryThread busy([] { RunAWhile(); });
  busy.t.close();
  EXPECT_EQ(sim->NowNs(), start);
  LibraryThread sleeper([] { zyn::clock().SleepMs(20); });
  EXPECT_TRUE(sleeper.t.close(zyn::Deadline::In(1000)));
  EXPECT_EQ(sim->NowNs() - start, 20 * kMs);
}

// A lock held across a sleep: its taker waits for the holder through the
// clock, so the holder's sleep ends and nothing hangs.
TEST(SimClock, ALockHeldAcrossASleepIsTakenOnceItsHolderWoke) {
  ScopedSimClock sim;
  const uint64_t start = sim->NowNs();
  mutex lock;
  eventflag holding;
  holding.create();
  LibraryThread holder([&] {
    lock.lock();
    holding.setEvent();
    zyn::clock().SleepMs(10);
    lock.unlock();
  });
  ASSERT_TRUE(holding.wait(1000));
  lock.lock();
  EXPECT_EQ(sim->NowNs() - start, 10 * kMs);
  lock.unlock();
  holder.t.close();
}

// What a semaphore waits for comes from a thread that runs late: the wait
// sees it, and a wait nothing answers ends exactly at its time-out.
TEST(SimClock, ASemaphoreWaitEndsByItsPostOrExactlyAtItsTimeOut) {
  ScopedSimClock sim;
  utils::Semaphore sem;
  ASSERT_EQ(sem.Init(), 0);
  const uint64_t start = sim->NowNs();
  LibraryThread poster([&] {
    RunAWhile();
    sem.Up();
  });
  EXPECT_EQ(sem.Down(5), 0);
  EXPECT_EQ(sim->NowNs(), start);
  poster.t.close();
  EXPECT_EQ(sem.Down(7), -2);
  EXPECT_EQ(sim->NowNs() - start, 7 * kMs);
}

// A held thread waits on the hold, so time moves past it: a bounded join of
// it runs out at exactly its bound, the clock knows the thread until it
// ends, and once released it goes on to its end.
TEST(SimClock, AHeldThreadLetsAJoinRunOutAtItsBoundAndEndsOnceReleased) {
  ScopedSimClock sim;
  const std::vector<std::thread::id> before = sim->Threads();
  std::atomic<bool> stop{false};
  std::atomic<std::thread::id> id{};
  zyntest::SimClock::Hold hold;
  hold.sleeps = true;
  sim->HoldThreads(hold);
  LibraryThread looper([&] {
    id = std::this_thread::get_id();
    while (!stop.load())
      zyn::clock().SleepMs(1);
  });
  ASSERT_TRUE(zyntest::WaitUntil([&] { return !sim->Held().empty(); }));
  EXPECT_EQ(sim->NewThread(before), id.load());
  EXPECT_EQ(sim->Held(), std::vector<std::thread::id>{id.load()});
  stop = true;
  const uint64_t start = sim->NowNs();
  EXPECT_FALSE(looper.t.close(zyn::Deadline::In(250)));
  EXPECT_EQ(sim->NowNs() - start, 250 * kMs);
  EXPECT_TRUE(sim->Knows(id.load())) << "left running";
  sim->Release();
  EXPECT_TRUE(zyntest::WaitUntil([&] { return !sim->Knows(id.load()); })) << "ends once released";
  EXPECT_TRUE(sim->Held().empty());
  EXPECT_TRUE(looper.t.close(zyn::Deadline::In(10)));
}

// A hold takes only the waits it picks; a held condition wait keeps its
// mutex when told to, so others block on it, and answers as told.
TEST(SimClock, AHoldTakesTheWaitsItPicksAndKeepsTheMutexWhenTold) {
  ScopedSimClock sim;
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t c;
  zyn::MakeCondition(&c);
  std::atomic<int> answer{-1};
  std::atomic<std::thread::id> picked{};
  zyntest::SimClock::Hold hold;
  hold.keeps_mutex = true;
  hold.answer = ETIMEDOUT;
  hold.takes = [&] { return std::this_thread::get_id() == picked.load(); };
  sim->HoldThreads(hold);
  LibraryThread passer([] { zyn::clock().SleepMs(3); }); // sleeps are not held
  LibraryThread waiter([&] {
    picked = std::this_thread::get_id();
    pthread_mutex_lock(&m);
    answer = zyn::clock().CondWaitUntil(&c, &m, zyn::clock().NowNs() + 5 * kMs);
    pthread_mutex_unlock(&m);
  });
  ASSERT_TRUE(zyntest::WaitUntil([&] { return !sim->Held().empty(); }));
  EXPECT_TRUE(passer.t.close(zyn::Deadline::In(1000)));
  EXPECT_NE(pthread_mutex_trylock(&m), 0) << "held with its mutex";
  sim->Release();
  waiter.t.close();
  EXPECT_EQ(answer.load(), ETIMEDOUT);
  pthread_cond_destroy(&c);
}

#include "SimClock.h"
#include "Waits.h"
#include "ZYNClose.h"
#include "ZYNStoreReleasedLock.h"
#include "ZYNThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

void* CountUp(void* arg) {
  static_cast<std::atomic<int>*>(arg)->fetch_add(1);
  return nullptr;
}

struct Gate {
  eventflag release;
  std::atomic<int> runs{0};
};

void* WaitForGate(void* arg) {
  Gate* g = static_cast<Gate*>(arg);
  g->runs.fetch_add(1);
  g->release.wait(0);
  return nullptr;
}

} // namespace

TEST(Mutex, LockTryLockUnlock) {
  mutex m;
  EXPECT_EQ(m.lock(), 0);
  EXPECT_FALSE(m.try_lock());
  EXPECT_EQ(m.unlock(), 0);
  EXPECT_TRUE(m.try_lock());
  EXPECT_EQ(m.unlock(), 0);

  mutex_nonstandard n;
  EXPECT_TRUE(n.try_lock());
  EXPECT_FALSE(n.try_lock());
  EXPECT_EQ(n.unlock(), 0);
}

// The two brief locks: released by a locked exchange, and by a store that
// a sleeping waiter's process-wide barrier pairs with.
template <class Lock>
class BriefLock : public ::testing::Test {};
using BriefLocks = ::testing::Types<brief_lock, store_released_lock>;
TYPED_TEST_SUITE(BriefLock, BriefLocks);

// Held by one thread while others wait past their spin and sleep: every
// increment made under the lock is kept.
TYPED_TEST(BriefLock, ExcludesWaitersThatSpinAndSleep) {
  zyntest::ScopedSimClock clock;
  TypeParam m;
  EXPECT_TRUE(m.try_lock());
  EXPECT_FALSE(m.try_lock());
  int count = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < 10000; ++k) {
        m.lock();
        ++count;
        m.unlock();
      }
    });
  // Each waiter has run out of its spin before the first release.
  EXPECT_TRUE(zyntest::WaitUntil([&] { return m.Sleepers() == 3; }));
  ++count;
  m.unlock();
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(count, 30001);
  EXPECT_TRUE(m.try_lock());
  m.unlock();
}

// A waiter that ran out of its spin sleeps in the kernel until the release,
// without polling the clock: beside busy threads a polling waiter takes the
// core its holder needs.
TYPED_TEST(BriefLock, AWaiterSleepsUntilTheRelease) {
  zyntest::ScopedSimClock clock;
  TypeParam m;
  m.lock();
  bool took = false;
  std::thread waiter([&] {
    m.lock();
    took = true;
    m.unlock();
  });
  EXPECT_TRUE(zyntest::WaitUntil([&] { return m.Sleepers() == 1; }));
  EXPECT_EQ(clock->WaitCalls(), 0u);
  EXPECT_FALSE(took);
  m.unlock();
  waiter.join();
  EXPECT_TRUE(took);
}

TEST(Thread, CreateIsRefusedWhileRunningAndAllowedAfterClose) {
  Gate g;
  g.release.create();
  thread t;
  ASSERT_TRUE(t.create(WaitForGate, &g));
  EXPECT_FALSE(t.create(WaitForGate, &g));
  g.release.setEvent();
  t.close();
  EXPECT_EQ(g.runs.load(), 1);

  std::atomic<int> count{0};
  ASSERT_TRUE(t.create(CountUp, &count));
  t.close();
  EXPECT_EQ(count.load(), 1);
  t.close(); // no thread: nothing happens
}

// A close that gave up at its bound leaves the thread running, not joined:
// seen without waiting until the thread ends, joined by a later close.
TEST(Thread, AThreadAGivenUpCloseLeftIsJoinedByALaterClose) {
  zyntest::ScopedSimClock clock;
  Gate g;
  g.release.create();
  thread t;
  ASSERT_TRUE(t.create(WaitForGate, &g));
  EXPECT_FALSE(t.left_running()) << "no close gave up on it yet";
  EXPECT_FALSE(t.close(zyn::Deadline::In(10)));
  EXPECT_TRUE(t.left_running());
  EXPECT_TRUE(t.joinable()) << "not joined";
  g.release.setEvent();
  EXPECT_TRUE(zyntest::WaitUntil([&] { return !t.left_running(); })) << "seen ended before any join";
  EXPECT_TRUE(t.close(zyn::Deadline::In(10)));
  EXPECT_FALSE(t.left_running());
  EXPECT_FALSE(t.joinable());
}

// Its owner's parts are the thread's argument: an object destroyed while
// its thread runs aborts loudly rather than leave the thread on freed
// memory. One whose thread ended on its own is joined by the destruction.
TEST(ThreadDeathTest, AnObjectDestroyedWhileItsThreadRunsAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Gate g;
        g.release.create();
        thread t;
        t.create(WaitForGate, &g);
      },
      "destroyed while its thread runs");

  zyntest::ScopedSimClock clock;
  Gate g;
  g.release.create();
  const std::vector<std::thread::id> before = clock->Threads();
  auto ended = std::make_unique<thread>();
  ASSERT_TRUE(ended->create(WaitForGate, &g));
  ASSERT_TRUE(zyntest::WaitUntil([&] { return g.runs.load() == 1; }));
  const std::thread::id id = clock->NewThread(before);
  g.release.setEvent();
  ASSERT_TRUE(zyntest::WaitUntil([&] { return !clock->Knows(id); })) << "ended, not joined";
  EXPECT_TRUE(ended->joinable());
  ended.reset();
}

class SemaphoreTest : public ::testing::Test {
protected:
  // Starts a thread in Down(-1) and returns once it has waited a while.
  void StartEndlessWaiter() {
    ASSERT_TRUE(m_waiter.create(
        [](void* p) -> void* {
          SemaphoreTest* t = static_cast<SemaphoreTest*>(p);
          t->m_result.store(t->m_sem.Down(-1));
          return nullptr;
        },
        this));
    EXPECT_TRUE(zyntest::WaitUntil([this] { return m_clock->WaitCalls() >= 20; }));
  }
  int JoinWaiter() {
    m_waiter.close();
    return m_result.load();
  }

  zyntest::ScopedSimClock m_clock;
  utils::Semaphore m_sem;
  thread m_waiter;
  std::atomic<int> m_result{1};
};

TEST_F(SemaphoreTest, NotInitialisedRefusesEverything) {
  EXPECT_EQ(m_sem.Up(), -4);
  EXPECT_EQ(m_sem.Down(0), -4);
  EXPECT_EQ(m_sem.Down(10), -4);
  EXPECT_EQ(m_sem.Stop(), -4);
}

TEST_F(SemaphoreTest, TimedDownResults) {
  ASSERT_EQ(m_sem.Init(), 0);
  EXPECT_EQ(m_sem.Down(0), -2);
  EXPECT_EQ(m_clock->WaitCalls(), 0u);

  // Waits of 5, 5 and 2 ms: the time-out is what the clock says passed.
  EXPECT_EQ(m_sem.Down(12), -2);
  EXPECT_EQ(m_clock->WaitCalls(), 3u);
  EXPECT_EQ(m_clock->WaitedNs(), 12ull * 1000000ull);

  EXPECT_EQ(m_sem.Up(), 0);
  EXPECT_EQ(m_sem.Up(), 0);
  EXPECT_EQ(m_sem.Down(0), 0);
  EXPECT_EQ(m_sem.Down(100), 0);
  EXPECT_EQ(m_sem.Down(0), -2);
}

TEST_F(SemaphoreTest, StopEndsAWaiterWithMinusFive) {
  ASSERT_EQ(m_sem.Init(), 0);
  // A negative timeout never runs out; only the stop ends the wait.
  StartEndlessWaiter();
  EXPECT_EQ(m_sem.Stop(), 0);
  EXPECT_EQ(JoinWaiter(), -5);
  EXPECT_EQ(m_sem.Down(0), -4);
}

TEST_F(SemaphoreTest, UpWakesAnEndlessWaiter) {
  ASSERT_EQ(m_sem.Init(), 0);
  StartEndlessWaiter();
  EXPECT_EQ(m_sem.Up(), 0);
  EXPECT_EQ(JoinWaiter(), 0);
}

TEST_F(SemaphoreTest, InitAfterStopEmptiesTheCountAndRuns) {
  ASSERT_EQ(m_sem.Init(), 0);
  m_sem.Up();
  m_sem.Up();
  m_sem.Stop();
  EXPECT_EQ(m_sem.Down(5), -4);
  ASSERT_EQ(m_sem.Init(), 0);
  EXPECT_EQ(m_sem.Down(0), -2);
  m_sem.Up();
  EXPECT_EQ(m_sem.Down(0), 0);
}

class EventFlagTest : public ::testing::Test {
protected:
  zyntest::ScopedSimClock m_clock;
  eventflag m_flag;
};

TEST_F(EventFlagTest, ManualResetStaysSet) {
  ASSERT_EQ(m_flag.create(), 1);
  EXPECT_FALSE(m_flag.isSet());
  EXPECT_EQ(m_flag.setEvent(), 1);
  EXPECT_TRUE(m_flag.wait(0));
  EXPECT_TRUE(m_flag.wait(10));
  EXPECT_TRUE(m_flag.isSet());
  EXPECT_EQ(m_flag.resetEvent(), 1);
  EXPECT_FALSE(m_flag.wait(10));
  EXPECT_EQ(m_flag.close(), 1);
}

TEST_F(EventFlagTest, AutoResetIsClearedByTheWaiter) {
  ASSERT_EQ(m_flag.createAutoReset(), 1);
  m_flag.setEvent();
  EXPECT_TRUE(m_flag.wait(0));
  uint64_t before = m_clock->NowNs();
  EXPECT_FALSE(m_flag.wait(10));
  // The time-out is measured on the clock service, not slept.
  EXPECT_EQ(m_clock->NowNs() - before, 10ull * 1000000ull);
  EXPECT_FALSE(m_flag.isSet());
}

TEST_F(EventFlagTest, SetFromAnotherThreadWakesAnEndlessWait) {
  m_flag.create();
  thread setter;
  ASSERT_TRUE(setter.create(
      [](void* p) -> void* {
        static_cast<eventflag*>(p)->setEvent();
        return nullptr;
      },
      &m_flag));
  EXPECT_TRUE(m_flag.wait(0));
  setter.close();
}

// A long read on one thread, its device closed on another: the close ends
// the gate, the read sees the end between its steps and leaves, and only
// then does the close go on. A gate that ended takes no read until it is
// opened again.
TEST(ReadGate, TheEndWaitsForTheReadsInsideAndRefusesNewOnes) {
  zyntest::ScopedSimClock clock;
  read_gate gate;
  std::atomic<bool> inside{false};
  std::atomic<bool> left{false};
  // Known to the clock: while it runs, the end's deadline does not come.
  auto reader = clock->Start([&] {
    read_gate_scope read(gate);
    ASSERT_TRUE(read.entered());
    inside.store(true);
    while (!gate.ended())
      std::this_thread::yield();
    left.store(true);
  });
  ASSERT_TRUE(zyntest::WaitUntil([&] { return inside.load(); }));
  EXPECT_TRUE(gate.end_reads_and_wait(zyn::Deadline::In(zyn::kCloseBoundMs)));
  EXPECT_TRUE(left.load()) << "the end returned while the read was inside";
  reader.join();

  EXPECT_FALSE(read_gate_scope(gate).entered());
  gate.reopen();
  EXPECT_TRUE(read_gate_scope(gate).entered());
  EXPECT_TRUE(gate.end_reads_and_wait(zyn::Deadline::In(zyn::kCloseBoundMs)));
}

// A read that never looks at the end does not hold the close for ever: the
// end gives up at the close's deadline on the library clock, and a close
// that ends gates at several layers, handing its one deadline down to
// each, waits once, the bound for all of them.
TEST(ReadGate, TheEndsOfOneCloseGiveUpTogetherAtItsDeadline) {
  zyntest::ScopedSimClock clock;
  read_gate device, transfer;
  ASSERT_TRUE(device.enter());
  ASSERT_TRUE(transfer.enter());
  const uint64_t bound = uint64_t(zyn::kCloseBoundMs) * 1000000u;
  const uint64_t start = clock->NowNs();
  const zyn::Deadline by = zyn::Deadline::In(zyn::kCloseBoundMs);
  EXPECT_FALSE(device.end_reads_and_wait(by));
  EXPECT_FALSE(transfer.end_reads_and_wait(by));
  EXPECT_EQ(by.ClipMs(60000), 1u) << "a transfer wait of the close is left no time";
  EXPECT_EQ(by.ClipMs(0), 1u) << "nor one without end";
  EXPECT_GE(clock->NowNs() - start, bound);
  EXPECT_LT(clock->NowNs() - start, bound + bound / 2);
  device.leave();
  transfer.leave();
  EXPECT_TRUE(device.end_reads_and_wait(zyn::Deadline::In(zyn::kCloseBoundMs)));
  const zyn::Deadline later = zyn::Deadline::In(5000);
  EXPECT_EQ(later.ClipMs(60000), 5000u);
  EXPECT_EQ(later.ClipMs(0), 5000u);
  EXPECT_EQ(later.ClipMs(20), 20u);
  EXPECT_EQ(zyn::Deadline().ClipMs(60000), 60000u) << "no deadline: the wait's own bound";
  EXPECT_EQ(zyn::Deadline().ClipMs(0), 0u);
  EXPECT_FALSE(zyn::Deadline().Passed());
}

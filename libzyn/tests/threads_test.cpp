#include "FakeClock.h"
#include "ZYNThreads.h"

#include <gtest/gtest.h>

#include <atomic>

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

class SemaphoreTest : public ::testing::Test {
protected:
  // Starts a thread in Down(-1) and returns once it has waited a while.
  void StartEndlessWaiter() {
    ASSERT_TRUE(waiter_.create(
        [](void* p) -> void* {
          SemaphoreTest* t = static_cast<SemaphoreTest*>(p);
          t->result_.store(t->sem_.Down(-1));
          return nullptr;
        },
        this));
    while (clock_->WaitCalls() < 20)
      sched_yield();
  }
  int JoinWaiter() {
    waiter_.close();
    return result_.load();
  }

  zyntest::ScopedFakeClock clock_;
  utils::Semaphore sem_;
  thread waiter_;
  std::atomic<int> result_{1};
};

TEST_F(SemaphoreTest, NotInitialisedRefusesEverything) {
  EXPECT_EQ(sem_.Up(), -4);
  EXPECT_EQ(sem_.Down(0), -4);
  EXPECT_EQ(sem_.Down(10), -4);
  EXPECT_EQ(sem_.Stop(), -4);
}

TEST_F(SemaphoreTest, TimedDownResults) {
  ASSERT_EQ(sem_.Init(), 0);
  EXPECT_EQ(sem_.Down(0), -2);
  EXPECT_EQ(clock_->WaitCalls(), 0u);

  // Three 5-ms waits reach 15 >= 12.
  EXPECT_EQ(sem_.Down(12), -2);
  EXPECT_EQ(clock_->WaitCalls(), 3u);
  EXPECT_EQ(clock_->WaitedNs(), 15ull * 1000000ull);

  EXPECT_EQ(sem_.Up(), 0);
  EXPECT_EQ(sem_.Up(), 0);
  EXPECT_EQ(sem_.Down(0), 0);
  EXPECT_EQ(sem_.Down(100), 0);
  EXPECT_EQ(sem_.Down(0), -2);
}

TEST_F(SemaphoreTest, StopEndsAWaiterWithMinusFive) {
  ASSERT_EQ(sem_.Init(), 0);
  // A negative timeout never runs out; only the stop ends the wait.
  StartEndlessWaiter();
  EXPECT_EQ(sem_.Stop(), 0);
  EXPECT_EQ(JoinWaiter(), -5);
  EXPECT_EQ(sem_.Down(0), -4);
}

TEST_F(SemaphoreTest, UpWakesAnEndlessWaiter) {
  ASSERT_EQ(sem_.Init(), 0);
  StartEndlessWaiter();
  EXPECT_EQ(sem_.Up(), 0);
  EXPECT_EQ(JoinWaiter(), 0);
}

TEST_F(SemaphoreTest, InitAfterStopEmptiesTheCountAndRuns) {
  ASSERT_EQ(sem_.Init(), 0);
  sem_.Up();
  sem_.Up();
  sem_.Stop();
  EXPECT_EQ(sem_.Down(5), -4);
  ASSERT_EQ(sem_.Init(), 0);
  EXPECT_EQ(sem_.Down(0), -2);
  sem_.Up();
  EXPECT_EQ(sem_.Down(0), 0);
}

class EventFlagTest : public ::testing::Test {
protected:
  zyntest::ScopedFakeClock clock_;
  eventflag flag_;
};

TEST_F(EventFlagTest, ManualResetStaysSet) {
  ASSERT_EQ(flag_.create(), 1);
  EXPECT_FALSE(flag_.isSet());
  EXPECT_EQ(flag_.setEvent(), 1);
  EXPECT_TRUE(flag_.wait(0));
  EXPECT_TRUE(flag_.wait(10));
  EXPECT_TRUE(flag_.isSet());
  EXPECT_EQ(flag_.resetEvent(), 1);
  EXPECT_FALSE(flag_.wait(10));
  EXPECT_EQ(flag_.close(), 1);
}

TEST_F(EventFlagTest, AutoResetIsClearedByTheWaiter) {
  ASSERT_EQ(flag_.createAutoReset(), 1);
  flag_.setEvent();
  EXPECT_TRUE(flag_.wait(0));
  uint64_t before = clock_->NowNs();
  EXPECT_FALSE(flag_.wait(10));
  // The time-out is measured on the clock service, not slept.
  EXPECT_EQ(clock_->NowNs() - before, 10ull * 1000000ull);
  EXPECT_FALSE(flag_.isSet());
}

TEST_F(EventFlagTest, SetFromAnotherThreadWakesAnEndlessWait) {
  flag_.create();
  thread setter;
  ASSERT_TRUE(setter.create(
      [](void* p) -> void* {
        static_cast<eventflag*>(p)->setEvent();
        return nullptr;
      },
      &flag_));
  EXPECT_TRUE(flag_.wait(0));
  setter.close();
}

/*
 * Checks that a simulated clock in scope turns sleeps and timed waits into steps of its own time,
 * and that the clock found after its scope does not run backwards.
 */
#include "SimClock.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(Clock, FakeClockAdvancesInsteadOfSleeping) {
  zyntest::ScopedSimClock fake;
  uint64_t t0 = zyn::clock().NowNs();
  zyn::clock().SleepMs(100000);
  EXPECT_EQ(zyn::clock().NowNs() - t0, 100000ull * 1000000ull);

  sem_t sem;
  sem_init(&sem, 0, 0);
  EXPECT_EQ(zyn::clock().SemTimedWait(&sem, 5), ETIMEDOUT);
  sem_post(&sem);
  EXPECT_EQ(zyn::clock().SemTimedWait(&sem, 5), 0);
  sem_destroy(&sem);
}

TEST(Clock, SystemClockIsRestored) {
  { zyntest::ScopedSimClock fake; }
  uint64_t a = zyn::clock().NowNs();
  uint64_t b = zyn::clock().NowNs();
  EXPECT_GE(b, a);
}

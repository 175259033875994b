#include "base/buffer_queue.h"
#include "SimClock.h"
#include "transfer/Gen4_BufferQueue.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

using Queue = Gen4_BufferQueue<int, 8>;

class ChannelQueues : public testing::Test {
protected:
  zyntest::ScopedSimClock clock;
  Queue q;
};

TEST_F(ChannelQueues, NeverClearedSetRefusesWritesAndReads) {
  int c = 3, e = 0;
  EXPECT_EQ(q.Read(c, e, 0), -4) << "never started";
  q.Start();
  EXPECT_EQ(q.Write(3, 1), -4) << "counters are initialised by Clear only";
  const int batch[2] = {1, 2};
  EXPECT_EQ(q.Write(3, batch, 2), -4);
  EXPECT_EQ(q.Peek(3, e), -2) << "nothing uncounted stays queued";
  EXPECT_EQ(q.Write(8, 1), -1);
  EXPECT_EQ(q.Write(8, batch, 2), -1);
  c = 8;
  EXPECT_EQ(q.Read(c, e, 0), -1);
  c = -2;
  EXPECT_EQ(q.Read(c, e, 0), -1);
}

TEST_F(ChannelQueues, FifoPerChannelWithTimedReads) {
  q.Clear();
  q.Start();
  for (int v = 1; v <= 3; ++v)
    ASSERT_EQ(q.Write(2, v), 0);
  const int batch[3] = {4, 5, 6};
  ASSERT_EQ(q.Write(2, batch, 3), 0);
  int c = 2, e = 0;
  for (int v = 1; v <= 6; ++v) {
    ASSERT_EQ(q.Read(c, e, 100), 0);
    EXPECT_EQ(e, v);
  }
  const uint64_t before = clock->NowNs();
  EXPECT_EQ(q.Read(c, e, 0), -2);
  EXPECT_EQ(q.Read(c, e, 20), -2);
  EXPECT_GE(clock->NowNs() - before, 20000000u);
}

TEST_F(ChannelQueues, AnyChannelServesRoundRobin) {
  q.Clear();
  q.Start();
  q.Write(1, 10);
  q.Write(5, 50);
  q.Write(1, 11);
  std::vector<std::pair<int, int>> got;
  for (int i = 0; i < 3; ++i) {
    int c = -1, e = 0;
    ASSERT_EQ(q.Read(c, e, 0), 0);
    got.emplace_back(c, e);
  }
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 10}, {5, 50}, {1, 11}}));
}

// A wait that runs out leaves the start of the next sweep where the last
// served read put it, and a read with a time-out is served from there on.
TEST_F(ChannelQueues, TimedOutAnyChannelWaitKeepsTheRoundRobinStart) {
  q.Clear();
  q.Start();
  q.Write(1, 10);
  q.Write(5, 50);
  int c = -1, e = 0;
  ASSERT_EQ(q.Read(c, e, 0), 0);
  EXPECT_EQ(c, 1);
  const uint64_t t0 = clock->NowNs();
  c = -1;
  ASSERT_EQ(q.Read(c, e, 12), 0) << "an entry that waits is taken without sleeping";
  EXPECT_EQ(c, 5);
  EXPECT_EQ(clock->NowNs(), t0);
  EXPECT_EQ(q.Read(c, e, 7), -2);
  EXPECT_GE(clock->NowNs() - t0, 7000000u);
  q.Write(1, 11);
  q.Write(7, 70);
  std::vector<int> order;
  for (int i = 0; i < 2; ++i) {
    c = -1;
    ASSERT_EQ(q.Read(c, e, 100), 0);
    order.push_back(c);
  }
  EXPECT_EQ(order, (std::vector<int>{7, 1})) << "the sweep starts at 6, after the channel served last";
}

TEST_F(ChannelQueues, AnyChannelPollsInFiveMsSteps) {
  q.Clear();
  q.Start();
  int c = -1, e = 0;
  const uint64_t t0 = clock->NowNs();
  EXPECT_EQ(q.Read(c, e, 0), -2);
  EXPECT_EQ(clock->NowNs(), t0) << "timeout 0 never sleeps";
  const uint64_t waits = clock->WaitCalls();
  EXPECT_EQ(q.Read(c, e, 12), -2);
  EXPECT_EQ(clock->NowNs() - t0, 12000000u) << "a time-out takes exactly its bound";
  EXPECT_EQ(clock->WaitCalls() - waits, 3u) << "sleeps of 5, 5 and the last 2 ms";
}

// A reader that can make entries itself asks for them before each further
// look, and comes back in 20 us steps for its first 2 ms, 5 ms ones after.
TEST_F(ChannelQueues, AssistedReaderAsksBeforeEachLookAndSleepsShortFirst) {
  q.Clear();
  q.Start();
  int calls = 0, c = 2, e = 0;
  uint64_t t0 = clock->NowNs();
  ASSERT_EQ(q.Read(c, e, 100, [&] { return ++calls == 300 && q.Write(2, 42) == 0; }), 0);
  EXPECT_EQ(e, 42);
  EXPECT_EQ(calls, 300);
  EXPECT_LT(clock->NowNs() - t0, 2000000u) << "no 5 ms sleep before the assist's entry";
  for (int channel : {2, -1}) {
    SCOPED_TRACE(channel);
    calls = 0;
    c = channel;
    t0 = clock->NowNs();
    EXPECT_EQ(q.Read(c, e, 12, [&] { return ++calls < 0; }), -2);
    const uint64_t waited = clock->NowNs() - t0;
    EXPECT_EQ(waited, 12000000u) << "5 ms steps after the first 2 ms, the last cut at the time-out";
    EXPECT_GE(calls, 255 + 100) << "the spin, then a look every 20 us";
  }
}

TEST_F(ChannelQueues, StopRefusesReadersUntilClearedAndStarted) {
  q.Clear();
  q.Start();
  q.Write(3, 7);
  q.Stop();
  int c = 3, e = 0;
  EXPECT_EQ(q.Read(c, e, 0), -5);
  c = -1;
  EXPECT_EQ(q.Read(c, e, 0), -5);
  q.Start();
  c = 3;
  EXPECT_EQ(q.Read(c, e, 0), -4) << "the counters stay stopped until Clear";
  q.Clear();
  q.Start();
  EXPECT_EQ(q.Read(c, e, 0), -2) << "entries from before the stop are gone";
}

TEST_F(ChannelQueues, PeekAndDropFront) {
  q.Clear();
  q.Start();
  int e = 0;
  EXPECT_EQ(q.Peek(4, e), -2);
  q.Write(4, 9);
  q.Write(4, 10);
  ASSERT_EQ(q.Peek(4, e), 0);
  EXPECT_EQ(e, 9);
  EXPECT_EQ(q.DropFront(4), 0);
  ASSERT_EQ(q.Peek(4, e), 0);
  EXPECT_EQ(e, 10);
  q.Stop();
  EXPECT_EQ(q.DropFront(4), -5);
}

// The entries sit in a ring that grows: order holds when writes wrap past
// the end, when the ring grows while wrapped, and for batches that do both;
// entries that own memory are released on the way out and by Clear.
TEST_F(ChannelQueues, OrderHoldsAcrossWrapAndGrowth) {
  q.Clear();
  q.Start();
  int next_in = 0, next_out = 0, c = 6, e = 0;
  std::vector<int> batch;
  // Steps of (written, read): wrap at the first size, then grow wrapped,
  // by single writes and by batches larger than the ring.
  const int steps[][2] = {{10, 6}, {12, 12}, {30, 3}, {1, 0}, {70, 40}, {5, 67}};
  for (const auto& step : steps) {
    batch.clear();
    for (int k = 0; k < step[0]; ++k)
      batch.push_back(next_in++);
    if (step[0] % 2 == 0) {
      ASSERT_EQ(q.Write(6, batch.data(), batch.size()), 0);
    } else {
      for (int v : batch)
        ASSERT_EQ(q.Write(6, v), 0);
    }
    for (int k = 0; k < step[1]; ++k) {
      ASSERT_EQ(q.Read(c, e, 0), 0);
      ASSERT_EQ(e, next_out++);
    }
  }
  EXPECT_EQ(next_out, next_in);
  EXPECT_EQ(q.Read(c, e, 0), -2);

  Gen4_BufferQueue<std::vector<int>, 8> vectors;
  vectors.Clear();
  vectors.Start();
  for (int round = 0; round < 3; ++round) {
    for (int v = 0; v < 40; ++v)
      ASSERT_EQ(vectors.Write(2, std::vector<int>(v + 1, v)), 0);
    for (int v = 0; v < 25; ++v) {
      int vc = 2;
      std::vector<int> out;
      ASSERT_EQ(vectors.Read(vc, out, 0), 0);
      ASSERT_EQ(out, std::vector<int>(v + 1, v)) << "round " << round;
    }
    vectors.Clear(); // drops the other 15, memory and all (leak-checked)
    vectors.Start();
  }
}

// Real threads and the real clock: a blocked reader wakes on Stop, and
// entries written by several producers all arrive exactly once.
TEST(ChannelQueuesThreads, BlockedReaderWakesOnStop) {
  Queue q;
  q.Clear();
  q.Start();
  std::atomic<int> result{1};
  std::thread reader([&] {
    int c = 3, e = 0;
    result = q.Read(c, e, -1);
  });
  q.Stop();
  reader.join();
  EXPECT_EQ(result, -5);
}

TEST(ChannelQueuesThreads, ConcurrentProducersAndConsumers) {
  Queue q;
  q.Clear();
  q.Start();
  constexpr int kPerChannel = 2000;
  std::vector<std::thread> producers;
  for (int ch = 0; ch < 4; ++ch)
    producers.emplace_back([&q, ch] {
      for (int v = 0; v < kPerChannel; ++v)
        q.Write(ch, ch * kPerChannel + v);
    });
  std::atomic<int> taken{0};
  std::vector<int> seen(4 * kPerChannel, 0);
  std::vector<std::thread> consumers;
  for (int k = 0; k < 3; ++k)
    consumers.emplace_back([&] {
      while (taken < 4 * kPerChannel) {
        int c = -1, e = 0;
        if (q.Read(c, e, 0) == 0) {
          seen[e]++; // distinct entries: no two threads write one slot
          taken++;
        }
      }
    });
  for (auto& t : producers)
    t.join();
  for (auto& t : consumers)
    t.join();
  for (int v : seen)
    ASSERT_EQ(v, 1);
}

class BufferQueue : public testing::Test {
protected:
  zyntest::ScopedSimClock clock;
  buffer_queue q;
  int a = 0, b = 0, c = 0;
};

TEST_F(BufferQueue, NotStartedAnswersMinusTwoEvenWithBuffers) {
  q.RegisterTargetReadBuffer(&a);
  EXPECT_EQ(q.GetTargetReadBuffer(0), buffer_queue::NotStarted());
  q.SetStarted();
  EXPECT_EQ(q.GetTargetReadBuffer(0), &a);
  EXPECT_EQ(q.GetTargetReadBuffer(-1), nullptr);
}

TEST_F(BufferQueue, OrderAndNullBuffers) {
  q.SetStarted();
  q.RegisterTargetWriteBuffer(nullptr);
  EXPECT_EQ(q.RegisterTargetReadBuffer(nullptr), 0);
  EXPECT_EQ(q.IsTargetReadBufferEmpty(), 1);
  EXPECT_EQ(q.IsTargetWriteBufferEmpty(), 1);
  for (int* p : {&a, &b, &c}) {
    q.RegisterTargetWriteBuffer(p);
    EXPECT_EQ(q.RegisterTargetReadBuffer(p), 1);
  }
  EXPECT_EQ(q.SizeEmptyTargetBuffers(), 3u);
  EXPECT_EQ(q.SizeFilledTargetBuffers(), 3u);
  for (int* p : {&a, &b, &c}) {
    EXPECT_EQ(q.GetTargetWriteBuffer(), p);
    EXPECT_EQ(q.GetTargetReadBuffer(10), p);
  }
  EXPECT_EQ(q.GetTargetWriteBuffer(), nullptr);
}

TEST_F(BufferQueue, OverflowUntilReset) {
  q.SetStarted();
  q.RegisterTargetReadBuffer(&a);
  q.SignalOverflow();
  EXPECT_EQ(q.GetTargetReadBuffer(0), buffer_queue::Overflowed());
  q.Reset();
  q.SetStarted();
  q.RegisterTargetReadBuffer(&b);
  EXPECT_EQ(q.GetTargetReadBuffer(0), &b);
}

// The end of a stream keeps what was filled: handed out oldest first,
// without waiting, then -2 for every later call; a new start or a reset
// leaves the state.
TEST_F(BufferQueue, EndedQueueHandsOutTheFilledBuffersThenMinusTwo) {
  q.SetStarted();
  q.RegisterTargetReadBuffer(&a);
  q.RegisterTargetReadBuffer(&b);
  EXPECT_EQ(q.SignalEnded(), 1);
  EXPECT_EQ(q.GetTargetReadBuffer(0), &a);
  EXPECT_EQ(q.GetTargetReadBuffer(-1), &b);
  EXPECT_EQ(q.GetTargetReadBuffer(0), buffer_queue::NotStarted());
  EXPECT_EQ(q.GetTargetReadBuffer(-1), buffer_queue::NotStarted());

  q.SetStarted();
  EXPECT_EQ(q.GetTargetReadBuffer(-1), nullptr);
  q.RegisterTargetReadBuffer(&c);
  q.SignalEnded();
  q.SignalOverflow();
  EXPECT_EQ(q.GetTargetReadBuffer(0), buffer_queue::Overflowed()) << "a broken stream stays broken";
  q.Reset();
  q.RegisterTargetReadBuffer(&c);
  EXPECT_EQ(q.GetTargetReadBuffer(0), buffer_queue::NotStarted()) << "Reset leaves the end state";
}

TEST_F(BufferQueue, TimedWaitOnEmptyListGivesNull) {
  q.SetStarted();
  EXPECT_EQ(q.GetTargetReadBuffer(30), nullptr);
}

TEST(BufferQueueThreads, StopAndRegistrationWakeAWaitingConsumer) {
  buffer_queue q;
  int a = 0;
  q.SetStarted();
  std::atomic<void*> got{&q};
  std::thread consumer([&] { got = q.GetTargetReadBuffer(0); });
  // Registered again until the consumer took one (a registration before
  // its wait is taken at once).
  EXPECT_TRUE(zyntest::WaitUntil([&] {
    q.RegisterTargetReadBuffer(&a);
    return got.load() != &q;
  }));
  consumer.join();
  EXPECT_EQ(got.load(), &a);
  q.Reset();
  q.SetStarted();

  got = &q;
  std::thread waiter([&] { got = q.GetTargetReadBuffer(0); });
  EXPECT_TRUE(zyntest::WaitUntil([&] {
    q.SignalStopped();
    return got.load() != &q;
  }));
  waiter.join();
  // Null when the stop woke the wait, -2 when the consumer came after it.
  EXPECT_TRUE(got.load() == nullptr || got.load() == buffer_queue::NotStarted());
  EXPECT_EQ(q.GetTargetReadBuffer(0), buffer_queue::NotStarted());
}

namespace {

// Counts the threads that waited on a condition through it, so a test can
// tell when its consumers sleep in the queue.
class CountingClock : public zyntest::SimClock {
public:
  int CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override {
    static thread_local bool counted = false; // a spurious wake-up waits again
    if (!counted) {
      counted = true;
      ++waits;
    }
    return SimClock::CondWaitUntil(cond, mutex, deadline_ns);
  }
  std::atomic<int> waits{0};
};

} // namespace

// Two consumers wait with a time-out far beyond the test; whatever wakes
// them must wake both before it (a wait that ran out advances the clock).
TEST(BufferQueueThreads, StopOverflowAndBuffersWakeEveryWaiter) {
  constexpr int kTimeoutMs = 1000000;
  enum class Wake { Stop, Overflow, TwoBuffers, End };
  for (Wake wake : {Wake::Stop, Wake::Overflow, Wake::TwoBuffers, Wake::End}) {
    SCOPED_TRACE(static_cast<int>(wake));
    zyntest::ScopedClockOf<CountingClock> counting;
    CountingClock& clock = counting.get();
    buffer_queue q;
    int a = 0, b = 0;
    q.SetStarted();
    const uint64_t t0 = clock.NowNs();
    void* got[2] = {&q, &q};
    zyntest::SimClock::Thread consumers[2];
    for (int i = 0; i < 2; ++i)
      consumers[i] = clock.Start([&, i] { got[i] = q.GetTargetReadBuffer(kTimeoutMs); });
    // Each is counted under the event's lock, which the wake-up below takes.
    EXPECT_TRUE(zyntest::WaitUntil([&] { return clock.waits.load() >= 2; }));
    if (wake == Wake::Stop) {
      q.SignalStopped();
    } else if (wake == Wake::Overflow) {
      q.SignalOverflow();
    } else if (wake == Wake::End) {
      q.SignalEnded();
    } else {
      q.RegisterTargetReadBuffer(&a);
      q.RegisterTargetReadBuffer(&b);
    }
    for (auto& t : consumers)
      t.join();
    EXPECT_EQ(clock.NowNs(), t0) << "a consumer slept until its time-out";
    if (wake == Wake::TwoBuffers) {
      EXPECT_TRUE((got[0] == &a && got[1] == &b) || (got[0] == &b && got[1] == &a)) << got[0] << " " << got[1];
    } else {
      void* want = wake == Wake::Stop       ? nullptr
                   : wake == Wake::Overflow ? buffer_queue::Overflowed()
                                            : buffer_queue::NotStarted();
      EXPECT_EQ(got[0], want);
      EXPECT_EQ(got[1], want);
    }
  }
}

// A reader waiting with a long time-out, on one channel or on any, is
// served by the write that comes while it waits before its first 5 ms step
// has passed on the library clock; a stop wakes either reader as soon.
TEST(ChannelQueuesThreads, WaitingReaderIsServedOnArrival) {
  enum class Wake { One, Batch, Stop };
  struct Case {
    int channel; // the reader's
    Wake wake;
    int want_rc, want_channel, want_entry;
  };
  const Case cases[] = {
      {-1, Wake::One, 0, 5, 50},  {-1, Wake::Batch, 0, 6, 60}, {-1, Wake::Stop, -5, -1, 0},
      {3, Wake::One, 0, 3, 30},   {3, Wake::Batch, 0, 3, 30},  {3, Wake::Stop, -5, 3, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << k.channel << " wake " << static_cast<int>(k.wake));
    zyntest::ScopedSimClock sim;
    zyntest::SimClock& clock = sim.get();
    {
      Queue q;
      q.Clear();
      q.Start();
      const uint64_t t0 = clock.NowNs();
      int rc = 1, c = k.channel, e = 0;
      const uint64_t waits = clock.WaitCalls();
      auto reader = clock.Start([&] { rc = q.Read(c, e, 1000000); });
      EXPECT_TRUE(zyntest::WaitUntil([&] { return clock.WaitCalls() != waits; }));
      const int to = k.channel == -1 ? k.want_channel : k.channel;
      if (k.wake == Wake::One) {
        q.Write(to, k.want_entry);
      } else if (k.wake == Wake::Batch) {
        const int batch[2] = {k.want_entry, k.want_entry + 1};
        q.Write(to, batch, 2);
      } else {
        q.Stop();
      }
      reader.join();
      EXPECT_EQ(rc, k.want_rc);
      EXPECT_EQ(c, k.want_channel);
      EXPECT_EQ(e, k.want_entry);
      EXPECT_EQ(clock.NowNs() - t0, 0u) << "the reader waited for its next 5 ms step";
    }
  }
}

namespace {
// A reader woken by a write runs again only a second later on the library
// clock, as on a loaded machine where other threads' sleeps move the clock
// on before the woken reader gets its core. A wake before the write (a
// condition wait may return unasked) moves nothing.
class LateWakeClock : public zyntest::SimClock {
public:
  std::function<bool()> written = [] { return false; };
  int CondWaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint64_t deadline_ns) override {
    const int r = SimClock::CondWaitUntil(cond, mutex, deadline_ns);
    if (r == 0 && written())
      AdvanceMs(1000);
    return r;
  }
};
} // namespace

// A write that wakes a reader before its time-out is taken, however late
// the reader runs again: the wait answers a time-out only when nothing came.
TEST(ChannelQueuesThreads, ReaderWokenByAWriteTakesItPastItsTimeOut) {
  for (int channel : {-1, 3}) {
    SCOPED_TRACE(channel);
    zyntest::ScopedClockOf<LateWakeClock> late;
    LateWakeClock& clock = late.get();
    Queue q;
    q.Clear();
    q.Start();
    clock.written = [&q] {
      int e = 0;
      return q.Peek(3, e) == 0;
    };
    int rc = 1, c = channel, e = 0;
    const uint64_t start = clock.NowNs(), waits = clock.WaitCalls();
    auto reader = clock.Start([&] { rc = q.Read(c, e, 100); });
    EXPECT_TRUE(zyntest::WaitUntil([&] { return clock.WaitCalls() != waits; }));
    q.Write(3, 30);
    reader.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(e, 30);
    EXPECT_GE(clock.NowNs() - start, 1000000000u) << "the reader ran late";
  }
}

// Readers that wait without a time limit take every entry exactly once
// from producers on several channels, and all leave on the stop.
TEST(ChannelQueuesThreads, SleepingAnyChannelReadersTakeEveryEntry) {
  Queue q;
  q.Clear();
  q.Start();
  constexpr int kPerChannel = 3000;
  std::vector<int> seen(4 * kPerChannel, 0);
  std::atomic<int> taken{0};
  std::vector<std::thread> consumers;
  std::atomic<int> stopped{0};
  for (int k = 0; k < 3; ++k)
    consumers.emplace_back([&] {
      for (;;) {
        int c = -1, e = 0;
        const int rc = q.Read(c, e, -1);
        if (rc != 0) {
          if (rc == -5)
            ++stopped;
          return;
        }
        seen[e]++; // distinct entries: no two threads write one slot
        taken++;
      }
    });
  std::vector<std::thread> producers;
  for (int ch = 0; ch < 4; ++ch)
    producers.emplace_back([&q, ch] {
      for (int v = 0; v < kPerChannel; v += 3) {
        const int batch[2] = {ch * kPerChannel + v + 1, ch * kPerChannel + v + 2};
        q.Write(ch, ch * kPerChannel + v);
        q.Write(ch, batch, 2);
        if (v % 300 == 0)
          std::this_thread::yield(); // let the readers run dry and sleep
      }
    });
  for (auto& t : producers)
    t.join();
  EXPECT_TRUE(zyntest::WaitUntil([&] { return taken.load() >= 4 * kPerChannel; }));
  q.Stop();
  for (auto& t : consumers)
    t.join();
  EXPECT_EQ(stopped.load(), 3);
  for (int v : seen)
    ASSERT_EQ(v, 1);
}

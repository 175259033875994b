/*
 * Plays both sides of Gen3_DataReadoutChannels: the transfer takes a record with
 * ReuseOrAllocateMemory and queues it with EjectRecordBuffer, the caller fetches it with
 * WaitForRecordBuffer and gives it back for reuse with ReturnRecordBuffer. Between
 * BeginTransferBuffer and a hand-over, records are held so that they go out together. Start must
 * come before waiting, Stop ends waits on both sides, and Reset drops what is left. The fixture
 * uses a simulated clock, so time-outs are checked to the nanosecond; the threaded tests at the
 * end build their own clock, logger and channels.
 */
#include "SimClock.h"
#include "TempDirFixture.h"
#include "Waits.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen3_DataReadoutChannels.h"
#include "transfer/Gen3_PacketAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <thread>
#include <vector>

namespace {

ZYNDataReadoutParameters Defaults() {
  ZYNDataReadoutParameters p;
  Gen3_InitializeDataReadoutParameters(p);
  return p;
}

constexpr ZYNDataReadoutStatus kNoStatus{0};

} // namespace

class Gen3Channels : public zyntest::TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
    trace = std::make_unique<zyntest::TraceCapture>(PathOf("trace.log"));
  }
  // Separate from SetUp so that a test can change params first, as the channels are constructed
  // from them here.
  void Begin() {
    channels = std::make_unique<Gen3_DataReadoutChannels>(logger, params);
    channels->Start();
  }
  // A fresh or reused record, queued for the caller on channel c.
  ZYNRecord* Produce(int c, uint64_t size = 100) {
    // The checks are EXPECT because ASSERT returns without a value and cannot stand in a function
    // that returns the record. Once a channel's nof_record_buffers_max is used up the first call
    // blocks, so a test must not go beyond it on its own thread.
    ZYNRecord* r = nullptr;
    EXPECT_EQ(channels->ReuseOrAllocateMemory(c, &r, true), 0);
    EXPECT_EQ(channels->EjectRecordBuffer(c, r, size, kNoStatus), 0);
    return r;
  }
  // c goes in as the wanted channel, or -1 for any, and comes back as the channel served, so it is
  // set to -1 again before another any-channel wait. The result is the record's size, the record
  // count for arrays, 0 with a null buffer for a starving notice, or a negative code: -1 bad
  // argument, -2 nothing in time, -4 never started, -5 stopped.
  int64_t Wait(int& c, void*& buffer, int timeout = 0, ZYNDataReadoutStatus* status = nullptr) {
    return channels->WaitForRecordBuffer(&c, &buffer, timeout, status);
  }

  // Members are destroyed in reverse order, so channels goes first, while the logger it was built
  // with and the clock still exist. Keep this order.
  zyntest::ScopedSimClock clock;
  ZYNTraceLogger logger{0, 0, 0, "test", "none"};
  std::unique_ptr<zyntest::TraceCapture> trace;
  ZYNDataReadoutParameters params = Defaults();
  std::unique_ptr<Gen3_DataReadoutChannels> channels;
};

TEST_F(Gen3Channels, AnyChannelWaitsPollAndServeRoundRobin) {
  Begin();
  int c = -1;
  void* b = nullptr;
  const uint64_t t0 = clock->NowNs();
  EXPECT_EQ(Wait(c, b, 0), -2);
  EXPECT_EQ(clock->NowNs(), t0);
  EXPECT_EQ(Wait(c, b, 20), -2);
  EXPECT_EQ(clock->NowNs() - t0, 20000000u) << "four 5 ms sleeps";

  ZYNRecord* r1 = Produce(1, 11);
  ZYNRecord* r5 = Produce(5, 55);
  c = -1;
  EXPECT_EQ(Wait(c, b), 11);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(b, r1);
  c = -1;
  EXPECT_EQ(Wait(c, b), 55);
  EXPECT_EQ(c, 5);
  EXPECT_EQ(b, r5);
  // r1 is still with the caller, so this is another record. Channel 5 was served last, and the
  // search wraps round to channel 1.
  ZYNRecord* r1b = Produce(1, 12);
  c = -1;
  EXPECT_EQ(Wait(c, b), 12);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(b, r1b);
}

TEST_F(Gen3Channels, SizesBeyond32BitsComeBackWhole) {
  Begin();
  // Each size would break in 32 bits: 0x80000000 turns negative, 0xFFFFFFFF reads as -1, the
  // argument error, and 0x100000005 shrinks to 5. Only the number is large; the test writes no
  // data.
  for (uint64_t size : {0x80000000ull, 0xFFFFFFFFull, 0x100000005ull}) {
    ZYNRecord* r = Produce(3, size);
    int c = 3;
    void* b = nullptr;
    EXPECT_EQ(Wait(c, b), static_cast<int64_t>(size));
    EXPECT_EQ(b, r);
    EXPECT_EQ(channels->ReturnRecordBuffer(3, r), 0);
  }
}

TEST_F(Gen3Channels, ArgumentErrors) {
  Begin();
  // Channel 8 is one past the last. Each of the four refused calls adds one line to the log, so
  // lines[1] belongs to the second call, the one with a valid result pointer and a bad channel.
  int c = 8;
  void* b = nullptr;
  EXPECT_EQ(channels->WaitForRecordBuffer(&c, nullptr, 0, nullptr), -1);
  EXPECT_EQ(Wait(c, b), -1);
  EXPECT_EQ(channels->ReturnRecordBuffer(0, nullptr), -1);
  EXPECT_EQ(channels->ReturnRecordBuffer(-2, &c), -1);
  const auto lines = trace->NewLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[1].find("Invalid channel '8', valid values are either '-1' (any channel) or in the range [0,7]."),
            std::string::npos);
}

TEST_F(Gen3Channels, ReturnedBuffersAreReusedAndDoubleReturnsRefused) {
  Begin();
  // Follows one record through its states: lent to the caller, returned, taken again by the
  // transfer. A return is accepted in the first state only, so the same pointer gives 0, then -1
  // as a double return, then -1 as not lent.
  ZYNRecord* r = Produce(2);
  int c = 2;
  void* b = nullptr;
  ASSERT_EQ(Wait(c, b), 100);
  int foreign = 0;
  EXPECT_EQ(channels->ReturnRecordBuffer(2, &foreign), -1);
  EXPECT_TRUE(trace->Contains("could not be returned, most likely since it hasn't been given out by "
                              "WaitForRecordBuffer()."));
  EXPECT_EQ(channels->ReturnRecordBuffer(-1, r), 0) << "the bucket decides the channel";
  EXPECT_EQ(channels->ReturnRecordBuffer(2, r), -1) << "a second return is refused";
  EXPECT_TRUE(trace->Contains("has already been returned"));
  ZYNRecord* again = nullptr;
  ASSERT_EQ(channels->ReuseOrAllocateMemory(2, &again, true), 0);
  EXPECT_EQ(again, r);
  EXPECT_EQ(channels->ReturnRecordBuffer(2, r), -1) << "taken back by the transfer, not lent";
  EXPECT_TRUE(trace->Contains("could not be returned"));
  // Had a refused return queued r a second time, this call would give it out while the transfer
  // already has it. A new record is allocated instead.
  ZYNRecord* fresh = nullptr;
  ASSERT_EQ(channels->ReuseOrAllocateMemory(2, &fresh, true), 0);
  EXPECT_NE(fresh, r) << "queued once only";
  EXPECT_EQ(fresh->size, 0x10000u);
  // Records the transfer side took and never ejected are in no queue, so the test frees them
  // itself.
  Gen3_DataReadoutChannels::FreeRecord(again);
  Gen3_DataReadoutChannels::FreeRecord(fresh);
}

TEST_F(Gen3Channels, StarvingNoticeAndBlockedTransfer) {
  params.channel[0].nof_record_buffers_max = 2;
  Begin();
  ZYNRecord* a = Produce(0);
  Produce(0);
  std::atomic<ZYNRecord*> got{nullptr};
  std::atomic<int> rc{1};
  auto transfer = clock->Start([&] {
    ZYNRecord* r = nullptr;
    rc = channels->ReuseOrAllocateMemory(0, &r, true);
    got = r;
  });
  int c = 0;
  void* b = nullptr;
  ZYNDataReadoutStatus status{0};
  // Queued records come out before the notice. The third wait has no time limit, yet it returns,
  // because the caller holds both of the channel's buffers and nothing more can arrive until it
  // gives one back.
  ASSERT_EQ(Wait(c, b, -1, &status), 100);
  ASSERT_EQ(Wait(c, b, -1, &status), 100);
  ASSERT_EQ(Wait(c, b, -1, &status), 0);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(status.flags, static_cast<uint32_t>(ZYN_DATA_READOUT_STATUS_FLAGS_STARVING));
  EXPECT_EQ(channels->ReturnRecordBuffer(0, a), 0);
  transfer.join();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(got.load(), a);
  Gen3_DataReadoutChannels::FreeRecord(a);
}

TEST_F(Gen3Channels, StopWakesTheBlockedTransferAndResetFreesWhatTheCallerHolds) {
  params.channel[3].nof_record_buffers_max = 1;
  Begin();
  ZYNRecord* held = Produce(3);
  int c = 3;
  void* b = nullptr;
  ASSERT_EQ(Wait(c, b), 100);
  std::atomic<int> rc{1};
  auto transfer = clock->Start([&] {
    ZYNRecord* r = nullptr;
    rc = channels->ReuseOrAllocateMemory(3, &r, true);
  });
  ASSERT_EQ(Wait(c, b, -1), 0) << "starving notice";
  // Stop makes the blocked request give up with -5. The thread is joined before Reset, so it no
  // longer uses the channel while records are freed.
  channels->Stop();
  transfer.join();
  EXPECT_EQ(rc, -5);
  EXPECT_EQ(Wait(c, b, 10), -5);
  channels->Reset(); // frees the held record (LeakSanitizer checks)
  EXPECT_EQ(channels->ReturnRecordBuffer(3, held), -1);
}

TEST_F(Gen3Channels, FixedSizeArrays) {
  // Eight records make two arrays of four. The wait then returns the count 4, not the size 100,
  // and the buffer is a ZYNRecordArray.
  params.channel[4].nof_record_buffers_in_array = 4;
  Begin();
  std::vector<ZYNRecord*> made;
  for (int i = 0; i < 8; ++i)
    made.push_back(Produce(4));
  for (int k = 0; k < 2; ++k) {
    int c = 4;
    void* b = nullptr;
    ASSERT_EQ(Wait(c, b), 4);
    auto* array = static_cast<ZYNRecordArray*>(b);
    ASSERT_EQ(array->count, 4);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(array->records[i], made[4 * k + i]);
    // Returning the array releases its records for single reuse, in array order. Ejecting them
    // again forms a third array behind the second, so the next round still gets made[4] to
    // made[7].
    if (k == 0) {
      EXPECT_EQ(channels->ReturnRecordBuffer(4, array), 0);
      for (int i = 0; i < 4; ++i) {
        ZYNRecord* r = nullptr;
        ASSERT_EQ(channels->ReuseOrAllocateMemory(4, &r, true), 0);
        EXPECT_EQ(r, made[i]) << "the array's records come back one by one";
        ASSERT_EQ(channels->EjectRecordBuffer(4, r, 100, kNoStatus), 0);
      }
    }
  }
}

TEST_F(Gen3Channels, ArraysFollowTransferBuffers) {
  // With -1 there is no fixed length: an array grows until SignalTransferBufferComplete closes it,
  // here with three records.
  params.channel[6].nof_record_buffers_in_array = -1;
  Begin();
  for (int i = 0; i < 3; ++i)
    Produce(6);
  int c = 6;
  void* b = nullptr;
  EXPECT_EQ(Wait(c, b), -2) << "gathered until the transfer buffer ends";
  ASSERT_EQ(channels->SignalTransferBufferComplete(), 0);
  ASSERT_EQ(Wait(c, b), 3);
  ASSERT_EQ(channels->SignalTransferBufferComplete(), 0);
  EXPECT_EQ(Wait(c, b), -2) << "a transfer buffer without records queues no array";
}

TEST_F(Gen3Channels, CallerOwnedBuffers) {
  // With caller-owned memory, ReturnRecordBuffer is also how a buffer first enters the library. It
  // therefore needs a real channel, and -1, which otherwise finds the channel from the record, is
  // refused.
  params.common.memory_owner = ZYN_MEMORY_OWNER_USER;
  Begin();
  ZYNRecordHeader header{};
  char data[64];
  ZYNRecord mine{&header, data, sizeof data};
  EXPECT_EQ(channels->ReturnRecordBuffer(-1, &mine), -1);
  EXPECT_TRUE(trace->Contains("is not supported together with manual memory management"));
  ASSERT_EQ(channels->ReturnRecordBuffer(1, &mine), 0);
  EXPECT_EQ(channels->ReturnRecordBuffer(1, &mine), -1) << "already in the library's hands";
  ZYNRecord* r = nullptr;
  ASSERT_EQ(channels->ReuseOrAllocateMemory(1, &r, false), 0);
  EXPECT_EQ(r, &mine);
  ASSERT_EQ(channels->EjectRecordBuffer(1, r, 10, kNoStatus), 0);
  int c = 1;
  void* b = nullptr;
  ASSERT_EQ(Wait(c, b), 10);
  EXPECT_EQ(channels->ReturnRecordBuffer(1, &mine), 0) << "the caller holds it again";
  // The record is on the stack while channels belongs to the fixture, so the reset has to drop the
  // pointer before the test body ends.
  channels->Stop();
  channels->Reset(); // forgets, never frees, the caller's buffer
}

TEST_F(Gen3Channels, RecordsOfOneTransferBufferArriveTogetherInOrder) {
  Begin();
  channels->BeginTransferBuffer();
  ZYNRecord* first = Produce(2, 10);
  ZYNRecord* piece = nullptr;
  ASSERT_EQ(channels->ReuseOrAllocateMemory(2, &piece, true), 0);
  ASSERT_EQ(channels->EjectRecordBuffer(2, piece, 20, ZYNDataReadoutStatus{ZYN_DATA_READOUT_STATUS_FLAGS_INCOMPLETE}),
            0);
  ZYNRecord* other = Produce(5, 30);
  int c = -1;
  void* b = nullptr;
  EXPECT_EQ(Wait(c, b), -2) << "held until the transfer buffer is handed over";
  c = 2;
  EXPECT_EQ(Wait(c, b), -2);
  ASSERT_EQ(channels->HandOver(), 0);

  struct Expected {
    int64_t size;
    int channel;
    void* buffer;
    uint32_t flags;
  };
  // Channels take turns and each keeps its own order: channel 2 gives 10, channel 5 gives 30, then
  // the turn returns to channel 2 for 20.
  const Expected expected[] = {{10, 2, first, 0},
                               {30, 5, other, 0},
                               {20, 2, piece, ZYN_DATA_READOUT_STATUS_FLAGS_INCOMPLETE}};
  for (const auto& e : expected) {
    c = -1;
    // Starts with bits set, so the entries that expect flags 0 prove that the wait writes the
    // status.
    ZYNDataReadoutStatus status{0xFF};
    EXPECT_EQ(Wait(c, b, 0, &status), e.size);
    EXPECT_EQ(c, e.channel);
    EXPECT_EQ(b, e.buffer);
    EXPECT_EQ(status.flags, e.flags);
  }
  ZYNRecord* after = Produce(2, 40);
  c = 2;
  EXPECT_EQ(Wait(c, b), 40) << "after the hand-over records go out at once";
  EXPECT_EQ(b, after);
}

// More records queued than a channel's queue holds at once: those beyond
// wait behind, also while the caller takes some and more arrive, and come
// out in the order they were queued; a reset frees them all.
TEST_F(Gen3Channels, ManyQueuedRecordsKeepTheirOrder) {
  params.channel[4].nof_record_buffers_max = 3000;
  Begin();
  // The size doubles as the record's number. The first is 0, so a wait can return 0 for a real
  // record too, and only the buffer pointer tells it from a starving notice.
  int64_t produced = 0, taken = 0;
  int c = 4;
  void* b = nullptr;
  for (const int batch : {700, 1300}) {
    channels->BeginTransferBuffer();
    for (int n = 0; n < batch; ++n)
      Produce(4, static_cast<uint64_t>(produced++));
    ASSERT_EQ(channels->HandOver(), 0);
    for (int n = 0; n < 100; ++n, ++taken) {
      ASSERT_EQ(Wait(c, b), taken);
      ASSERT_EQ(channels->ReturnRecordBuffer(4, b), 0);
    }
  }
  for (; taken < 1500; ++taken) {
    c = -1;
    ASSERT_EQ(Wait(c, b), taken);
    ASSERT_EQ(c, 4);
  }
  channels->Stop();
  channels->Reset(); // 500 records still queued, 1300 with the caller
}

TEST_F(Gen3Channels, ReturnsAreReusedInTheOrderTheyCameBack) {
  params.channel[1].nof_record_buffers_max = 3;
  Begin();
  ZYNRecord* r[3];
  for (auto& p : r)
    p = Produce(1);
  int c = 1;
  void* b = nullptr;
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(Wait(c, b), 100);
  for (int i : {2, 0, 1})
    ASSERT_EQ(channels->ReturnRecordBuffer(1, r[i]), 0);
  // Each pass takes the oldest return and sends it to the caller again. Afterwards the caller
  // holds r[2] and r[0], and r[1] is still waiting for reuse.
  for (int i : {2, 0}) {
    ZYNRecord* got = nullptr;
    ASSERT_EQ(channels->ReuseOrAllocateMemory(1, &got, true), 0);
    EXPECT_EQ(got, r[i]);
    ASSERT_EQ(channels->EjectRecordBuffer(1, got, 100, kNoStatus), 0);
    ASSERT_EQ(Wait(c, b), 100);
  }
  // Returned while the transfer still holds an earlier return unused.
  ASSERT_EQ(channels->ReturnRecordBuffer(1, r[2]), 0);
  // r[1] came back before the second return of r[2], so it goes first; reuse of the latest return
  // would give r[2].
  for (int i : {1, 2}) {
    ZYNRecord* got = nullptr;
    ASSERT_EQ(channels->ReuseOrAllocateMemory(1, &got, true), 0);
    EXPECT_EQ(got, r[i]);
    ASSERT_EQ(channels->EjectRecordBuffer(1, got, 100, kNoStatus), 0);
  }
}

TEST_F(Gen3Channels, ATransferBlockedInsideABufferHandsOverWhatItHeldFirst) {
  // Both buffers of channel 0 are filled inside an open transfer buffer when a third is requested.
  // If they stayed held, the caller would wait for records and the transfer for a return, and
  // neither would go on.
  params.channel[0].nof_record_buffers_max = 2;
  Begin();
  channels->BeginTransferBuffer();
  ZYNRecord* a = Produce(0, 10);
  ZYNRecord* b2 = Produce(0, 20);
  ZYNRecord* on7 = Produce(7, 70);
  std::atomic<ZYNRecord*> got{nullptr};
  std::atomic<int> rc{1};
  auto transfer = clock->Start([&] {
    ZYNRecord* r = nullptr;
    rc = channels->ReuseOrAllocateMemory(0, &r, true);
    got = r;
  });
  int c = 0;
  void* b = nullptr;
  ZYNDataReadoutStatus status{0};
  ASSERT_EQ(Wait(c, b, -1, &status), 10);
  EXPECT_EQ(b, a);
  ASSERT_EQ(Wait(c, b, -1, &status), 20);
  EXPECT_EQ(b, b2);
  ASSERT_EQ(Wait(c, b, -1, &status), 0);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(status.flags, static_cast<uint32_t>(ZYN_DATA_READOUT_STATUS_FLAGS_STARVING));
  c = 7;
  EXPECT_EQ(Wait(c, b, -1), 70) << "other channels are not held back either";
  EXPECT_EQ(b, on7);
  EXPECT_EQ(channels->ReturnRecordBuffer(0, b2), 0);
  EXPECT_EQ(channels->ReturnRecordBuffer(0, a), 0);
  transfer.join();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(got.load(), b2) << "the first return wakes the transfer";
  ZYNRecord* next = nullptr;
  ASSERT_EQ(channels->ReuseOrAllocateMemory(0, &next, true), 0);
  EXPECT_EQ(next, a);
  ASSERT_EQ(channels->HandOver(), 0);
  c = 0;
  EXPECT_EQ(Wait(c, b), -2) << "one starving notice";
  Gen3_DataReadoutChannels::FreeRecord(b2);
  Gen3_DataReadoutChannels::FreeRecord(a);
}

TEST_F(Gen3Channels, ResetFreesHeldRecordsAndReturnsNotYetReused) {
  Begin();
  // This record ends up returned but not reused, and two more are held on channel 6 in an open
  // transfer buffer: the three that Reset has to free.
  ZYNRecord* r = Produce(4);
  int c = 4;
  void* b = nullptr;
  ASSERT_EQ(Wait(c, b), 100);
  ASSERT_EQ(channels->ReturnRecordBuffer(4, r), 0);
  channels->BeginTransferBuffer();
  Produce(6);
  Produce(6);
  channels->Stop();
  ZYNRecord* none = nullptr;
  EXPECT_EQ(channels->ReuseOrAllocateMemory(4, &none, true), -5) << "a stopped transfer reuses nothing";
  EXPECT_EQ(none, nullptr);
  channels->Reset(); // LeakSanitizer checks that all three are freed
  channels->Start();
  c = 6;
  // Old records could linger in two places: the channel's queue, which the first wait checks, and
  // the held batch, which HandOver would bring out for the second.
  EXPECT_EQ(Wait(c, b), -2);
  ASSERT_EQ(channels->HandOver(), 0);
  EXPECT_EQ(Wait(c, b), -2) << "nothing held survives a reset";
}

TEST_F(Gen3Channels, AQuarterOfAChannelsBuffersIsHeldAtMost) {
  // A quarter of 12 is 3: two records stay held, and the third sends all three out without a
  // hand-over.
  params.channel[3].nof_record_buffers_max = 12;
  Begin();
  channels->BeginTransferBuffer();
  ZYNRecord* first = Produce(3, 1);
  Produce(3, 2);
  int c = 3;
  void* b = nullptr;
  EXPECT_EQ(Wait(c, b), -2);
  Produce(3, 3);
  // The caller can return what it has before the transfer runs short.
  for (int64_t size : {1, 2, 3})
    ASSERT_EQ(Wait(c, b), size);
  EXPECT_EQ(channels->ReturnRecordBuffer(3, first), 0);
  // The count starts again after the early release. One held record is below 3, so it waits for
  // HandOver.
  Produce(3, 4);
  EXPECT_EQ(Wait(c, b), -2);
  ASSERT_EQ(channels->HandOver(), 0);
  EXPECT_EQ(Wait(c, b), 4);
}

TEST_F(Gen3Channels, OneChannelTimeOutsAndStops) {
  int c = 4;
  void* b = nullptr;
  // Built by hand instead of through Begin, so that the first wait runs before Start.
  channels = std::make_unique<Gen3_DataReadoutChannels>(logger, params);
  EXPECT_EQ(Wait(c, b, 10), -4) << "never started";
  channels->Start();
  const uint64_t t0 = clock->NowNs();
  EXPECT_EQ(Wait(c, b, 0), -2);
  EXPECT_EQ(clock->NowNs(), t0) << "a try does not wait";
  const uint64_t waits = clock->WaitCalls();
  EXPECT_EQ(Wait(c, b, 12), -2);
  EXPECT_EQ(clock->NowNs() - t0, 12000000u) << "a time-out takes exactly its bound";
  EXPECT_EQ(clock->WaitCalls() - waits, 3u) << "sleeps of 5, 5 and the last 2 ms";
  // Queued before Stop, so -5 instead of 7 shows that a stop outranks waiting records. The
  // any-channel wait leaves c at -1, since no channel was served.
  Produce(4, 7);
  channels->Stop();
  EXPECT_EQ(Wait(c, b, 0), -5) << "a queued record is not handed out after a stop";
  c = -1;
  EXPECT_EQ(Wait(c, b, 0), -5);
  EXPECT_EQ(c, -1);
  channels->Reset(); // frees it (LeakSanitizer checks)
  channels->Start();
  c = 4;
  EXPECT_EQ(Wait(c, b, 0), -2) << "nothing survives the reset";
}

// A caller waiting with a long time-out, on one channel or on any, is
// served by the records that arrive while it waits (one alone, or those of
// a transfer buffer handed over together) before its first 5 ms step has
// passed on the library clock; a stop wakes it as soon.
TEST(Gen3ChannelsThreads, WaitingCallerIsServedOnArrival) {
  enum class Wake { One, TransferBuffer, Stop };
  struct Case {
    int channel; // the caller's
    Wake wake;
    int64_t want_rc;
    int want_channel;
  };
  const Case cases[] = {
      {-1, Wake::One, 11, 5}, {-1, Wake::TransferBuffer, 11, 6}, {-1, Wake::Stop, -5, -1},
      {3, Wake::One, 11, 3},  {3, Wake::TransferBuffer, 11, 3},  {3, Wake::Stop, -5, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << k.channel << " wake " << static_cast<int>(k.wake));
    zyntest::ScopedSimClock sim;
    zyntest::SimClock& clock = sim.get();
    {
      ZYNTraceLogger logger{0, 0, 0, "test", "none"};
      ZYNDataReadoutParameters params = Defaults();
      Gen3_DataReadoutChannels channels(logger, params);
      channels.Start();
      const uint64_t t0 = clock.NowNs();
      int c = k.channel;
      void* b = nullptr;
      std::atomic<int64_t> rc{1};
      // Read before the thread starts. Once the count changes, the caller has entered its wait, so
      // the record or the stop reaches it there and not on the way in.
      const uint64_t waits = clock.WaitCalls();
      auto caller = clock.Start([&] { rc = channels.WaitForRecordBuffer(&c, &b, 1000000, nullptr); });
      EXPECT_TRUE(zyntest::WaitUntil([&] { return clock.WaitCalls() != waits; }));
      const int to = k.channel == -1 ? k.want_channel : k.channel;
      ZYNRecord* first = nullptr;
      if (k.wake == Wake::Stop) {
        channels.Stop();
      } else {
        if (k.wake == Wake::TransferBuffer)
          channels.BeginTransferBuffer();
        // Sizes are 11 and 12. The caller takes the first, hence want_rc 11; in the TransferBuffer
        // case the second stays queued until Reset.
        for (int n = 0; n < (k.wake == Wake::One ? 1 : 2); ++n) {
          ZYNRecord* r = nullptr;
          EXPECT_EQ(channels.ReuseOrAllocateMemory(to, &r, true), 0);
          EXPECT_EQ(channels.EjectRecordBuffer(to, r, 11 + n, kNoStatus), 0);
          if (n == 0)
            first = r;
        }
        if (k.wake == Wake::TransferBuffer) {
          EXPECT_EQ(channels.HandOver(), 0);
        }
      }
      // c and b are plain variables written by the caller's thread, so they are read only after
      // the join.
      caller.join();
      EXPECT_EQ(rc.load(), k.want_rc);
      EXPECT_EQ(c, k.want_channel);
      EXPECT_EQ(b, first);
      EXPECT_EQ(clock.NowNs() - t0, 0u) << "the caller waited for its next 5 ms step";
      channels.Stop();
      channels.Reset();
    }
  }
}

// Callers on single channels and on any channel, against a transfer that
// hands over batches: every record is received once, and each caller
// receives the records of a channel in the order they were queued; also
// with more records in flight than a queue holds at once, handed over in
// batches larger than that.
TEST(Gen3ChannelsThreads, RecordsReachConcurrentCallersOnceAndInOrder) {
  struct Case {
    int64_t buffers_max;
    int batch; // records per channel and transfer buffer
  };
  for (const Case run : {Case{32, 5}, Case{4000, 1000}}) {
    SCOPED_TRACE(testing::Message() << "buffers " << run.buffers_max << " batch " << run.batch);
    zyntest::ScopedSimClock clock;
    ZYNTraceLogger logger{0, 0, 0, "test", "none"};
    ZYNDataReadoutParameters params = Defaults();
    for (auto& ch : params.channel)
      ch.nof_record_buffers_max = run.buffers_max;
    Gen3_DataReadoutChannels channels(logger, params);
    channels.Start();
    // Must be a multiple of each batch size, as the transfer works in whole batches: 2000 is 400
    // batches of 5 or 2 of 1000.
    constexpr int kPerChannel = 2000;
    constexpr int kChannels = 4;
    constexpr int kCallers = 4; // two on channels 0 and 1, two on any channel
    std::atomic<int> received{0};
    // Per caller and channel, what it received: each its own.
    std::vector<std::vector<int64_t>> got(kCallers * kChannels);
    std::vector<zyntest::SimClock::Thread> callers;
    std::atomic<int> stopped{0};
    for (int k = 0; k < kCallers; ++k)
      callers.push_back(clock->Start([&, k] {
        for (;;) {
          // Set anew each time round, because the wait overwrites it. Channels 2 and 3 are served
          // by the two any-channel callers alone.
          int c = k < 2 ? k : -1;
          void* b = nullptr;
          const int64_t rc = channels.WaitForRecordBuffer(&c, &b, -1, nullptr);
          if (rc < 0) {
            if (rc == -5)
              ++stopped;
            return;
          }
          // The size cannot decide this, since the first record of each channel has size 0.
          if (b == nullptr)
            continue; // a starving notice
          // Each caller appends only to its own vectors and the outer one is not resized, so no
          // lock is needed. Caller 2 on channel 3 uses 2 * 4 + 3 = 11.
          got[k * kChannels + c].push_back(rc);
          EXPECT_EQ(channels.ReturnRecordBuffer(c, b), 0);
          ++received;
        }
      }));
    auto transfer = clock->Start([&] {
      for (int v = 0; v < kPerChannel; v += run.batch) {
        channels.BeginTransferBuffer();
        for (int n = v; n < v + run.batch; ++n)
          for (int ch = 0; ch < kChannels; ++ch) {
            ZYNRecord* r = nullptr;
            ASSERT_EQ(channels.ReuseOrAllocateMemory(ch, &r, true), 0);
            ASSERT_EQ(channels.EjectRecordBuffer(ch, r, static_cast<uint64_t>(n), kNoStatus), 0);
          }
        ASSERT_EQ(channels.SignalTransferBufferComplete(), 0);
      }
    });
    transfer.join();
    // Queued records are not handed out after a stop, so the test waits for all 4 * 2000 = 8000
    // before it stops the callers.
    EXPECT_TRUE(zyntest::WaitUntil([&] { return received.load() >= kChannels * kPerChannel; }));
    channels.Stop();
    for (auto& t : callers)
      t.join();
    EXPECT_EQ(stopped.load(), kCallers);
    for (int ch = 0; ch < kChannels; ++ch) {
      std::vector<int64_t> all;
      for (int k = 0; k < kCallers; ++k) {
        const std::vector<int64_t>& mine = got[k * kChannels + ch];
        // Order is checked per caller, as two callers on one channel interleave freely. Merged and
        // sorted, the values must be exactly 0 to 1999, which rules out a lost or doubled record.
        EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end())) << "caller " << k << " channel " << ch;
        all.insert(all.end(), mine.begin(), mine.end());
      }
      std::sort(all.begin(), all.end());
      ASSERT_EQ(all.size(), static_cast<size_t>(kPerChannel)) << "channel " << ch;
      for (int n = 0; n < kPerChannel; ++n)
        ASSERT_EQ(all[n], n) << "channel " << ch;
    }
    channels.Reset();
  }
}

#include "FakeClock.h"
#include "TempDirFixture.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen3_DataReadoutChannels.h"
#include "transfer/Gen3_PacketAssembler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
  void Begin() {
    channels = std::make_unique<Gen3_DataReadoutChannels>(logger, params);
    channels->Start();
  }
  // A fresh or reused record, queued for the caller on channel c.
  ZYNRecord* Produce(int c, uint64_t size = 100) {
    ZYNRecord* r = nullptr;
    EXPECT_EQ(channels->ReuseOrAllocateMemory(c, &r, true), 0);
    EXPECT_EQ(channels->EjectRecordBuffer(c, r, size, kNoStatus), 0);
    return r;
  }
  int64_t Wait(int& c, void*& buffer, int timeout = 0, ZYNDataReadoutStatus* status = nullptr) {
    return channels->WaitForRecordBuffer(&c, &buffer, timeout, status);
  }

  zyntest::ScopedFakeClock clock;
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
  ZYNRecord* r1b = Produce(1, 12);
  c = -1;
  EXPECT_EQ(Wait(c, b), 12);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(b, r1b);
}

TEST_F(Gen3Channels, SizesBeyond32BitsComeBackWhole) {
  Begin();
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
  ZYNRecord* fresh = nullptr;
  ASSERT_EQ(channels->ReuseOrAllocateMemory(2, &fresh, true), 0);
  EXPECT_NE(fresh, r) << "queued once only";
  EXPECT_EQ(fresh->size, 0x10000u);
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
  std::thread transfer([&] {
    ZYNRecord* r = nullptr;
    rc = channels->ReuseOrAllocateMemory(0, &r, true);
    got = r;
  });
  int c = 0;
  void* b = nullptr;
  ZYNDataReadoutStatus status{0};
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
  std::thread transfer([&] {
    ZYNRecord* r = nullptr;
    rc = channels->ReuseOrAllocateMemory(3, &r, true);
  });
  ASSERT_EQ(Wait(c, b, -1), 0) << "starving notice";
  channels->Stop();
  transfer.join();
  EXPECT_EQ(rc, -5);
  EXPECT_EQ(Wait(c, b, 10), -5);
  channels->Reset(); // frees the held record (LeakSanitizer checks)
  EXPECT_EQ(channels->ReturnRecordBuffer(3, held), -1);
}

TEST_F(Gen3Channels, FixedSizeArrays) {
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
  const Expected expected[] = {{10, 2, first, 0},
                               {30, 5, other, 0},
                               {20, 2, piece, ZYN_DATA_READOUT_STATUS_FLAGS_INCOMPLETE}};
  for (const auto& e : expected) {
    c = -1;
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
  for (int i : {2, 0}) {
    ZYNRecord* got = nullptr;
    ASSERT_EQ(channels->ReuseOrAllocateMemory(1, &got, true), 0);
    EXPECT_EQ(got, r[i]);
    ASSERT_EQ(channels->EjectRecordBuffer(1, got, 100, kNoStatus), 0);
    ASSERT_EQ(Wait(c, b), 100);
  }
  // Returned while the transfer still holds an earlier return unused.
  ASSERT_EQ(channels->ReturnRecordBuffer(1, r[2]), 0);
  for (int i : {1, 2}) {
    ZYNRecord* got = nullptr;
    ASSERT_EQ(channels->ReuseOrAllocateMemory(1, &got, true), 0);
    EXPECT_EQ(got, r[i]);
    ASSERT_EQ(channels->EjectRecordBuffer(1, got, 100, kNoStatus), 0);
  }
}

TEST_F(Gen3Channels, ATransferBlockedInsideABufferHandsOverWhatItHeldFirst) {
  params.channel[0].nof_record_buffers_max = 2;
  Begin();
  channels->BeginTransferBuffer();
  ZYNRecord* a = Produce(0, 10);
  ZYNRecord* b2 = Produce(0, 20);
  ZYNRecord* on7 = Produce(7, 70);
  std::atomic<ZYNRecord*> got{nullptr};
  std::atomic<int> rc{1};
  std::thread transfer([&] {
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
  EXPECT_EQ(Wait(c, b), -2);
  ASSERT_EQ(channels->HandOver(), 0);
  EXPECT_EQ(Wait(c, b), -2) << "nothing held survives a reset";
}

TEST_F(Gen3Channels, AQuarterOfAChannelsBuffersIsHeldAtMost) {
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
  Produce(3, 4);
  EXPECT_EQ(Wait(c, b), -2);
  ASSERT_EQ(channels->HandOver(), 0);
  EXPECT_EQ(Wait(c, b), 4);
}

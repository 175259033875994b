// ZYN5 averaging runs: the driver's stream thread over a stand-in device
// that streams D-batch records of 32-bit sums, with the module's registers
// on a simulated board. Waveforms in the caller's arrays and through the
// queues, their flags, the halt and end of a run, its failures and status.
#include "LoggedTest.h"
#include "SimBoard.h"
#include "SimClock.h"
#include "SimRegisterAdaptor.h"
#include "Waits.h"
#include "ZYN5Modules/ZYN5_MVR.h"
#include "Zyn5MvrStandIn.h"
#include "ZYNConstants.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace zyntest;
using namespace zyn5mvr;

namespace {

constexpr uint32_t kBase = 0x00500000;
constexpr unsigned kLength = 32;
// 5 accumulations: one D-batch of 2 (set 0) and one of 3 (set 1).
constexpr unsigned kTwoBatches = 5;
// 4 accumulations: a single D-batch.
constexpr unsigned kOneBatch = 4;
constexpr unsigned kForever = 0xFFFFFFFFu;
void* const kEnded = reinterpret_cast<void*>(intptr_t(-2));

std::vector<int32_t> Ramp(int32_t start) {
  std::vector<int32_t> v(kLength);
  for (unsigned i = 0; i < kLength; ++i)
    v[i] = start + int32_t(i);
  return v;
}

MvrBatch Batch(unsigned channel, uint16_t flags, uint32_t record_number, std::vector<int32_t> sums,
               bool firmware_overflow = false) {
  MvrBatch b;
  b.channel = channel;
  b.flags = flags;
  b.record_number = record_number;
  b.timestamp = 1000ull * record_number + channel;
  b.sums = std::move(sums);
  b.firmware_overflow = firmware_overflow;
  return b;
}

int32_t Saturated(int64_t v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int32_t(v); }

// One caller record with its own data.
struct Target {
  Target() : data(kLength, -7) { record.Data = data.data(); }
  MvrWfaRecord record{};
  std::vector<int32_t> data;
};

class Zyn5MvrRun : public LoggedTest {
protected:
  void SetUp() override {
    LoggedTest::SetUp();
    Fresh();
  }
  // A new driver bound to a fresh module, two channels of 16 parallel
  // samples.
  void Fresh() {
    m_mvr.reset();
    m_board.reset(new SimBoard);
    m_reg.reset(new SimRegisterAdaptor(*m_board));
    m_device.reset(new Zyn5MvrStandIn(*m_board, kBase));
    m_device->values_per_transfer = 48; // records straddle transfers
    m_board->Poke(kBase, 22);
    m_board->Poke(kBase + 4, 3);
    m_board->Poke(kBase + 0x5C, 1u << 20);
    m_mvr.reset(new ZYN5_MVR(m_device.get(), m_reg.get(), &m_logger));
    ASSERT_EQ(m_mvr->Init(kBase), 1);
    m_mvr->SetParameters(2, 16);
  }
  void Setup(unsigned accumulations, unsigned repeats) {
    ASSERT_EQ(m_mvr->SetupWFA(kLength, 12, 34, accumulations, repeats), 1) << Log();
  }
  uint32_t Reg(uint32_t offset) { return m_board->Peek(kBase + offset); }
  uint32_t Status() {
    uint32_t status = 0;
    m_mvr->GetWFAStatus(nullptr, nullptr, nullptr, &status);
    return status;
  }
  // Until the thread reports starving.
  bool AwaitStarving() {
    return WaitUntil([&] { return (Status() & 1u << 31) != 0; });
  }
  void* Next(unsigned channel) {
    void* got = nullptr;
    m_mvr->WaitForWFABuffer(channel, &got, 10000);
    return got;
  }

  ScopedSimClock m_clock;
  std::unique_ptr<SimBoard> m_board;
  std::unique_ptr<SimRegisterAdaptor> m_reg;
  std::unique_ptr<Zyn5MvrStandIn> m_device;
  std::unique_ptr<ZYN5_MVR> m_mvr;
};

// Two waveforms of two D-batches per channel into the caller's arrays,
// records split over transfers: the first batch copied, the second added
// with saturation in both directions; set-1 batches count their own
// accumulations; gaps and firmware overflow flag the waveform. The firmware
// reports every batch done, the run halts, flushes and completes.
TEST_F(Zyn5MvrRun, ArrayModeSumsTheBatchesOfEachWaveform) {
  Setup(kTwoBatches, 2);
  std::vector<MvrBatch> stream;
  const uint32_t first[2][2] = {{1, 2}, {1, 5}}; // channel 2's second waveform skips record numbers
  for (unsigned w = 0; w < 2; ++w)
    for (unsigned c = 1; c <= 2; ++c) {
      std::vector<int32_t> a = Ramp(int32_t(1000 * c + 100 * w)), b = Ramp(-50);
      if (c == 1 && w == 0) {
        a[0] = INT_MAX - 5, b[0] = 10;
        a[1] = INT_MIN + 5, b[1] = -10;
      }
      stream.push_back(Batch(c, kBatchStart, first[c - 1][w], a));
      stream.push_back(Batch(c, kPartitionSet1, first[c - 1][w] + 1, b, c == 2 && w == 1));
    }
  m_device->Stream(stream);
  Target t[2][2];
  MvrWfaRecord arrays[2][2] = {{t[0][0].record, t[0][1].record}, {t[1][0].record, t[1][1].record}};
  void* targets[2] = {arrays[0], arrays[1]};
  ASSERT_EQ(m_mvr->StartWFA(targets, 3, 0), 1) << Log();
  EXPECT_EQ(m_mvr->WaitForWFACompletion(), 1) << Log();

  const uint32_t flags[2][2] = {{kOverflow, 0}, {0, kRecordNumberGap | kOverflow}};
  for (unsigned c = 1; c <= 2; ++c)
    for (unsigned w = 0; w < 2; ++w) {
      SCOPED_TRACE(testing::Message() << "channel " << c << " waveform " << w);
      const MvrWfaRecord& r = arrays[c - 1][w];
      EXPECT_EQ(r.Status, flags[c - 1][w]);
      EXPECT_EQ(r.RecordsAccumulated, 5u);
      EXPECT_EQ(r.Channel, c);
      EXPECT_EQ(r.RecordNumber, first[c - 1][w]);
      EXPECT_EQ(r.Timestamp, 1000ull * first[c - 1][w] + c);
      for (unsigned i = 2; i < kLength; ++i)
        ASSERT_EQ(r.Data[i], int32_t(1000 * c + 100 * w + i) + int32_t(i) - 50) << i;
    }
  EXPECT_EQ(arrays[0][0].Data[0], INT_MAX);
  EXPECT_EQ(arrays[0][0].Data[1], INT_MIN);
  EXPECT_EQ(arrays[1][0].Data[0], Saturated(2000 - 50));

  // The start: streaming configured for every accumulated record, the
  // channel mask in the control register; the halt disabled the PACC.
  EXPECT_EQ(m_device->setup_records, 2u * kTwoBatches);
  EXPECT_EQ(m_device->setup_samples, kLength);
  EXPECT_EQ(m_device->setup_pretrigger, 12u);
  EXPECT_EQ(m_device->setup_delay, 34u);
  EXPECT_EQ(m_device->stream_configs, (std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {2, 0}}));
  EXPECT_EQ(Reg(0x10) & (3u << 17 | 1u << 8), 3u << 17);
  EXPECT_TRUE(Logged("Halting WFA collection.\n"));
  uint32_t progress = 0, status = 0;
  EXPECT_EQ(m_mvr->GetWFAStatus(&progress, nullptr, nullptr, &status), 1);
  EXPECT_EQ(progress, 100u);
  EXPECT_EQ(status & (1u << 29), 1u << 29) << "not running";
}

// The array holds repeat-count waveforms: a waveform closed early by a new
// batch start takes an entry, and what no entry is left for is dropped.
// With one D-batch per waveform every record is a waveform of its own.
TEST_F(Zyn5MvrRun, ArrayHoldsAtMostRepeatCountWaveforms) {
  Setup(kTwoBatches, 1);
  m_device->Stream({Batch(1, kBatchStart, 1, Ramp(1)), Batch(1, kBatchStart, 2, Ramp(2)),
                    Batch(1, kPartitionSet1, 3, Ramp(3))});
  Target entry, beyond;
  MvrWfaRecord array[2] = {entry.record, beyond.record};
  void* targets[2] = {array, nullptr};
  ASSERT_EQ(m_mvr->StartWFA(targets, 1, 1), 1) << Log();
  EXPECT_EQ(array[0].Status, kIncomplete);
  EXPECT_EQ(array[0].RecordsAccumulated, 2u);
  EXPECT_EQ(array[0].Data[4], 5);
  EXPECT_EQ(beyond.data, std::vector<int32_t>(kLength, -7));
  EXPECT_EQ(array[1].Status, 0u);

  Fresh();
  Setup(kOneBatch, 2);
  m_device->count_channel = 2;
  m_device->Stream({Batch(2, kBatchStart, 7, Ramp(1)), Batch(2, kBatchStart, 8, Ramp(2))});
  Target one[2];
  MvrWfaRecord records[2] = {one[0].record, one[1].record};
  void* channel2[2] = {nullptr, records};
  ASSERT_EQ(m_mvr->StartWFA(channel2, 2, 1), 1) << Log();
  EXPECT_EQ(records[0].RecordsAccumulated, 4u);
  EXPECT_EQ(records[1].Data[31], 33);
  EXPECT_EQ(records[0].Status, kRecordNumberGap) << "7 after the run's 0";
  EXPECT_EQ(records[1].Status, 0u);
}

// A set-up empties the queues: a buffer registered before it is not used.
TEST_F(Zyn5MvrRun, SetupEmptiesTheQueues) {
  Target early;
  ASSERT_EQ(m_mvr->RegisterWFABuffer(1, &early.record), 1);
  Setup(kOneBatch, kForever);
  m_device->Stream({Batch(1, kBatchStart, 1, Ramp(1))});
  ASSERT_EQ(m_mvr->StartWFA(nullptr, 1, 0), 1) << Log();
  EXPECT_TRUE(AwaitStarving());
  m_mvr->StopWFA();
  EXPECT_EQ(m_mvr->WaitForWFACompletion(), 1);
  EXPECT_EQ(Next(1), kEnded);
  EXPECT_EQ(early.data, std::vector<int32_t>(kLength, -7));
}

// A blocking queued run ends without waiting for the caller, whose records
// are then handed out oldest first, and the end after them.
TEST_F(Zyn5MvrRun, BlockingQueuedRunHandsOutItsRecordsBeforeTheEnd) {
  Setup(kOneBatch, 2);
  m_device->Stream({Batch(1, kBatchStart, 1, Ramp(10)), Batch(1, kBatchStart, 2, Ramp(20))});
  Target t[2];
  void* got = &t[0];
  EXPECT_EQ(m_mvr->WaitForWFABuffer(1, &got, -1), 0);
  EXPECT_EQ(got, kEnded) << "no run yet";
  for (Target& x : t)
    ASSERT_EQ(m_mvr->RegisterWFABuffer(1, &x.record), 1);
  EXPECT_EQ(m_mvr->RegisterWFABuffer(3, &t[0].record), 0);
  EXPECT_EQ(m_mvr->RegisterWFABuffer(1, nullptr), 0) << "nothing to register";
  ASSERT_EQ(m_mvr->StartWFA(nullptr, 1, 1), 1) << Log();
  for (unsigned r = 0; r < 2; ++r) {
    EXPECT_EQ(Next(1), &t[r].record);
    EXPECT_EQ(t[r].data[3], int32_t(10 * (r + 1) + 3));
  }
  EXPECT_EQ(Next(1), kEnded);
  got = &t[0];
  EXPECT_EQ(m_mvr->WaitForWFABuffer(5, &got, -1), 0);
  EXPECT_EQ(got, &t[0]) << "left alone";
}

// Queue mode without end: no buffer at a waveform's start makes the thread
// starve until one comes (that waveform carries the starving flag); a batch
// start in the middle closes the waveform early. Accumulation changes wait
// for the firmware's new-partition mark. The status never waits for the
// thread. A stop ends the run as complete.
TEST_F(Zyn5MvrRun, QueuedRunStarvesClosesEarlyAndStops) {
  Setup(kTwoBatches, kForever);
  Target t[2];
  ASSERT_EQ(m_mvr->RegisterWFABuffer(1, &t[0].record), 1);
  EXPECT_EQ(m_mvr->UpdateNofAccumulations(9), kForever);
  EXPECT_TRUE(Logged("A change to the number of accumulations is currently in progress.\n"));
  m_device->Stream({Batch(1, kBatchStart, 1, Ramp(1)), Batch(1, kBatchStart, 2, Ramp(2)),
                    Batch(1, kPartitionSet1 | kNewPartition, 3, Ramp(3))});
  const std::vector<std::thread::id> before = m_clock->Threads();
  ASSERT_EQ(m_mvr->StartWFA(nullptr, 1, 0), 1) << Log();
  const std::thread::id runner = m_clock->NewThread(before);
  // Checked before the card lock is taken, which a failed check would leave held.
  ASSERT_NE(runner, std::thread::id());
  EXPECT_EQ(m_device->setup_records, kForever);
  EXPECT_EQ(Status() & (1u << 29), 0u) << "running";
  // A second start leaves the running one and the device alone.
  EXPECT_EQ(m_mvr->StartWFA(nullptr, 1, 0), 0);
  EXPECT_TRUE(Logged("Failed to create streaming thread.\n"));
  EXPECT_EQ(m_device->Calls("StopStreaming"), 1u);
  ASSERT_TRUE(AwaitStarving());
  EXPECT_TRUE(Logged("Overflow: no user-space buffer available, starving.\n"));
  // Status with the card lock taken: the kept values, the running bit live.
  m_mvr->CardLock();
  EXPECT_EQ(Status() & (1u << 31 | 1u << 29), 1u << 31);
  m_mvr->CardUnlock();
  ASSERT_EQ(m_mvr->RegisterWFABuffer(1, &t[1].record), 1);
  EXPECT_EQ(Next(1), &t[0].record);
  EXPECT_EQ(t[0].record.Status, kIncomplete);
  EXPECT_EQ(t[0].record.RecordsAccumulated, 2u);
  EXPECT_EQ(Next(1), &t[1].record);
  EXPECT_EQ(t[1].record.Status, kStarving);
  EXPECT_EQ(t[1].record.RecordsAccumulated, 5u);
  EXPECT_EQ(t[1].data[0], 2 + 3);

  // The new-partition mark allows one change, applied to the module.
  EXPECT_EQ(m_mvr->UpdateNofAccumulations(16), 1u) << Log();
  EXPECT_EQ(Reg(0x18), 16u);
  EXPECT_EQ(m_mvr->UpdateNofAccumulations(16), kForever);
  uint32_t progress = 1;
  m_mvr->GetWFAStatus(&progress, nullptr, nullptr, nullptr);
  EXPECT_EQ(progress, 0u);
  // Whoever holds the card lock has the device to itself.
  m_mvr->CardLock();
  const unsigned polls = m_device->Calls("WaitForTransferBuffer");
  // The thread comes to the lock and waits there: however long the holder
  // keeps it, no poll comes.
  zyn::clock().SleepMs(10 * zyn::kZyn5MvrTransferWaitMs);
  EXPECT_TRUE(m_clock->InAWait(runner));
  EXPECT_EQ(m_device->Calls("WaitForTransferBuffer"), polls);
  m_mvr->CardUnlock();
  EXPECT_EQ(m_mvr->FlushWFA(), 1);
  EXPECT_EQ(m_mvr->StopWFA(), 1);
  EXPECT_EQ(m_mvr->WaitForWFACompletion(), 1) << Log();
  EXPECT_GE(m_device->Calls("FlushDMA"), 1u);
  EXPECT_EQ(Next(1), kEnded);
  EXPECT_EQ(m_mvr->UpdateNofAccumulations(16), kForever);
}

// What a start refuses before its thread runs, and the state it leaves.
TEST_F(Zyn5MvrRun, StartRefusals) {
  Target a;
  void* missing[2] = {&a.record, nullptr};
  void* both[2] = {&a.record, &a.record};
  struct Case {
    const char* name;
    std::function<void()> arrange;
    void** targets;
    const char* message; // null: none of its own
    bool device_reached, thread_started;
  } cases[] = {
      {"null target", [] {}, missing, "NULL pointer where target buffer was expected.\n", false, false},
      {"array without end", [&] { Setup(kOneBatch, kForever); }, both, "needs the queue mode", false, false},
      {"stop streaming", [&] { m_device->Fail("StopStreaming"); }, nullptr, nullptr, true, false},
      {"stream config", [&] { m_device->Fail("SetStreamConfig"); }, nullptr, nullptr, true, false},
      {"streaming setup", [&] { m_device->Fail("TriggeredStreamingSetup"); }, nullptr, nullptr, true, false},
      {"geometry read", [&] { m_board->FailReads(kBase + 0x18); }, nullptr, nullptr, true, false},
      {"start streaming", [&] { m_device->Fail("StartStreaming"); }, nullptr,
       "Failed to start streaming thread, aborting.\n", true, true},
      {"configuration", [&] { m_board->FailReads(kBase + 0x28); }, nullptr, "Device configuration readout failed.\n",
       true, true},
      {"transfer size", [&] { m_device->transport.max_transfer = 32; }, nullptr,
       "MVR: Unsupported transfer buffer size 32 bytes.\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Setup(kOneBatch, 1);
    c.arrange();
    EXPECT_EQ(m_mvr->StartWFA(c.targets, 3, 0), 0);
    if (c.message) {
      EXPECT_TRUE(Logged(c.message));
    }
    EXPECT_EQ(m_device->Calls("StopStreaming") > 0, c.device_reached);
    EXPECT_EQ(m_mvr->WaitForWFACompletion(), c.thread_started ? 0 : -1);
    EXPECT_EQ(m_mvr->ThreadIsRunning(), 0);
  }
  // A finished run's thread must be joined before the next start.
  Fresh();
  Setup(kOneBatch, 0);
  ASSERT_EQ(m_mvr->StartWFA(nullptr, 1, 0), 1) << Log();
  EXPECT_TRUE(WaitUntil([&] { return m_mvr->ThreadIsRunning() == 0; }));
  EXPECT_EQ(m_mvr->StartWFA(nullptr, 1, 0), 0);
  EXPECT_TRUE(Logged("Failed to create streaming thread.\n"));
  m_mvr->WaitForWFACompletion();
  EXPECT_EQ(m_mvr->SetInternalTimeout(0), 0);
  EXPECT_EQ(m_mvr->SetInternalTimeout(100000), 0);
  EXPECT_EQ(m_mvr->SetInternalTimeout(99999), 1);
}

// A failure inside the run ends it with final status 0 and its message;
// the queue still hands out what it holds, then the end.
TEST_F(Zyn5MvrRun, FailuresInsideTheRunEndIt) {
  struct Case {
    const char* message;
    std::function<void()> arrange;
    std::function<void()> during; // after the first waveform arrived
  } cases[] = {
      {"Call to WaitForTransferBuffer() failed.\n", [] {}, [&] { m_device->Fail("WaitForTransferBuffer"); }},
      {"GetDataStreaming() failed.\n", [] {},
       [&] {
         m_device->Fail("GetDataStreaming");
         m_device->Stream({Batch(1, kBatchStart, 9, Ramp(0))});
       }},
      {"Failed to get interface status\n", [] {}, [&] { m_device->Fail("GetInterfaceStatus"); }},
      {"Interface thread isn't running: cable. Exit code -3.\n",
       [&] {
         m_device->exit_code = -3;
         m_device->exit_text = "cable";
       },
       [&] { m_device->interface_status = 1; }},
      {"Interface thread isn't running. Exit code 0.\n", [] {}, [&] { m_device->interface_status = 1; }},
      {"DMA flush failed.\n", [] {},
       [&] {
         m_device->Fail("FlushDMA");
         m_mvr->FlushWFA();
       }},
      {"Expected valid memory reference.\n", [] {},
       [&] { m_device->Stream({Batch(1, kPartitionSet1, 9, Ramp(0))}); }},
      {"Flush yielded no data.\n", [&] { m_device->has_data_to_flush = true; }, [&] { m_mvr->StopWFA(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Fresh();
    Setup(kOneBatch, kForever);
    c.arrange();
    Target t[2];
    for (Target& x : t)
      m_mvr->RegisterWFABuffer(1, &x.record);
    m_device->Stream({Batch(1, kBatchStart, 1, Ramp(5))});
    ASSERT_EQ(m_mvr->StartWFA(nullptr, 1, 0), 1) << Log();
    ASSERT_EQ(Next(1), &t[0].record);
    c.during();
    EXPECT_EQ(m_mvr->WaitForWFACompletion(), 0);
    EXPECT_TRUE(Logged(c.message));
    EXPECT_EQ(m_device->Calls("StopStreaming"), 2u) << "at the start and the end";
    EXPECT_EQ(Next(1), kEnded);
  }
}

// In the array mode the device's stream overflow aborts the run; in the
// queue mode it only shows in the status.
TEST_F(Zyn5MvrRun, StreamOverflowAbortsOnlyTheArrayMode) {
  Setup(kOneBatch, 2);
  m_device->stream_overflow = 1;
  m_device->Stream({Batch(1, kBatchStart, 1, Ramp(5))});
  Target t[2];
  MvrWfaRecord array[2] = {t[0].record, t[1].record};
  void* targets[2] = {array, nullptr};
  EXPECT_EQ(m_mvr->StartWFA(targets, 1, 1), 0);
  EXPECT_TRUE(Logged("Data overflow. Data will be discarded and lead to a stalled measurement, aborting.\n"));
  EXPECT_EQ(array[0].Data[1], 6) << "what came before is kept";

  Fresh();
  Setup(kOneBatch, kForever);
  m_device->stream_overflow = 1;
  m_mvr->RegisterWFABuffer(1, &t[0].record);
  m_device->Stream({Batch(1, kBatchStart, 1, Ramp(5))});
  ASSERT_EQ(m_mvr->StartWFA(nullptr, 1, 0), 1);
  EXPECT_EQ(Next(1), &t[0].record);
  // A poll while the thread holds the card lock gives the kept values.
  uint32_t overflow = 0;
  WaitUntil([&] {
    m_mvr->GetWFAStatus(nullptr, nullptr, &overflow, nullptr);
    return overflow == 1;
  });
  EXPECT_EQ(overflow, 1u);
  m_mvr->StopWFA();
  EXPECT_EQ(m_mvr->WaitForWFACompletion(), 1);
}

} // namespace

namespace {

// The firmware counts completed D-batches in 16 bits: a run of more still
// halts once the count has wrapped past its end.
TEST_F(Zyn5MvrRun, RunOfMoreBatchesThanTheCounterHoldsHalts) {
  Setup(kOneBatch, 70000);
  m_board->Poke(kBase + 0x15C, 0xFFF0);
  m_board->ValueAfterReads(kBase + 0x15C, 1, 0x1180); // 65520, then 70016
  ASSERT_EQ(m_mvr->StartWFA(nullptr, 1, 0), 1) << Log();
  EXPECT_TRUE(WaitUntil([&] { return m_mvr->ThreadIsRunning() == 0; }));
  ASSERT_EQ(m_mvr->ThreadIsRunning(), 0);
  EXPECT_EQ(m_mvr->WaitForWFACompletion(), 1);
  EXPECT_TRUE(Logged("Halting WFA collection.\n"));
}

} // namespace

// A ZYN5 averaging run end to end: the exported averaging functions set the
// module up and start its stream thread, the simulated board streams
// D-batches of 32-bit sums as packets after each trigger, and the thread adds
// them up into the caller's waveforms.
#include "BufferContract.h"
#include "SimClock.h"
#include "Waits.h"
#include "ZYN5Modules/ZYN5_MVRAssembly.h"
#include "Zyn5Test.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace zyntest;

namespace {

constexpr unsigned kLength = 32;       // sums a waveform
constexpr unsigned kAccumulations = 5; // one D-batch of 2 (set 0), one of 3 (set 1)

class Zyn5AveragingRun : public Zyn5Test<> {
protected:
  void SetUp() override {
    Zyn5Test<>::SetUp();
    PlaceAveragingZyn5();
    m_board->board().Poke(zyn5board::kMvr + 0x5C, 1u << 20); // maximum record length
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    // Each trigger: the next D-batch of both channels, counted by the
    // module's readout engine once written.
    m_stream = StreamMvrBatches(*m_board, m_board->CommandsOf(30).back()[1], 15, kLength);
  }
  // Once the thread has taken the batches the board completes no further
  // transfer, so the thread finds its data path idle.
  void Drain() {
    WaitUntil([&] { return m_board->StreamBuffersWaiting() == 0; });
    ASSERT_EQ(m_board->StreamBuffersWaiting(), 0u);
    m_board->CompleteTransfersOnStatus(false);
  }
  void ExpectSummed(const std::vector<int32_t>& data, unsigned channel) {
    for (unsigned i = 0; i < kLength; ++i)
      ASSERT_EQ(data[i], MvrBatchStream::Sum(channel, 0, i) + MvrBatchStream::Sum(channel, 1, i))
          << channel << " " << i;
  }

  std::shared_ptr<MvrBatchStream> m_stream;
};

TEST_F(Zyn5AveragingRun, AddsTheBatchesOfEachChannel) {
  ASSERT_EQ(ZYN_MVRSetupWFA(m_cu, 1, kLength, 0, 0, kAccumulations, 1), 1) << ErrorLines();
  std::vector<int32_t> data[2] = {std::vector<int32_t>(kLength, -7), std::vector<int32_t>(kLength, -7)};
  MVRWFABuffer waveform[2] = {};
  void* targets[2] = {&waveform[0], &waveform[1]};
  for (unsigned c = 0; c < 2; ++c)
    waveform[c].Data = data[c].data();
  m_stream->armed = true;
  ASSERT_EQ(ZYN_MVRStartWFA(m_cu, 1, targets, 0x3, 0), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  ASSERT_NO_FATAL_FAILURE(Drain()); // the readout engine is done: the thread halts
  EXPECT_EQ(ZYN_MVRWaitForWFACompletion(m_cu, 1), 1) << ErrorLines();
  m_stream->armed = false;

  for (unsigned c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(waveform[c].Channel, c + 1) << ErrorLines();
    EXPECT_EQ(waveform[c].RecordNumber, 1u);
    EXPECT_EQ(waveform[c].RecordsAccumulated, kAccumulations);
    EXPECT_EQ(waveform[c].Status, 0u);
    ExpectSummed(data[c], c + 1);
  }
  EXPECT_TRUE(Logged("Halting WFA collection.\n"));
}

// Queue mode without end: each channel's waveform comes back in the buffer
// the caller registered, and a stop ends the run as complete.
TEST_F(Zyn5AveragingRun, QueuedWaveformsUntilAStop) {
  ASSERT_EQ(ZYN_MVRSetupWFA(m_cu, 1, kLength, 0, 0, kAccumulations, 0xFFFFFFFFu), 1) << ErrorLines();
  std::vector<int32_t> data[2] = {std::vector<int32_t>(kLength, -7), std::vector<int32_t>(kLength, -7)};
  MVRWFABuffer waveform[2] = {};
  for (unsigned c = 0; c < 2; ++c) {
    waveform[c].Data = data[c].data();
    ASSERT_EQ(ZYN_MVRRegisterWFABuffer(m_cu, 1, c + 1, &waveform[c]), 1);
  }
  m_stream->armed = true;
  ASSERT_EQ(ZYN_MVRStartWFA(m_cu, 1, nullptr, 0x3, 0), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  for (unsigned c = 0; c < 2; ++c)
    ASSERT_NO_FATAL_FAILURE(ExpectAveragedWaveform(c + 1, waveform[c], data[c], kAccumulations));
  ASSERT_NO_FATAL_FAILURE(Drain());
  EXPECT_EQ(ZYN_MVRStopWFA(m_cu, 1), 1);
  EXPECT_EQ(ZYN_MVRWaitForWFACompletion(m_cu, 1), 1) << ErrorLines();
  m_stream->armed = false;
}

// The averaging's targets: a single-shot run's descriptor a waveform and
// its Data of the set-up length, and a registered buffer's Data; each run
// through to its end, the other channel's target of its own.
TEST_F(Zyn5AveragingRun, TargetsHoldTheSetUpWaveform) {
  // The run's end: the thread has taken the batches, and the board completes
  // no further transfer.
  auto drain = [this] {
    WaitUntil([&] { return m_board->StreamBuffersWaiting() == 0; });
    m_board->CompleteTransfersOnStatus(false);
    m_stream->armed = false;
  };
  auto trigger_twice = [this] { return ZYN_SWTrig(m_cu, 1) == 1 && ZYN_SWTrig(m_cu, 1) == 1; };
  auto single = [this, drain, trigger_twice](MVRWFABuffer* descriptor, int32_t* data) -> long long {
    m_stream->batch = 0;
    m_board->CompleteTransfersOnStatus();
    std::vector<int32_t> other(kLength);
    MVRWFABuffer second{};
    second.Data = other.data();
    descriptor->Data = data;
    void* targets[2] = {descriptor, &second};
    m_stream->armed = true;
    if (ZYN_MVRSetupWFA(m_cu, 1, kLength, 0, 0, kAccumulations, 1) != 1 ||
        ZYN_MVRStartWFA(m_cu, 1, targets, 0x3, 0) != 1 || !trigger_twice()) {
      drain();
      return 0;
    }
    drain();
    return ZYN_MVRWaitForWFACompletion(m_cu, 1);
  };
  auto queued = [this, drain, trigger_twice](int32_t* data) -> long long {
    m_stream->batch = 0;
    m_board->CompleteTransfersOnStatus();
    std::vector<int32_t> other(kLength);
    MVRWFABuffer first{}, second{};
    first.Data = data;
    second.Data = other.data();
    m_stream->armed = true;
    long long answer = 0;
    if (ZYN_MVRSetupWFA(m_cu, 1, kLength, 0, 0, kAccumulations, 0xFFFFFFFFu) == 1 &&
        ZYN_MVRRegisterWFABuffer(m_cu, 1, 1, &first) == 1 && ZYN_MVRRegisterWFABuffer(m_cu, 1, 2, &second) == 1 &&
        ZYN_MVRStartWFA(m_cu, 1, nullptr, 0x3, 0) == 1) {
      void* got = nullptr;
      if (trigger_twice() && ZYN_MVRWaitForWFABuffer(m_cu, 1, 1, &got, 5000) == 1 && got == &first)
        answer = 1;
      drain();
      ZYN_MVRStopWFA(m_cu, 1);
      ZYN_MVRWaitForWFACompletion(m_cu, 1);
    } else {
      drain();
    }
    return answer;
  };
  const std::vector<BufferContractRow> rows = {
      {"ZYN_MVRStartWFA (descriptors)", "no size argument: nof_repeats MVRWFABuffer descriptors a channel",
       [single](void*, void* b, size_t) {
         std::vector<int32_t> data(kLength);
         return single(static_cast<MVRWFABuffer*>(b), data.data());
       },
       1, sizeof(MVRWFABuffer), 0, 1, false, false, BufferFill::Some},
      {"ZYN_MVRStartWFA (Data)", "no size argument: a descriptor's Data holds the set-up length of 32-bit sums",
       [single](void*, void* b, size_t) {
         MVRWFABuffer descriptor{};
         return single(&descriptor, static_cast<int32_t*>(b));
       },
       kLength, 4, 0, 1, false},
      {"ZYN_MVRRegisterWFABuffer", "no size argument: a descriptor whose Data holds the set-up length of 32-bit sums",
       [queued](void*, void* b, size_t) { return queued(static_cast<int32_t*>(b)); }, kLength, 4, 0, 1, false},
  };
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

} // namespace

// A ZYN5 averaging run in queue mode through the exported functions while a
// second thread drives the operations that take the card lock against the
// stream thread, every 100 us: trigger blocking, timestamps, GPIO and the
// DTP entries.
// Each waveform comes back summed; the race detector sees the lock.
#include "SimClock.h"
#include "Waits.h"
#include "Zyn5Test.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace zyntest;

namespace {

constexpr unsigned kLength = 64;
constexpr unsigned kAccumulations = 5; // one D-batch of 2, one of 3
constexpr unsigned kWaveforms = 6;

class Zyn5AveragingUnderLock : public Zyn5Test<> {
protected:
  void SetUp() override {
    Zyn5Test<>::SetUp();
    PlaceAveragingZyn5();
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    m_stream = StreamMvrBatches(*m_board, m_board->CommandsOf(30).back()[1], 15, kLength);
  }
  std::shared_ptr<MvrBatchStream> m_stream;
};

TEST_F(Zyn5AveragingUnderLock, WaveformsWhileCardLockCallsRun) {
  ASSERT_EQ(ZYN_MVRSetupWFA(m_cu, 1, kLength, 0, 0, kAccumulations, 0xFFFFFFFFu), 1) << ErrorLines();
  std::vector<int32_t> data[2] = {std::vector<int32_t>(kLength), std::vector<int32_t>(kLength)};
  MVRWFABuffer waveform[2] = {};
  for (unsigned c = 0; c < 2; ++c) {
    waveform[c].Data = data[c].data();
    ASSERT_EQ(ZYN_MVRRegisterWFABuffer(m_cu, 1, c + 1, &waveform[c]), 1);
  }
  m_stream->armed = true;
  ASSERT_EQ(ZYN_MVRStartWFA(m_cu, 1, nullptr, 0x3, 0), 1) << ErrorLines();

  std::atomic<bool> done{false};
  std::atomic<unsigned> calls{0};
  void* cu = m_cu;
  SimClock::Thread other = m_clock->Start([&] {
    unsigned entries[16] = {};
    while (!done) {
      unsigned value = 0;
      ZYN_ArmTriggerBlocking(cu, 1);
      ZYN_DisarmTriggerBlocking(cu, 1);
      ZYN_GetTimestampSyncState(cu, 1, &value);
      ZYN_ResetTimestamp(cu, 1);
      ZYN_WriteGPIOPort(cu, 1, 2, 1, 1);
      ZYN_ReadGPIOPort(cu, 1, 2, &value);
      ZYN_SetupInternal006(cu, 1, 0);
      ZYN_SetupInternal007(cu, 1, entries);
      ZYN_ReadInternal000(cu, 1, &value);
      ++calls;
      zyn::clock().SleepUs(100);
    }
  });

  // The other thread is joined however the waveforms turn out.
  [&] {
    for (unsigned w = 0; w < kWaveforms; ++w) {
      SCOPED_TRACE(w);
      // The other thread's calls go on through the whole run.
      const unsigned before = calls.load();
      EXPECT_TRUE(WaitUntil([&] { return calls.load() != before; }));
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
      for (unsigned c = 0; c < 2; ++c) {
        ASSERT_NO_FATAL_FAILURE(ExpectAveragedWaveform(c + 1, waveform[c], data[c], kAccumulations, w));
        EXPECT_EQ(waveform[c].Status, 0u);
        ASSERT_EQ(ZYN_MVRRegisterWFABuffer(m_cu, 1, c + 1, &waveform[c]), 1);
      }
    }
  }();
  done = true;
  other.join();
  EXPECT_GE(calls.load(), kWaveforms);

  EXPECT_TRUE(WaitUntil([&] { return m_board->StreamBuffersWaiting() == 0; }));
  m_board->CompleteTransfersOnStatus(false);
  EXPECT_EQ(ZYN_MVRStopWFA(m_cu, 1), 1) << ErrorLines();
  EXPECT_EQ(ZYN_MVRWaitForWFACompletion(m_cu, 1), 1) << ErrorLines();
  m_stream->armed = false;
}

} // namespace

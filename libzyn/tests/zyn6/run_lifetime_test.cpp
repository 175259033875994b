// A ZYN6 ended in the middle of a parameter-interface acquisition, through
// the exported functions on the simulated PCIe and USB 3 boards: closed,
// deleted, or deleted with its control unit while the transfer thread
// streams records. The device stops the transfer before any part goes (a
// fault shows under AddressSanitizer). A caller's wait for a record ends
// across the same end with its failure answer, and the board is found and
// read again.
#include "CloseKinds.h"
#include "RampRecords.h"
#include "ThreadFakeClock.h"
#include "Zyn6Test.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace zyntest;

namespace {

constexpr unsigned kRecordSamples = 1024;
constexpr unsigned kTransferBytes = 16 * 4608; // whole transfer units over PCIe and USB 3
constexpr unsigned kConsumerCycles = 40;

class Zyn6AcquisitionClosed : public Zyn6Open, public ::testing::WithParamInterface<std::tuple<bool, CloseKind>> {
protected:
  // A run without end of ramp records on software triggers, none yet.
  void StartRun(const Zyn6Variant& v) {
    ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
    Zyn6RecordsOnSoftwareTrigger(*m_board, v.channels, kTransferBytes, Zyn6RampRecords(m_record, kRecordSamples));
    m_board->CompleteTransfersOnStatus();
    ASSERT_NO_FATAL_FAILURE(SetEndlessRun(m_cu, v.channels, kRecordSamples, kTransferBytes)) << ErrorLines();
    ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  }
  std::shared_ptr<std::atomic<unsigned>> m_record = std::make_shared<std::atomic<unsigned>>(0);
  ScopedThreadFakeClock m_thread_clock;
};

// A run without end, its first record taken and more on their way.
TEST_P(Zyn6AcquisitionClosed, DeviceEndsWhileTheTransferRuns) {
  Zyn6Variant v;
  v.usb3 = std::get<0>(GetParam());
  ASSERT_NO_FATAL_FAILURE(StartRun(v));
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  int channel = -1;
  void* buffer = nullptr;
  ZYNDataReadoutStatus status{};
  ASSERT_GT(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, 5000, &status), 0) << ErrorLines();

  EndDevice(m_cu, std::get<1>(GetParam()));
  if (m_cu != nullptr) {
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(TransportsAndEnds, Zyn6AcquisitionClosed,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kCloseKinds)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, CloseKind>>& i) {
                           return std::string(std::get<0>(i.param) ? "Usb3" : "Pcie") + "_" +
                                  NameOf(std::get<1>(i.param));
                         });

// A run that has had no trigger yet, a caller asleep in its wait. On PCIe:
// the simulated USB 3 bridge does not open a second time.
class Zyn6WaitEnded : public Zyn6AcquisitionClosed {};

TEST_P(Zyn6WaitEnded, RecordWaitEndsWithTheDeviceAndTheBoardReadsAgain) {
  // The device class itself, most derived, as a program opens it: a probe
  // derived from it would go before the device ends what runs in it.
  zyn::SetDeviceClassHook(nullptr);
  Zyn6Variant v;
  v.usb3 = std::get<0>(GetParam());
  ASSERT_NO_FATAL_FAILURE(StartRun(v));
  int64_t answer = 0;
  EXPECT_TRUE(EndWhileWaiting(m_cu, std::get<1>(GetParam()), CallerWait::kRecord, answer)) << ErrorLines();
  EXPECT_EQ(answer, -5);

  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(SetEndlessRun(m_cu, v.channels, kRecordSamples, kTransferBytes)) << ErrorLines();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  std::array<unsigned, 8> next{};
  for (unsigned k = 0; k < v.channels; ++k)
    ASSERT_NO_FATAL_FAILURE(TakeRampRecord(
        m_cu, next, v.channels, kRecordSamples, [](const ZYNRecordHeader&) {}, [this] { return ErrorLines(); }));
  ZYN_StopDataAcquisition(m_cu, 1);
}

INSTANTIATE_TEST_SUITE_P(PcieEnds, Zyn6WaitEnded, ::testing::Combine(::testing::Values(false), ::testing::ValuesIn(kCloseKinds)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, CloseKind>>& i) {
                           return NameOf(std::get<1>(i.param));
                         });

// A page read behind USB 3 that the board holds inside its transfer, which
// it never answers, while the device ends: at the transfer time-out the
// device leaves and at 20 s, the end cancels the transfer, the read answers
// its failure and the end returns within its bound.
class Zyn6HeldReadEnded : public Zyn6Open, public ::testing::WithParamInterface<std::tuple<HeldTimeout, CloseKind>> {
protected:
  ScopedThreadFakeClock m_thread_clock;
};

TEST_P(Zyn6HeldReadEnded, TheCloseCancelsTheTransferAndReturnsWithinItsBound) {
  Zyn6Variant v;
  v.usb3 = true;
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, kTransferBytes), 1) << ErrorLines();
  ExpectHeldReadEnds(m_cu, m_usb.get(), *m_board->bridge(), *m_thread_clock.operator->(), std::get<0>(GetParam()),
                     std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(TimeoutsAndEnds, Zyn6HeldReadEnded,
                         ::testing::Combine(::testing::ValuesIn(kHeldTimeouts), ::testing::ValuesIn(kCloseKinds)),
                         [](const ::testing::TestParamInfo<std::tuple<HeldTimeout, CloseKind>>& i) {
                           return NameOf(std::get<0>(i.param)) + "_" + NameOf(std::get<1>(i.param));
                         });

// A consumer that keeps to the header's rule, cycle after cycle: records
// stream and go back, then the consumer keeps what comes until the run
// starves and its wait sleeps; the delete ends the wait with its failure
// answer, and the next run after a new find gets its records from the
// first, right.
class Zyn6ConsumerEnded : public Zyn6AcquisitionClosed {};

TEST_P(Zyn6ConsumerEnded, ConsumerWaitEndsAndTheNextRunIsWhole) {
  zyn::SetDeviceClassHook(nullptr);
  Zyn6Variant v;
  v.channels = 2;
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  Zyn6RecordsContinuously(*m_board, v.channels, kTransferBytes, Zyn6RampRecords(m_record, kRecordSamples));
  m_board->CompleteTransfersOnStatus();
  for (unsigned cycle = 0; cycle < kConsumerCycles; ++cycle) {
    SCOPED_TRACE(cycle);
    *m_record = 0;
    // The board streams while the run has it armed.
    ASSERT_NO_FATAL_FAILURE(EndConsumerAndFindAgain(
        m_cu, std::get<1>(GetParam()), v.channels, kRecordSamples, kTransferBytes, 1 + cycle % 40, Dir(),
        [](bool) {}, [this] { return ErrorLines(); }));
  }
}

INSTANTIATE_TEST_SUITE_P(PcieDelete, Zyn6ConsumerEnded,
                         ::testing::Combine(::testing::Values(false), ::testing::Values(CloseKind::kDeleteZYN)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, CloseKind>>& i) {
                           return NameOf(std::get<1>(i.param));
                         });

} // namespace

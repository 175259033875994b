// A ZYN6 ended in the middle of a parameter-interface acquisition, through
// the exported functions on the simulated PCIe and USB 3 boards: closed,
// deleted, or deleted with its control unit while the transfer thread
// streams records. The device stops the transfer before any part goes (a
// fault shows under AddressSanitizer). A caller's wait for a record ends
// across the same end with its failure answer, and the board is found and
// read again.
#include "CloseKinds.h"
#include "RampRecords.h"
#include "SimClock.h"
#include "Waits.h"
#include "ZYNKeptDevices.h"
#include "Zyn6Test.h"

#include <algorithm>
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

// A run on a software trigger gives each of `channels` its ramp record.
template <class Errors>
void RunTakesARampRecordEach(void* cu, unsigned channels, Errors errors) {
  ASSERT_NO_FATAL_FAILURE(SetEndlessRun(cu, channels, kRecordSamples, kTransferBytes)) << errors();
  ASSERT_EQ(ZYN_StartDataAcquisition(cu, 1), 0) << errors();
  ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
  std::array<unsigned, 8> next{};
  for (unsigned k = 0; k < channels; ++k)
    ASSERT_NO_FATAL_FAILURE(TakeRampRecord(
        cu, next, channels, kRecordSamples, [](const ZYNRecordHeader&) {}, errors));
  ZYN_StopDataAcquisition(cu, 1);
}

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
  EXPECT_EQ(DeviceLog().find("did not end within"), std::string::npos) << "freed, not kept: the thread took the stop";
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
  ASSERT_NO_FATAL_FAILURE(RunTakesARampRecordEach(m_cu, v.channels, [this] { return ErrorLines(); }));
}

INSTANTIATE_TEST_SUITE_P(PcieEnds, Zyn6WaitEnded, ::testing::Combine(::testing::Values(false), ::testing::ValuesIn(kCloseKinds)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, CloseKind>>& i) {
                           return NameOf(std::get<1>(i.param));
                         });

// A page read behind USB 3 that the board holds inside its transfer, which
// it never answers, while the device ends: at the transfer time-out the
// device leaves and at 20 s, the end cancels the transfer, the read answers
// its failure and the end returns within its bound.
class Zyn6HeldReadEnded : public Zyn6Open, public ::testing::WithParamInterface<std::tuple<HeldTimeout, CloseKind>> {};

TEST_P(Zyn6HeldReadEnded, TheCloseCancelsTheTransferAndReturnsWithinItsBound) {
  Zyn6Variant v;
  v.usb3 = true;
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, kTransferBytes), 1) << ErrorLines();
  ExpectHeldReadEnds(m_cu, m_usb.get(), *m_board->bridge(), std::get<0>(GetParam()), std::get<1>(GetParam()));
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

// The transfer thread of a run over PCIe is held where it takes no stop (a
// sleep it does not come back from, as in a transport wait that hangs)
// while the device ends: the end returns within its bound on the library
// clock and keeps the device, whose records and transport the thread still
// uses; its board is refused while it lives, and once the thread ended the
// next find frees it and the board opens and reads right.
class Zyn6TransferThreadHeld : public Zyn6Open, public ::testing::WithParamInterface<CloseKind> {
protected:
  std::shared_ptr<std::atomic<unsigned>> m_record = std::make_shared<std::atomic<unsigned>>(0);
};

TEST_P(Zyn6TransferThreadHeld, TheEndKeepsTheDeviceWithinItsBoundAndTheBoardReadsOnceTheThreadEnded) {
  zyn::SetDeviceClassHook(nullptr);
  Zyn6Variant v;
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  Zyn6RecordsOnSoftwareTrigger(*m_board, v.channels, kTransferBytes, Zyn6RampRecords(m_record, kRecordSamples));
  // No transfer completes: the thread sleeps between its looks.
  ASSERT_NO_FATAL_FAILURE(SetEndlessRun(m_cu, v.channels, kRecordSamples, kTransferBytes)) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(EndWithTheTransferThreadHeld(
      m_cu, m_clock.get(), GetParam(), Dir(), [this] { return DeviceLog(); }, [this] { return ErrorLines(); }));
  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  *m_record = 0;
  m_board->CompleteTransfersOnStatus();
  ASSERT_NO_FATAL_FAILURE(RunTakesARampRecordEach(m_cu, v.channels, [this] { return ErrorLines(); }));
}

INSTANTIATE_TEST_SUITE_P(PcieEnds, Zyn6TransferThreadHeld, ::testing::ValuesIn(kCloseKinds),
                         [](const ::testing::TestParamInfo<CloseKind>& i) { return NameOf(i.param); });

// Behind USB 3, a thread of the transport held where it takes no stop
// (libusb's event handling that does not come back) while the device ends:
// the end returns within its bound and keeps the device, whose transport
// the thread uses, until the thread ended.
class Zyn6TransportThreadHeld : public Zyn6Open, public ::testing::WithParamInterface<CloseKind> {};

TEST_P(Zyn6TransportThreadHeld, TheEndKeepsTheDeviceWithinItsBound) {
  zyn::SetDeviceClassHook(nullptr);
  Zyn6Variant v;
  v.usb3 = true;
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  m_usb->events_stall = true;
  ASSERT_TRUE(WaitUntil([&] { return m_usb->events_stalled.load(); })) << "the event thread is held";
  HWIF* transport = static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1))->GetHWIF();
  ASSERT_NE(transport, nullptr);
  const uint64_t start = m_clock->NowNs();
  EndDevice(m_cu, GetParam());
  EXPECT_EQ(m_clock->NowNs() - start, uint64_t(zyn::kCloseBoundMs) * 1000000ull);
  if (m_cu != nullptr) {
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
  }
  EXPECT_NE(DeviceLog().find("StopThreads: a thread of the transport did not end."), std::string::npos) << ErrorLines();
  EXPECT_NE(DeviceLog().find("a thread of it had not ended"), std::string::npos) << ErrorLines();
  EXPECT_TRUE(zyn::KeptDeviceHolds([](const ZYNInfoListEntry&) { return true; }));

  m_usb->EndEventsStall();
  // A look waits on no kept device: the unit's end frees it once its
  // thread, which the kept device keeps its transport for, ended.
  ASSERT_TRUE(WaitUntil([&] { return !transport->ThreadLeftRunning(); })) << "the event thread ends once let go";
  if (m_cu == nullptr)
    m_cu = CreateZYNControlUnit();
  DeleteZYNControlUnit(m_cu);
  m_cu = nullptr;
  EXPECT_FALSE(zyn::KeptDeviceHolds([](const ZYNInfoListEntry&) { return true; })) << "freed once the thread ended";
}

INSTANTIATE_TEST_SUITE_P(Usb3Ends, Zyn6TransportThreadHeld, ::testing::ValuesIn(kCloseKinds),
                         [](const ::testing::TestParamInfo<CloseKind>& i) { return NameOf(i.param); });

} // namespace

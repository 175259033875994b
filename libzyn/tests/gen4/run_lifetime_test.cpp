// A ZYN43 or ZYN47 of the averaging firmware ended in the middle of an
// averaging run, through the exported functions on the simulated board:
// closed, deleted, or deleted with its control unit while the transfer
// thread adds up records. The device stops the run before any part the
// thread uses goes (a fault shows under AddressSanitizer), and is freed,
// not kept: the thread takes the stop. A caller's wait for a record ends
// across the same end with its failure answer, and the board is found and
// read again.
#include "CloseKinds.h"
#include "Gen4DeviceTest.h"
#include "ThreadFakeClock.h"
#include "Waits.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

using namespace zyntest;

namespace {

constexpr int64_t kRecordLength = 1024;
constexpr int64_t kRecordBytes = 4 * kRecordLength;

class Gen4AveragingClosed : public Gen4ControlUnitTestOf<std::tuple<Product, CloseKind>> {};

// Two sums a record, and one of them in: the run goes, more to come.
TEST_P(Gen4AveragingClosed, DeviceEndsWhileTheRunAccumulates) {
  Gen4BoardProfile profile = ProfileOf(std::get<0>(GetParam()));
  profile.mvr.dram_mib = uint32_t(profile.channels / 2);
  profile.mvr.max_pacc_cycles = 0;
  ASSERT_NO_FATAL_FAILURE(OpenAndSetUp(profile));
  ZYNMvrParameters m;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_MVR, &m), int(sizeof m));
  m.common.nof_accumulations = 2;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &m), int(sizeof m));
  ZYNDataAcquisitionParameters a;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
  for (int c = 0; c < m_channels; ++c) {
    a.channel[c].record_length = kRecordLength;
    a.channel[c].nof_records = 1000;
  }
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a));
  ASSERT_NO_FATAL_FAILURE(SetTransfers(kRecordBytes, kRecordBytes));
  ZYNDataReadoutParameters r;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r));
  m_board->RunTriggeredRecords();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  for (int k = 0; k < 4; ++k)
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 0);
  int channel = -1;
  void* buffer = nullptr;
  ZYNDataReadoutStatus status{};
  ASSERT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, -1, &status), kRecordBytes) << ErrorLines();

  EndDevice(m_cu, std::get<1>(GetParam()));
  if (m_cu != nullptr) {
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
  }
  EXPECT_FALSE(Logged("did not end within")) << "freed, not kept: the thread took the stop";
}

INSTANTIATE_TEST_SUITE_P(ProductsAndEnds, Gen4AveragingClosed,
                         ::testing::Combine(::testing::Values(Product::kZyn43, Product::kZyn47),
                                            ::testing::ValuesIn(kCloseKinds)),
                         [](const ::testing::TestParamInfo<std::tuple<Product, CloseKind>>& i) {
                           return std::string(Name(std::get<0>(i.param))) + "_" + NameOf(std::get<1>(i.param));
                         });

class Gen4WaitEnded : public Gen4ControlUnitTestOf<std::tuple<Product, CloseKind>> {
protected:
  // Every channel records on software triggers, a record a buffer.
  void Configure() {
    ASSERT_NO_FATAL_FAILURE(ConfigureRecords(kRecordLength, 1000, ZYN_EVENT_SOURCE_SOFTWARE));
    ZYNDataReadoutParameters r;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r));
  }
  // The waiter sleeps for real, so that the test sees it asleep.
  ScopedThreadFakeClock m_thread_clock;
};

// A run that has had no trigger yet, a caller asleep in its wait.
TEST_P(Gen4WaitEnded, RecordWaitEndsWithTheDeviceAndTheBoardReadsAgain) {
  ASSERT_NO_FATAL_FAILURE(OpenAndSetUp(DataAcquisitionProfileOf(std::get<0>(GetParam()))));
  ASSERT_NO_FATAL_FAILURE(Configure());
  m_board->RunTriggeredRecords();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  int64_t answer = 0;
  EXPECT_TRUE(EndWhileWaiting(m_cu, std::get<1>(GetParam()), CallerWait::kRecord, answer)) << ErrorLines();
  EXPECT_EQ(answer, -5);

  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(Configure());
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 0);
  for (int n = 0; n < m_channels; ++n) {
    int channel = -1;
    void* buffer = nullptr;
    ASSERT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, 5000, nullptr), kRecordBytes / 2) << ErrorLines();
    EXPECT_EQ(ZYN_ReturnRecordBuffer(m_cu, 1, channel, buffer), 0);
  }
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
}

INSTANTIATE_TEST_SUITE_P(ProductsAndEnds, Gen4WaitEnded,
                         ::testing::Combine(::testing::Values(Product::kZyn43, Product::kZyn47),
                                            ::testing::ValuesIn(kCloseKinds)),
                         [](const ::testing::TestParamInfo<std::tuple<Product, CloseKind>>& i) {
                           return std::string(Name(std::get<0>(i.param))) + "_" + NameOf(std::get<1>(i.param));
                         });

// The transfer thread of a run is held where it takes no stop (a sleep it
// does not come back from, as in a transport call that hangs) while the
// device ends: the end returns within its bound on the library clock and
// keeps the device, whose records and transport the thread still uses; its
// board is refused while it lives, and once the thread ended the next find
// frees it and the board opens and reads right.
class Gen4TransferThreadHeld : public Gen4ControlUnitTestOf<CloseKind> {
protected:
  void Configure() {
    ASSERT_NO_FATAL_FAILURE(ConfigureRecords(kRecordLength, 1000, ZYN_EVENT_SOURCE_SOFTWARE));
    ZYNDataReadoutParameters r;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r));
  }
  bool Runs(pid_t tid) {
    const std::vector<pid_t> now = ThreadsOfThisProcess();
    return std::find(now.begin(), now.end(), tid) != now.end();
  }
  ScopedClockOf<StallingClock> m_stalling;
};

TEST_P(Gen4TransferThreadHeld, TheEndKeepsTheDeviceWithinItsBoundAndTheBoardReadsOnceTheThreadEnded) {
  ASSERT_NO_FATAL_FAILURE(OpenAndSetUp(DataAcquisitionProfileOf(Product::kZyn43)));
  ASSERT_NO_FATAL_FAILURE(Configure());
  m_board->RunTriggeredRecords();
  const std::vector<pid_t> before = ThreadsOfThisProcess();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  const pid_t transfer = TheNewThread(before);
  ASSERT_NE(transfer, 0) << "the run's transfer thread";
  m_stalling->hold_sleeps = true;
  m_stalling->hold = true;
  ASSERT_TRUE(WaitUntil([&] { return m_stalling->holding.load(); })) << "the transfer thread is held";
  // A stop has the same bound and fails: a run whose thread runs on is no
  // normal stop.
  uint64_t start = m_stalling->NowNs();
  EXPECT_LT(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
  EXPECT_LE(m_stalling->NowNs() - start, uint64_t(zyn::kCloseBoundMs) * 1000000ull);

  start = m_stalling->NowNs();
  EndDevice(m_cu, GetParam());
  EXPECT_LE(m_stalling->NowNs() - start, uint64_t(zyn::kCloseBoundMs) * 1000000ull);
  if (m_cu != nullptr) {
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
  }
  EXPECT_TRUE(Logged("The transfer thread did not end within")) << ErrorLines();
  EXPECT_TRUE(Runs(transfer)) << "the thread was left running, not joined";
  EXPECT_EQ(FindAgain(m_cu, Dir()), 0) << "the board of a kept device";

  m_stalling->hold = false;
  ASSERT_TRUE(WaitUntil([&] { return !Runs(transfer); })) << "the thread ends once let go";
  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  m_channels = ZYN_GetNofChannels(m_cu, 1);
  ASSERT_NO_FATAL_FAILURE(Configure());
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 0);
  for (int n = 0; n < m_channels; ++n) {
    int channel = -1;
    void* buffer = nullptr;
    ASSERT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, 5000, nullptr), kRecordBytes / 2) << ErrorLines();
    EXPECT_EQ(ZYN_ReturnRecordBuffer(m_cu, 1, channel, buffer), 0);
  }
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
}

INSTANTIATE_TEST_SUITE_P(Ends, Gen4TransferThreadHeld, ::testing::ValuesIn(kCloseKinds),
                         [](const ::testing::TestParamInfo<CloseKind>& i) { return NameOf(i.param); });

} // namespace

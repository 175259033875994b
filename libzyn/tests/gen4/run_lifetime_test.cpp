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
#include "SimClock.h"
#include "StubDevice.h"
#include "Waits.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <tuple>
#include <vector>

using namespace zyntest;

namespace {

constexpr int64_t kRecordLength = 1024;
constexpr int64_t kRecordBytes = 4 * kRecordLength;

// A run on software triggers gives each of `channels` its record, then
// stops normally.
template <class Errors>
void RunGivesARecordEach(void* cu, int channels, Errors errors) {
  ASSERT_EQ(ZYN_StartDataAcquisition(cu, 1), 0) << errors();
  ASSERT_EQ(ZYN_SWTrig(cu, 1), 0);
  for (int n = 0; n < channels; ++n) {
    int channel = -1;
    void* buffer = nullptr;
    ASSERT_EQ(ZYN_WaitForRecordBuffer(cu, 1, &channel, &buffer, 5000, nullptr), kRecordBytes / 2) << errors();
    EXPECT_EQ(ZYN_ReturnRecordBuffer(cu, 1, channel, buffer), 0);
  }
  EXPECT_EQ(ZYN_StopDataAcquisition(cu, 1), 0) << errors();
}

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

// Every channel records on software triggers, a record a buffer.
template <class Param>
class Gen4SoftwareRecords : public Gen4ControlUnitTestOf<Param> {
protected:
  void Configure() {
    ASSERT_NO_FATAL_FAILURE(this->ConfigureRecords(kRecordLength, 1000, ZYN_EVENT_SOURCE_SOFTWARE));
    ZYNDataReadoutParameters r;
    ASSERT_EQ(ZYN_InitializeParameters(this->m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
    ASSERT_EQ(ZYN_SetParameters(this->m_cu, 1, &r), int(sizeof r));
  }
};

class Gen4WaitEnded : public Gen4SoftwareRecords<std::tuple<Product, CloseKind>> {};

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
  ASSERT_NO_FATAL_FAILURE(RunGivesARecordEach(m_cu, m_channels, [this] { return ErrorLines(); }));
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
class Gen4TransferThreadHeld : public Gen4SoftwareRecords<CloseKind> {};

TEST_P(Gen4TransferThreadHeld, TheEndKeepsTheDeviceWithinItsBoundAndTheBoardReadsOnceTheThreadEnded) {
  ASSERT_NO_FATAL_FAILURE(OpenAndSetUp(DataAcquisitionProfileOf(Product::kZyn43)));
  ASSERT_NO_FATAL_FAILURE(Configure());
  m_board->RunTriggeredRecords();
  ASSERT_NO_FATAL_FAILURE(EndWithTheTransferThreadHeld(
      m_cu, m_clock.get(), GetParam(), Dir(), [this] { return DeviceLog(); }, [this] { return ErrorLines(); }));
  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  m_channels = ZYN_GetNofChannels(m_cu, 1);
  ASSERT_NO_FATAL_FAILURE(Configure());
  ASSERT_NO_FATAL_FAILURE(RunGivesARecordEach(m_cu, m_channels, [this] { return ErrorLines(); }));
}

INSTANTIATE_TEST_SUITE_P(Ends, Gen4TransferThreadHeld, ::testing::ValuesIn(kCloseKinds),
                         [](const ::testing::TestParamInfo<CloseKind>& i) { return NameOf(i.param); });

// A device kept for a thread of its own that runs on where it takes no
// stop: a join of it waits out the whole deadline it is given on the
// library clock, as one of a stuck thread does.
class StuckThreadDevice : public StubDevice, public zyn::OwnRuns {
public:
  StuckThreadDevice(std::atomic<bool>& runs, std::atomic<int>& joins, std::atomic<bool>& freed)
      : m_runs(runs), m_joins(joins), m_freed(freed) {}
  ~StuckThreadDevice() override { m_freed = true; }
  bool EndOwnRuns(const zyn::Deadline& by) override {
    ++m_joins;
    if (!m_runs.load())
      return true;
    const uint64_t now = zyn::clock().NowNs();
    if (by.Ns() > now)
      zyn::clock().SleepNs(by.Ns() - now);
    return false;
  }
  bool OwnThreadLeftRunning() const override { return m_runs.load(); }

private:
  std::atomic<bool>& m_runs;
  std::atomic<int>& m_joins;
  std::atomic<bool>& m_freed;
};

// While another device is kept for its stuck thread, a find and the end of
// a ZYN43 of the unit cost no more than their own bound: neither waits on
// the kept device, and the ZYN43 is freed, not kept, and found and read
// again. Once the kept device's thread ended, the next find frees it.
class Gen4BesideAKeptDevice : public Gen4SoftwareRecords<CloseKind> {};

TEST_P(Gen4BesideAKeptDevice, FindAndEndWaitOnNoKeptDevice) {
  std::atomic<bool> runs{true}, freed{false};
  std::atomic<int> joins{0};
  // Whatever the test's end, no kept device outlives the flags it reads.
  struct Release {
    std::atomic<bool>& runs;
    ~Release() {
      runs = false;
      zyn::FreeKeptDevicesLeft();
    }
  } release{runs};
  ASSERT_NO_FATAL_FAILURE(OpenAndSetUp(DataAcquisitionProfileOf(Product::kZyn43)));
  m_board->RunTriggeredRecords();
  zyn::KeepDevice(new StuckThreadDevice(runs, joins, freed), nullptr);

  uint64_t at = zyn::clock().NowNs();
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  EXPECT_EQ(zyn::clock().NowNs() - at, 0u) << "the find waits on no kept device";
  at = zyn::clock().NowNs();
  EndDevice(m_cu, GetParam());
  EXPECT_EQ(zyn::clock().NowNs() - at, 0u) << "the end waits on no kept device";
  EXPECT_EQ(Occurrences("is kept, not freed"), 0u) << ErrorLines();
  EXPECT_FALSE(zyn::KeptDeviceHolds([](const ZYNInfoListEntry&) { return true; })) << "the ZYN43 is not kept";
  EXPECT_EQ(joins.load(), 0) << "no look joined the stuck thread";
  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  m_channels = ZYN_GetNofChannels(m_cu, 1);
  ASSERT_NO_FATAL_FAILURE(Configure());
  ASSERT_NO_FATAL_FAILURE(RunGivesARecordEach(m_cu, m_channels, [this] { return ErrorLines(); }));
  EXPECT_FALSE(freed.load());

  runs = false;
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  EXPECT_TRUE(freed.load()) << "freed by the look after its thread ended";
}

INSTANTIATE_TEST_SUITE_P(Ends, Gen4BesideAKeptDevice, ::testing::ValuesIn(kCloseKinds),
                         [](const ::testing::TestParamInfo<CloseKind>& i) { return NameOf(i.param); });

} // namespace

// An open ZYN43 or ZYN47 keeps its one device object across re-listings:
// listing, set-up and the one-call set-up leave it as it is, during an
// acquisition and between acquisitions, through the exported functions.
#include "Gen4DeviceTest.h"

using namespace zyntest;

namespace {

constexpr int64_t kRecordLength = 256;

class Relisting : public Gen4ControlUnitTest {
protected:
  void SetUp() override {
    Gen4ControlUnitTest::SetUp();
    // Listed and set up without an open of its own: the set-up opens it.
    Place(DataAcquisitionProfileOf(GetParam()));
    ASSERT_EQ(ZYNControlUnit_ListDevices(m_cu, nullptr, nullptr), 1);
    ASSERT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 1);
    m_zyn = ZYNControlUnit_GetZYN(m_cu, 1);
    m_channels = ZYN_GetNofChannels(m_cu, 1);
  }
  // Every way a program re-lists: the listing and the set-up of its
  // record, then the one-call set-up; each finds the device set up.
  void Relist() {
    ZYNInfoListEntry* list = nullptr;
    unsigned count = 0;
    ASSERT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 1);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0].interface_opened, 1u);
    EXPECT_EQ(list[0].setup_done, 1u);
    EXPECT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 1);
    EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
    EXPECT_EQ(ZYNControlUnit_GetFailedDeviceCount(m_cu), 0);
    EXPECT_EQ(ZYNControlUnit_GetZYN(m_cu, 1), m_zyn) << "the same device object";
  }
  // One software trigger's records, one per channel, each the next of its
  // channel.
  void ExpectRecordsOfOneTrigger(uint32_t k) {
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 0);
    std::vector<bool> seen(size_t(m_channels), false);
    for (int n = 0; n < m_channels; ++n) {
      int channel = -1;
      void* buffer = nullptr;
      ZYNDataReadoutStatus status{};
      ASSERT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, -1, &status), 2 * kRecordLength);
      ASSERT_GE(channel, 0);
      ASSERT_LT(channel, m_channels);
      EXPECT_FALSE(seen[size_t(channel)]);
      seen[size_t(channel)] = true;
      auto* record = static_cast<ZYNGen4Record*>(buffer);
      EXPECT_EQ(record->header->RecordNumber, k);
      const auto* samples = static_cast<const int16_t*>(record->data);
      for (int64_t i = 0; i < kRecordLength; i += 37)
        ASSERT_EQ(samples[i], Gen4Board::RampSample(channel, k, uint64_t(i))) << "channel " << channel;
      EXPECT_EQ(ZYN_ReturnRecordBuffer(m_cu, 1, channel, buffer), 0);
    }
  }

  void* m_zyn = nullptr;
};

TEST_P(Relisting, ARunningAcquisitionKeepsDeliveringRecords) {
  ConfigureRecords(kRecordLength, 4, ZYN_EVENT_SOURCE_SOFTWARE);
  m_board->RunTriggeredRecords();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0);
  ExpectRecordsOfOneTrigger(0);
  Relist();
  ExpectRecordsOfOneTrigger(1);
  Relist();
  ExpectRecordsOfOneTrigger(2);
  ExpectRecordsOfOneTrigger(3);
  EXPECT_EQ(m_board->Triggers(), 4u);
  ZYNAcquisitionStatus acquired;
  EXPECT_EQ(ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_ACQUISITION, &acquired), 64);
  for (int c = 0; c < m_channels; ++c)
    EXPECT_EQ(acquired.acquired_records[c], 4);
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0);
}

TEST_P(Relisting, TheCallersSetsStayInForceUntilACloseAndOpen) {
  // A set the board holds and one the host holds.
  ZYNDataAcquisitionParameters a;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
  a.channel[0].record_length = 96;
  a.channel[0].nof_records = 5;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a));
  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  const ZYNDataTransferParametersChannel defaults = t.channel[0];
  t.channel[0].nof_buffers = 3;
  t.channel[0].record_size = 1024;
  t.channel[0].record_buffer_size = 1024;
  t.channel[0].metadata_buffer_size = 64;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t));
  Relist();
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
  EXPECT_EQ(a.channel[0].record_length, 96);
  EXPECT_EQ(a.channel[0].nof_records, 5);
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  EXPECT_EQ(t.channel[0].nof_buffers, 3);
  EXPECT_EQ(t.channel[0].record_size, 1024);
  // A close and a new set-up bring the board up from its defaults.
  ASSERT_EQ(ZYNControlUnit_CloseDevice(m_cu, 0), 1);
  ASSERT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 1);
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  EXPECT_EQ(t.channel[0].record_size, defaults.record_size);
}

INSTANTIATE_TEST_SUITE_P(Products, Relisting, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(Name(info.param)); });

} // namespace

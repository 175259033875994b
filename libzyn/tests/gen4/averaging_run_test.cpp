// The averaging firmware end to end through the exported functions, on the
// simulated board of each product: the number of accumulations is set, the
// start programs the accumulator plan, the board sends one record of sums
// per dbatch, and the caller receives one accumulated record per sbatch
// with its accumulation count and saturation mark.
#include "Gen4DeviceTest.h"

#include <climits>
#include <cstring>
#include <map>
#include <vector>

using namespace zyntest;

namespace {

// 16384 samples of 4 bytes: with half the DRAM (1 MiB per two channels)
// over every channel's record, a dbatch holds at most 4 records, so 10
// accumulations take dbatches of 3, 3 and 4 records.
constexpr int64_t kRecordLength = 16384;
constexpr int64_t kRecordBytes = 4 * kRecordLength;
// A record arrives in four pieces.
constexpr int64_t kBufferBytes = kRecordBytes / 4;

class Averaging : public Gen4ControlUnitTest {
protected:
  void SetUp() override {
    Gen4ControlUnitTest::SetUp();
    Gen4BoardProfile profile = ProfileOf(GetParam());
    profile.mvr.dram_mib = uint32_t(profile.channels / 2);
    profile.mvr.max_pacc_cycles = 0; // no pre-accumulation: pbatches of one record
    ASSERT_NO_FATAL_FAILURE(OpenAndSetUp(profile));
    ASSERT_EQ(m_channels, profile.channels);
  }

  void SetAccumulations(int64_t n) {
    ZYNMvrParameters m;
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_MVR, &m), int(sizeof m));
    m.common.nof_accumulations = n;
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &m), int(sizeof m));
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_MVR, &m), int(sizeof m));
    EXPECT_EQ(m.common.nof_accumulations, n);
  }

  void Configure(int64_t accumulations, int64_t max_buffers = -1) {
    ZYNConstantParameters constant;
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_CONSTANT, &constant), int(sizeof constant));
    ASSERT_EQ(constant.firmware.type, ZYN_FIRMWARE_TYPE_FWMVR);
    SetAccumulations(accumulations);
    ZYNDataAcquisitionParameters a;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
    for (int c = 0; c < m_channels; ++c) {
      EXPECT_EQ(a.channel[c].bytes_per_sample, 4);
      a.channel[c].record_length = kRecordLength;
      a.channel[c].nof_records = 1000;
    }
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a));
    ASSERT_NO_FATAL_FAILURE(SetTransfers(kRecordBytes, kBufferBytes));
    ZYNDataReadoutParameters r;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
    for (int c = 0; c < m_channels; ++c) {
      EXPECT_EQ(r.channel[c].nof_record_buffers_max, -1) << "uncapped by default";
      r.channel[c].nof_record_buffers_max = max_buffers;
    }
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r));
  }

  void Trigger(int64_t n) {
    for (int64_t k = 0; k < n; ++k)
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 0);
  }

  struct Received {
    std::vector<int32_t> data;
    ZYNGen4RecordHeader header;
  };
  // Waits for n accumulated records of every channel (no time-out: the
  // test clock is fake), copies and returns them.
  std::map<int, std::vector<Received>> Receive(size_t n) {
    std::map<int, std::vector<Received>> got;
    for (size_t total = 0; total < n * size_t(m_channels);) {
      int channel = -1;
      void* buffer = nullptr;
      ZYNDataReadoutStatus status{};
      const int64_t size = ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, -1, &status);
      EXPECT_EQ(size, kRecordBytes);
      if (size != kRecordBytes)
        return got;
      EXPECT_EQ(status.flags, 0u);
      const auto* record = static_cast<const ZYNGen4Record*>(buffer);
      EXPECT_NE(record->header, nullptr);
      if (record->header == nullptr)
        return got;
      Received r;
      const auto* words = static_cast<const int32_t*>(record->data);
      r.data.assign(words, words + kRecordLength);
      r.header = *record->header;
      got[channel].push_back(r);
      EXPECT_EQ(ZYN_ReturnRecordBuffer(m_cu, 1, channel, buffer), 0);
      ++total;
    }
    return got;
  }

  // Sample i of the sum of the channel's acquisition records [first, first + n).
  int64_t RampSum(int channel, uint64_t first, uint64_t n, uint64_t i) {
    int64_t sum = 0;
    for (uint64_t r = first; r < first + n; ++r)
      sum += Gen4Board::RampSample(channel, r, i);
    return sum;
  }
};

// The number of accumulations and the records the board sends per sbatch.
struct Plan {
  int64_t accumulations;
  int sent_per_sbatch;
};

TEST_P(Averaging, EachSbatchOfPartialRecordsArrivesAsOneSumWithItsAccumulations) {
  m_board->RunTriggeredRecords();
  // 10: dbatches of 3, 3 and 4 records (parts 0, 0, 1); 4: one dbatch; 1:
  // every record alone. Each start takes the plan of its own set.
  for (const Plan& plan : {Plan{10, 3}, Plan{4, 1}, Plan{1, 1}}) {
    SCOPED_TRACE(plan.accumulations);
    Configure(plan.accumulations);
    ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0);
    Trigger(2 * plan.accumulations);
    const auto got = Receive(2);
    EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0);
    ASSERT_EQ(got.size(), size_t(m_channels));
    for (const auto& [channel, records] : got) {
      SCOPED_TRACE(channel);
      ASSERT_EQ(records.size(), 2u);
      for (uint64_t s = 0; s < 2; ++s) {
        const Received& r = records[s];
        EXPECT_EQ(r.header.NofAccumulations, uint32_t(plan.accumulations));
        EXPECT_EQ(r.header.RecordNumber, s * uint32_t(plan.sent_per_sbatch)) << "the header of the sbatch's first";
        EXPECT_EQ(r.header.Channel, channel);
        EXPECT_EQ(r.header.GeneralPurposeStart, 0);
        EXPECT_EQ(r.header.GeneralPurposeStop, 0);
        EXPECT_EQ(r.header.RecordStatus & 4, 0);
        // Words of every piece: the first and last of each.
        for (uint64_t i : {0, 1, 4095, 4096, 8191, 8192, 12288, 16383})
          ASSERT_EQ(r.data[i], RampSum(channel, s * uint64_t(plan.accumulations), uint64_t(plan.accumulations), i))
              << "sample " << i << " of sbatch " << s;
      }
    }
  }
  ZYNOverflowStatus overflow;
  ASSERT_EQ(ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_OVERFLOW, &overflow), int(sizeof overflow));
  EXPECT_EQ(overflow.overflow, 0);
}

TEST_P(Averaging, SaturatedSumsAreMarkedInTheRecordStatus) {
  // Acquisition record r is record j = r % 10 of sbatch r / 10; dbatches
  // hold records 0-2, 3-5 and 6-9. Only words 0-2 are not zero.
  m_board->mvr->sample = [](int, uint64_t r, uint64_t i) -> int32_t {
    const uint64_t s = r / 10, j = r % 10;
    switch (s * 3 + (i < 3 ? i : 3)) {
    case 0: // the host's sum of the dbatches: INT32_MAX + 1
      return j == 0 ? INT32_MAX : j == 3 ? 1 : 0;
    case 1: // INT32_MIN + -1
      return j == 0 ? INT32_MIN : j == 3 ? -1 : 0;
    case 2: // 5 + -7
      return j == 0 ? 5 : j == 6 ? -7 : 0;
    case 3: // the board's sum of a dbatch overflows: INT32_MAX + INT32_MAX
      return j == 0 || j == 1 ? INT32_MAX : 0;
    case 8: // 5 + -7 alone
      return j == 0 ? 5 : j == 6 ? -7 : 0;
    default:
      return 0;
    }
  };
  m_board->RunTriggeredRecords();
  Configure(10);
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0);
  Trigger(30);
  const auto got = Receive(3);
  ZYNOverflowStatus overflow;
  ASSERT_EQ(ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_OVERFLOW, &overflow), int(sizeof overflow));
  EXPECT_EQ(overflow.overflow, 1) << "the board's overflow";
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0);
  ASSERT_EQ(got.size(), size_t(m_channels));
  for (const auto& [channel, records] : got) {
    SCOPED_TRACE(channel);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].data[0], INT32_MAX);
    EXPECT_EQ(records[0].data[1], INT32_MIN);
    EXPECT_EQ(records[0].data[2], -2);
    EXPECT_EQ(records[0].header.RecordStatus & 4, 4) << "saturated on the host";
    EXPECT_EQ(records[1].data[0], INT32_MAX);
    EXPECT_EQ(records[1].header.RecordStatus & 4, 4) << "saturated on the board";
    EXPECT_EQ(records[2].data[2], -2);
    EXPECT_EQ(records[2].header.RecordStatus & 4, 0) << "a sum in range";
    for (const Received& r : records)
      EXPECT_EQ(r.header.NofAccumulations, 10u);
  }
}

TEST_P(Averaging, ACallerHoldingEveryRecordGetsOneStarvingNoticeThenTheRecordItReturned) {
  m_board->RunTriggeredRecords();
  Configure(1, 2);
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0);
  Trigger(3);
  std::map<int, std::vector<void*>> held;
  std::map<int, int> notices;
  for (int n = 0; n < 3 * m_channels; ++n) {
    int channel = -1;
    void* buffer = nullptr;
    ZYNDataReadoutStatus status{};
    const int64_t size = ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, -1, &status);
    ASSERT_GE(channel, 0);
    if (size == 0) {
      EXPECT_EQ(buffer, nullptr);
      EXPECT_EQ(status.flags, uint32_t(ZYN_DATA_READOUT_STATUS_FLAGS_STARVING));
      EXPECT_EQ(held[channel].size(), 2u) << "after the records it holds";
      ++notices[channel];
      continue;
    }
    ASSERT_EQ(size, kRecordBytes);
    held[channel].push_back(buffer);
  }
  for (int c = 0; c < m_channels; ++c) {
    EXPECT_EQ(notices[c], 1) << c;
    ASSERT_EQ(held[c].size(), 2u) << c;
    ASSERT_EQ(ZYN_ReturnRecordBuffer(m_cu, 1, c, held[c][0]), 0);
  }
  // Each channel's third record comes in the record it returned.
  for (int n = 0; n < m_channels; ++n) {
    int channel = -1;
    void* buffer = nullptr;
    ZYNDataReadoutStatus status{};
    ASSERT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, -1, &status), kRecordBytes) << "no second notice";
    EXPECT_EQ(buffer, held[channel][0]);
    const auto* record = static_cast<const ZYNGen4Record*>(buffer);
    EXPECT_EQ(record->header->NofAccumulations, 1u);
    EXPECT_EQ(static_cast<const int32_t*>(record->data)[16383], RampSum(channel, 2, 1, 16383));
  }
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Products, Averaging, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(Name(info.param)); });

} // namespace

// The ZYN6 classic multi-record set-up through the exported functions: the
// circular-buffer slot sizes against the memory area, the refusals that
// leave the circular mode set, the transfer buffers in whole transfer
// units and the data-path status in the memory manager's words.
#include "Zyn6Test.h"

#include "ZYNApi.h"

#include <cstring>

using namespace zyntest;

namespace {

constexpr uint32_t kMemoryArea = 0x48000000;
constexpr const char* kTooLarge = "exceeds the 2GByte digitizer memory area.\n";

class Zyn6MultiRecord : public Zyn6Open {
protected:
  void SetUp() override {
    Zyn6Open::SetUp();
    Zyn6Variant v;
    v.dram = true;
    ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
    m_device = Device6();
  }
  uint32_t Peek(uint32_t address) { return m_board->board().Peek(address); }
  Zyn6Probe* m_device = nullptr;
};

TEST_F(Zyn6MultiRecord, OpenCalibratesTheDram) {
  EXPECT_TRUE(Logged("DRAM bank reports calibration success.\n"));
  EXPECT_FALSE(Logged("DRAM is not supported"));
}

// Default board: chunk 4608 bytes, 8 parallel samples, transfer unit 4608,
// four channels enabled. 1000 samples rise to the minimum 2288 post-trigger
// samples; a slot is three chunks (13824 bytes), a record's circular buffer
// 13824 * 4 * 10 / 16 = 34560 bytes, so 34952 records fit and 34953 do not.
TEST_F(Zyn6MultiRecord, RecordCountsAreBoundByTheMemoryArea) {
  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 34952, 1000), 1) << ErrorLines();
  EXPECT_LE(34952ull * 34560, kMemoryArea);
  EXPECT_EQ(m_device->GetNofRecords(), 34952);
  EXPECT_TRUE(m_device->CircularMode());
  EXPECT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 34953, 1000), 0);
  EXPECT_TRUE(Logged("34953 records of 1000 samples, with 34560 bytes per circular buffer, " + std::string(kTooLarge)));
  // A record length whose doubled length wraps in 32 bits still needs the memory it names.
  EXPECT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 1, 0x80000000u), 0);
  EXPECT_EQ(Count(kTooLarge), 2u);
}

TEST_F(Zyn6MultiRecord, ArmAndDisarmAroundACircularSetUp) {
  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 8, 1000), 1) << ErrorLines();
  EXPECT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();
  EXPECT_EQ(ZYN_DisarmTrigger(m_cu, 1), 1) << ErrorLines();
  EXPECT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1) << ErrorLines();
  EXPECT_FALSE(m_device->CircularMode());
  EXPECT_EQ(Count("DisarmTrigger() -> 1\n"), 2u) << "the close disarms too";
}

TEST_F(Zyn6MultiRecord, FewerChannelsLeaveRoomForMoreRecords) {
  // One channel of four: a quarter of the buffer per record.
  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x01), 1);
  EXPECT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 4 * 34952, 1000), 1) << ErrorLines();
  // No channel enabled: the set-up has nothing to write.
  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x00), 1);
  EXPECT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 4, 1000), 0);
}

TEST_F(Zyn6MultiRecord, RefusalsLeaveTheCircularModeSet) {
  struct Case {
    const char* what;
    unsigned chunk, pretrigger, records, samples;
    const char* line;
  } cases[] = {
      {"no records", 0x1200, 0, 0, 1000, "Continuous multirecord is not supported.\n"},
      {"record shorter than its pretrigger", 0x1200, 512, 4, 511,
       "Pre-trigger length (512) must be less than the record length (511).\n"},
      {"chunk no larger than its header", 32, 0, 4, 1000, "leaves no room for samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1) << ErrorLines();
    EXPECT_FALSE(m_device->CircularMode());
    m_device->SetMemoryChunk(c.chunk);
    m_device->SetPretrigger(c.pretrigger);
    EXPECT_EQ(ZYN_MultiRecordSetup(m_cu, 1, c.records, c.samples), 0);
    EXPECT_TRUE(Logged(c.line)) << DeviceLog();
    EXPECT_TRUE(m_device->CircularMode());
  }
}

TEST_F(Zyn6MultiRecord, MemoryFormulasAndFlushModes) {
  unsigned out = 0;
  ASSERT_EQ(ZYN_GetMaxNofSamplesFromNofRecords(m_cu, 1, 16, &out), 1);
  EXPECT_EQ(out, (1u << 30) / 4 / 16);
  ASSERT_EQ(ZYN_GetMaxNofRecordsFromNofSamples(m_cu, 1, 1024, &out), 1);
  EXPECT_EQ(out, (1u << 30) / 4 / 1024);
  EXPECT_EQ(ZYN_GetMaxNofRecordsFromNofSamples(m_cu, 1, 0, &out), 0);
  EXPECT_TRUE(Logged("Input argument or channel count bad.\n"));
  EXPECT_EQ(m_device->FlushData(1), 0);
  EXPECT_TRUE(Logged("Unknown data flush mode 1.\n"));
  EXPECT_EQ(m_device->FlushData(0), 1);
  // The whole data area, in memory-manager words.
  EXPECT_EQ(Peek(zyn6board::kMemManager + 0x28), 0x07FFFFFFu);
}

TEST_F(Zyn6MultiRecord, TransferBuffersComeInWholeTransferUnits) {
  EXPECT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 4608 * 3), 1);
  EXPECT_EQ(m_device->Transport()->GetMaxTransferSize(), 4608u * 3);
  EXPECT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 4608 * 3 + 32), 0);
  EXPECT_TRUE(Logged("The buffer size must be a multiple of 4608.\n"));
  EXPECT_EQ(m_device->Transport()->GetMaxTransferSize(), 4608u * 3);
}

TEST_F(Zyn6MultiRecord, DramStatusCountsSeventyTwoByteWords) {
  m_board->board().Poke(zyn6board::kMemManager + 0x84, 10);
  uint64_t fill[2] = {};
  ASSERT_EQ(ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_DRAM, fill), 1);
  EXPECT_EQ(fill[0], 720u);
  EXPECT_EQ(ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_DRAM, nullptr), 0);
}

} // namespace

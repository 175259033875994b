// ZYN305 and ZYN504 multi-record acquisitions end to end through the
// exported functions, against simulated boards that write known samples in
// the board's layout; and the trigger types and positions of the ZYN504
// record reader.
#include "RecordReadContract.h"
#include "TwinBoard.h"

#include "ZYNApi.h"

#include <string>
#include <vector>

namespace zyntest {
namespace {

// One board and mode with the layout expected of it. Joining both ZYN504 channels into one doubles
// the samples per cycle, from 16 to 32, and the timestamp check relies on that figure.
struct RecordCase {
  const char* name;
  TwinProfile board;
  char mode;          // ZYN504: the interleaving mode set (-1: none)
  unsigned channels;  // after the mode
  unsigned samples;   // per record, crossing pages
  unsigned per_cycle; // trigger-time samples per cycle
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class TwinRecordsTest : public TwinTest, public ::testing::WithParamInterface<RecordCase> {};

// Runs a whole acquisition through the exported functions: format and mode, level trigger, setup,
// arming, reading, disarming and closing. The mode comes before the setup because it decides how
// many channels the records have.
TEST_P(TwinRecordsTest, MultiRecordAcquisitionDeliversTheBoardsSamples) {
  const RecordCase& c = GetParam();
  ASSERT_EQ(FindTwin(c.board), 1) << ErrorLines();
  void* cu = m_cu;
  m_processor->trigger_flags = 1u << 16; // level-triggered records, vector bit 0
  ASSERT_EQ(ZYN_SetDataFormat(cu, 1, 0), 1) << ErrorLines();
  if (c.mode >= 0) {
    ASSERT_EQ(ZYN_SetInterleavingMode(cu, 1, c.mode), 1) << ErrorLines();
  }
  ASSERT_EQ(ZYN_GetNofChannels(cu, 1), int(c.channels));
  ASSERT_EQ(ZYN_SetLvlTrigLevel(cu, 1, 40), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetLvlTrigChannel(cu, 1, 1), 1) << ErrorLines();
  EXPECT_EQ(ZYN_GetLvlTrigLevel(cu, 1), 40);

  constexpr unsigned kRecords = 3;
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, kRecords, c.samples), 1) << ErrorLines();
  ArmAndTriggerAll(kRecords);

  std::vector<uint8_t> out[2];
  void* buffers[2];
  for (unsigned ch = 0; ch < 2; ++ch) {
    // The fill value marks bytes that were never written; the check for an unused second channel
    // depends on it.
    out[ch].assign(kRecords * c.samples, 0xEE);
    buffers[ch] = out[ch].data();
  }
  std::vector<uint8_t> headers(32 * kRecords);
  std::vector<uint64_t> stamps(kRecords);
  // One bit per channel, so 3 asks for both. The second buffer is passed even when only the first
  // is asked for, which lets the test see a stray write.
  const unsigned char mask = c.channels == 2 ? 3 : 1;
  ASSERT_EQ(ZYN_GetDataWHTS(cu, 1, buffers, headers.data(), stamps.data(), kRecords * c.samples, 1, 0, kRecords, mask,
                            0, c.samples, 0),
            1)
      << ErrorLines();
  for (unsigned r = 0; r < kRecords; ++r) {
    for (unsigned ch = 0; ch < c.channels; ++ch)
      for (unsigned k = 0; k < c.samples; ++k)
        ASSERT_EQ(out[ch][r * c.samples + k], TwinSample(ch, r, k)) << "record " << r << " channel " << ch << " byte " << k;
    // The board's cycle count is turned into samples, and a constant 1 is added. With 16 samples
    // per cycle, record 1 is stamped 16000 after record 0.
    EXPECT_EQ(stamps[r], (0x123456789ull + 1000 * r) * c.per_cycle + 1) << "record " << r;
    // Each header takes 32 bytes, with the trigger type at byte 10; 1 is the value put in bits
    // 16-19 of the trigger flags above.
    EXPECT_EQ(headers[32 * r + 10], 1u) << "trigger type of the header";
  }
  if (c.channels == 1) {
    EXPECT_EQ(out[1][0], 0xEE) << "channel 2 is not written";
  }
  EXPECT_EQ(ZYN_GetTriggedCh(cu, 1), 1);
  EXPECT_EQ(ZYN_DisarmTrigger(cu, 1), 1);
  EXPECT_EQ(ZYN_MultiRecordClose(cu, 1), 1);
  DeleteZYNControlUnit(m_cu);
  // The control unit was deleted in the test itself, so the pointer is cleared to keep the fixture
  // from holding a dangling one.
  m_cu = nullptr;
}

TEST_P(TwinRecordsTest, EveryRecordReadKeepsToTheStatedBuffers) {
  const RecordCase& c = GetParam();
  ASSERT_EQ(FindTwin(c.board), 1) << ErrorLines();
  void* cu = m_cu;
  m_processor->trigger_flags = 1u << 16;
  ASSERT_EQ(ZYN_SetDataFormat(cu, 1, 0), 1) << ErrorLines();
  if (c.mode >= 0) {
    ASSERT_EQ(ZYN_SetInterleavingMode(cu, 1, c.mode), 1) << ErrorLines();
  }
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, 3, c.samples), 1) << ErrorLines();
  ArmAndTriggerAll(3);
  // The first six characters decide, so "zyn305ac" takes the ZYN305 reads and the three ZYN504
  // names the others.
  const std::string family = std::string(c.name).substr(0, 6) == "zyn305" ? "ZYN305" : "ZYN504";
  ExpectRecordReadContract(cu, RecordReads(family),
                           {c.channels, static_cast<unsigned char>(c.channels == 2 ? 3 : 1), 1, 1, 2, c.samples},
                           [this] { return ErrorLines(); });
}

TwinProfile Interleaved504() { return Zyn504(true); }

// The record lengths are chosen to end inside a page: 1000 bytes on the ZYN305 are three pages of
// 256 and 232 bytes of a fourth. One ZYN504 board appears in two modes, with two channels and with
// one.
INSTANTIATE_TEST_SUITE_P(Models, TwinRecordsTest,
                         ::testing::Values(RecordCase{"zyn305", Zyn305(), -1, 1, 1000, 32},
                                           RecordCase{"zyn305ac", Zyn305("ZYN305AC"), -1, 1, 700, 32},
                                           RecordCase{"zyn504_two_channels", Zyn504(false), 0, 2, 5000, 16},
                                           RecordCase{"zyn504_one_channel", Zyn504(false), 2, 1, 10000, 32},
                                           RecordCase{"zyn504d", Interleaved504(), -1, 1, 9000, 32}),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// One trigger vector and the position it must give. The byte offset and the time offset are
// separate because they can differ: type 7 on one channel starts at byte 6 but adds 12 to the
// time.
struct TriggerCase {
  const char* name;
  bool one_channel;
  int lt_mask;
  uint32_t w3; // type in bits 16-19, low 16 bits the vector of types 2, 7, 8
  uint32_t w4; // the level-trigger vector
  int sub;     // first byte of the record in the page; -1: the read fails
  unsigned time_offset;
  unsigned error; // recorded when the read fails (0: none checked)
};

void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.name; }

class TwinTriggerTest : public TwinTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TwinTriggerTest, TriggerTypeGivesThePosition) {
  const TriggerCase& c = GetParam();
  TwinProfile t = Zyn504(c.one_channel);
  t.vector_w4 = c.w4;
  ASSERT_EQ(FindTwin(t), 1) << ErrorLines();
  void* cu = m_cu;
  // The type and its vector go into the header of each simulated record, so they are set before
  // the board is triggered.
  m_processor->trigger_flags = c.w3;
  ASSERT_EQ(ZYN_SetLvlTrigChannel(cu, 1, c.lt_mask), 1) << ErrorLines();
  constexpr unsigned kSamples = 5000;
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, 1, kSamples), 1) << ErrorLines();
  ArmAndTriggerAll(1);
  std::vector<uint8_t> out[2] = {std::vector<uint8_t>(kSamples), std::vector<uint8_t>(kSamples)};
  void* buffers[2] = {out[0].data(), out[1].data()};
  uint64_t stamp = 0;
  const int result = ZYN_GetDataWHTS(cu, 1, buffers, nullptr, &stamp, kSamples, 1, 0, 1, c.one_channel ? 1 : 3, 0,
                                     kSamples, 0);
  if (c.sub < 0) {
    EXPECT_EQ(result, 0);
    // Zero means that the case states no code; the unknown type has to fail, but its code is left
    // open.
    if (c.error != 0) {
      EXPECT_EQ(Last(), c.error) << ErrorLines();
    }
    return;
  }
  ASSERT_EQ(result, 1) << ErrorLines();
  const unsigned channels = c.one_channel ? 1 : 2;
  for (unsigned ch = 0; ch < channels; ++ch)
    for (unsigned k = 0; k < kSamples; ++k)
      ASSERT_EQ(out[ch][k], TwinSample(ch, 0, k + unsigned(c.sub))) << "channel " << ch << " byte " << k;
  // The constant 1 is there even for a software trigger with offset 0. For type 7 on one channel
  // the sum ends in 1 + 12 = 13.
  EXPECT_EQ(stamp, 0x123456789ull * (c.one_channel ? 32 : 16) + 1 + c.time_offset);
  EXPECT_EQ(ZYN_GetTriggedCh(cu, 1), 1);
}

// With two channels, level bits come in pairs: 0x4 and 0x8 are both position 1, for channel 1 and
// channel 2. A bit of the unselected channel therefore counts as no trigger, with the same code as
// an empty vector. On one channel each bit is a position of its own, so 0x100 gives 8.
INSTANTIATE_TEST_SUITE_P(
    Types, TwinTriggerTest,
    ::testing::Values(TriggerCase{"level_pair_channel1", false, 1, 1u << 16, 0x4, 1, 1, 0},
                      TriggerCase{"level_pair_channel2", false, 2, 1u << 16, 0x8, 1, 1, 0},
                      TriggerCase{"level_pair_other_channel", false, 1, 1u << 16, 0x8, -1, 0, 0x2301},
                      TriggerCase{"level_one_channel", true, 1, 1u << 16, 0x100, 8, 8, 0},
                      TriggerCase{"external_two_channels", false, 1, 2u << 16 | 0x10, 0, 4, 4, 0},
                      TriggerCase{"type7_one_channel", true, 1, 7u << 16 | 0x8, 0, 6, 12, 0},
                      TriggerCase{"type8_empty", true, 1, 8u << 16, 0, -1, 0, 0x2301},
                      TriggerCase{"software", false, 1, 3u << 16, 0, 0, 0, 0},
                      TriggerCase{"type4", true, 1, 4u << 16, 0, 0, 0, 0},
                      TriggerCase{"unknown_type", false, 1, 5u << 16, 0, -1, 0, 0}),
    [](const ::testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zyntest

namespace zyntest {
namespace {

// A header whose trigger page lies beyond the record fails the read rather
// than reading outside it.
TEST_F(TwinTest, HeaderPageBeyondTheRecordFailsTheRead) {
  ASSERT_EQ(FindTwin(Zyn504(false)), 1) << ErrorLines();
  void* cu = m_cu;
  // The hook gets the record's page count and names a first page five beyond it. It is set before
  // the trigger, since the header is written when the record is made.
  m_processor->record_first_page = [](uint32_t, uint32_t pages) { return pages + 5; };
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, 1, 5000), 1) << ErrorLines();
  ArmAndTriggerAll(1);
  std::vector<uint8_t> out[2] = {std::vector<uint8_t>(5000), std::vector<uint8_t>(5000)};
  void* buffers[2] = {out[0].data(), out[1].data()};
  EXPECT_EQ(ZYN_GetDataWHTS(cu, 1, buffers, nullptr, nullptr, 5000, 1, 0, 1, 3, 0, 5000, 0), 0);
  EXPECT_EQ(Last(), 0x2381u) << ErrorLines();
}

// The ZYN305's records through the base reader: a byte width other than one is refused.
TEST_F(TwinTest, Zyn305RecordsAreBytes) {
  ASSERT_EQ(FindTwin(Zyn305()), 1) << ErrorLines();
  void* cu = m_cu;
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, 1, 512), 1) << ErrorLines();
  ArmAndTriggerAll(1);
  // The buffer really holds 512 two-byte samples, so the refusal comes from the width and not from
  // a lack of room.
  std::vector<uint16_t> out(512);
  void* buffers[1] = {out.data()};
  EXPECT_EQ(ZYN_GetDataWHTS(cu, 1, buffers, nullptr, nullptr, 512, 2, 0, 1, 1, 0, 512, 0), 0);
  // One page (256 bytes) into the record buffer per call, the next page on the next call.
  const uint8_t* record = static_cast<const uint8_t*>(ZYN_GetPtrData(cu, 1, 1));
  ASSERT_NE(record, nullptr);
  // 512 samples are exactly two pages. Both calls ask for record 0 and put their page at the start
  // of the same buffer, so each page has to be checked before the next call overwrites it.
  for (unsigned page = 0; page < 2; ++page) {
    ASSERT_EQ(ZYN_MultiRecordGetRecord(cu, 1, 0), 1) << ErrorLines();
    for (unsigned k = 0; k < 256; ++k)
      ASSERT_EQ(record[k], TwinSample(0, 0, 256 * page + k)) << "page " << page << " byte " << k;
  }
}

} // namespace
} // namespace zyntest

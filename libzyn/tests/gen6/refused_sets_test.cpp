// The Gen6 boards (ZYN721, ZYN9000, ZYN305, ZYN504, RXT23) through the
// exported functions: the product id is the transport's, a refused set
// leaves the one in force, and a request without meaning answers failure.
#include "RXT23Board.h"
#include "ZYNConstants.h"
#include "TwinBoard.h"
#include "Zyn721Fixture.h"
#include "Zyn9000Board.h"
#include "special/RXT23.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// On an opened device 1 of the given product.
void ExpectTruthfulAnswers(void* cu, unsigned product_id, const std::function<std::string()>& log) {
  EXPECT_EQ(ZYN_GetProductID(cu, 1), int(product_id));

  const int format = ZYN_GetDataFormat(cu, 1);
  EXPECT_EQ(ZYN_SetDataFormat(cu, 1, 99), 0);
  EXPECT_EQ(ZYN_GetDataFormat(cu, 1), format);

  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, 2, 1024), 1) << log();
  EXPECT_EQ(ZYN_MultiRecordSetup(cu, 1, UINT_MAX, 1024), 0);
  EXPECT_EQ(ZYN_GetNofRecords(cu, 1), 2);

  // The transfer size sizes the read of the records: one the transport
  // cannot carry is refused, nothing written.
  std::vector<unsigned char> dump(1 << 20, 0x5C);
  unsigned int dumped = 7;
  EXPECT_EQ(ZYN_MemoryDumpRecords(cu, 1, 0, 1, dump.data(), &dumped, 0xFFFFFFFF), 0);
  EXPECT_NE(log().find("MemoryDumpRecords: a transfer of 4294967295 bytes is more than the "), std::string::npos)
      << log();
  EXPECT_EQ(std::count(dump.begin(), dump.end(), 0x5C), long(dump.size()));
  EXPECT_EQ(dumped, 0u) << "a refusal reports no bytes";
  EXPECT_EQ(ZYN_MultiRecordClose(cu, 1), 1);
  dumped = 12345;
  EXPECT_EQ(ZYN_MemoryDumpRecords(cu, 1, 0, 1, nullptr, &dumped, 0), 0);
  EXPECT_EQ(dumped, 0u);

  // The chip's offsets are 16 bits: a larger one would be cut to another byte.
  for (unsigned int offset : {0xFFFFFFFFu, 0x10000u}) {
    EXPECT_EQ(ZYN_WriteEEPROM(cu, 1, offset, 0x5A, zyn::kEepromWriteGuard), 0) << std::hex << offset;
    EXPECT_EQ(ZYN_WriteEEPROMDB(cu, 1, offset, 0x5A, zyn::kEepromWriteGuard), 0) << std::hex << offset;
  }
  EXPECT_NE(log().find("EEPROM offset 0xFFFFFFFF is outside the EEPROM (0 to 0xFFFF).\n"), std::string::npos);
}

class Zyn721Refusals : public Zyn721Test {};

TEST_F(Zyn721Refusals, AnswerTheTruth) {
  Open721();
  ExpectTruthfulAnswers(m_cu, ZYN721::kProductId, [this] { return ErrorLines(); });
}

class Zyn9000Refusals : public Zyn9000Test {};

TEST_F(Zyn9000Refusals, AnswerTheTruth) {
  Open9000();
  ExpectTruthfulAnswers(m_cu, ZYN9000::kProductId, [this] { return ErrorLines(); });
}

class TwinRefusals : public TwinTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TwinRefusals, AnswerTheTruth) {
  const bool zyn504 = GetParam();
  const TwinProfile t = zyn504 ? Zyn504(false) : Zyn305();
  ASSERT_EQ(FindTwin(t), 1) << ErrorLines();
  ExpectTruthfulAnswers(m_cu, TwinBoardProfile(t).product_id, [this] { return ErrorLines(); });
  // A clock source the board does not have is refused.
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, 99), 0);
}

INSTANTIATE_TEST_SUITE_P(Models, TwinRefusals, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Zyn504" : "Zyn305"; });

class RXT23Refusals : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    zyn::SetDeviceClassHook(nullptr); // the library's own device class
  }
  int FindRXT23(const RXT23Options& o) {
    Gen5Processor& p = Place(RXT23Profile(o));
    m_firmware = std::make_unique<RXT23Firmware>(p, o);
    FeedDataPath(p);
    return Find();
  }
  std::unique_ptr<RXT23Firmware> m_firmware;
};

TEST_F(RXT23Refusals, AnswerTheTruth) {
  RXT23Options o;
  ASSERT_EQ(FindRXT23(o), 1) << ErrorLines();
  ExpectTruthfulAnswers(m_cu, o.product_id, [this] { return ErrorLines(); });
}

// Firmware before the trigger gate opens without setting it.
TEST_F(RXT23Refusals, OlderFirmwareWithoutTheTriggerGateOpens) {
  RXT23Options o;
  o.revision = 28000;
  ASSERT_EQ(FindRXT23(o), 1) << ErrorLines();
  EXPECT_EQ(ZYN_IsStartedOK(m_cu, 1), 1) << ErrorLines();
}

} // namespace

// The I/O checker's node records and its idle and activity tests against a
// simulated register space.
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_IoChecker.h"

#include <gtest/gtest.h>

using namespace zyntest;

namespace {

// Fills in the information and status words of five nodes and checks what the driver decodes and
// logs from them. An information word gives a node's type and line count; the two status words
// tell which lines were seen low and which were seen high. InitNode has to name a node before
// Analyze can report on its lines. Analyze returns 0 even when a line fails, so the findings are
// checked in the log.
constexpr uint32_t kBase = 0x58000;

class Gen4IoCheckerTest : public Gen4IpTest {
protected:
  void SetUp() override {
    Gen4IpTest::SetUp();
    Gen4FirmwareBuilder::PlaceIp(board(), {19, 1 << 16, kBase, 1, 0, 64});
    Info(0, 0x0103);
    Info(1, 0x0200);
    Info(2, 0x0305);
    Info(3, 0x0304);
    Info(4, 0x0402);
    m_checker.reset(new Gen4_IoChecker(*m_pcie, *m_logger));
    ASSERT_EQ(m_checker->Enumerate(kBase), 0);
  }
  // Each node takes 12 bytes: the information word, then the seen-low and the seen-high word. The
  // type is in bits 8 and up and the number of lines in the low byte.
  void Info(int node, uint32_t word) { board().Poke(kBase + 0x2C + 12 * node, word); }
  void Status(int node, uint32_t low, uint32_t high) {
    board().Poke(kBase + 0x30 + 12 * node, low);
    board().Poke(kBase + 0x34 + 12 * node, high);
  }
  // Lines logged by one call only.
  void Fresh() {
    Logged();
    m_seen.clear();
  }
  std::unique_ptr<Gen4_IoChecker> m_checker;
};

} // namespace

TEST_F(Gen4IoCheckerTest, InformationWords) {
  struct Case {
    uint32_t word;
    int type, chip_selects;
    // An SPI node has three lines besides its chip selects, so 0x0305 gives 5 - 3 = 2. I2C has two
    // lines and no chip select.
    bool present;
  } cases[] = {{0x0305, 3, 2, true}, {0x0402, 4, 0, true}, {0x0103, 1, 0, true}, {0x0000, 0, 0, false}};
  for (const Case& c : cases) {
    Info(0, c.word);
    ASSERT_EQ(m_checker->Reset(), 0) << "the information words are cached until a reset";
    Gen4_IoChecker::NodeInfo info;
    ASSERT_EQ(m_checker->GetInfo(0, info), 0);
    EXPECT_EQ(info.type, c.type) << std::hex << c.word;
    EXPECT_EQ(info.nof_chip_selects, c.chip_selects) << std::hex << c.word;
    EXPECT_EQ(info.present, c.present) << std::hex << c.word;
    EXPECT_STREQ(Gen4_IoChecker::TypeName(info.type), c.word ? (c.type == 3   ? "SPI"
                                                                : c.type == 4 ? "I2C"
                                                                              : "SPI_SYSMAN")
                                                             : "UNKNOWN");
  }
  bool present = true;
  // Node 1 holds 0x0200: it has a type but no lines, which counts as not present.
  EXPECT_EQ(m_checker->IsPresent(1, present), 0);
  EXPECT_FALSE(present);
  unsigned low = 0, high = 0;
  // Node 0 still has the empty word of the last case, and the range still covers all five nodes.
  EXPECT_EQ(m_checker->GetStatus(5, low, high), -1);
  EXPECT_TRUE(Logs("Invalid node '5', supported range is [0, 4]."));
}

TEST_F(Gen4IoCheckerTest, ResetPulsesTheControlRegister) {
  board().ClearWriteLog();
  ASSERT_EQ(m_checker->Reset(), 0);
  const auto log = board().WriteLog();
  ASSERT_GE(log.size(), 3u);
  // The control bits are set and released before the register file reset at offset 24.
  EXPECT_EQ(log[0], std::make_pair(kBase + 0x28, 0xFFFFFFFFu));
  EXPECT_EQ(log[1], std::make_pair(kBase + 0x28, 0u));
  EXPECT_EQ(log[2].first, kBase + 24);
}

TEST_F(Gen4IoCheckerTest, InitNodeChecksTheFirmwareType) {
  EXPECT_EQ(m_checker->InitNode(8, "SPI:X;"), -1);
  EXPECT_TRUE(Logs("Invalid IO checker node id '8', valid range [0, 7]."));
  Info(0, 0x0305);
  ASSERT_EQ(m_checker->Reset(), 0);
  // A type mismatch is only logged. The call still succeeds, so a wrong node description does not
  // stop initialization.
  EXPECT_EQ(m_checker->InitNode(0, "SPI_SYSMAN:SYSMAN;"), 0);
  EXPECT_TRUE(Logs("IO Checker: Node 0 was initialized as SPI_SYSMAN but firmware has SPI as type"));
  EXPECT_EQ(m_checker->InitNode(3, "I2C"), 0);
  EXPECT_TRUE(Logs("IO Checker: Node 3 was initialized as I2C but firmware has SPI as type"));
  Info(4, 0x9902);
  ASSERT_EQ(m_checker->Reset(), 0);
  EXPECT_EQ(m_checker->InitNode(4, "SPI:A;"), 0);
  EXPECT_TRUE(Logs("IO Checker: Node 4 was initialized as SPI but firmware has UNKNOWN as type"))
      << "a type code without a name";
  // These ids pass the fixed limit of 8 nodes but not the five that the firmware has.
  for (int node : {5, 6, 7}) {
    EXPECT_EQ(m_checker->InitNode(node, "SPI:A;"), -1) << "the failure its range line states";
    EXPECT_TRUE(Logs("Invalid node '" + std::to_string(node) + "', supported range is [0, 4]."));
  }
}

TEST_F(Gen4IoCheckerTest, NodeTexts) {
  Gen4_IoChecker::NodeInfo info;
  info.name = "SPI:ADC1;ADC2;";
  EXPECT_EQ(m_checker->GetSpiBusString(info), "SPI");
  EXPECT_EQ(m_checker->GetSpiSlaveString(info, 1), "ADC2");
  EXPECT_EQ(m_checker->GetSpiSlaveString(info, 2), "UNKNOWN");
  EXPECT_TRUE(Logs("Invalid SPI string."));
  // A slave name counts only when a semicolon ends it, and a bus name only when a colon follows.
  info.name = "SPI:ADC";
  EXPECT_EQ(m_checker->GetSpiSlaveString(info, 0), "UNKNOWN");
  info.name = "I2C";
  EXPECT_EQ(m_checker->GetSpiBusString(info), "UNKNOWN");
  EXPECT_TRUE(Logs("Invalid SPI bus string."));
}

TEST_F(Gen4IoCheckerTest, IdleTest) {
  ASSERT_EQ(m_checker->InitNode(2, "SPI:PLL;DAC;"), 0);
  // Chip selects start at bit 3, so bit 4 is DAC. It was seen both low and high, while PLL stayed
  // high, which is idle.
  Status(2, 1u << 4, 0x1F);
  Fresh();
  EXPECT_EQ(m_checker->Analyze(2, Gen4_IoChecker::TEST_IDLE), 0);
  EXPECT_TRUE(Logs("Running idle I/O test on: SPI"));
  EXPECT_TRUE(Logs("  FAILED: CS for DAC is not idle"));
  EXPECT_FALSE(Logs("CS for PLL"));

  ASSERT_EQ(m_checker->InitNode(4, "I2C"), 0);
  struct Case {
    uint32_t low, high;
    const char* text;
  } cases[] = {{0x2, 0x1, "  FAILED: SDA is stuck at 0"},
               {0x2, 0x3, "  FAILED: SDA is not idle"},
               {0x1, 0x3, "  FAILED: SCL is not idle"}};
  for (const Case& c : cases) {
    Status(4, c.low, c.high);
    Fresh();
    EXPECT_EQ(m_checker->Analyze(4, Gen4_IoChecker::TEST_IDLE), 0);
    EXPECT_TRUE(Logs("Running idle I/O test on: I2C"));
    EXPECT_TRUE(Logs(c.text)) << c.text;
  }
  Status(4, 0, 3);
  Fresh();
  EXPECT_EQ(m_checker->Analyze(4, Gen4_IoChecker::TEST_IDLE), 0);
  EXPECT_FALSE(Logs("FAILED"));
  board().FailReads(kBase + 0x34 + 12 * 4);
  EXPECT_EQ(m_checker->Analyze(4, Gen4_IoChecker::TEST_IDLE), -6);
}

TEST_F(Gen4IoCheckerTest, ActivityTest) {
  ASSERT_EQ(m_checker->InitNode(2, "SPI:PLL;DAC;"), 0);
  // MOSI seen high only; CS 1 seen low only; the rest toggled.
  Status(2, 0x1F & ~0x2u, 0x1F & ~0x10u);
  Fresh();
  EXPECT_EQ(m_checker->Analyze(2, Gen4_IoChecker::TEST_ACTIVITY), 0);
  EXPECT_TRUE(Logs("Running I/O activity test on: SPI"));
  EXPECT_TRUE(Logs("  FAILED: MOSI is stuck at 1"));
  EXPECT_TRUE(Logs("  FAILED: CS for DAC is stuck at 0"));
  EXPECT_FALSE(Logs("SCK is stuck"));
  EXPECT_FALSE(Logs("CS for PLL"));

  ASSERT_EQ(m_checker->InitNode(4, "I2C"), 0);
  // SDA was seen at neither level. Never having been high is enough to report it as stuck at 0.
  Status(4, 0x1, 0x1);
  Fresh();
  EXPECT_EQ(m_checker->Analyze(4, Gen4_IoChecker::TEST_ACTIVITY), 0);
  EXPECT_TRUE(Logs("Running I/O activity test on: I2C"));
  EXPECT_TRUE(Logs("  FAILED: SDA is stuck at 0"));
  EXPECT_FALSE(Logs("SCL is stuck"));
}

TEST_F(Gen4IoCheckerTest, ChipSelectsPastTheStatusWordAreNotShifted) {
  // 255 lines less 3 leave 252 chip selects, but a 32-bit status word has room for 29 after the
  // first three lines. Shifting by 32 or more would be undefined behavior.
  Info(3, 0x03FF);
  ASSERT_EQ(m_checker->Reset(), 0);
  ASSERT_EQ(m_checker->InitNode(3, "SPI:ADC;"), 0);
  Status(3, 0, 0xFFFFFFFF);
  EXPECT_EQ(m_checker->Analyze(3, Gen4_IoChecker::TEST_IDLE), 0);
  EXPECT_TRUE(Logs("IO Checker: Node 3 reports 252 chip-select lines, at most 29 are tested."));
}

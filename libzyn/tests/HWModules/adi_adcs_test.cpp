// The AD9689 (through the ADC interface) and the AD9680/AD9234 against
// their chip model: set-up sequences, delays, SYSREF checks, identity and
// the status reads, with the texts a service engineer reads.
#include "ChipModels.h"
#include "HWModules/HWMod_AD9680.h"
#include "HWModules/HWMod_AD9689.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zyntest;
using Access = FakeLmkChip::Access;

namespace {

// Checks two related converter drivers against one simulated chip type, which is told apart by the
// ID and speed grade it is built with. A common base fixture supplies the simulated clock and the
// open log, and each derived fixture adds its chip and an initialised driver. Tests change the
// chip's registers or make transfers fail, then compare the recorded writes, the results and the
// log. Identification comes before set-up for the AD9680 family, because its last set-up step
// depends on the type found.
Access W(int address, int value) { return {false, address, value}; }

// Derived fixtures must call this SetUp first, so that the log is open before their driver is
// initialised. Their chip and driver are destroyed before the logger, as base members outlive
// derived ones.
class AdiAdcTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
  }
  std::string Log() { return ReadFile(PathOf("trace.log")); }
  bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }
  ScopedSimClock m_clock;
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
};

class Ad9689Test : public AdiAdcTest {
protected:
  void SetUp() override {
    AdiAdcTest::SetUp();
    // The log shows this address in two forms: "SPI address 12" is hexadecimal and "addr 18" is
    // decimal.
    m_adc->Init(0x12, JESD_conf());
  }
  FakeAdiAdc m_chip{0xD9, 0x03};
  std::unique_ptr<HWMod_ADC> m_owned = std::make_unique<HWMod_AD9689>(&m_chip, &m_logger);
  HWMod_AD9689* m_adc = static_cast<HWMod_AD9689*>(m_owned.get());
};

TEST_F(Ad9689Test, SetupThroughTheInterface) {
  HWMod_ADC& adc = *m_owned;
  ASSERT_EQ(adc.Setup(true, false, true), 1);
  const std::vector<Access> writes = m_chip.Writes();
  // The total and a few landmark positions are checked, not every write. Adding or moving a write
  // in the driver's set-up shifts these indexes.
  ASSERT_EQ(writes.size(), 30u);
  EXPECT_EQ(writes.front(), W(0x000, 0x81));
  EXPECT_EQ(writes[14], W(0x110, 0x06));
  EXPECT_EQ(writes[25], W(0x1908, 0x04)); // beyond 12 address bits
  EXPECT_EQ(writes[28], W(0x18A6, 0));
  EXPECT_EQ(writes.back(), W(0x18E6, 0x01));
  EXPECT_EQ(m_clock->WaitedNs(), zyn::kAdcResetSettleMs * 1000000ull);
  EXPECT_EQ(m_chip.frames.front().tx[0], 0x00);
  // The first byte sent is the high part of the address, 0x19 of 0x1908. Frames also include
  // reads, so index 25 matches writes[25] only while no read comes before it.
  EXPECT_EQ(m_chip.frames[25].tx[0], 0x19);

  // The common-mode export follows the stored flags.
  m_chip.accesses.clear();
  ASSERT_EQ(m_adc->EnableVcmExport(false), 1);
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x1908, 0x04), W(0x18E6, 0x01), W(0x18E3, 0x0F)}));
  // A failed set-up still stores its flags: with the second set nothing is sent.
  m_chip.fail_after = long(m_chip.frames.size());
  EXPECT_EQ(adc.Setup(false, true, false), 0);
  m_chip.fail_after = -1;
  m_chip.frames.clear();
  // The bus works again here, so the 0 together with an empty frame list shows a refusal by the
  // stored flags and not a failed transfer.
  EXPECT_EQ(m_adc->EnableVcmExport(true), 0);
  EXPECT_TRUE(m_chip.frames.empty());
}

TEST_F(Ad9689Test, PatternsDelaysAndIdentity) {
  ASSERT_EQ(m_owned->EnableTestPattern(2, 0x78), 1);
  std::vector<Access> writes = m_chip.Writes();
  ASSERT_EQ(writes.size(), 11u);
  EXPECT_EQ(writes[1], W(0x551, 0xE8));
  EXPECT_EQ(writes[9], W(0x550, 0x08));
  // Per-core settings end by putting 3 back into 0x008, so that later writes are not confined to
  // the core just selected.
  EXPECT_EQ(writes[10], W(0x008, 3));

  m_chip.accesses.clear();
  // One figure in picoseconds becomes two codes, 5 in 0x112 and 6 in 0x111, each wrapped in its
  // own selection of core 1 and return to 3.
  ASSERT_EQ(m_owned->SetClockDelayps(1, 10.0f), 1);
  EXPECT_EQ(m_chip.Writes(),
            (std::vector<Access>{W(0x008, 1), W(0x112, 5), W(0x008, 3), W(0x008, 1), W(0x111, 6), W(0x008, 3)}));
  EXPECT_TRUE(Logged("ADC addr 18 SetClockFineDelay core 1 value 5.\n"));
  m_chip.frames.clear();
  EXPECT_EQ(m_owned->SetClockFineDelay(3, 1), 0);
  EXPECT_EQ(m_owned->SetClockDelayps(1, -1.0f), 0); // not a count of steps
  EXPECT_TRUE(m_chip.frames.empty());

  // This driver accepts a chip only if both ID and speed grade are known. The right ID with an
  // unknown grade is reported as detected but still gives 0.
  const std::tuple<int, int, int, const char*> ids[] = {
      {0xD9, 0x03, 1, "Detected ADC at SPI address 12: AD9689, 2500 MSps\n"},
      {0xD9, 0x10, 0, "Detected ADC at SPI address 12: AD9689, unknown speed grade.\n"},
      {0xC5, 0x00, 0, "Expected ADC at SPI address 12, but target answered with unknown chip ID\n"}};
  for (const auto& [id, grade, result, line] : ids) {
    m_chip.regs[4] = id;
    m_chip.regs[6] = grade;
    EXPECT_EQ(m_owned->VerifyChipID(), result) << line;
    EXPECT_TRUE(Logged(line)) << line;
  }
  EXPECT_EQ(m_owned->TestWriteRead(), 1);
  m_chip.on_write = [](int address, int value) { return address == 0x00A ? value & 0x0F : value; };
  EXPECT_EQ(m_owned->TestWriteRead(), 0);
  EXPECT_TRUE(Logged("ADC at SPI address 12 failed register read/write test.\n"));
}

TEST_F(Ad9689Test, SysrefAndClockChecks) {
  struct Case {
    int counter, status, result;
    const char* line;
  };
  // The low four bits of the status are the setup part and the high four the hold part. 0x03 has
  // setup 3 and hold 0, a possible setup error; 0x90 has hold 9 and setup 0, a possible hold
  // error. 0x08 and 0x80 count as good although one part is 0, while 0x00 leaves both in doubt.
  // The result stays 1 throughout, so the verdict is in the log alone.
  const Case cases[] = {
      {1, 0x13, 1, "ADC addr 18 received SYSREF, setup and hold are OK.\n"},
      {1, 0x08, 1, "ADC addr 18 received SYSREF, setup and hold are OK.\n"},
      {1, 0x03, 1, "ADC addr 18 reports possible setup error for SYSREF sampling (setup status: 0x3)\n"},
      {1, 0x00, 1, "ADC addr 18 reports possible hold or setup error for SYSREF sampling\n"},
      {1, 0x90, 1, "ADC addr 18 reports possible hold error for SYSREF sampling (hold status: 0x9)\n"},
      {1, 0x80, 1, "ADC addr 18 received SYSREF, setup and hold are OK.\n"},
  };
  for (const Case& c : cases) {
    m_chip.regs[0x12A] = c.counter;
    m_chip.regs[0x128] = c.status;
    // Three cases expect the same line, so the search starts at the old end of the log and an
    // earlier case can't satisfy a later one.
    const size_t before = Log().size();
    EXPECT_EQ(m_owned->CheckSysrefSetupAndHold(), c.result) << c.status;
    EXPECT_NE(Log().find(c.line, before), std::string::npos) << c.status;
  }
  m_chip.regs[0x12A] = 0x10; // counter in the low four bits only
  // Earlier cases read 0x128, so the record is emptied to show that the timing status is not even
  // read when no SYSREF came.
  m_chip.accesses.clear();
  EXPECT_EQ(m_owned->CheckSysrefSetupAndHold(), 0);
  EXPECT_TRUE(Logged("ADC addr 18 did not receive SYSREF\n"));
  EXPECT_EQ(m_chip.CountReads(0x128), 0u);

  EXPECT_EQ(m_owned->VerifyClockDetect(), 1);
  m_chip.regs[0x56F] = 0;
  EXPECT_EQ(m_owned->VerifyClockDetect(), 0);
  EXPECT_TRUE(Logged("ADC at SPI address 12 signals PLL not locked.\n"));
  // The lock is restored before the clock is taken away, so that the second failure comes from
  // 0x11B alone.
  m_chip.regs[0x56F] = 0x80;
  m_chip.regs[0x11B] = 0;
  EXPECT_EQ(m_owned->VerifyClockDetect(), 0);
  EXPECT_TRUE(Logged("ADC at SPI address 12 signals no input clock detected.\n"));
}

class Ad9680Test : public AdiAdcTest {
protected:
  void SetUp() override {
    AdiAdcTest::SetUp();
    m_adc.Init(0x0A);
  }
  FakeAdiAdc m_chip{0xC5, 0xC3};
  HWMod_AD9680 m_adc{&m_chip, &m_logger};
};

TEST_F(Ad9680Test, IdentityGivesTheTypeAndResolution) {
  struct Case {
    int id, grade, type;
    const char* line;
    int resolution;
  };
  // Both known IDs are accepted whatever the grade: the last case logs an unknown grade and
  // VerifyChipID still gives 1. The grade 0xC3 is known for the AD9680, while 0xC0 is not for the
  // AD9234.
  const Case cases[] = {
      {0xC5, 0xC3, 9680, "Detected ADC at SPI address 0A: AD9680, 1250 MSps\n", 0x8D},
      {0xC5, 0x80, 9680, "Detected ADC at SPI address 0A: AD9680, 820 MSps\n", 0x8D},
      {0xCE, 0x50, 9234, "Detected ADC at SPI address 0A: AD9234, 500 MSps\n", 0x8B},
      {0xCE, 0xC0, 9234, "ADC at SPI address 0A signaled unknown speed grade.\n", 0x8B},
  };
  for (const Case& c : cases) {
    // A new driver per case starts without a type, so a result can't be carried over from the case
    // before.
    HWMod_AD9680 adc(&m_chip, &m_logger);
    adc.Init(0x0A);
    m_chip.regs[4] = c.id;
    m_chip.regs[6] = c.grade;
    EXPECT_EQ(adc.VerifyChipID(), 1);
    EXPECT_EQ(adc.GetType(), c.type);
    EXPECT_TRUE(Logged(c.line)) << c.line;
    m_chip.accesses.clear();
    ASSERT_EQ(adc.Setup(false, true), 1);
    const std::vector<Access> writes = m_chip.Writes();
    // The second flag accounts for the first group of three writes and the identified type for the
    // last. Index 39 is therefore the first write of the resolution group.
    ASSERT_EQ(writes.size(), 18u + 3u + 18u + 3u);
    EXPECT_EQ(writes[19], W(0x10C, 0x01));
    EXPECT_EQ(writes[39], W(0x58F, c.resolution));
    EXPECT_EQ(writes.back(), W(0x59F, 0x8D));
  }
}

TEST_F(Ad9680Test, UnidentifiedChipsAreRefusedBySetup) {
  // Never identified: the common registers are written, then refused.
  ASSERT_EQ(m_adc.Setup(false, false), 0);
  // With the second flag off, 18 + 18 common writes remain. The refusal comes after them, so the
  // chip is not left untouched.
  EXPECT_EQ(m_chip.Writes().size(), 36u);
  EXPECT_TRUE(Logged("ADC type not set when trying to set resolution for addr 10\n"));

  m_chip.regs[4] = 0x11;
  // Here 1 means that the identity could be read, not that the chip is known. GetType, still 0,
  // tells the difference.
  EXPECT_EQ(m_adc.VerifyChipID(), 1);
  EXPECT_TRUE(Logged("Expected ADC at SPI address 0A, but target answered with unknown chip ID\n"));
  EXPECT_EQ(m_adc.GetType(), 0);

  // A failed identity read leaves the type unset instead of judging the
  // bytes that never came.
  m_chip.regs[4] = 0xC5;
  m_chip.fail_after = long(m_chip.frames.size()) + 1;
  EXPECT_EQ(m_adc.VerifyChipID(), 0);
  EXPECT_EQ(m_adc.GetType(), 0);
}

TEST_F(Ad9680Test, StatusReadsDelaysAndRegisterTest) {
  EXPECT_EQ(m_adc.VerifyClockDetect(), 1);
  EXPECT_EQ(m_adc.VerifyJesdPllLock(), 1);
  // A failed status read is no clock and no lock.
  m_chip.fail_after = long(m_chip.frames.size());
  EXPECT_EQ(m_adc.VerifyClockDetect(), 0);
  EXPECT_EQ(m_adc.VerifyJesdPllLock(), 0);
  EXPECT_TRUE(Logged("ADC at SPI address 0A signals no input clock detected.\n"));
  EXPECT_TRUE(Logged("ADC at SPI address 0A signals no JESD clock lock.\n"));
  m_chip.fail_after = -1;

  // The code is a signed byte limited to -88 to 87: 0xA8 is 168, and 168 - 256 = -88. Requests far
  // outside the range are clamped and still succeed.
  const std::pair<float, int> delays[] = {{1000.0f, 87}, {-1000.0f, 0xA8}, {0.0f, 0}, {3.4f, 2}};
  for (const auto& [ps, code] : delays) {
    m_chip.accesses.clear();
    ASSERT_EQ(m_adc.SetClockFineDelay(2, ps), 1);
    EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x008, 2), W(0x118, code), W(0x008, 3)})) << ps;
  }
  EXPECT_EQ(m_adc.SetClockFineDelay(0, 1.0f), 0);

  unsigned setup = 0, hold = 0, counter = 0;
  // 0x5A splits into setup 0xA from the low half and hold 0x5 from the high half; of 0x37 the
  // counter keeps the low half, 7.
  m_chip.regs[0x128] = 0x5A;
  m_chip.regs[0x12A] = 0x37;
  ASSERT_EQ(m_adc.ReadSysrefSetupAndHold(&setup, &hold), 1);
  ASSERT_EQ(m_adc.ReadSysrefCounter(&counter), 1);
  EXPECT_EQ(setup, 0xAu);
  EXPECT_EQ(hold, 0x5u);
  EXPECT_EQ(counter, 7u);

  EXPECT_EQ(m_adc.TestWriteRead(), 1);
  // The register now holds 0x01 whatever is written, so the value read back differs from the one
  // sent.
  m_chip.on_write = [](int address, int value) { return address == 0x00A ? 0x01 : value; };
  EXPECT_EQ(m_adc.TestWriteRead(), 0);
  EXPECT_TRUE(Logged("ADC at SPI address 0A failed register read/write test.\n"));
}

} // namespace

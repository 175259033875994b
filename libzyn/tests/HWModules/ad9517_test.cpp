// The link-clock generator against its chip model: register sequences,
// divider and prescaler codes, and the status polls on the fake clock.
#include "ChipModels.h"
#include "HWModules/HWMod_AD9517.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

using namespace zyntest;
using Access = FakeLmkChip::Access;

namespace {

// Builds the expected record of a register write; false marks it as not a read.
Access W(int address, int value) { return {false, address, value}; }

class Ad9517Test : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
    // Chip select 3 is the device number that the frame test expects.
    m_pll.Init(3, false);
  }
  bool Logged(const std::string& text) { return ReadFile(PathOf("trace.log")).find(text) != std::string::npos; }
  ScopedSimClock m_clock;
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  FakeAd9517 m_chip;
  // Declared after m_chip and m_logger, whose addresses it takes: members are built in this order
  // and destroyed in reverse, so the driver does not outlive them.
  HWMod_AD9517 m_pll{&m_chip, &m_logger};
};

TEST_F(Ad9517Test, FramesCarryTheChipSelectAndReadMask) {
  unsigned int value = 0;
  ASSERT_EQ(m_pll.PLLReg(0x1A1, 0x30, false, nullptr), 1);
  ASSERT_EQ(m_pll.PLLReg(0x003, 0, true, &value), 1);
  // The model's content of register 3, which ResetAndIdentity overwrites to provoke an unknown ID.
  EXPECT_EQ(value, 0x53u);
  ASSERT_EQ(m_chip.frames.size(), 2u);
  EXPECT_EQ(m_chip.frames[0].device, 3u);
  EXPECT_EQ(m_chip.frames[0].read_mask, 0u);
  // The address goes out high byte first, so 0x1A1 is 0x01, 0xA1. A read sets the top bit of the
  // first byte, which turns the 0x00 of address 0x003 into 0x80.
  EXPECT_EQ(m_chip.frames[0].tx[0], 0x01);
  EXPECT_EQ(m_chip.frames[0].tx[1], 0xA1);
  EXPECT_EQ(m_chip.frames[1].tx[0], 0x80);
  EXPECT_EQ(m_chip.frames[1].read_mask, 4u);
}

TEST_F(Ad9517Test, ResetAndIdentity) {
  ASSERT_EQ(m_pll.Reset(), 1);
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0, 0x3C), W(0, 0x18)}));
  m_pll.Init(3, true);
  m_chip.accesses.clear();
  ASSERT_EQ(m_pll.Reset(), 1);
  // Init with true changes the final reset value from 0x18 to 0x99, which is 0x18 with bits 7 and
  // 0 added.
  EXPECT_EQ(m_chip.Writes().back(), W(0, 0x99));

  ASSERT_EQ(m_pll.VerifyChipID(), 1);
  EXPECT_TRUE(Logged("PLL detected: AD9517-3\n"));
  m_chip.regs[3] = 0x42;
  EXPECT_EQ(m_pll.VerifyChipID(), 0);
  EXPECT_TRUE(Logged("PLL returned unknown chip ID: 0x42\n"));
}

TEST_F(Ad9517Test, SetupPowersDownOutputsOutsideTheMask) {
  ASSERT_EQ(m_pll.Setup(0x05, false), 1);
  // Mask 0x05 keeps outputs 0 and 2: their registers 0x0F0 and 0x0F4 get 0x08, outputs 1 and 3 get
  // 0x0A, and 4 to 7 get 1. The write to 0x232 is the update that ends the sequence.
  const std::vector<Access> expected = {W(0x017, 0x02), W(0x010, 0x7C), W(0x01B, 0xE0), W(0x01C, 0x01),
                                        W(0x0F0, 0x08), W(0x0F1, 0x0A), W(0x0F4, 0x08), W(0x0F5, 0x0A),
                                        W(0x140, 1),    W(0x141, 1),    W(0x142, 1),    W(0x143, 1),
                                        W(0x232, 1)};
  EXPECT_EQ(m_chip.Writes(), expected);
  // A failed PLL write still sets the outputs, but sends no update.
  m_chip.accesses.clear();
  m_chip.frames.clear();
  m_chip.fail_after = 1;
  EXPECT_EQ(m_pll.Setup(0xFF, true), 0);
  // Two frames for the PLL part and one for each of the eight outputs; an update would be an
  // eleventh.
  EXPECT_EQ(m_chip.frames.size(), 2u + 8u);
}

TEST_F(Ad9517Test, DividersAndTheirCodes) {
  ASSERT_EQ(m_pll.SetDividers(0x123, 7, 0x456, 16, 3), 1);
  // The wide values are split into low and high bytes, so 0x123 becomes 0x23 and 0x01. Prescaler
  // 16 becomes code 5 and VCO divider 3 becomes code 1.
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x011, 0x23), W(0x012, 0x01), W(0x013, 7), W(0x014, 0x56),
                                                  W(0x015, 0x04), W(0x016, 5), W(0x1E0, 1), W(0x1E1, 2),
                                                  W(0x232, 1)}));
  struct Refused {
    unsigned int channel, divider, prescaler, vco;
  };
  // The refused values must be caught before the first register write, so no frame may appear.
  // This loop uses channel and divider, the second one prescaler and vco.
  for (const Refused& r : {Refused{0, 33, 2, 2}, Refused{8, 4, 2, 2}}) {
    m_chip.frames.clear();
    EXPECT_EQ(m_pll.SetChannelDivider(r.channel, r.divider), 0);
    EXPECT_TRUE(m_chip.frames.empty());
  }
  for (const Refused& r : {Refused{0, 0, 3, 2}, Refused{0, 0, 2, 7}}) {
    m_chip.frames.clear();
    EXPECT_EQ(m_pll.SetDividers(1, 1, 1, r.prescaler, r.vco), 0);
    EXPECT_TRUE(m_chip.frames.empty());
  }
  m_chip.accesses.clear();
  ASSERT_EQ(m_pll.SetChannelDivider(4, 4), 1);
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x199, 0x11), W(0x19C, 0x20), W(0x232, 1)}));
  // For dividers from 2 up, each half of the code is a cycle count less one: 3 gives 0x10, that is
  // 2 + 1 cycles, and 32 gives 0xFF, 16 + 16. That makes 32 the largest divider, and 33 is refused
  // above.
  const std::pair<unsigned int, int> codes[] = {{1, 0xFF}, {2, 0x00}, {3, 0x10}, {4, 0x11}, {32, 0xFF}};
  for (const auto& [divider, code] : codes) {
    m_chip.accesses.clear();
    ASSERT_EQ(m_pll.SetChannelDivider(1, divider), 1);
    EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x190, code), W(0x191, 0), W(0x192, 0), W(0x232, 1)}))
        << divider;
  }
  m_chip.accesses.clear();
  // Divider 0 is a valid request, unlike 33.
  ASSERT_EQ(m_pll.SetChannelDivider(7, 0), 1);
  EXPECT_EQ(m_chip.Writes()[1], W(0x1A1, 0x30));
}

TEST_F(Ad9517Test, CalibrationAndLockPollOnTheLibraryClock) {
  // Counted over one shared series of status polls: poll 1 fails, poll 4 ends the calibration,
  // poll 5 still shows no lock and poll 6 does.
  m_chip.vco_reads = 3;
  m_chip.lock_reads = 5;
  ASSERT_EQ(m_pll.Calibrate(), 1);
  EXPECT_EQ(m_clock->WaitedNs(), zyn::kAd9517CalibrationMs * 1000000ull);
  EXPECT_EQ(m_pll.VerifyVCOCal(false), 0); // one read decides
  EXPECT_TRUE(Logged("PLL did not succeed in VCO calibration.\n"));
  ASSERT_EQ(m_pll.VerifyVCOCal(true), 1);
  ASSERT_EQ(m_pll.VerifyLock(true), 1);
  EXPECT_TRUE(Logged("PLL signaled lock detect.\n"));

  // With -1 the model does not signal lock, so the driver has to run through its full number of
  // polls.
  m_chip.lock_reads = -1;
  const uint64_t before = m_clock->WaitedNs();
  EXPECT_EQ(m_pll.VerifyLock(true), 0);
  // There is a wait between polls but none after the last, hence one less than the number of
  // polls. WaitedNs adds up over the whole test, so the difference is compared.
  EXPECT_EQ(m_clock->WaitedNs() - before, (zyn::kAd9517StatusPolls - 1) * zyn::kAd9517StatusPollMs * 1000000ull);
  EXPECT_TRUE(Logged("PLL is not locked.\n"));
  // The model counts status polls from the calibration start on.
  EXPECT_EQ(m_chip.CountReads(0x01F), 1u + 3u + 2u + zyn::kAd9517StatusPolls);
}

} // namespace

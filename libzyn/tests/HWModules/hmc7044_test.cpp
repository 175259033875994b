// The ZYN5 clock generator against its chip model: the register traffic of
// each operation, the divider search, the lock wait on the fake clock and
// the shared access trace.
#include "ChipModels.h"
#include "HWModules/HWMod_HMC7044.h"
#include "LoggedTest.h"
#include "SimClock.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zyntest;
using Access = FakeLmkChip::Access;

namespace {

// Builds an expected write in the model's own record form, where the leading false means "not a
// read", so that it compares directly with the entries of Writes().
Access W(int address, int value) { return {false, address, value}; }

// Adds the simulated clock, the chip model and the driver to the logging fixture. The base SetUp
// runs first, before the driver is used. Init(5) sets the device number expected in the frames.
class Hmc7044Test : public LoggedTest {
protected:
  void SetUp() override {
    LoggedTest::SetUp();
    m_pll.Init(5);
  }
  ScopedSimClock m_clock;
  FakeHmc7044 m_chip;
  HWMod_HMC7044 m_pll{&m_chip, &m_logger};
};

TEST_F(Hmc7044Test, FramesAndMaskedWrites) {
  unsigned int value = 0;
  ASSERT_EQ(m_pll.PLLReg(0x14A, 0x5A, false, nullptr), 1);
  ASSERT_EQ(m_pll.PLLReg(0x078, 0, true, &value), 1);
  EXPECT_EQ(value, 0x51u);
  ASSERT_EQ(m_chip.frames.size(), 2u);
  EXPECT_EQ(m_chip.frames[0].device, 5u);
  EXPECT_EQ(m_chip.frames[0].read_mask, 0u);
  // The address goes out in two bytes, high byte first: 0x14A is 0x01, 0x4A. A read sets the top
  // bit of the first byte, hence 0x80 for 0x078, and its mask 4 has bit 2 set for the third byte,
  // where the value comes back.
  EXPECT_EQ(m_chip.frames[0].tx[0], 0x01);
  EXPECT_EQ(m_chip.frames[0].tx[1], 0x4A);
  EXPECT_EQ(m_chip.frames[1].tx[0], 0x80);
  EXPECT_EQ(m_chip.frames[1].read_mask, 4u);

  m_chip.regs[0x005] = 0x4A;
  m_chip.accesses.clear();
  ASSERT_EQ(m_pll.SetSyncPinMode(3), 1);
  ASSERT_EQ(m_pll.EnableChannelSync(true), 1);
  const std::vector<Access> writes = m_chip.Writes();
  ASSERT_EQ(writes.size(), 15u);
  // Mode 3 replaces the top two bits and keeps the rest: 0x4A becomes 0xCA. The other 14 writes
  // belong to the channel sync, from 0x0C8 to 0x14A. The last one keeps the 0x5A written at the
  // start of the test.
  EXPECT_EQ(writes[0], W(0x005, 0xCA));
  EXPECT_EQ(writes[1], W(0x0C8, 0x40));
  EXPECT_EQ(writes[14], W(0x14A, 0x40 | 0x5A));

  // Refused arguments send nothing.
  m_chip.frames.clear();
  EXPECT_EQ(m_pll.SetSyncPinMode(4), 0);
  EXPECT_EQ(m_pll.SetFeedbackDivider(7), 0);
  EXPECT_EQ(m_pll.SetFeedbackDivider(65536), 0);
  EXPECT_EQ(m_pll.SetClockPrescaler(2, 1), 0);
  // Besides the two values just outside the range, NaN needs its own case: comparisons with it are
  // false, so a plain "below minimum or above maximum" check would let it through.
  for (float f : {0.5f, 500.5f, std::nanf(""), INFINITY})
    EXPECT_EQ(m_pll.SetReferenceFrequency(f), 0) << f;
  EXPECT_TRUE(m_chip.frames.empty());
  EXPECT_TRUE(Logged("Value 7 outside allowed range for PLL2 feedback divider.\n"));
  float mhz = 0;
  ASSERT_EQ(m_pll.GetReferenceFrequency(mhz), 1);
  EXPECT_EQ(mhz, 10.0f);

  m_chip.accesses.clear();
  ASSERT_EQ(m_pll.SetFeedbackDivider(0x1234), 1);
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x033, 1), W(0x035, 0x34), W(0x036, 0x12)}));
}

TEST_F(Hmc7044Test, IdentityAndScratchTest) {
  ASSERT_EQ(m_pll.VerifyChipID(), 1);
  EXPECT_TRUE(Logged("PLL detected: HMC7044\n"));
  ASSERT_EQ(m_pll.TestWriteRead(), 1);
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x008, 0xFF), W(0x008, 0)}));

  m_chip.regs[0x079] = 0x17;
  EXPECT_EQ(m_pll.VerifyChipID(), 0);
  // The ID is put together with the lowest address as the lowest byte: 0x51 from 0x078, the
  // altered 0x17 from 0x079 and 0x30 from 0x07A.
  EXPECT_TRUE(Logged("PLL returned unknown chip ID: 301751\n"));
  // Bit 0 of 0x008 is stuck at 1. The 0xFF pattern still reads back correctly, so it takes the
  // write of 0 to expose the fault.
  m_chip.on_write = [](int address, int value) { return address == 0x008 ? value | 1 : value; };
  EXPECT_EQ(m_pll.TestWriteRead(), 0);
  EXPECT_TRUE(Logged("PLL failed register read/write test.\n"));
}

TEST_F(Hmc7044Test, SetupWritesTheTableThenSyncsAndAlwaysSettles) {
  const uint64_t before = m_clock->WaitedNs();
  ASSERT_EQ(m_pll.Setup(), 1);
  EXPECT_EQ(m_clock->WaitedNs() - before, 70000000u);
  const std::vector<Access> writes = m_chip.Writes();
  ASSERT_EQ(writes.size(), 93u + 2u);
  EXPECT_EQ(writes[0], W(0x09F, 0x4D));
  EXPECT_EQ(writes[92], W(0x14A, 0x00));
  // The sync request raises and drops bit 7 of 0x001 (left 0x40 by the table).
  EXPECT_EQ(writes[93], W(0x001, 0xC0));
  EXPECT_EQ(writes[94], W(0x001, 0x40));

  FakeHmc7044 failing;
  // Three frames pass and the fourth fails. This model records the failed frame too, hence the
  // count of 4. The settling time of 70 ms is spent even though the set-up failed.
  failing.fail_after = 3;
  HWMod_HMC7044 pll(&failing, &m_logger);
  const uint64_t start = m_clock->WaitedNs();
  EXPECT_EQ(pll.Setup(), 0);
  EXPECT_EQ(failing.frames.size(), 4u);
  EXPECT_EQ(m_clock->WaitedNs() - start, 70000000u);
}

TEST_F(Hmc7044Test, Pll1DividersFromTheReferenceOrTheOverride) {
  // Without an override, N is the first value for which N * f / 100 is close enough to a whole
  // number, which becomes R, and LOS_N equals N. The 122.88 MHz row shows that the match has a
  // tolerance.
  struct Case {
    float mhz;
    int n, r, los; // 0: no override
    unsigned exp_n, exp_r, exp_los;
  } cases[] = {
      {10.0f, 0, 0, 0, 10, 1, 10},   // first N with an integral N*f/100
      {100.0f, 0, 0, 0, 1, 1, 1},
      {122.88f, 0, 0, 0, 118, 145, 118}, // 118 * 1.2288 = 144.998
      {10.0f, 20, 2, 0, 20, 2, 10},  // LOS_N 0 stands for 10
      {10.0f, 300, 3, 7, 300, 3, 7},
  };
  for (const Case& c : cases) {
    // A new driver for each row keeps an earlier reference or override from leaking into the next
    // one.
    HWMod_HMC7044 pll(&m_chip, &m_logger);
    ASSERT_EQ(pll.SetReferenceFrequency(c.mhz), 1);
    if (c.n)
      pll.OverridePll1Dividers(c.n, c.r, c.los);
    m_chip.accesses.clear();
    ASSERT_EQ(pll.ApplyReferenceFrequency(), 1) << c.mhz;
    // N is split over two registers, the upper six bits first: 300 is 0x12C, so 0x027 gets 1 and
    // 0x026 gets 0x2C.
    EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x027, int(c.exp_n >> 8) & 0x3F), W(0x026, int(c.exp_n & 0xFF)),
                                                    W(0x01F, int(c.exp_r)), W(0x020, int(c.exp_los))}))
        << c.mhz << " " << c.n;
  }
  EXPECT_TRUE(Logged("with N= 20 and R=  2 (LOS_N= 10).\n"));

  // The override's default triple switches it off again.
  m_pll.OverridePll1Dividers(20, 2, 0);
  m_pll.OverridePll1Dividers(10, 1, 10);
  ASSERT_EQ(m_pll.SetReferenceFrequency(100.0f), 1);
  m_chip.accesses.clear();
  ASSERT_EQ(m_pll.ApplyReferenceFrequency(), 1);
  EXPECT_EQ(m_chip.Writes()[1], W(0x026, 1));
}

TEST_F(Hmc7044Test, WaitForLockResetsTwiceThenGivesUp) {
  m_chip.lock_reads = -1;
  const uint64_t before = m_clock->WaitedNs();
  EXPECT_EQ(m_pll.WaitForLock(), 0);
  EXPECT_EQ(m_chip.soft_resets, 2);
  // 90 polls of 10 ms make 900 ms for the whole call, so the two soft resets add no waiting of
  // their own.
  EXPECT_EQ(m_clock->WaitedNs() - before, 90u * 10000000u);
  EXPECT_TRUE(Logged("PLL2+PLL1 lock time: 90.\n"));
  EXPECT_TRUE(Logged("PLL failed to lock. Is reference clock signal properly setup and connected?\n"));
  EXPECT_TRUE(Logged("PLL1 lock detect   : 0\n"));
  EXPECT_EQ(m_logger.GetLastError(), 0x3701u);
  EXPECT_TRUE(Logged("ERROR_CODE_PLL_ERROR_PLL1_NOT_LOCKED"));

  FakeHmc7044 chip;
  // Three reads come back unlocked and the fourth locked, which is the 4 in the logged lock time;
  // no reset is needed. The dead chip further down ends the wait at its first failed frame instead
  // of being polled on.
  chip.lock_reads = 3;
  HWMod_HMC7044 pll(&chip, &m_logger);
  EXPECT_EQ(pll.WaitForLock(), 1);
  EXPECT_EQ(chip.soft_resets, 0);
  EXPECT_TRUE(Logged("PLL2+PLL1 lock time: 4.\n"));
  EXPECT_TRUE(Logged("PLL signaled lock detect.\n"));

  FakeHmc7044 dead;
  dead.fail_after = 0;
  HWMod_HMC7044 silent(&dead, &m_logger);
  EXPECT_EQ(silent.WaitForLock(), 0);
  EXPECT_EQ(dead.frames.size(), 1u);
}

TEST_F(Hmc7044Test, StatusChecks) {
  m_chip.lock_reads = -1;
  EXPECT_EQ(m_pll.VerifyLockStatus(ZYN_TRACE_LEVEL_WARNING, true, true), 0);
  EXPECT_TRUE(Logged("PLL1 FSM State      = 000.\n"));
  EXPECT_TRUE(Logged("PLL2 exit lock detect check failed.\n"));
  // With both flags false the result is 1 although the chip is still unlocked: the flags decide
  // which checks count.
  EXPECT_EQ(m_pll.VerifyLockStatus(ZYN_TRACE_LEVEL_WARNING, false, false), 1);
  m_chip.lock_reads = 0;
  EXPECT_EQ(m_pll.VerifyLockStatus(ZYN_TRACE_LEVEL_ERROR, true, true), 1);
  bool locked = false;
  ASSERT_EQ(m_pll.IsLocked(locked), 1);
  EXPECT_TRUE(locked);

  EXPECT_EQ(m_pll.VerifySync(), 1);
  m_chip.synced = false;
  EXPECT_EQ(m_pll.VerifySync(), 0);
  EXPECT_EQ(m_logger.GetLastError(), 0x3702u);

  int status = -1;
  m_chip.regs[0x085] = 0x08;
  ASSERT_EQ(m_pll.CheckReferenceClockStatus(&status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Logged("PLL1 Loss Of Signal = 1 (active ref clock).\n"));
  // The register still holds 0x08, yet the status changes from 0 to 1, so the result depends on
  // the divider override as well as on the chip. The return value tells something else, namely
  // whether the read worked.
  m_pll.OverridePll1Dividers(12, 1, 12);
  ASSERT_EQ(m_pll.CheckReferenceClockStatus(&status), 1);
  EXPECT_EQ(status, 1);
  m_chip.fail_after = long(m_chip.frames.size());
  EXPECT_EQ(m_pll.CheckReferenceClockStatus(&status), 0);
  EXPECT_TRUE(Logged("PLL1 reference clock status check failed.\n"));
}

TEST_F(Hmc7044Test, RegisterDumpIsSharedByInstancesUntilDisabled) {
  const std::string folder = PathOf("");
  ASSERT_EQ(HWMod_HMC7044::EnableRegisterFileDump(folder.c_str()), 1);
  FakeHmc7044 other_chip;
  HWMod_HMC7044 other(&other_chip, &m_logger);
  unsigned int value = 0;
  // The trace is switched by static calls, so accesses through two separate drivers end up in one
  // file, in call order. The address is printed with four hex digits and the value with two.
  m_pll.PLLReg(0x008, 0xAB, false, nullptr);
  other.PLLReg(0x07A, 0, true, &value);
  m_chip.fail_after = long(m_chip.frames.size());
  m_pll.PLLReg(0x009, 0x01, false, nullptr); // failed: not traced
  HWMod_HMC7044::DisableRegisterFileDump();
  m_pll.PLLReg(0x00A, 0x01, false, nullptr);
  EXPECT_EQ(ReadFile(PathOf("hmc7044_register_dump.csv")), "Address, Value, R/W\n0x0008, 0xab, W\n0x007a, 0x30, R\n");
  EXPECT_EQ(HWMod_HMC7044::EnableRegisterFileDump(PathOf("missing/").c_str()), 0);
}

} // namespace

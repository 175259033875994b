// The fixed-sequence LMK04821 drivers of the Gen7 boards and the ZYN6
// against the clock-chip model: sequences, the PLL1 and PLL2 divider
// planning, the setters' apply flag and the lock polls on the fake clock.
#include "ChipModels.h"
#include "HWModules/HWMod_LMK04821.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

using namespace zyntest;
using Access = FakeLmkChip::Access;

namespace {

// Expected write in the model's record form; the leading false marks it as not a read.
Access W(int address, int value) { return {false, address, value}; }

// Runs two drivers, as devices 2 and 1, on one chip model and one logger. Register contents and
// recorded traffic are therefore shared between them, and a test that needs the traffic of a
// single call clears the record first. The model, the logger and the clock are declared before the
// drivers, so they exist for as long as the drivers do.
class Lmk04821Test : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
    m_pll.Init(2);
    m_zyn6.Init(1);
  }
  std::string Log() { return ReadFile(PathOf("trace.log")); }
  bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }
  // Value of the last write to address in the traffic since the last clear.
  int Written(int address) const { return m_chip.LastWrite(address); }
  // Empties the traffic record only. Registers, failure settings and the values stored in the
  // drivers carry over, and later steps of several tests build on them.
  void Clear() {
    m_chip.accesses.clear();
    m_chip.frames.clear();
  }
  ScopedSimClock m_clock;
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  FakeLmkChip m_chip{36};
  HWMod_LMK04821 m_pll{&m_chip, &m_logger};
  HWMod_LMK04821_ZYN6 m_zyn6{&m_chip, &m_logger};
};

TEST_F(Lmk04821Test, IdentityResetAndRegisterTest) {
  ASSERT_EQ(m_pll.VerifyChipID(), 1);
  EXPECT_TRUE(Logged("PLL detected: LMK04821\n"));
  EXPECT_EQ(m_chip.frames[0].device, 2u);
  ASSERT_EQ(m_pll.Reset(), 1);
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x000, 0x80), W(0x149, 0x0B)}));
  ASSERT_EQ(m_zyn6.Reset(), 1);
  EXPECT_EQ(m_chip.Writes().back(), W(0x15F, 0x3B));
  EXPECT_EQ(m_pll.TestWriteRead(), 1);

  // The unknown ID is logged as D05C because 0x004 supplies the high byte 0xD0 and 0x005 the low
  // byte.
  m_chip.regs[5] = 0x5C;
  EXPECT_EQ(m_pll.VerifyChipID(), 0);
  EXPECT_TRUE(Logged("PLL returned unknown chip ID\n"));
  EXPECT_EQ(m_zyn6.VerifyChipID(), 0);
  EXPECT_TRUE(Logged("PLL returned unknown chip ID D05C\n"));
  // Whatever is written to 0x15D is stored as 0x7F, so the value read back cannot match the test
  // pattern.
  m_chip.on_write = [](int address, int value) { return address == 0x15D ? 0x7F : value; };
  EXPECT_EQ(m_pll.TestWriteRead(), 0);
  EXPECT_TRUE(Logged("PLL failed register read/write test.\n"));
}

TEST_F(Lmk04821Test, SetupWritesTheSettingsIntoTheSequence) {
  m_pll.SetPLL1Input(1, false);
  m_pll.SetPrescalerDivider(3, false);
  m_pll.SetPll2NDivider(0x12345, false);
  m_pll.SetPll2RDivider(300, false);
  EXPECT_TRUE(m_chip.frames.empty()); // stored only
  ASSERT_EQ(m_pll.Setup(), 1);
  const std::vector<Access> writes = m_chip.Writes();
  EXPECT_EQ(writes.front(), W(0x002, 0x00));
  EXPECT_EQ(writes.back(), W(0x143, 0x52));
  EXPECT_EQ(writes.size(), 1u + 31u + 1u + 6u + 1u + 7u + 1u + 11u + 4u + 2u + 2u + 5u + 2u + 1u + 3u + 5u + 3u + 7u + 1u);
  EXPECT_EQ(Written(0x138), 0x2C);
  EXPECT_EQ(Written(0x147), 0x1A);
  // Dividers wider than a byte are split with the high part at the lower address: R = 300 is
  // 0x12C, so 0x160 gets 0x01 and 0x161 gets 0x2C. N = 0x12345 takes three registers, 0x01, 0x23
  // and 0x45, and the feedback copy ending at 0x168 holds the same N on this path.
  EXPECT_EQ(Written(0x160), 0x01);
  EXPECT_EQ(Written(0x161), 0x2C);
  EXPECT_EQ(Written(0x162), 3 << 5);
  EXPECT_EQ(Written(0x163), 0x01);
  EXPECT_EQ(Written(0x164), 0x23);
  EXPECT_EQ(Written(0x168), 0x45);
  EXPECT_EQ(m_clock->WaitedNs(), zyn::kLmkFeedbackSettleMs * 1000000ull);

  // Feedback through the mux: N of the feedback is 1, OSCin range bits in.
  Clear();
  ASSERT_EQ(m_pll.SetOscillatorInFrequencyRange(100.0f, false), 1);
  ASSERT_EQ(m_pll.SetPLL2FeedbackPath(1, false), 1);
  ASSERT_EQ(m_pll.SetClkin1DirectClock(true, false), 1);
  ASSERT_EQ(m_pll.Setup(), 1);
  EXPECT_EQ(Written(0x13F), 0x1D);
  EXPECT_EQ(Written(0x147), 0x02);
  EXPECT_EQ(Written(0x138), 0x4C);
  // The prescaler and the oscillator range share this register: 3 << 5 is 0x60, and range 1 at bit
  // 2 adds 0x04.
  EXPECT_EQ(Written(0x162), (3 << 5) | (1 << 2));
  EXPECT_EQ(Written(0x168), 0x01);
  // The N set earlier is still stored and written here; the mux path changes just the feedback
  // copy.
  EXPECT_EQ(Written(0x165), 0x45);

  // A failed write ends the sequence.
  Clear();
  // Forty frames pass and the next one fails. The failed frame is recorded as well, hence 41.
  m_chip.fail_after = 40;
  EXPECT_EQ(m_pll.Setup(), 0);
  EXPECT_EQ(m_chip.frames.size(), 41u);
}

TEST_F(Lmk04821Test, SettersWriteOnlyWhenApplied) {
  ASSERT_EQ(m_pll.SetPLL2FeedbackPath(1), 1);
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x13F, 0x1D), W(0x166, 0), W(0x167, 0), W(0x168, 1)}));
  EXPECT_EQ(m_pll.GetPLL2FeedbackPath(), 1);
  Clear();
  ASSERT_EQ(m_pll.SetClkin1DirectClock(true), 1);
  ASSERT_EQ(m_pll.EnableRefOut(true), 1);
  // Register 0x138 is built from two settings. The direct clock makes it 0x4C, and enabling the
  // reference output changes the low digit to 8 while the 0x40 stays.
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x147, 0x02), W(0x138, 0x4C), W(0x138, 0x48)}));
  Clear();
  ASSERT_EQ(m_pll.SetPrescalerDivider(4), 1);
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x162, 4 << 5)})); // path 1, range 0
  EXPECT_EQ(m_pll.SetPrescalerDivider(9), 0);
  EXPECT_EQ(m_pll.SetPLL1Input(2), 0);
  EXPECT_EQ(m_pll.SetClkin(3), 0);
  EXPECT_EQ(m_pll.SetPLL2FeedbackPath(2), 0);
  // R has 14 bits, so 16384 is the first value too large, and a divider of 0 is refused too.
  for (unsigned r : {0u, 16384u}) {
    EXPECT_EQ(m_pll.SetPll2RDivider(r), 0);
    EXPECT_TRUE(Logged("R divider (" + std::to_string(r) + ") out of range [1-16383]. \n"));
  }
  Clear();
  // The largest N, 18 bits wide: two bits in the first register and eight in each of the other
  // two, written to both the main and the feedback set.
  ASSERT_EQ(m_pll.SetPll2NDivider(0x3FFFF), 1);
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x163, 3), W(0x164, 0xFF), W(0x165, 0xFF), W(0x166, 3),
                                                  W(0x167, 0xFF), W(0x168, 0xFF)}));
  EXPECT_EQ(m_pll.SetStatusPinFunction(3, 1), 0);
  ASSERT_EQ(m_pll.SetStatusPinFunction(2, 5), 1);
  // The function number sits above the low three bits: 5 << 3 is 40, plus 3 makes 43.
  EXPECT_EQ(Written(0x16E), 43);

  // A setter whose write fails keeps the old value.
  m_chip.fail_after = long(m_chip.frames.size());
  EXPECT_EQ(m_pll.SetPLL2FeedbackPath(0), 0);
  EXPECT_EQ(m_pll.GetPLL2FeedbackPath(), 1);
}

TEST_F(Lmk04821Test, Pll1DividersFromTheReference) {
  // R is N * f / 10, with the first N that makes it whole: at 12.5 MHz, N = 4 gives 4 * 12.5 / 10
  // = 5. Here R goes to both 0x154 and 0x156.
  const std::pair<float, std::pair<int, int>> cases[] = {{10.0f, {1, 1}}, {12.5f, {4, 5}}, {100.0f, {1, 10}}};
  for (const auto& [mhz, nr] : cases) {
    Clear();
    ASSERT_EQ(m_pll.SetExternalReferenceFrequency(mhz), 1);
    ASSERT_EQ(m_pll.ApplyPLL1ExternalReferenceFrequency(), 1);
    EXPECT_EQ(Written(0x15A), nr.first) << mhz;
    EXPECT_EQ(Written(0x154), nr.second) << mhz;
    EXPECT_EQ(Written(0x156), nr.second) << mhz;
  }
  EXPECT_TRUE(Logged("Search for PLL1 dividers based on selected reference frequency of 12.500MHz succeeded with "
                     "N=  4 and R=  5.\n"));
  Clear();
  // The override wins over the reference, which is still 100 MHz from the last case. N = 300 also
  // shows the split into 0x159 and 0x15A.
  m_pll.OverridePll1Dividers(300, 7);
  ASSERT_EQ(m_pll.ApplyPLL1ExternalReferenceFrequency(), 1);
  EXPECT_EQ(Written(0x159), 1);
  EXPECT_EQ(Written(0x15A), 300 & 0xFF);
  EXPECT_EQ(Written(0x154), 7);
  EXPECT_TRUE(Logged("Overriding PLL1 dividers"));

  for (float mhz : {0.5f, 501.0f}) {
    EXPECT_EQ(m_pll.SetExternalReferenceFrequency(mhz), 0);
    EXPECT_TRUE(Logged("Reference frequency out of range (Allowed is 1 - 500 MHz)\n"));
  }
  EXPECT_TRUE(Logged("Set external reference frequency to 100.00 MHz\n"));
}

TEST_F(Lmk04821Test, Pll2DividersForTheTarget) {
  EXPECT_EQ(m_pll.SetTargetSampleRate(973.9f), 0);
  EXPECT_TRUE(Logged("Target sample rate out of range (Allowed is 974 - 1000 MHz)\n"));
  // Prescaler 3 wins only with a smaller R: 990 MHz from 10 MHz is 2 x 99 / 2
  // or 3 x 33 / 1.
  ASSERT_EQ(m_pll.SetTargetSampleRate(990.0f), 1);
  ASSERT_EQ(m_pll.ApplyPLL2TargetFrequency(true), 1);
  EXPECT_EQ(Written(0x162), 3 << 5);
  EXPECT_EQ(Written(0x165), 33);
  EXPECT_EQ(Written(0x161), 1);
  EXPECT_TRUE(Logged(" succeeded with PS=  3, N= 33 and R=  1.\n"));

  // Without search: 10 MHz steps only, 1000 MHz only.
  ASSERT_EQ(m_pll.SetExternalReferenceFrequency(25.0f), 1);
  ASSERT_EQ(m_pll.SetPLL2ReferenceFrequency(1), 1);
  EXPECT_EQ(m_pll.ApplyPLL2TargetFrequency(false), 0);
  EXPECT_TRUE(Logged("Reference frequency specified (   25.00MHz)is not divisible by 10MHz.\n"));
  ASSERT_EQ(m_pll.SetExternalReferenceFrequency(100.0f), 1);
  ASSERT_EQ(m_pll.SetPLL2ReferenceFrequency(1), 1);
  EXPECT_EQ(m_pll.ApplyPLL2TargetFrequency(false), 0);
  EXPECT_TRUE(Logged("Target frequency (  990.00MHz) cannot be achieved in this mode.\n"));
  // The one target reached without a search: 100 MHz / R 10 gives 10 MHz, and 10 * N 50 *
  // prescaler 2 gives 1000 MHz.
  ASSERT_EQ(m_pll.SetTargetSampleRate(1000.0f), 1);
  Clear();
  ASSERT_EQ(m_pll.ApplyPLL2TargetFrequency(false), 1);
  EXPECT_EQ(Written(0x162), 2 << 5);
  EXPECT_EQ(Written(0x165), 50);
  EXPECT_EQ(Written(0x161), 10);
  EXPECT_EQ(m_pll.SetPLL2ReferenceFrequency(2), 0);
}

TEST_F(Lmk04821Test, LockPollsAndFlags) {
  m_chip.regs[0x183] = 0;
  EXPECT_EQ(m_pll.VerifyPLL2Lock(false), 0);
  EXPECT_EQ(m_chip.CountReads(0x183), 1u);
  EXPECT_EQ(m_logger.GetLastError(), 0x3701u);
  EXPECT_TRUE(Logged("PLL2 is not locked. Does Reference Clock signal with correct frequency exist and is connected?\n"));

  m_chip.regs[0x182] = 0x04;
  m_chip.regs[0x184] = 0x02;
  EXPECT_EQ(m_pll.VerifyPLL1Lock(true), 0);
  EXPECT_EQ(m_chip.CountReads(0x182), zyn::kLmkLockPolls);
  // There is one wait fewer than there are polls, since nothing is waited for after the last read.
  // The count runs from the start of the test, so the PLL2 check without polling added no wait.
  EXPECT_EQ(m_clock->WaitedNs(), (zyn::kLmkLockPolls - 1) * zyn::kLmkLockPollMs * 1000000ull);
  EXPECT_TRUE(Logged("PLL1 is not locked (0x182=04, 0x184=02).\n"));
  EXPECT_EQ(m_logger.GetLastError(), 0x3700u);
  EXPECT_EQ(m_zyn6.VerifyPLL1Lock(false), 0);
  EXPECT_TRUE(Logged("PLL1 is not locked.\n"));

  int polls = 0;
  // The first two reads of 0x183 stay unlocked and the third reports lock, so the call has to keep
  // polling to succeed.
  m_chip.on_read = [&](int address, int& value) {
    if (address == 0x183 && ++polls >= 3)
      value = 0x02;
  };
  ASSERT_EQ(m_zyn6.VerifyPLL2Lock(true), 1);
  EXPECT_TRUE(Logged("PLL2 signaled lock detect.\n"));
  // The hook refers to the local variable polls, which the model outlives, so it is removed before
  // the test ends.
  m_chip.on_read = nullptr;

  // Starting from 9 shows that the call really writes its result, and that the result is a plain 1
  // instead of the raw register bits.
  unsigned flag = 9;
  ASSERT_EQ(m_pll.ReadPLL1DLDLostFlag(&flag), 1);
  EXPECT_EQ(flag, 1u);
  unsigned los = 9;
  ASSERT_EQ(m_pll.ReadLossOfSignal(1, &los), 1);
  EXPECT_EQ(los, 1u);
  EXPECT_EQ(m_pll.ReadLossOfSignal(2, &los), 0);
  // A failed flag read is a failure, not a flag.
  m_chip.fail_after = long(m_chip.frames.size());
  EXPECT_EQ(m_pll.ReadPLL2DLDLostFlag(&flag), 0);
}

TEST_F(Lmk04821Test, Zyn6OutputsAndSequence) {
  ASSERT_EQ(m_zyn6.SetupOutput(8, true, true, 0, false, 0, 900), 1);
  // Output pairs: 0x100 + 8 per pair.
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x120, 0x60), W(0x121, 0x55), W(0x123, 2), W(0x124, 0x22),
                                                  W(0x125, 0x13), W(0x126, 0xF0), W(0x127, 0x11)}));
  Clear();
  // Output 3 belongs to pair 1, so its registers start at 0x108. With a last argument of 0 the
  // delay register at offset 5 gets a plain 0, while 900 gave 0x13 for output 8.
  ASSERT_EQ(m_zyn6.SetupOutput(3, true, false, 1, true, 50, 0), 1);
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x108, 0x61), W(0x109, 0x55), W(0x10B, 22), W(0x10C, 0x22),
                                                  W(0x10D, 0), W(0x10E, 5), W(0x10F, 0x55)}));
  Clear();
  // An output that is switched off needs a single write, 0xFF at offset 6 of its pair: output 12
  // is in pair 6, so 0x130 + 6.
  ASSERT_EQ(m_zyn6.SetupOutput(12, false, false, 4, false, 0, 0), 1);
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x136, 0xFF)}));
  Clear();
  // Touches nothing but the delay register of the output's pair. 600 gives 0x11, two less than the
  // 0x13 for 900.
  ASSERT_EQ(m_zyn6.SetSDCLKDelay(3, 600), 1);
  EXPECT_EQ(m_chip.Writes(), (std::vector<Access>{W(0x10D, 0x11)}));

  Clear();
  m_zyn6.SetPLL1Input(1);
  m_zyn6.SetPll1NDivider(0x101);
  ASSERT_EQ(m_zyn6.Setup(), 1);
  EXPECT_EQ(Written(0x138), 0x10);
  EXPECT_EQ(Written(0x147), 0x1A);
  EXPECT_EQ(Written(0x159), 1);
  EXPECT_EQ(Written(0x15A), 1);
  EXPECT_EQ(Written(0x168), 0x64);
  EXPECT_EQ(Written(0x136), 0xFF); // output 12 off
  EXPECT_EQ(Written(0x125), 0x13); // outputs 8 and 10 at 900 ps
  EXPECT_EQ(Written(0x12D), 0x13);
  EXPECT_EQ(m_chip.Writes().back(), W(0x143, 0x52));
  ASSERT_EQ(m_zyn6.EnableRefOut(true), 1);
  // Enabling the reference output adds bit 0 to the 0x10 that the set-up wrote.
  EXPECT_EQ(m_chip.Writes().back(), W(0x138, 0x11));
}

TEST_F(Lmk04821Test, DeepDebugLogsEveryAccess) {
  m_pll.SetDeepDebug(true);
  unsigned value = 0;
  m_pll.PLLReg(0x15D, 0x3C, false, nullptr);
  m_pll.PLLReg(0x004, 0, true, &value);
  // Addresses are padded to three hex digits and values to two. The read line starts with a space,
  // which lines it up with the longer word Write.
  EXPECT_TRUE(Logged("WritePLLReg(0x15D)=0x3C\n"));
  EXPECT_TRUE(Logged(" ReadPLLReg(0x004)=0xD0\n"));
}

} // namespace

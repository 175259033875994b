// The LMK0482x driver against its chip model: identification, framing,
// reset, register test, the register image and its overrides, run-time
// controls and the lock wait on the fake clock.
#include "LmkRig.h"

#include "ZYNConstants.h"
#include "base/GenMod_Register.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace zyntest;
using Access = FakeLmkChip::Access;
using Lmk = HWMod_LMK0482x_generic;

namespace {

// Expected bus accesses, built in the field order of Access with the read flag first. For a read
// the value is what the chip returned.
Access W(int address, int value) { return {false, address, value}; }
Access R(int address, int value) { return {true, address, value}; }

// The product bytes and the revision must match as a pair: 112 is known with 0x63D1 but refused
// with 0xD05B. The last row shows both bytes joined in the message, 0x12 and 0x34 as 1234.
TEST_F(LmkTest, IdentifiesEachChipAndRefusesUnknownOnes) {
  struct Case {
    int id0, id1, revision, result;
    const char* text;
    int vco0_min, vco1_max;
  } cases[] = {
      {0xD0, 0x5B, 36, 1, "PLL detected: LMK04821\n", 1930, 3080},
      {0xD0, 0x5B, 37, 1, "PLL detected: LMK04826B\n", 1840, 2505},
      {0xD0, 0x5B, 32, 1, "PLL detected: LMK04828B\n", 2370, 3080},
      {0x63, 0xD1, 112, 1, "PLL detected: LMK04832\n", 2440, 3255},
      {0xD0, 0x5B, 112, 0, "Unknown PLL IC version: 112\n", 0, 0},
      {0x63, 0xD1, 36, 0, "Unknown PLL IC version: 36\n", 0, 0},
      {0x12, 0x34, 36, 0, "PLL returned unknown product identifier 1234\n", 0, 0},
  };
  for (const Case& c : cases) {
    // Each row gets its own chip and driver, because the identification registers must be changed
    // before ReadPllType looks at them.
    FakeLmkChip chip(c.revision);
    chip.regs[4] = c.id0;
    chip.regs[5] = c.id1;
    BoardLmk lmk(&chip, &m_logger);
    EXPECT_EQ(lmk.ReadPllType(), c.result) << c.text;
    EXPECT_TRUE(Logged(c.text)) << c.text;
    // The VCO limits in the refused rows are fillers and are not compared.
    if (c.result) {
      EXPECT_EQ(lmk.m_vco0_min, c.vco0_min);
      EXPECT_EQ(lmk.m_vco1_max, c.vco1_max);
      EXPECT_EQ(lmk.m_pll_type, c.revision);
    }
  }
}

// A frame is three bytes: the read flag 0x80 with the high address bits, the low address byte,
// then the data. Reading 0x13F therefore sends 0x81, 0x3F and a zero that clocks the answer in.
TEST_F(LmkTest, FramesReadsAndWritesOnItsChipSelect) {
  Make(32);
  m_chip->regs[0x13F] = 0xA5;
  int value = 0;
  ASSERT_EQ(m_lmk->Read(0x13F, &value), 1);
  EXPECT_EQ(value, 0xA5);
  ASSERT_EQ(m_lmk->Write(0x123, 0x5A), 1);
  // One frame per transfer, and none left over from Make.
  ASSERT_EQ(m_chip->frames.size(), 2u);
  const auto& rd = m_chip->frames[0];
  EXPECT_EQ(std::vector<int>({rd.tx[0], rd.tx[1], rd.tx[2]}), std::vector<int>({0x81, 0x3F, 0}));
  // Bit 2 marks the third byte as the one that is read back.
  EXPECT_EQ(rd.read_mask, 4u);
  EXPECT_EQ(rd.device, 3u);
  const auto& wr = m_chip->frames[1];
  EXPECT_EQ(std::vector<int>({wr.tx[0], wr.tx[1], wr.tx[2]}), std::vector<int>({0x01, 0x23, 0x5A}));
  EXPECT_EQ(wr.read_mask, 0u);
  EXPECT_EQ(wr.mode + wr.hold, 0u);
}

// The LMK takes the mask bits from the new value; the Gen4 register write
// keeps the mask bits of the old one.
TEST_F(LmkTest, MaskConventionsTakeHereAndKeepOnGen4Registers) {
  // With old 0xA5, new 0x3C and mask 0x0F, the LMK write gives 0xA0 | 0x0C = 0xAC, while
  // KeepMasked gives 0x05 | 0x30 = 0x35. Swapping the two conventions would change the wrong bits
  // without an error.
  Make(32);
  m_chip->regs[0x139] = 0xA5;
  ASSERT_EQ(m_lmk->Write(0x139, 0x3C, 0x0F), 1);
  EXPECT_EQ(m_chip->regs[0x139], 0xAC);
  EXPECT_EQ(zyn::KeepMasked(0xA5, 0x0F, 0x3C), 0x35u);
  // Cleared so that the next check sees the zero-mask write alone. That write succeeds without
  // even a read.
  m_chip->accesses.clear();
  EXPECT_EQ(m_lmk->Write(0x139, 0x3C, 0), 1);
  EXPECT_TRUE(m_chip->accesses.empty());
}

// The reset bit 0x80 has to go out first, since a reset after the other writes would undo them.
// The second argument of Init selects four-wire SPI; without it the 0x10 write and the status pin
// setting at 0x15F drop out.
TEST_F(LmkTest, ResetOnFourWireSpiRoutesReadBackToTheStatusPin) {
  Make(32);
  m_lmk->Init(3, true);
  ASSERT_EQ(m_lmk->Reset(), 1);
  EXPECT_EQ(m_chip->Writes(), std::vector<Access>({W(0, 0x80), W(0, 0x10), W(2, 0), W(0x15F, 7 * 8 + 3)}));
  m_chip->accesses.clear();
  m_lmk->Init(3, false);
  ASSERT_EQ(m_lmk->Reset(), 1);
  EXPECT_EQ(m_chip->Writes(), std::vector<Access>({W(0, 0x80), W(2, 0)}));
  // fail_after counts frames from the chip's creation, so the current count makes the very next
  // transfer fail.
  m_chip->fail_after = long(m_chip->frames.size());
  EXPECT_EQ(m_lmk->Reset(), 0);
}

// Three patterns are written and read back in turn: all ones, alternating bits, all zeros. The
// test ends at the first pattern that does not come back.
TEST_F(LmkTest, RegisterTestReportsTheFirstMismatchOrFailedTransfer) {
  Make(32);
  ASSERT_EQ(m_lmk->TestWriteRead(), 1);
  EXPECT_EQ(m_chip->accesses, std::vector<Access>({W(0x15D, 0xFF), R(0x15D, 0xFF), W(0x15D, 0x55), R(0x15D, 0x55),
                                                   W(0x15D, 0x00), R(0x15D, 0x00)}));
  // Bit 1 is stuck high. 0xFF survives that, so the first mismatch is the second pattern, 0x55
  // read as 0x57.
  m_chip->on_write = [](int, int value) { return value | 0x02; };
  EXPECT_EQ(m_lmk->TestWriteRead(), 0);
  EXPECT_TRUE(Logged("PLL failed register read/write test - wrote 0x55, read 57\n"));
  m_chip->on_write = nullptr;
  // The allowance of one frame lets the first write through and fails its read-back, which gives
  // the message without values.
  m_chip->fail_after = long(m_chip->frames.size()) + 1;
  EXPECT_EQ(m_lmk->TestWriteRead(), 0);
  EXPECT_TRUE(Logged("PLL failed register read/write test.\n"));
}

// The limit applies to the product of pair divider and channel divider: 512 * 2 = 1024 is one past
// 1023, and 11 * 3 = 33 one past 32. A divider of 0 means bypass.
TEST_F(LmkTest, PairEncodingRefusesWhatTheChipCannotDo) {
  struct Case {
    int revision, divider, multiplier, dclk_format, dclk_delay, sdclk_delay;
    const char* text;
  } cases[] = {
      {112, 512, 2, 0, 0, 0, "Attempted to set channel divider 1024, above maximum of 1023.\n"},
      {32, 11, 3, 0, 0, 0, "Attempted to set channel divider 33, above maximum of 32.\n"},
      {112, 0, 1, 3, 0, 0, "Channel divider bypass not supported unless clock format is CML.\n"},
      {112, 4, 1, 0, 100, 0, "DCLK analog delay is not supported on the LMK04832 PLL.\n"},
      {112, 4, 1, 0, 0, 124, "SDCLK delay 124 outside allowed range (125-608).\n"},
      {32, 4, 1, 2, 0, 0, "Unsupported DCLK format: 2.\n"},
      {32, 4, 1, 0, 0, 449, "SDCLK delay 449 outside allowed range (450-2700).\n"},
  };
  for (const Case& c : cases) {
    Make(c.revision);
    // The planner is not run, so the row supplies the multiplier that SetupClockPairs reads.
    m_lmk->m_channel_divider = c.multiplier;
    m_lmk->m_clock_pairs[2] =
        Lmk::ClockOutputPair(Lmk::DCLK_ON, Lmk::SDCLK_ON, c.divider, Lmk::ClkFormat(c.dclk_format), Lmk::ClkFormat(0),
                             c.dclk_delay, c.sdclk_delay, true);
    EXPECT_EQ(m_lmk->SetupClockPairs(), 0) << c.text;
    EXPECT_TRUE(Logged(c.text)) << c.text;
  }
  // The accepted counterpart of the bypass row: the same zero divider with format 8 passes. Pair 2
  // starts at 0x110, so its fourth register is 0x113.
  Make(112);
  m_lmk->m_channel_divider = 1;
  m_lmk->m_clock_pairs[2].dclk_mode = Lmk::DCLK_ON;
  m_lmk->m_clock_pairs[2].divider = 0;
  m_lmk->m_clock_pairs[2].dclk_format = Lmk::ClkFormat(8);
  EXPECT_EQ(m_lmk->SetupClockPairs(), 1);
  EXPECT_EQ(m_lmk->m_register_cache[0x113], 0x48);
}

// Each pair owns eight registers from 0x100 + 8 * pair, and the two chip families lay them out
// differently. The expected values are the cache contents; nothing is sent to the chip here.
TEST_F(LmkTest, PairsEncodeByChip) {
  Make(112);
  m_lmk->m_channel_divider = 2;
  m_lmk->m_clock_pairs[1] = Lmk::ClockOutputPair(Lmk::DCLK_ON_ALT, Lmk::SDCLK_ON_ALT, 300, Lmk::ClkFormat(1),
                                                 Lmk::ClkFormat(2), 0, 230, true);
  ASSERT_EQ(m_lmk->SetupClockPairs(), 1);
  const int* c = &m_lmk->m_register_cache[0x108];
  // The divider is 300 * 2 = 600, stored as low byte 0x58 and high part 2. The SDCLK delay of 230
  // ps becomes (230 - 125) / 21 = 5 plus the enable bit 0x20. The last byte holds SDCLK format 2
  // above DCLK format 1.
  EXPECT_EQ(std::vector<int>(c, c + 8), std::vector<int>({600 & 0xFF, 8, 2, 0x60, 0x10, 5 | 0x20, 8, 0x21}));
  EXPECT_EQ(m_lmk->m_register_cache[0x102], 0x80); // pair 0 off
  EXPECT_EQ(m_lmk->m_register_cache[0x103], 0x50);

  Make(32);
  m_lmk->m_channel_divider = 1;
  m_lmk->m_feedback_mux = 0; // pair 3 closes the loop: no multiplier
  m_lmk->m_clock_pairs[3] =
      Lmk::ClockOutputPair(Lmk::DCLK_ON, Lmk::SDCLK_ON, 1, Lmk::ClkFormat(4), Lmk::ClkFormat(5), 50, 750, true);
  m_lmk->m_clock_pairs[5] =
      Lmk::ClockOutputPair(Lmk::DCLK_ON, Lmk::SDCLK_OFF, 8, Lmk::ClkFormat(1), Lmk::ClkFormat(0), 0, 0, true);
  ASSERT_EQ(m_lmk->SetupClockPairs(), 1);
  c = &m_lmk->m_register_cache[0x118];
  // A delay of 50 ps is two steps of 25, placed above the three low bits: 2 * 8 + 6 = 22. The
  // SDCLK delay of 750 ps is (750 - 450) / 150 = 2 plus the enable bit 0x10. The -1 marks an entry
  // that has no value and is not written.
  EXPECT_EQ(std::vector<int>(c, c + 8), std::vector<int>({0x61, 0x55, -1, 22, 0x22, 0x12, 0, 0x65}));
  c = &m_lmk->m_register_cache[0x128];
  // Pair 5 has divider 8 in the low bits of 0x68, no analog delay, and its SDCLK is off.
  EXPECT_EQ(std::vector<int>(c, c + 8), std::vector<int>({0x68, 0x55, -1, 0, 2, 0, 0x75, 0x01}));
  // Pair 0 was never configured, so it is powered down as a whole.
  EXPECT_EQ(m_lmk->m_register_cache[0x106], 0xFF);
}

// The whole image written: computed entries from the plan, fixed anchors,
// and the chip's write order.
TEST_F(LmkTest, WritesTheImageInTheChipsOrder) {
  // The plan members are set by hand. SetRegisterMapDefaults turns them into cache entries, and
  // WriteRegisterMap then sends the cache, so a member changed between the two calls would not
  // reach the chip.
  Make(32);
  m_lmk->m_sysref_divider = 1000;
  m_lmk->m_pll2_prescaler = 5;
  m_lmk->m_pll2_reference_frequency = 100;
  m_lmk->m_pll2_n_cal_divider = 200;
  m_lmk->m_pll2_n_divider = 1;
  m_lmk->m_pll2_r_divider = 40;
  m_lmk->m_clkin0_r_divider = 4;
  m_lmk->m_pll1_n_divider = 1;
  m_lmk->m_vco_choice = 0;
  ASSERT_EQ(m_lmk->SetRegisterMapDefaults(), 1);
  ASSERT_EQ(m_lmk->WriteRegisterMap(), 1);
  std::vector<Access> writes = m_chip->Writes();
  // LastWrite gives -1 for an address that was never written, which sets it apart from a written
  // 0.
  auto at = [&](int address) { return m_chip->LastWrite(address); };
  // The SYSREF divider 1000 is 0x3E8, split into 0x03 and 0xE8.
  EXPECT_EQ(at(0x13A), 0x03);
  EXPECT_EQ(at(0x13B), 0xE8);
  EXPECT_EQ(at(0x13F), 0x1D);
  // Prescaler 5 sits in the top three bits of the register.
  EXPECT_EQ(at(0x162), (5 << 5) | 0x04);
  EXPECT_EQ(at(0x164), 0x00);
  EXPECT_EQ(at(0x165), 200);
  EXPECT_EQ(at(0x161), 40);
  EXPECT_EQ(at(0x154), 4);
  EXPECT_EQ(at(0x143), 0x90);
  EXPECT_EQ(at(0x169), 0x59);
  EXPECT_EQ(at(0x17C), 0x15);
  EXPECT_EQ(at(0x17D), 0x33);
  EXPECT_EQ(at(0x171), 0xAA);
  EXPECT_EQ(at(0x174), -1); // not an LMK04821
  // Register 0 holds the reset bit that Reset writes, so the image must leave it out.
  EXPECT_EQ(at(0), -1);
  // 0x165, then the late anchors, then 0x166 upward.
  std::vector<int> order;
  for (const Access& a : writes)
    if (a.address >= 0x165)
      order.push_back(a.address);
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), std::vector<int>({0x165, 0x17C, 0x17D, 0x166}));
  // Up to 0x165 the addresses must rise strictly, which also rules out a register written twice.
  // Above that the order differs on purpose and was checked separately.
  for (size_t i = 1; i < writes.size(); ++i) {
    if (writes[i].address <= 0x165) {
      EXPECT_LT(writes[i - 1].address, writes[i].address);
    }
  }

  // An unknown chip type has no image to build.
  m_lmk->m_pll_type = 99;
  EXPECT_EQ(m_lmk->SetRegisterMapDefaults(), 0);
}

// 0x173 goes out directly after the registers up to 0x165, ahead of the other late ones, and once
// more later. Code that drops repeated addresses would break this sequence.
TEST_F(LmkTest, TheLmk04832WritesItsCalibrationRegisterTwice) {
  Make(112);
  m_lmk->m_pll2_prescaler = 8;
  ASSERT_EQ(m_lmk->SetRegisterMapDefaults(), 1);
  ASSERT_EQ(m_lmk->WriteRegisterMap(), 1);
  std::vector<int> late;
  for (const Access& a : m_chip->Writes())
    if (a.address > 0x165)
      late.push_back(a.address);
  ASSERT_FALSE(late.empty());
  EXPECT_EQ(late.front(), 0x173);
  EXPECT_EQ(std::count(late.begin(), late.end(), 0x173), 2);
  // The 0 means written with 0; a register left out would give -1.
  EXPECT_EQ(m_chip->LastWrite(0x162), 0); // prescaler 8 has code 0
  EXPECT_EQ(m_chip->LastWrite(0x145), 0);
}

// A masked override on an entry without a value has to read the chip first: 0xA5 and 0x3C under
// mask 0x0F give 0xAC. Entries that are unset and not overridden cause no traffic, so two
// overrides make two writes, in address order.
TEST_F(LmkTest, OverridesMergeIntoTheImageAndRefuseBadIndexes) {
  Make(32);
  m_chip->regs[0x14C] = 0xA5;
  ASSERT_EQ(m_lmk->OverrideRegisterDefaultMasked(0x14C, 0x3C, 0x0F), 1);
  ASSERT_EQ(m_lmk->OverrideRegisterDefault(0x10, 0x77), 1);
  ASSERT_EQ(m_lmk->WriteRegisterMap(), 1);
  EXPECT_EQ(m_chip->accesses, std::vector<Access>({R(0x14C, 0xA5), W(0x10, 0x77), W(0x14C, 0xAC)}));
  // A known image entry needs no read; -1 removes the override.
  m_chip->accesses.clear();
  ASSERT_EQ(m_lmk->OverrideRegisterDefault(0x10, -1), 1);
  ASSERT_EQ(m_lmk->WriteRegisterMap(), 1);
  // Removing the override does not undo the earlier merge: the first WriteRegisterMap put 0x77
  // into the image, and it is sent again.
  EXPECT_EQ(m_chip->accesses, std::vector<Access>({W(0x10, 0x77), W(0x14C, 0xAC)}));
  // The last valid index is 381, which is 0x17D. Both signs are tried, since an upper bound alone
  // would accept negative indexes.
  for (int index : {-1, -382, 382, 1000}) {
    EXPECT_EQ(m_lmk->OverrideRegisterDefault(index, 1), 0) << index;
    EXPECT_EQ(m_lmk->OverrideRegisterDefaultMasked(index, 1, 0x0F), 0) << index;
  }
  // The first failure stops every later write.
  m_lmk->m_register_cache[0x20] = 1;
  // Three entries are now due, 0x10, 0x20 and 0x14C. One frame is allowed, so the write to 0x10
  // succeeds and the one to 0x20 fails.
  m_chip->fail_after = long(m_chip->frames.size()) + 1;
  m_chip->accesses.clear();
  EXPECT_EQ(m_lmk->WriteRegisterMap(), 0);
  EXPECT_EQ(m_chip->accesses.size(), 1u);
}

// Both registers start with high bits set, which must survive: mode 4 turns 0xF0 into 0xF1 and
// 0x90 into 0x91. An unsupported mode is refused before either register is touched, so the pair
// cannot end up half changed.
TEST_F(LmkTest, SysrefControlModesSetTheMuxAndSyncBits) {
  Make(32);
  m_chip->regs[0x139] = 0xF0;
  m_chip->regs[0x143] = 0x90;
  ASSERT_EQ(m_lmk->SetSYSREFControlMode(4), 1);
  EXPECT_EQ(m_chip->regs[0x139], 0xF1);
  EXPECT_EQ(m_chip->regs[0x143], 0x91);
  m_chip->accesses.clear();
  EXPECT_EQ(m_lmk->SetSYSREFControlMode(6), 0);
  EXPECT_TRUE(m_chip->accesses.empty());
  EXPECT_TRUE(Logged("Unsupported SYSREF control mode: 6.\n"));

  m_chip->accesses.clear();
  ASSERT_EQ(m_lmk->SyncRequest(), 1);
  ASSERT_EQ(m_lmk->AllowDividerSync(false, true), 1);
  ASSERT_EQ(m_lmk->ClearSYSREFBuffers(false), 1);
  // The sync request is a pulse on bit 0x20 of 0x143, from 0x91 to 0xB1 and back. Clearing the
  // buffer setting then takes bit 0x80 away, leaving 0x11. These values build on the mode set
  // above.
  EXPECT_EQ(m_chip->Writes(), std::vector<Access>({W(0x143, 0xB1), W(0x143, 0x91), W(0x144, 0x80), W(0x143, 0x11)}));
}

// An odd output number belongs to pair (output - 1) / 2, so output 13 is pair 6 with its delay
// register at 0x130 + 5. A delay of 0 switches the delay off and is valid although it lies outside
// the range. The limits are inclusive: 2700 gives code (2700 - 450) / 150 = 15, or 0x1F with the
// enable bit.
TEST_F(LmkTest, SdclkDelaysRefuseValuesAndOutputsOutOfRange) {
  struct Case {
    int revision, output, ps, result, reg, value;
    const char* text;
  } cases[] = {
      {32, 1, 0, 1, 0x105, 0, nullptr},
      {32, 1, 450, 1, 0x105, 0x10, nullptr},
      {32, 13, 2700, 1, 0x135, 0x1F, nullptr},
      {32, 1, 449, 0, 0, 0, "SDCLK delay 449 outside allowed range (450-2700).\n"},
      {32, 3, 2701, 0, 0, 0, "SDCLK delay 2701 outside allowed range (450-2700).\n"},
      {32, 3, -5, 0, 0, 0, "SDCLK delay -5 outside allowed range (450-2700).\n"},
      {32, 2, 450, 0, 0, 0, "SDCLK output 2 not valid, valid outputs are the odd numbers 1-13.\n"},
      {32, 15, 0, 0, 0, 0, "SDCLK output 15 not valid, valid outputs are the odd numbers 1-13.\n"},
      {32, -1, 0, 0, 0, 0, "SDCLK output -1 not valid, valid outputs are the odd numbers 1-13.\n"},
      {112, 5, 608, 1, 0x115, 23 | 0x20, nullptr},
      {112, 5, 609, 0, 0, 0, "SDCLK delay 609 outside allowed range (125-608).\n"},
  };
  // The text is null in the accepted rows; the branch below reads it only for refused ones.
  for (const Case& c : cases) {
    Make(c.revision);
    EXPECT_EQ(m_lmk->SetSDCLKAnalogDelay(c.output, c.ps), c.result) << c.output << " " << c.ps;
    if (c.result)
      EXPECT_EQ(m_chip->Writes(), std::vector<Access>({W(c.reg, c.value)}));
    else
      EXPECT_TRUE(m_chip->accesses.empty() && Logged(c.text)) << c.text;
  }
  Make(32);
  m_chip->regs[0x10C] = 0xE1;
  ASSERT_EQ(m_lmk->SetSDCLKDigitalDelay(3, 11), 1);
  // The delay sits in bits 1 to 4: 11 << 1 is 0x16, and the bits already set in 0xE1 stay, giving
  // 0xF7.
  EXPECT_EQ(m_chip->regs[0x10C], 0xE1 | (11 << 1));
  EXPECT_EQ(m_lmk->SetSDCLKDigitalDelay(3, 12), 0);
  EXPECT_TRUE(Logged("SDCLK digital delay 12 not allowed, valid values are 0, or 2-11.\n"));
  Make(112);
  // The allowed values depend on the chip: 7 is valid on the LMK04828B but below the LMK04832's
  // minimum of 8.
  EXPECT_EQ(m_lmk->SetSDCLKDigitalDelay(3, 7), 0);
  EXPECT_TRUE(Logged("SDCLK digital delay 7 not allowed, valid values are 0, or 8-15.\n"));
}

TEST_F(LmkTest, SimpleSettersAndTheirRefusals) {
  Make(32);
  // Input 1 is refused here and accepted on the LMK04832 in the field-width test.
  EXPECT_EQ(m_lmk->SetPLL2Input(1), 0);
  EXPECT_TRUE(Logged("Internal PLL1 bypass is not available on this PLL.\n"));
  EXPECT_EQ(m_lmk->SetPLL1Input(2), 0);
  EXPECT_EQ(m_lmk->SetReferenceFrequency(0.5), 0);
  EXPECT_TRUE(Logged("Reference frequency   0.50000MHz out of range (Allowed is 1 - 500 MHz)\n"));
  EXPECT_EQ(m_lmk->SetReferenceFrequency(100), 1);
  EXPECT_TRUE(Logged("Reference frequency set to 100.00000 MHz\n"));
  // The 0 returned for a refusal is also the code for a divider of 2, so a caller cannot tell the
  // two apart by the result.
  EXPECT_EQ(m_lmk->GetVCO1DividerRegisterValue(), 0);
  EXPECT_TRUE(Logged("This PLL type does not support VCO1 divider setting.\n"));
  EXPECT_EQ(m_lmk->SetStatusPinFunction(3, 1), 0);
  // Wide values go out high byte first: 0x12 to 0x153, then 0x34 to 0x154.
  ASSERT_EQ(m_lmk->SetClk0RDivider(0x1234), 1);
  EXPECT_EQ(m_chip->Writes(), std::vector<Access>({W(0x153, 0x12), W(0x154, 0x34)}));

  m_chip->accesses.clear();
  // Distinct bytes in 0x0203 show which register takes which part. The N divider follows the path
  // change, with its lowest byte last at 0x168.
  m_lmk->m_pll2_n_cal_divider = 0x0203;
  ASSERT_EQ(m_lmk->SetPLL2FeedbackPath(0), 1);
  EXPECT_EQ(m_chip->Writes(), std::vector<Access>({W(0x13F, 0), W(0x166, 0), W(0x167, 2), W(0x168, 3)}));
  // The path change is followed by the settle time. It is the whole wait of this test, so the
  // setters above add none.
  EXPECT_EQ(m_clock->WaitedNs(), uint64_t(zyn::kLmkFeedbackSettleMs) * 1000000u);

  Make(36);
  // Indexed by divider minus 2, since the supported dividers run from 2 to 8.
  const int codes[] = {0, 5, 20, 23, 30, 27, 10};
  for (int v = 2; v <= 8; ++v) {
    m_lmk->m_vco1_divider = v;
    EXPECT_EQ(m_lmk->GetVCO1DividerRegisterValue(), codes[v - 2]);
  }
  m_lmk->m_vco1_divider = 9;
  EXPECT_EQ(m_lmk->GetVCO1DividerRegisterValue(), 0);
  EXPECT_TRUE(Logged("Unsupported VCO1 divider value: 9"));
}

TEST_F(LmkTest, DclkAnalogDelayMustFitItsCode) {
  Make(32);
  // A refused delay must leave the cache as it was, so the whole array is compared with this copy.
  const std::vector<int> before(std::begin(m_lmk->m_register_cache), std::end(m_lmk->m_register_cache));
  // The code counts steps of 25 ps in five bits. 800 / 25 = 32 would need a sixth, while 799 / 25
  // rounds down to 31.
  for (int ps : {800, 1000, -25}) {
    EXPECT_EQ(m_lmk->SetupOutput(1, Lmk::DCLK_ON, Lmk::SDCLK_ON, 1, Lmk::ClkFormat(0), Lmk::ClkFormat(0), ps, 0), 0)
        << ps;
    EXPECT_TRUE(Logged("DCLK analog delay " + std::to_string(ps) + " outside allowed range (0-799).\n")) << ps;
  }
  EXPECT_EQ(before, std::vector<int>(std::begin(m_lmk->m_register_cache), std::end(m_lmk->m_register_cache)));
  // The largest delay takes the top code and leaves the low bits as they are.
  ASSERT_EQ(m_lmk->SetupOutput(1, Lmk::DCLK_ON, Lmk::SDCLK_ON, 1, Lmk::ClkFormat(0), Lmk::ClkFormat(0), 799, 0), 1);
  EXPECT_EQ(m_lmk->m_register_cache[0x10B], 31 * 8 + 6);
  // 775 is exactly 31 steps. The low bits are 6 for a divider of 1 and 3 for a divider of 2, and
  // the top delay code must not spill into them.
  ASSERT_EQ(m_lmk->SetupOutput(1, Lmk::DCLK_ON, Lmk::SDCLK_ON, 2, Lmk::ClkFormat(0), Lmk::ClkFormat(0), 775, 0), 1);
  EXPECT_EQ(m_lmk->m_register_cache[0x10B], 31 * 8 + 3);
}

// Setters refuse a value wider than its field, before the chip is touched.
TEST_F(LmkTest, SettersRefuseValuesWiderThanTheirField) {
  // Each row wraps one setter in the same call shape. The largest value has every bit of its field
  // set, so the next number is the first that would spill over.
  struct Case {
    const char* name;
    std::function<int(Lmk&, int)> set;
    int largest;
    const char* what;
  } cases[] = {
      {"status pin", [](Lmk& l, int v) { return l.SetStatusPinFunction(1, v); }, 31, "Status pin function"},
      {"oscout mode", [](Lmk& l, int v) { return l.SetOSCOutMode(v); }, 15, "OSCout mode"},
      {"oscout source", [](Lmk& l, int v) { return l.SelectOscoutSource(v); }, 1, "OSCout source"},
      {"pll2 input", [](Lmk& l, int v) { return l.SetPLL2Input(v); }, 1, "PLL2 input"},
      {"r divider", [](Lmk& l, int v) { return l.SetClk0RDivider(v); }, 0x3FFF, "CLKin0 R divider"},
      {"n divider", [](Lmk& l, int v) { return l.SetPll1NDivider(v); }, 0x3FFF, "PLL1 N divider"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh chip per row keeps the traffic check meaningful. The LMK04832 is used because it
    // accepts PLL2 input 1.
    Make(112);
    m_chip->regs[0x138] = 0x25;
    for (int bad : {c.largest + 1, -1}) {
      EXPECT_EQ(c.set(*m_lmk, bad), 0);
      EXPECT_TRUE(Logged(std::string(c.what) + " " + std::to_string(bad) + " not valid, valid values are 0-" +
                         std::to_string(c.largest) + ".\n"));
    }
    // Not even a read may happen, so the check must come before any read-modify-write.
    EXPECT_TRUE(m_chip->accesses.empty());
    EXPECT_EQ(c.set(*m_lmk, c.largest), 1);
  }
  // In range, the OSCout mode keeps the high nibble of its register.
  EXPECT_EQ(m_lmk->SetOSCOutMode(15), 1);
  // 0x25 with mode 15 becomes 0x2F. The chip is the one from the loop's last round, where 0x138
  // was preset.
  EXPECT_EQ(m_chip->Writes().back(), W(0x138, 0x2F));
  Make(112);
  // These two setters also keep the accepted value in the driver.
  m_lmk->SelectOscoutSource(1);
  m_lmk->SetPLL2Input(1);
  EXPECT_EQ(m_lmk->m_oscout_mux, 1);
  EXPECT_EQ(m_lmk->m_pll2_input, 1);
}

// The chip never reports a lock, so the wait runs to its end: attempts times polls times the poll
// interval, with one read of 0x183 per poll. The time passes on the simulated clock, so the test
// does not really sleep.
TEST_F(LmkTest, LockWaitTimesOutOnTheLibraryClock) {
  Make(32);
  EXPECT_EQ(m_lmk->VerifyPll2Lock(), 0);
  const uint64_t limit_ms = uint64_t(zyn::kLmkLockAttempts) * zyn::kLmkLockPolls * zyn::kLmkLockPollMs;
  EXPECT_EQ(m_clock->WaitedNs(), limit_ms * 1000000u);
  EXPECT_EQ(m_chip->CountReads(0x183), size_t(zyn::kLmkLockAttempts * zyn::kLmkLockPolls));
  EXPECT_TRUE(Logged("Wait for PLL2 to stabilize.\n"));
  EXPECT_TRUE(Logged("PLL2 is not locked.\n"));
}

TEST_F(LmkTest, LockWaitNeedsStableReadsWithoutALostFlag) {
  Make(112);
  // PLL1 locks on the fourth poll; its lost flag is set once, on the second
  // stable read of the first attempt.
  int polls = 0, lost_reads = 0;
  // The hook changes the value on its way to the driver, and the short circuit keeps lost_reads at
  // 0 until after the fourth poll. Poll 6 therefore returns 0x0C, locked but with the lost flag,
  // which must restart the count of stable reads.
  m_chip->on_read = [&](int address, int& value) {
    if (address != 0x183)
      return;
    value = (++polls >= 4) ? 0x04 : 0;
    if (polls > 4 && ++lost_reads == 2)
      value |= 0x08;
  };
  ASSERT_EQ(m_lmk->VerifyPll1Lock(), 1);
  // 3 failed polls, 2 stable waits, then 4 stable waits in the second attempt.
  EXPECT_TRUE(Logged("Wait for PLL1 to stabilize.\n"));
  // The nine waits come to 450 ms at 50 ms each.
  EXPECT_TRUE(Logged("PLL1 locked after 450 ms.\n"));
  EXPECT_EQ(m_chip->Writes().front(), W(0x182, 2));
}

TEST_F(LmkTest, DiagnosticsAndRegisterDumpsStopAtTheFirstFailure) {
  Make(32);
  m_chip->regs[0x182] = 0x06;
  // The top two bits of 0xC2 are the high part of the DAC value: 3 above 0x34 gives 0x334. Bit 1
  // of the same register is the CLKin1 loss flag.
  m_chip->regs[0x184] = 0xC2;
  m_chip->regs[0x185] = 0x34;
  ASSERT_EQ(m_lmk->PrintDiagnostics(), 1);
  EXPECT_TRUE(Logged("PLL1_LD_LOST: 1\n"));
  EXPECT_TRUE(Logged("CLKin1_LOS: 1\n"));
  EXPECT_TRUE(Logged("DAC_VALUE: 0x334\n"));
  m_chip->regs[0x101] = 0x81;
  ASSERT_EQ(m_lmk->LogRegisterMap(), 1);
  EXPECT_TRUE(Logged("Reg 0x101: 0x81 (129) (10000001)\n"));
  ASSERT_EQ(m_lmk->DumpRegisterMap(PathOf("map.txt").c_str()), 1);
  std::vector<std::string> lines = ReadLines(PathOf("map.txt"));
  // Fourteen low registers come before 0x100, so index 15 of the file is 0x101.
  ASSERT_EQ(lines.size(), 14u + 137u);
  EXPECT_EQ(lines[15], "0x101 0x81");
  // Three reads succeed before the failure, and the lines already written stay in the file.
  m_chip->fail_after = long(m_chip->frames.size()) + 3;
  EXPECT_EQ(m_lmk->DumpRegisterMap(PathOf("short.txt").c_str()), 0);
  EXPECT_EQ(ReadLines(PathOf("short.txt")).size(), 3u);
  EXPECT_EQ(m_lmk->DumpRegisterMap(PathOf("no/such/dir/map.txt").c_str()), 0);
}

} // namespace

// ZYN5, ZYN6 and ZYNPRCAL blocks from builder images.
#include "BlockTest.h"
#include "eeprom/EEBlock_Model.h"

#include <limits>

using namespace zyntest;

namespace {

BlockData Zyn5(unsigned revision, unsigned modes, unsigned variant) {
  BlockData d;
  d.F32(100e6f).U16(0x7F00).U8(modes).U8(variant).U8(1);
  // Each byte holds its block offset minus 26, so a delay read back tells where it came from: 11
  // is offset 37.
  for (unsigned i = 0; i < 16; ++i)
    d.U8(i + 1); // block offsets 27 to 42 hold 1 to 16
  if (revision == 2)
    d.U32(5).U32(6);
  return d;
}

using ModelBlocksTest = BlockTest;

TEST_F(ModelBlocksTest, Zyn5FlagsAndClockDelays) {
  EEBlock_ZYN5 zyn5(&m_logger);
  EXPECT_TRUE(zyn5.Supports1chMode());
  EXPECT_TRUE(zyn5.IsDCCoupled());
  EXPECT_EQ(zyn5.GetVCTCXOFrequency(), 10.0f);
  // The modes value 2 has bit 1 set and bit 0 clear, which gives two-channel mode without
  // one-channel mode. Variant 0 turns off the DC coupling that an unparsed object reports.
  ASSERT_EQ(zyn5.Parse(Eeprom("ZYN5    ", 2, Zyn5(2, 2, 0))), 1);
  EXPECT_FALSE(zyn5.Supports1chMode());
  EXPECT_TRUE(zyn5.Supports2chMode());
  EXPECT_FALSE(zyn5.IsDCCoupled());
  EXPECT_TRUE(zyn5.IsZYN5WB());
  EXPECT_TRUE(Logged("This is an ZYN5WB product."));
  EXPECT_TRUE(zyn5.HasExternalADCReference());
  EXPECT_EQ(zyn5.GetVCTCXODACCal(), 0x7F00);
  EXPECT_EQ(zyn5.GetClockDelay(3, 2), 11);    // block offset 37
  EXPECT_EQ(zyn5.GetClockFineDelay(1, 1), 5); // block offset 31
  EXPECT_EQ(zyn5.GetClockDelay(5, 1), 0);
  EXPECT_EQ(zyn5.GetClockDelay(0, 1), 0);
  EXPECT_TRUE(Logged("No entry 0 in the EEPROM ZYN5 block."));
  ASSERT_EQ(zyn5.Parse(Eeprom("ZYN5    ", 1, Zyn5(1, 3, 1))), 1);
  EXPECT_TRUE(zyn5.IsDCCoupled());
  EXPECT_TRUE(zyn5.IsZYN5WB()); // stays set

  EEBlock_ZYN5 bad(&m_logger);
  EXPECT_EQ(bad.Parse(Eeprom("ZYN5    ", 2, Zyn5(1, 3, 1))), 0); // revision 2 without its words
  const std::vector<uint8_t> rev1 = Zyn5(1, 3, 1).Get();
  // This is a valid revision 1 block except for its first four bytes, so the zero frequency alone
  // causes the refusal.
  BlockData zero = BlockData().F32(0).Bytes(std::vector<uint8_t>(rev1.begin() + 4, rev1.end()));
  EXPECT_EQ(bad.Parse(Eeprom("ZYN5    ", 1, zero)), 0);
  EXPECT_EQ(bad.Parse(Eeprom("ZYN5    ", 3, Zyn5(2, 3, 1))), 0);
  EXPECT_TRUE(Logged("Unknown ZYN5 block revision found: 3"));
  EXPECT_EQ(bad.GetVCTCXOFrequency(), 10.0f);
}

// N sets; gain 100 * adc + 10 * set + core, offset + 1000, phase + 2000;
// the transfer function with DAC values rising and delays falling.
BlockData Zyn6(unsigned revision, unsigned sets) {
  BlockData d;
  // Revision 1 has no set count and is read as one set. Revision 2 puts the count right after
  // these 7 bytes, which moves the rest by one.
  d.F32(10e6f).U16(0x8100).U8(3);
  if (revision == 2)
    d.U8(sets);
  for (unsigned adc = 1; adc <= 2; ++adc) {
    d.U8(0x40 + adc);
    for (unsigned s = 0; s < sets; ++s)
      for (unsigned c = 0; c < 4; ++c)
        d.U16(100 * adc + 10 * s + c).U16(1100 * adc + 10 * s + c).U16(2100 * adc + 10 * s + c);
  }
  d.U16(0x1234).U16(0x4321);
  for (unsigned p = 0; p < 16; ++p)
    d.U16(1000 * (p + 1)).F32(1600.0f - 100.0f * float(p));
  return d;
}

TEST_F(ModelBlocksTest, Zyn6SetsAndTransferFunction) {
  EEBlock_ZYN6 zyn6(&m_logger);
  EXPECT_EQ(zyn6.GetADCGain(1, 0, 0), 512);
  ASSERT_EQ(zyn6.Parse(Eeprom("ZYN6    ", 1, Zyn6(1, 1))), 1);
  EXPECT_EQ(zyn6.GetADCGain(2, 3, 0), 203);
  EXPECT_EQ(zyn6.GetADCGain(1, 0, 1), 0); // one set in revision 1
  EXPECT_EQ(zyn6.GetADCTrimRegister(2), 0x42);
  EXPECT_EQ(zyn6.GetADCTrimRegister(3), 0);
  EXPECT_EQ(zyn6.GetADCPhase(1, 4, 0), 0);
  EXPECT_EQ(zyn6.GetBackplaneDelayDACValue(), 0x4321);
  ASSERT_EQ(zyn6.Parse(Eeprom("ZYN6    ", 2, Zyn6(2, 3))), 1);
  // The arguments are ADC, core and set: 1100 × 2 + 10 × 2 + 1 = 2221. Swapping core and set would
  // give 2212.
  EXPECT_EQ(zyn6.GetADCOffset(2, 1, 2), 2221);
  EXPECT_EQ(zyn6.GetExtrefDelayDACValue(), 0x1234);
  unsigned* dac = nullptr;
  float* delays = nullptr;
  ASSERT_EQ(zyn6.GetDelayDACTransferFunction(&dac, &delays), 1);
  EXPECT_EQ(dac[15], 16000u);
  EXPECT_EQ(delays[0], 1600.0f);
  // At 2500 the delay is 1450 ps; 120 ps less is 1330 ps, 0.7 of the way
  // from 3000 to 4000.
  unsigned result = 0;
  ASSERT_EQ(zyn6.CalculateRelativeDACValue(-120.0f, 2500, &result), 1);
  EXPECT_EQ(result, 3700u);
  // The delay at 2500 is 1450 ps, and 500 more is 1950, above the 1600 at the first point of the
  // table.
  EXPECT_EQ(zyn6.CalculateRelativeDACValue(500.0f, 2500, &result), 0);
  EXPECT_TRUE(Logged("Out of calibrated range when attempting delay adjustment of 500.00 ps"));
  ForgetLog();
  // Starting values are accepted from 1000 to below 16000. Outside that span the call fails
  // without a log line, unlike an adjustment that leaves the range.
  EXPECT_EQ(zyn6.CalculateRelativeDACValue(-1.0f, 16000, &result), 0);
  EXPECT_EQ(zyn6.CalculateRelativeDACValue(-1.0f, 999, &result), 0);
  EXPECT_EQ(NewLog(), "");

  EEBlock_ZYN6 damaged(&m_logger);
  const std::vector<uint8_t> full = Zyn6(2, 3).Get();
  BlockData shortened = BlockData().Bytes(std::vector<uint8_t>(full.begin(), full.end() - 1));
  EXPECT_EQ(damaged.Parse(Eeprom("ZYN6    ", 2, shortened)), 0);
  std::vector<uint8_t> many = Zyn6(2, 1).Get();
  // Byte 7 is the set count, after a float, a 16-bit value and a byte. With 24 bytes a set for
  // each ADC, 255 sets would need over 12000 bytes.
  many[7] = 255; // 255 sets announced, one stored
  EXPECT_EQ(damaged.Parse(Eeprom("ZYN6    ", 2, BlockData().Bytes(many))), 0);
  EXPECT_FALSE(damaged.IsPresent());
  EXPECT_EQ(damaged.GetADCGain(1, 0, 0), 512);
}

TEST_F(ModelBlocksTest, PreamplifierValuesAreSigned) {
  EEBlock_ZYNPRCAL prcal(&m_logger);
  // Each channel has four signed 16-bit values: AC gain, offset, DC gain and DC offset. Channel 1
  // starts with 0xFFFE, which is −2. GetGain reads the same value as GetGainAC.
  BlockData d;
  for (unsigned ch = 0; ch < 4; ++ch)
    d.U16(0xFFFE - ch).U16(ch).U16(100 + ch).U16(0x8000);
  ASSERT_EQ(prcal.Parse(Eeprom("ZYNPRCAL", 1, d)), 1);
  EXPECT_EQ(prcal.GetGainAC(1), -2);
  EXPECT_EQ(prcal.GetGain(2), -3);
  EXPECT_EQ(prcal.GetOffset(4), 3);
  EXPECT_EQ(prcal.GetGainDC(4), 103);
  EXPECT_EQ(prcal.GetOffsetDC(1), -32768);
  EXPECT_EQ(prcal.GetGainAC(5), 0);
  EXPECT_TRUE(Logged("No entry 5 in the EEPROM ZYNPRCAL block."));
  int value = 9;
  // This overload reports failure by its return value and leaves the caller's 9 in place; the
  // one-argument getter above returns 0 instead.
  EXPECT_EQ(prcal.GetGainDC(0, value), 0);
  EXPECT_EQ(value, 9);
  EEBlock_ZYNPRCAL shortened(&m_logger);
  EXPECT_EQ(shortened.Parse(Eeprom("ZYNPRCAL", 1, BlockData().U16(1))), 0);
  EXPECT_EQ(shortened.GetGainAC(1), 0);
  EXPECT_EQ(shortened.Parse(Eeprom("ZYNPRCAL", 3, d)), 0);
  EXPECT_TRUE(Logged("Unknown ZYNPRCAL block revision found: 3"));
}

} // namespace

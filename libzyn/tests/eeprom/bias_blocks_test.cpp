// ADJBIAS and ADJBIAS2 blocks from builder images.
#include "BlockTest.h"
#include "eeprom/EEBlock_Bias.h"

using namespace zyntest;

namespace {

// n channel records: zero code 1000 + i, slope 0.5 + i, default 2000 + i, tempco i.
BlockData Records(unsigned n) {
  BlockData d;
  for (unsigned i = 0; i < n; ++i)
    d.U16(1000 + i).F32(0.5f + float(i)).U16(2000 + i).F32(float(i));
  return d;
}

BlockData AdjBias(unsigned n) { return BlockData().U16(6400).Bytes(Records(n).Get()); }

using AdjBiasTest = BlockTest;

TEST_F(AdjBiasTest, ChannelsBeyondTheBlockGiveTheDefaults) {
  EEBlock_ADJBIAS bias(&m_logger);
  EXPECT_EQ(bias.GetCalTemperature(), 25.0f);
  ASSERT_EQ(bias.Parse(Eeprom("ADJBIAS ", 2, AdjBias(2))), 1);
  EXPECT_EQ(bias.GetCalTemperature(), 25.0f); // 6400 / 256
  EXPECT_EQ(bias.GetZCode(1), 1000);
  EXPECT_EQ(bias.GetSlope(2), 1.5f);
  EXPECT_EQ(bias.GetDefault(2), 2001);
  EXPECT_EQ(bias.GetZCode(3), 0);
  EXPECT_EQ(bias.GetTempCo(8), 0.0f);
  for (int bad : {0, 9, -1}) {
    EXPECT_EQ(bias.GetZCode(bad), 0);
    EXPECT_EQ(bias.GetSlope(bad), 0.0f);
  }
  EXPECT_TRUE(Logged("No entry 9 in the EEPROM ADJBIAS block."));
  int value = -1;
  EXPECT_EQ(bias.GetZCode(2, value), 1);
  EXPECT_EQ(value, 1001);
  EXPECT_EQ(bias.GetZCode(3, value), 0); // the checked form: only channels the block holds
  EXPECT_EQ(value, 1001);

  // A re-parse of a smaller block keeps nothing of the earlier one.
  ASSERT_EQ(bias.Parse(Eeprom("ADJBIAS ", 2, AdjBias(1))), 1);
  EXPECT_EQ(bias.GetZCode(2), 0);
  // Ten records: eight kept.
  ASSERT_EQ(bias.Parse(Eeprom("ADJBIAS ", 2, AdjBias(10))), 1);
  EXPECT_EQ(bias.GetZCode(8), 1007);
}

TEST_F(AdjBiasTest, BlocksTooShortForTheirRecordsCountNone) {
  EEBlock_ADJBIAS bias(&m_logger);
  // A block of 18 or 19 bytes: (length - 20) / 12 would wrap round.
  ASSERT_EQ(bias.Parse(Eeprom("ADJBIAS ", 2, BlockData().U8(1))), 0); // no calibration temperature
  ASSERT_EQ(bias.Parse(Eeprom("ADJBIAS ", 2, BlockData().U16(6400).Zeros(11))), 1);
  EXPECT_EQ(bias.GetZCode(1), 0);
  EXPECT_EQ(bias.Parse(Eeprom("ADJBIAS ", 1, AdjBias(2))), 0);
  EXPECT_TRUE(Logged("Unknown ADJBIAS block revision found: 1"));
  EEBlock_ADJBIAS2 converted(&m_logger);
  EXPECT_EQ(converted.ParseFromAdjbiasBlock(Eeprom("ADJBIAS ", 2, BlockData())), 0);
  EXPECT_TRUE(Logged("Failed to parse EEPROM ADJBIAS block."));
}

// Mode 0 with two channels, mode 1 with one.
BlockData AdjBias2() {
  return BlockData().U16(6400).U8(2).U8(0).U8(2).Bytes(Records(2).Get()).U8(1).U8(1).Bytes(Records(1).Get());
}

TEST_F(AdjBiasTest, ModeMustBeChosenBeforeAnyValue) {
  EEBlock_ADJBIAS2 bias(&m_logger);
  int index = 7, value = -1;
  float f = -1;
  EXPECT_EQ(bias.FindModeIndex(0, index), 0);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(bias.GetCalTemperature(f), 0);
  ASSERT_EQ(bias.Parse(Eeprom("ADJBIAS2", 1, AdjBias2())), 1);
  EXPECT_EQ(bias.GetZeroOffsetDacCode(0, value), 0); // nothing chosen yet
  EXPECT_EQ(bias.FindModeIndex(5, index), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(bias.SelectMode(5), 0);
  ASSERT_EQ(bias.SelectMode(1), 1);
  EXPECT_EQ(bias.GetDefaultOffset(0, value), 1);
  EXPECT_EQ(value, 2000);
  EXPECT_EQ(bias.GetDefaultOffset(1, value), 0);
  ASSERT_EQ(bias.SelectMode(0), 1);
  EXPECT_EQ(bias.GetAdcCodesPerDacCode(1, f), 1);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(bias.GetTemperatureCoeff(-1, f), 0);
  EXPECT_EQ(bias.GetCalTemperature(f), 1);
  EXPECT_EQ(f, 25.0f);
  // A mode announcing more channels than the block holds.
  EEBlock_ADJBIAS2 damaged(&m_logger);
  EXPECT_EQ(damaged.Parse(Eeprom("ADJBIAS2", 1, BlockData().U16(0).U8(1).U8(0).U8(3).Bytes(Records(2).Get()))), 0);
  EXPECT_FALSE(damaged.IsPresent());
}

TEST_F(AdjBiasTest, OlderBlockBecomesModeZeroAndEarlyUnitsGainModeOne) {
  EEBlock_ADJBIAS2 bias(&m_logger);
  ASSERT_EQ(bias.ParseFromAdjbiasBlock(Eeprom("ADJBIAS ", 2, AdjBias(2))), 1);
  EXPECT_EQ(bias.SelectMode(1), 0);
  ASSERT_EQ(bias.SelectMode(0), 1);
  int value = 0;
  EXPECT_EQ(bias.GetZeroOffsetDacCode(1, value), 1);
  EXPECT_EQ(value, 1001);
  bias.__ZYN43EarlyUnitCompatibility();
  ASSERT_EQ(bias.SelectMode(1), 1);
  EXPECT_EQ(bias.GetZeroOffsetDacCode(0, value), 1);
  EXPECT_EQ(value, 1000); // channel 0 of mode 0
  EXPECT_EQ(bias.GetZeroOffsetDacCode(1, value), 0);
  bias.__ZYN43EarlyUnitCompatibility(); // two modes: unchanged
  int index = 0;
  EXPECT_EQ(bias.FindModeIndex(1, index), 1);
  EXPECT_EQ(index, 1);
}

} // namespace

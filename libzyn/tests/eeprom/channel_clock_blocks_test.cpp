// CHANNELS, CLOCKSYS, DELAYLIN, TRIGDEL and REFCAL blocks from builder images.
#include "BlockTest.h"
#include "eeprom/EEBlock_ChannelClock.h"

#include <limits>

using namespace zyntest;

namespace {

// M modes: id, channel count, channel records of 8 (9 in revision 2) bytes.
BlockData Channels(unsigned revision, const std::vector<std::pair<int, int>>& modes) {
  // The bytes are the mode count, then for every mode its id, its channel count and its records.
  // The expected values in the tests below depend on this order.
  BlockData d;
  d.U8(unsigned(modes.size()));
  for (const auto& m : modes) {
    d.U8(unsigned(m.first)).U8(unsigned(m.second));
    for (int c = 0; c < m.second; ++c) {
      // Values grow with c so that a wrong record shows up: the second record holds 2601 and 2501,
      // and it alone has the inversion byte set.
      d.U8(1).U8(c == 1).U16(2600 + c).U16(2500 + c).U8(1).U8(1);
      // Only revision 2 records end in the AFE channel byte, here 5 for the first record and 6 for
      // the second.
      if (revision == 2)
        d.U8(unsigned(5 + c));
    }
  }
  return d;
}

using ChannelsTest = BlockTest;

// No mode is selected at first, so the first reads show that mode 0 is in force after Parse.
// Channel 2 is the record with c = 1, hence 2600 + 1 = 2601 and AFE channel 5 + 1 = 6.
TEST_F(ChannelsTest, ChannelsOfTheChosenModeAreOneBased) {
  EEBlock_CHANNELS channels(&m_logger);
  ASSERT_EQ(channels.Parse(Eeprom("CHANNELS", 2, Channels(2, {{0, 2}, {1, 1}}))), 1);
  int count = 0, value = 0;
  bool flag = false;
  ASSERT_EQ(channels.GetNofChannels(count), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(channels.GetSampleRateLimit(2, value), 1);
  EXPECT_EQ(value, 2601);
  EXPECT_EQ(channels.IsInverted(2, flag), 1);
  EXPECT_TRUE(flag);
  EXPECT_EQ(channels.GetAfeChannel(2, value), 1);
  EXPECT_EQ(value, 6);
  // With two channels the valid numbers are 1 and 2, so 0 and 3 are the nearest misses on either
  // side.
  for (int bad : {0, 3, -1}) {
    EXPECT_EQ(channels.GetDefaultSampleRate(bad, value), 0);
    EXPECT_TRUE(Logged("Channel number " + std::to_string(bad) + " not present in calibration data for mode 0."));
  }
  EXPECT_EQ(channels.SelectMode(7), 0);
  EXPECT_TRUE(Logged("Attempted to select channel mode 7, which is not available in calibration data."));
  ASSERT_EQ(channels.GetNofChannels(count), 1);
  EXPECT_EQ(count, 2); // the choice stands
  ASSERT_EQ(channels.SelectMode(1), 1);
  ASSERT_EQ(channels.GetNofChannels(count), 1);
  EXPECT_EQ(count, 1);
}

// The compatibility call adds mode 1 to a revision 1 block that has only mode 0, and leaves a
// revision 2 block with the same modes as it was.
TEST_F(ChannelsTest, EarlyUnitsGainTheOneChannelMode) {
  EEBlock_CHANNELS early(&m_logger), later(&m_logger);
  ASSERT_EQ(early.Parse(Eeprom("CHANNELS", 1, Channels(1, {{0, 2}}))), 1);
  ASSERT_EQ(later.Parse(Eeprom("CHANNELS", 2, Channels(2, {{0, 2}}))), 1);
  early.__ZYN43EarlyUnitCompatibility();
  later.__ZYN43EarlyUnitCompatibility();
  EXPECT_FALSE(later.HasMode(1));
  ASSERT_EQ(early.SelectMode(1), 1);
  // The start values differ from the expected results, so a getter that fails without writing is
  // noticed even though its return value is not checked.
  int count = 0, limit = 0, rate = 0, factor = 0, afe = -1;
  bool output = true, inverted = true;
  ASSERT_EQ(early.GetNofChannels(count), 1);
  EXPECT_EQ(count, 1);
  early.GetSampleRateLimit(1, limit);
  early.GetDefaultSampleRate(1, rate);
  early.GetInterleavingFactor(1, factor);
  early.GetAfeChannel(1, afe);
  early.IsOutput(1, output);
  early.IsInverted(1, inverted);
  // The added channel runs at twice the rates of channel 1: 2 x 2600 = 5200 and 2 x 2500 = 5000,
  // with an interleaving factor of 2.
  EXPECT_EQ(limit, 5200);
  EXPECT_EQ(rate, 5000);
  EXPECT_EQ(factor, 2);
  EXPECT_EQ(afe, 0);
  EXPECT_FALSE(output);
  EXPECT_FALSE(inverted); // channel 1's
}

// A block without modes is valid and parses, but its getters return 0 and leave the caller's
// variable alone, which is why count stays -1.
TEST_F(ChannelsTest, ZeroModesAndDamagedBlocksReadNothing) {
  EEBlock_CHANNELS none(&m_logger);
  ASSERT_EQ(none.Parse(Eeprom("CHANNELS", 2, BlockData().U8(0))), 1);
  int count = -1;
  EXPECT_EQ(none.GetNofChannels(count), 0);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(none.GetSampleRateLimit(1, count), 0);
  // There is no mode to derive a new one from here; the call just has to return.
  none.__ZYN43EarlyUnitCompatibility();

  // Three modes announced, one stored; then a mode with more channels than bytes.
  EEBlock_CHANNELS damaged(&m_logger);
  BlockData three = Channels(1, {{0, 2}});
  std::vector<uint8_t> bytes = three.Get();
  // Byte 0 is the mode count. The payload still ends after the first mode, so reading the second
  // would run past its end.
  bytes[0] = 3;
  EXPECT_EQ(damaged.Parse(Eeprom("CHANNELS", 1, BlockData().Bytes(bytes))), 0);
  bytes[0] = 1;
  // Byte 2 is the channel count of the first mode: 200 records of 8 bytes need 1600 bytes, where
  // 16 are stored.
  bytes[2] = 200;
  EXPECT_EQ(damaged.Parse(Eeprom("CHANNELS", 1, BlockData().Bytes(bytes))), 0);
  EXPECT_TRUE(Logged("Damaged EEPROM CHANNELS block"));
  EXPECT_FALSE(damaged.IsPresent());
  // The payload is the undamaged one, so only the revision can be the cause of the refusal.
  EXPECT_EQ(damaged.Parse(Eeprom("CHANNELS", 3, three)), 0);
  EXPECT_TRUE(Logged("Unknown CHANNELS block revision found: 3"));
}

using ClockBlocksTest = BlockTest;

// The block holds two floats, the VCXO frequency first. One unusable value rejects the whole
// block, and a rejected block reads as 0.
TEST_F(ClockBlocksTest, ClockSysFrequenciesMustBeUsable) {
  EEBlock_CLOCKSYS clocks(&m_logger);
  EXPECT_EQ(clocks.Parse(Empty()), 0);
  EXPECT_FALSE(clocks.Exists());
  EXPECT_EQ(clocks.GetInternalReferenceFrequency(), 0.0f);
  ASSERT_EQ(clocks.Parse(Eeprom("CLOCKSYS", 1, BlockData().F32(100e6f).F32(10e6f))), 1);
  EXPECT_EQ(clocks.GetPll1VcxoFrequency(), 100e6f);
  EXPECT_EQ(clocks.GetInternalReferenceFrequency(), 10e6f);
  // A new object for each value keeps the earlier successful Parse from hiding a failure. The
  // first frequency is good every time, so the second one must be checked by itself.
  for (float bad : {0.0f, -10e6f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EEBlock_CLOCKSYS c(&m_logger);
    EXPECT_EQ(c.Parse(Eeprom("CLOCKSYS", 1, BlockData().F32(100e6f).F32(bad))), 0);
    EXPECT_FALSE(c.Exists());
  }
  EEBlock_CLOCKSYS shortened(&m_logger);
  EXPECT_EQ(shortened.Parse(Eeprom("CLOCKSYS", 1, BlockData().F32(100e6f))), 0);
}

// The value is a u16. A one-byte payload fails to parse and the getter then gives 0x8000, so
// callers get a usable setting without a valid block.
TEST_F(ClockBlocksTest, RefCalDefaultsToMidScale) {
  EEBlock_REFCAL refcal(&m_logger);
  EXPECT_EQ(refcal.Parse(Eeprom("REFCAL  ", 1, BlockData().U8(1))), 0);
  EXPECT_EQ(refcal.GetReferenceDacValue(), 0x8000);
  ASSERT_EQ(refcal.Parse(Eeprom("REFCAL  ", 1, BlockData().U16(0x7ABC))), 1);
  EXPECT_TRUE(refcal.Exists());
  EXPECT_EQ(refcal.GetReferenceDacValue(), 0x7ABC);
}

// One line: DAC values rising, delays falling.
BlockData DelayLine() {
  // Layout: line count, default DAC value, point count, then pairs of DAC value and delay. Both
  // segments fall by 400 ps per 1000 DAC steps, or 0.4 ps per step.
  return BlockData().U8(1).U16(30000).U8(3).U16(1000).F32(900.0f).U16(2000).F32(500.0f).U16(3000).F32(100.0f);
}

// The DAC value is turned into a delay on the curve, the change is added, and the sum is looked up
// backwards to get the new DAC value.
TEST_F(ClockBlocksTest, DelayLineCurveGivesTheShiftedDac) {
  EEBlock_DELAYLIN lines(&m_logger);
  ASSERT_EQ(lines.Parse(Eeprom("DELAYLIN", 1, DelayLine())), 1);
  int value = 0, count = 0;
  EXPECT_EQ(lines.GetNofDelayLines(count), 1);
  EXPECT_EQ(lines.GetDefaultDacValue(0, value), 1);
  EXPECT_EQ(value, 30000);
  // Delay lines are counted from 0, unlike channels, so 1 is already past the single line.
  EXPECT_EQ(lines.GetDefaultDacValue(1, value), 0);
  // At 1500 the delay is 700 ps; 300 ps more is 1000 ps: past the curve.
  // 300 ps less is 400 ps, a quarter of the way from 2000 to 3000.
  int dac = 0;
  ASSERT_EQ(lines.CalculateRelativeDACValue(0, -300.0f, 1500, &dac), 1);
  EXPECT_EQ(dac, 2250);
  EXPECT_EQ(lines.CalculateRelativeDACValue(0, 300.0f, 1500, &dac), 0);
  EXPECT_TRUE(
      Logged("Out of calibrated range when attempting delay adjustment of 300.00 ps, please try a smaller value."));
  // Drops the range message above, so that the empty log checked after the loop speaks for these
  // three calls only.
  ForgetLog();
  // Below the first point, at and above the last: 0 without a message.
  for (int c : {999, 3000, 4000})
    EXPECT_EQ(lines.CalculateRelativeDACValue(0, -10.0f, c, &dac), 0);
  EXPECT_EQ(NewLog(), "");
  EXPECT_EQ(lines.CalculateRelativeDACValue(1, 0, 1500, &dac), 0);
  EXPECT_TRUE(Logged("Invalid delay line number: 1"));
  // The failed calls since the first lookup have not touched the output.
  EXPECT_EQ(dac, 2250);
}

// Infinite delays pass Parse, so the lookup has to catch them. At 1500, halfway from 900 to
// infinity, the delay is infinite; at 2500, between the two infinities, it is not a number.
// Converting such a result to int is undefined in C++.
TEST_F(ClockBlocksTest, DelayLineWithNonNumbersNeverConvertsThem) {
  EEBlock_DELAYLIN lines(&m_logger);
  BlockData d = BlockData().U8(1).U16(0).U8(3).U16(1000).F32(900.0f).U16(2000);
  d.F32(std::numeric_limits<float>::infinity()).U16(3000).F32(-std::numeric_limits<float>::infinity());
  ASSERT_EQ(lines.Parse(Eeprom("DELAYLIN", 1, d)), 1);
  int dac = 7;
  EXPECT_EQ(lines.CalculateRelativeDACValue(0, -1.0f, 1500, &dac), 0);
  EXPECT_EQ(lines.CalculateRelativeDACValue(0, -1.0f, 2500, &dac), 0);
  EXPECT_EQ(dac, 7);
  EEBlock_DELAYLIN damaged(&m_logger);
  // Two lines are announced and one is stored.
  EXPECT_EQ(damaged.Parse(Eeprom("DELAYLIN", 1, BlockData().U8(2).U16(0).U8(1).U16(1).F32(1))), 0);
}

// Trigger 2 with two taps at 1, 2 and 4 GSPS (floats, revision 2); trigger
// 5 with one tap; trigger 2 again with other delays.
BlockData Triggers() {
  // After the entry count, each entry has trigger id, tap count and rate count, then for each rate
  // the rate itself and one delay per tap.
  BlockData d;
  d.U8(3);
  d.U8(2).U8(2).U8(3);
  d.F32(1e9f).F32(10).F32(20).F32(2e9f).F32(30).F32(60).F32(4e9f).F32(50).F32(100);
  d.U8(5).U8(1).U8(1).F32(1e9f).F32(7);
  d.U8(2).U8(2).U8(2).F32(1e9f).F32(100).F32(200).F32(2e9f).F32(300).F32(400);
  return d;
}

using TrigDelTest = BlockTest;

// FindTriggerID gives the first matching entry, counted from 1, so trigger 2 is entry 1.
// InterpolateIdelays works from the last match, entry 3. Rate and tap indices count from 0.
TEST_F(TrigDelTest, InterpolatesBetweenTheStoredRatesOfTheLastEntry) {
  EEBlock_TRIGDEL trig(&m_logger);
  ASSERT_EQ(trig.Parse(Eeprom("TRIGDEL ", 2, Triggers())), 1);
  EXPECT_EQ(trig.FindTriggerID(2), 1);
  EXPECT_EQ(trig.FindTriggerID(5), 2);
  EXPECT_EQ(trig.FindTriggerID(9), -1);
  EXPECT_EQ(trig.NofSampleRates(1), 3);
  EXPECT_EQ(trig.GetDelayValue(1, 2, 1), 100.0f);
  EXPECT_EQ(trig.FindClosestSampleRate(1, 2.9e9f), 1);
  EXPECT_EQ(trig.FindClosestSampleRate(1, 3e9f), 1); // tie: the lower index

  float value = 0;
  // Nothing has been interpolated yet, so there is no value to give.
  EXPECT_EQ(trig.GetInterpolatedDelayValue(0, value), 0);
  // At 1.25 GSPS the weight is 0.25: 100 + 0.25 x 200 = 150 and 200 + 0.25 x 200 = 250. At 3 GSPS
  // the rate is clamped to 2 GSPS; entry 1 would have given 40 and 80 instead.
  const struct {
    float rate;
    float tap0, tap1;
    const char* log;
  } cases[] = {
      {1.25e9f, 150, 250, "TRIG: Idelay interpolation for 1250 MSPs, 0.25 x (1000 -> 2000)"},
      {2e9f, 300, 400, "TRIG: Idelay interpolation for 2000 MSPs, 1.00 x (1000 -> 2000)"},
      {0.5e9f, 100, 200, "TRIG: Sample rate 500 MSPs outside calibrated range, using idelay values for 1000."},
      {3e9f, 300, 400, "TRIG: Sample rate 3000 MSPs outside calibrated range, using idelay values for 2000."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    ASSERT_EQ(trig.InterpolateIdelays(2, c.rate), 1);
    EXPECT_EQ(trig.GetInterpolatedDelayValue(0, value), 1);
    EXPECT_FLOAT_EQ(value, c.tap0);
    EXPECT_EQ(trig.GetInterpolatedDelayValue(1, value), 1);
    EXPECT_FLOAT_EQ(value, c.tap1);
    EXPECT_TRUE(Logged(c.log));
  }
  EXPECT_EQ(trig.GetInterpolatedDelayValue(2, value), 0);
  // With one stored rate there is no second point to interpolate towards, so its delay is taken as
  // it is.
  ASSERT_EQ(trig.InterpolateIdelays(5, 1e9f), 1); // a single rate
  EXPECT_EQ(trig.GetInterpolatedDelayValue(0, value), 1);
  EXPECT_EQ(value, 7.0f);
  EXPECT_EQ(trig.InterpolateIdelays(9, 1e9f), 0);
  trig.LogInfo();
  EXPECT_TRUE(Logged("  Trigger 2: 2 taps, 3 sample rate calibrations (1000.00, 2000.00, 4000.00 MSps)"));
}

// Entries run from 1 to 3, so both 0 and 4 miss. Entry 2 has one rate and one tap, so index 1 is
// out of range for either.
TEST_F(TrigDelTest, EntriesThatDoNotExistReadAsZero) {
  EEBlock_TRIGDEL trig(&m_logger);
  ASSERT_EQ(trig.Parse(Eeprom("TRIGDEL ", 2, Triggers())), 1);
  EXPECT_EQ(trig.GetTrigID(4), 0);
  EXPECT_TRUE(Logged("No entry 4 in the EEPROM TRIGDEL block."));
  EXPECT_EQ(trig.GetTrigID(0), 0);
  EXPECT_EQ(trig.GetSampleRate(2, 1), 0.0f);
  EXPECT_EQ(trig.GetDelayValue(2, 0, 1), 0.0f);
  EXPECT_TRUE(Logged("No entry (2, 0, 1) in the EEPROM TRIGDEL block."));
  // This overload reports failure by its return value and leaves the output alone, so a missing
  // delay can be told from a stored 0.
  float value = -1;
  EXPECT_EQ(trig.GetDelayValue(1, 3, 0, value), 0);
  EXPECT_EQ(value, -1.0f);
  EXPECT_EQ(trig.GetDelayValue(1, 2, 0, value), 1);
  EXPECT_EQ(value, 50.0f);
  EXPECT_EQ(trig.FindClosestSampleRate(7, 1e9f), 0);
}

TEST_F(TrigDelTest, RatesThatCannotBeInterpolatedAreRefused) {
  // Revision 1: delays are u16.
  EEBlock_TRIGDEL none(&m_logger), equal(&m_logger), bad(&m_logger), shortened(&m_logger);
  // Trigger 2 has three taps and no rates. That parses, and the refusal comes only when a delay is
  // asked for.
  ASSERT_EQ(none.Parse(Eeprom("TRIGDEL ", 1, BlockData().U8(1).U8(2).U8(3).U8(0))), 1);
  EXPECT_EQ(none.InterpolateIdelays(2, 1e9f), 0);
  EXPECT_TRUE(Logged("TRIG: No idelay calibration of trigger 2 for 1000 MSPs."));
  // Two equal rates make the interpolation interval zero, which would be a division by zero.
  ASSERT_EQ(equal.Parse(Eeprom("TRIGDEL ", 1, BlockData().U8(1).U8(2).U8(1).U8(2).F32(1e9f).U16(4).F32(1e9f).U16(8))),
            1);
  EXPECT_EQ(equal.InterpolateIdelays(2, 1e9f), 0);
  EXPECT_TRUE(Logged("TRIG: Trigger 2 has two idelay calibrations for 1000 MSPs."));
  float value = 0;
  EXPECT_EQ(equal.GetInterpolatedDelayValue(0, value), 0);
  // A negative rate is rejected by Parse itself, before any interpolation.
  EXPECT_EQ(bad.Parse(Eeprom("TRIGDEL ", 1, BlockData().U8(1).U8(2).U8(1).U8(1).F32(-1e9f).U16(4))), 0);
  // Three rates with 200 taps each need 3 x 804 = 2412 bytes, and only one rate is stored. The
  // entry must not be kept, as the lookup below shows.
  EXPECT_EQ(shortened.Parse(Eeprom("TRIGDEL ", 2, BlockData().U8(1).U8(2).U8(200).U8(3).F32(1e9f))), 0);
  EXPECT_EQ(shortened.FindTriggerID(2), -1);
}

} // namespace

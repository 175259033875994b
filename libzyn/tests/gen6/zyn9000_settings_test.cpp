// ZYN9000 settings on the simulated board: PLL dividers and taps, clock
// source, delay lines, the trigger threshold and bias DACs with the safe
// levels, and the per-core gain and offset, as tables of cases.
#include "Zyn9000Board.h"

#include "ZYNApi.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace zyntest {
namespace {

// The first code stands for dividers that are refused, the second for a core, trigger or operation
// that this board does not offer.
constexpr unsigned kPllError = 0x3100, kUnsupported = 0x1000;

struct PllCase {
  int n, r;
  int result;
  unsigned error;  // 0: none recorded
  // The tap word is written before the divider check, so some refused calls still change it; -1
  // marks those that stop earlier.
  int64_t tap;     // EXT_TRIG_TAP_O_ADDR after the call; -1: not written
  int code, b, a;  // prescaler code and dividers when it succeeds
};

class Zyn9000PllTest : public Zyn9000Test, public ::testing::WithParamInterface<PllCase> {};

TEST_P(Zyn9000PllTest, DividersAndTaps) {
  const PllCase& c = GetParam();
  auto& d = Open9000();
  // The register starts from a value that no case expects. A case with tap 0 therefore passes only
  // if the call really wrote the 0.
  SetReg("EXT_TRIG_TAP_O_ADDR", 0xABC);
  EXPECT_EQ(d.SetPll(c.n, c.r, 1, 1), c.result) << ErrorLines();
  if (c.error != 0) {
    EXPECT_EQ(Last(), c.error);
  }
  if (c.tap < 0)
    EXPECT_TRUE(Writes("EXT_TRIG_TAP_O_ADDR").empty());
  else
    EXPECT_EQ(Reg("EXT_TRIG_TAP_O_ADDR") & 0x7FFFFFFF, uint32_t(c.tap));
  if (c.result == 1) {
    // The prescaler times b plus a gives n again: code 4 divides by 8, so 163 is 8 x 20 + 3. Code
    // 6 divides by 32, so 200001 is 32 x 6250 + 1.
    EXPECT_EQ(m_processor->pll_registers[0x016] & 7, c.code);
    // b is spread over two registers with the low byte first: 6250 is 0x186A, stored as 0x6A and
    // 0x18.
    EXPECT_EQ(m_processor->pll_registers[0x014] | m_processor->pll_registers[0x015] << 8, c.b);
    EXPECT_EQ(m_processor->pll_registers[0x013], c.a);
    EXPECT_EQ(m_processor->pll_registers[0x011], c.r & 0xFF);
  }
}

// The taps are one, two and three times a base value in fields five bits apart. The base fits 1600
// / (10 n / r), with the inner quotient cut to a whole number: n = 20 gives 1600 / 200 = 8. For
// 160 over 16384 that quotient is 0, so the call stops before it writes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Zyn9000PllTest,
    ::testing::Values(PllCase{160, 1, 1, 0, (3 << 10) | (2 << 5) | 1, 4, 20, 0},
                      PllCase{163, 1, 1, 0, (3 << 10) | (2 << 5) | 1, 4, 20, 3},
                      PllCase{20, 1, 0, kPllError, (24 << 10) | (16 << 5) | 8, 0, 0, 0}, // n <= 23
                      PllCase{160, 0, 0, kPllError, -1, 0, 0, 0},
                      PllCase{160, 16384, 0, kPllError, -1, 0, 0, 0}, // d infinite: refused before any write
                      PllCase{2000, 16384, 0, kPllError, (4800 << 10) | (3200 << 5) | 1600, 0, 0, 0},
                      PllCase{100000, 1, 1, 0, 0, 5, 6250, 0},
                      PllCase{200001, 1, 1, 0, 0, 6, 6250, 1},
                      PllCase{600000, 1, 0, kPllError, 0, 0, 0, 0},
                      PllCase{INT_MAX, 1, 0, kPllError, 0, 0, 0, 0}, // n x 10 beyond 32 bits
                      PllCase{-160, 1, 0, kPllError, -1, 0, 0, 0}));

// Sources 1 and 3 go out as clock commands, source 2 through a PLL register. Bit 20 of the control
// register is set for source 1 and has to be cleared again for source 2, so the order of the calls
// matters here.
TEST_F(Zyn9000Test, ClockSources) {
  auto& d = Open9000();
  EXPECT_EQ(d.SetClockSource(1), 1) << ErrorLines();
  ASSERT_FALSE(m_processor->clock_commands.empty());
  EXPECT_EQ(m_processor->clock_commands.back(), std::make_pair(100u, 1u));
  EXPECT_EQ(d.GetClockSource(), 1);
  EXPECT_EQ(Reg("MB_CSR_O_ADDR") >> 20 & 1, 1u);
  EXPECT_EQ(d.SetClockSource(3), 1);
  EXPECT_EQ(m_processor->clock_commands.back(), std::make_pair(100u, 2u));
  EXPECT_EQ(d.SetClockSource(2), 1);
  EXPECT_EQ(m_processor->pll_registers[0x1E1], 1);
  EXPECT_EQ(Reg("MB_CSR_O_ADDR") >> 20 & 1, 0u);
  EXPECT_EQ(d.SetClockSource(4), 0);
  EXPECT_EQ(Count("Tried selecting TCLKA/B as clock reference on non-MTCA digitizer.\n"), 1u);
  EXPECT_EQ(Last(), kUnsupported);
  // An unknown number gets its own message, apart from the one for the sources that need an MTCA
  // board.
  EXPECT_EQ(d.SetClockSource(7), 0);
  EXPECT_EQ(Count("Failed to set clock source to 7.\n"), 1u);
}

TEST_F(Zyn9000Test, InternalTriggerFrequency) {
  auto& d = Open9000();
  EXPECT_EQ(d.SetInternalTriggerFrequency(1000), 1);
  const std::vector<uint32_t> first = Writes("INTERNAL_TRIG_PERIOD_ADDR");
  ASSERT_FALSE(first.empty());
  // The period is 1600000000 divided by eight times the frequency: 1600000000 / 8000 = 200000.
  EXPECT_EQ(first.back(), 200000u);
  // 0 Hz, and an eightfold beyond 32 bits (2^29 Hz wraps it to 0): no write.
  for (unsigned hz : {0u, 1u << 29, 0xFFFFFFFFu}) {
    EXPECT_EQ(d.SetInternalTriggerFrequency(hz), 0) << hz;
    // The number of writes must stay where the accepted call left it.
    EXPECT_EQ(Writes("INTERNAL_TRIG_PERIOD_ADDR").size(), first.size()) << hz;
  }
}

struct DelayCase {
  const char* name;
  std::vector<std::vector<unsigned>> table;
  int target;
  // 0 takes the nearest row as it is, 1 interpolates between neighbouring rows.
  unsigned interpolate;
  std::vector<unsigned> values; // lines 6, 2, 1, 0
};

class Zyn9000DelayTest : public Zyn9000Test, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(Zyn9000DelayTest, DelayLinesFromTheTable) {
  Zyn9000Eeprom e;
  e.delays = GetParam().table;
  auto& d = Open9000(Board9000(e));
  ASSERT_EQ(d.SetDelayLineValues(GetParam().target, GetParam().interpolate), 1);
  const std::vector<unsigned>& v = GetParam().values;
  const std::vector<std::pair<uint32_t, uint32_t>> want = {{6, v[0]}, {2, v[1]}, {1, v[2]}, {0, v[3]}};
  // The list may hold only the four commands of this call, without those sent during the bring-up.
  EXPECT_EQ(m_sim.delay_lines, want);
}

// 1555 lies exactly between the keys 1500 and 1610, so it serves both as the tie for the nearest
// row and as the midpoint for interpolation.
const std::vector<std::vector<unsigned>> kTable = {{0x1004, 0x2008, 0x300C, 0x0FF0, 1500},
                                                   {0x2004, 0x3008, 0x100C, 0x0AA0, 1610}};

// Outside the keys the end rows are used and nothing is extrapolated, and the tie at 1555 goes to
// the earlier row. Two rows with the same key would give an interpolation span of 0; the first of
// them is taken unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Zyn9000DelayTest,
    ::testing::Values(
        DelayCase{"below_first", kTable, 1000, 1, {0x1004, 0x2008, 0x300C, 0x0FF0}},
        DelayCase{"above_last", kTable, 2000, 1, {0x2004, 0x3008, 0x100C, 0x0AA0}},
        DelayCase{"nearest", kTable, 1555, 0, {0x1004, 0x2008, 0x300C, 0x0FF0}},
        // Halfway: (0x1004 + 0x2004) / 2 = 0x1804, masked.
        DelayCase{"halfway", kTable, 1555, 1, {0x1804, 0x2808, 0x200C, 0x0D48}},
        DelayCase{"equal_neighbour_keys",
                  {{0x1004, 0x2008, 0x300C, 0x0FF0, 1500},
                   {0x2004, 0x3008, 0x100C, 0x0AA0, 1500},
                   {0x3004, 0x1008, 0x200C, 0x0550, 1700}},
                  1550,
                  1,
                  {0x1004, 0x2008, 0x300C, 0x0FF0}}),
    [](const ::testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });

struct ThresholdCase {
  unsigned trigger;
  double volts;
  int result;
  int64_t code; // the code sent (the word is code << 2); -1: nothing sent
};

class Zyn9000ThresholdTest : public Zyn9000Test, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(Zyn9000ThresholdTest, ThresholdCode) {
  auto& d = Open9000();
  EXPECT_EQ(d.SetExtTrigThreshold(GetParam().trigger, GetParam().volts), GetParam().result);
  if (GetParam().code < 0) {
    EXPECT_TRUE(Spi(11).empty());
  } else {
    // Exactly one word may go out for each accepted call.
    ASSERT_EQ(Spi(11).size(), 1u);
    EXPECT_EQ(Spi(11)[0], uint32_t(GetParam().code) << 2);
  }
}

// A NaN compares false with both ends of a range, so clamping alone would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Finite voltages are clamped: -3 V gives code 0 and 1e12 V gives 0x3FFF. Infinities and NaN are
// refused instead, with nothing sent. Only trigger 2 has a threshold, so trigger 1 fails even with
// a good voltage.
INSTANTIATE_TEST_SUITE_P(Cases, Zyn9000ThresholdTest,
                         ::testing::Values(ThresholdCase{2, 0.0, 1, 0}, ThresholdCase{2, -3.0, 1, 0},
                                           ThresholdCase{2, 0.5, 1, 438}, ThresholdCase{2, 1e12, 1, 0x3FFF},
                                           ThresholdCase{1, 0.5, 0, -1}, ThresholdCase{2, kNaN, 0, -1},
                                           ThresholdCase{2, kInf, 0, -1}, ThresholdCase{2, -kInf, 0, -1}));

TEST_F(Zyn9000Test, ThresholdOnABoardWithoutTheHardwareIsRefused) {
  Zyn9000Eeprom e;
  e.part = "106-000-070";
  auto& d = Open9000(Board9000(e));
  // The same call succeeds on the default board, so it is the part number that leads to the
  // refusal.
  EXPECT_EQ(d.SetExtTrigThreshold(2, 0.5), 0);
  EXPECT_EQ(Last(), kUnsupported);
}

struct BiasCase {
  unsigned channel;
  float percent;
  int result;
  int64_t code; // -1: nothing sent
};

class Zyn9000BiasDacTest : public Zyn9000Test, public ::testing::WithParamInterface<BiasCase> {};

TEST_P(Zyn9000BiasDacTest, BiasCode) {
  auto& d = Open9000();
  EXPECT_EQ(d.SetBiasDACPercentage(GetParam().channel, GetParam().percent), GetParam().result);
  if (GetParam().code < 0) {
    EXPECT_TRUE(Spi(12).empty());
  } else {
    ASSERT_EQ(Spi(12).size(), 1u);
    EXPECT_EQ(Spi(12)[0], uint32_t(GetParam().code) * 4);
  }
}

// The full scale is 4095. Half of it is 2047.5 and is rounded up to 2048, and a percentage far
// above 100 stays at 4095. The board has no channel 2, so that case sends nothing.
INSTANTIATE_TEST_SUITE_P(Cases, Zyn9000BiasDacTest,
                         ::testing::Values(BiasCase{1, 100.0f, 1, 4095}, BiasCase{1, 0.0f, 1, 0},
                                           BiasCase{1, 50.0f, 1, 2048}, BiasCase{1, -50.0f, 1, 4095},
                                           BiasCase{1, 1e30f, 1, 4095}, BiasCase{2, 50.0f, 0, -1},
                                           BiasCase{1, std::numeric_limits<float>::quiet_NaN(), 0, -1}));

struct SafeLevelCase {
  const char* name;
  std::vector<int> levels;
  int target;
  int64_t code; // DAC code: codes per DAC code 20, zero-offset code 2000
};

class Zyn9000SafeLevelTest : public Zyn9000Test, public ::testing::WithParamInterface<SafeLevelCase> {};

TEST_P(Zyn9000SafeLevelTest, BiasLandsOnASafeLevel) {
  Zyn9000Eeprom e;
  e.safe_levels = GetParam().levels;
  // An empty list stands for an EEPROM without the block, not for a block with no entries.
  e.safe_block = !GetParam().levels.empty();
  auto& d = Open9000(Board9000(e));
  ASSERT_EQ(d.SetAdjustableBias(1, GetParam().target), 1) << ErrorLines();
  ASSERT_EQ(Spi(12).size(), 1u);
  EXPECT_EQ(Spi(12)[0], uint32_t(GetParam().code) * 4);
}

// The code is 2000 plus the chosen level divided by 20. A target of 600 is nearer to 1000 than to
// 0 and gives 2000 + 50 = 2050. Targets beyond the list land on its end levels, and without a list
// the target is used as it is: 200 gives 2010.
INSTANTIATE_TEST_SUITE_P(
    Cases, Zyn9000SafeLevelTest,
    ::testing::Values(SafeLevelCase{"nearer_lower", {-1000, 0, 1000}, 100, 2000},
                      SafeLevelCase{"nearer_upper", {-1000, 0, 1000}, 600, 2050},
                      SafeLevelCase{"tie_takes_later", {-1000, 0, 1000}, 500, 2050},
                      SafeLevelCase{"above_all", {-1000, 0, 1000}, 5000, 2050},
                      SafeLevelCase{"below_first", {-1000, 0, 1000}, -5000, 1950},
                      SafeLevelCase{"single_level", {400}, 5000, 2020},
                      SafeLevelCase{"no_levels", {}, 200, 2010}),
    [](const ::testing::TestParamInfo<SafeLevelCase>& info) { return std::string(info.param.name); });

TEST_F(Zyn9000Test, SafeLevelCountBeyondTheBlockIsNoTable) {
  Zyn9000Eeprom e;
  // The count is one that the block cannot hold, so the driver must drop the table rather than
  // read levels past its end.
  e.safe_count = 65;
  auto& d = Open9000(Board9000(e));
  EXPECT_EQ(Count("Could not find ADS5474 block in EEPROM. Allowing all bias levels since safe levels are unknown.\n"),
            1u);
  ASSERT_EQ(d.SetAdjustableBias(1, 200), 1);
  EXPECT_EQ(Spi(12).back(), 2010u * 4) << "no safe levels: the target itself";
}

TEST_F(Zyn9000Test, BiasRefusals) {
  // The EEPROM's slope would divide by zero: the bring-up's bias step fails.
  Zyn9000Eeprom e;
  // The open has to fail before a word reaches the bias DAC, since no code can be worked out.
  e.codes_per_dac = 0;
  EXPECT_EQ(FindBoard(Board9000(e)), 0);
  EXPECT_TRUE(Spi(12).empty());
}

TEST_F(Zyn9000Test, BiasChannelAndGainRefusals) {
  auto& d = Open9000();
  EXPECT_EQ(d.SetAdjustableBias(0, 100), 0);
  EXPECT_EQ(d.SetAdjustableBias(2, 100), 0);
  // Channels count from 1, so 0 and 2 both miss the only one, and each call leaves its own line.
  EXPECT_EQ(Count("Trying to index non-existent channel.\n"), 2u);
  // A gain of 0 is accepted as a setting; it is the later bias calculation that refuses it.
  ASSERT_EQ(d.SetGainAndOffset(1, 0, 0), 1);
  EXPECT_EQ(d.SetAdjustableBias(1, 100), 0) << "a calibrated gain of 0";
  EXPECT_TRUE(Spi(12).empty());
}

TEST_F(Zyn9000Test, GainAndOffsetPerCore) {
  auto& d = Open9000();
  // Factory calibration 1024 / 0: the registers take the user values.
  ASSERT_EQ(d.SetGainAndOffset(2, 2048, 5), 1);
  EXPECT_EQ(Reg("GAIN_CONTROL_B_ADDR"), 2048u);
  // The register takes the offset with its sign turned, and reading turns it back, so the caller
  // sees 5 again.
  EXPECT_EQ(int32_t(Reg("OFFSET_CONTROL_B_ADDR")), -5);
  int gain = 0, offset = 0;
  ASSERT_EQ(d.GetGainAndOffset(2, &gain, &offset), 1);
  EXPECT_EQ(gain, 2048);
  EXPECT_EQ(offset, 5);
  // Cores count from 1 but the stored user values from 0, so core 2 is found at index 1.
  EXPECT_EQ(d.UserGain()[1], 2048);
  // Raw: bit 7 set; a 16-bit register word reads as a negative offset.
  ASSERT_EQ(d.SetGainAndOffset(0x84, 3000, 7), 1);
  EXPECT_EQ(Reg("GAIN_CONTROL_D_ADDR"), 3000u);
  // 0xFFF0 is -16 as a 16-bit number, and turning the sign gives the 16 expected below.
  SetReg("OFFSET_CONTROL_D_ADDR", 0xFFF0);
  ASSERT_EQ(d.GetGainAndOffset(0x84, &gain, &offset), 1);
  EXPECT_EQ(gain, 3000);
  EXPECT_EQ(offset, 16);
  // Cores outside 1-4, an offset beyond 32 bits, null results.
  for (unsigned char core : {0, 5, 0x85}) {
    EXPECT_EQ(d.SetGainAndOffset(core, 1024, 0), 0) << int(core);
    EXPECT_EQ(Last(), kUnsupported);
    EXPECT_EQ(d.GetGainAndOffset(core, &gain, &offset), 0) << int(core);
  }
  // The offset is stored with its sign turned, and the negative of INT_MIN does not fit in 32
  // bits.
  EXPECT_EQ(d.SetGainAndOffset(0x81, 1024, INT_MIN), 0);
  EXPECT_EQ(Reg("GAIN_CONTROL_A_ADDR"), 1024u) << "nothing written";
  // The log is cleared so that the count of command 31, the register read, covers just the two
  // calls with null pointers.
  m_processor->ClearLog();
  EXPECT_EQ(d.GetGainAndOffset(1, nullptr, &offset), 0);
  EXPECT_EQ(d.GetGainAndOffset(1, &gain, nullptr), 0);
  EXPECT_EQ(m_processor->CountOf(31), 0u) << "no read before the pointer check";
  // The maximum comes before the minimum in this call.
  EXPECT_EQ(d.SetMinAndMaxSaturation(3, 1000, -1000), 1);
  EXPECT_EQ(Reg("MAX_CODE_CONTROL_C_ADDR"), 1000u);
  EXPECT_EQ(int32_t(Reg("MIN_CODE_CONTROL_C_ADDR")), -1000);
  EXPECT_EQ(d.SetMinAndMaxSaturation(9, 1, 1), 0);
}

TEST_F(Zyn9000Test, UnsupportedOperationsRecordTheRefusal) {
  auto& d = Open9000();
  EXPECT_EQ(d.EnablePXIeTriggers(1, 1), 0);
  EXPECT_EQ(d.EnablePXIeTrigout(1, 1), 0);
  EXPECT_EQ(d.PXIeSoftwareTrigger(), 0);
  EXPECT_EQ(d.SetPXIeTrigDirection(1, 1), 0);
  EXPECT_EQ(d.WriteSTARBDelay(1, 1), 0);
  // The code is looked at once, after the last of the five calls.
  EXPECT_EQ(Last(), kUnsupported);
  EXPECT_EQ(d.SetAlgoNyquistBand(1), 0);
  EXPECT_EQ(d.SetAlgoNyquistBand(2), 0);
}

TEST_F(Zyn9000Test, InputDelaySweepAndDataCatcher) {
  auto& d = Open9000();
  EXPECT_EQ(d.CalibrateIdelays(), 1);
  // The sweep ends at delay 29 in the low five bits, with 31 in the five above them.
  EXPECT_EQ(Writes("LVDS_TAP_2_O_ADDR").back() & 0x3FF, 29u + (31u << 5));
  // Delays 0 to 29 make 30 steps, each with one register read for each of the four tap registers:
  // 120 in all.
  EXPECT_EQ(m_processor->CountOf(31), 4u * 30);
  // Without this the writes of the bring-up and of the sweep would be counted with those of the
  // reset.
  m_processor->ClearLog();
  ASSERT_EQ(d.ResetDataCatcher(), 1);
  EXPECT_EQ(Writes("LVDS_TAP_0_O_ADDR").size(), 14u);
  // Lanes count from 1 in the field from bit 16, and the delay of 25 is written into both five-bit
  // fields below it.
  EXPECT_EQ(Writes("LVDS_TAP_1_O_ADDR").front() & 0x1F03FF, (1u << 16) | (25u << 5) | 25u);
  // With 14 lanes and two writes for a pulse this comes to 29.
  EXPECT_EQ(Writes("LVDS_CONTROL_1_O_ADDR").size(), 1u + 2 * 14) << "polarity, then a pulse per lane";
}

} // namespace
} // namespace zyntest

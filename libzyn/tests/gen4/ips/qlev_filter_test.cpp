// The range-extension filter IP against a simulated Gen4 register space.
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_QlevFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace zyntest;

namespace {

// Rows are placed and drivers enumerated at this base. The coefficient functions take offsets
// relative to it, such as 0xC8 for kAc.
constexpr uint32_t kBase = 0x60000;
// One register shared by several fields: the reset in bit 1, enables in bits 2 to 5, the
// reflection delay from bit 8 and the IIR shift from bit 24. Writing one field must therefore
// preserve the others.
constexpr uint32_t kControl = kBase + 0x34;
// The three coefficient areas follow each other without a gap: 25 registers for the equalizer,
// then 5 for the reflection filter. A stream that ran one register too far would overwrite the
// next set.
constexpr uint32_t kEqualizer = kBase + 0x50, kReflection = kBase + 0xB4, kAc = kBase + 0xC8;
// Whole-channel calls return this size on success, and the calls for a single value return 0.
constexpr int kOk = int(sizeof(ZYNQlevParametersChannel));
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Formats chosen so the bounds are easy to name: reflection (18, 16) as in
// the firmware's own example, samples (17, 14), AC (27, 25), equalizer
// (16, 14), offset 16 bits.
Gen4QlevFilterRow Row() {
  // A format (bits, fraction) stands for a signed integer of that many bits divided by 2 to the
  // fraction. Eight reflection coefficients are one fewer than the parameter struct holds, so code
  // that uses the array size instead of the reported count is caught.
  Gen4QlevFilterRow row{kBase};
  row.reflection_bits = 18;
  row.reflection_fraction = 16;
  row.reflection_count = 8;
  row.ac_count = 4;
  return row;
}

// A valid channel with every part switched on. Tests change single fields of it, so that a failure
// can be traced to that field. The values are exact in their fixed-point formats, which lets
// read-back be compared for equality: the equalizer runs from -1.5 to 1.5 in steps of 1/16.
ZYNQlevParametersChannel Enabled() {
  ZYNQlevParametersChannel p{};
  p.enabled = 1;
  p.polarity = ZYN_POLARITY_POSITIVE;
  p.equalizer_enabled = 1;
  p.reflection_filter_enabled = 1;
  p.ac_compensation_enabled = 1;
  p.reflection_delay = 40;
  p.dc_offset = -1200;
  p.gain = 2.0;
  // With zero 0 and pole 0.5 the compensation gain becomes (1 + 0.5) / (1 + 0) = 1.5.
  p.ac_compensation_filter_zero = 0.0;
  p.ac_compensation_filter_pole = 0.5;
  p.ac_compensation_pulse_level = 1.25;
  p.ac_compensation_pulse_steepness = -0.75;
  for (int k = 0; k < 49; ++k)
    p.equalizer[k] = (k - 24) / 16.0;
  for (int k = 0; k < 9; ++k)
    p.reflection_filter[k] = -0.25 * k / 4.0;
  return p;
}

class QlevFilter : public Gen4IpTest {
protected:
  void SetUp() override {
    Gen4IpTest::SetUp();
    m_driver_under_test.reset(new Gen4_QlevFilter(*m_pcie, *m_logger));
  }
  // Places the row but does not enumerate, so each test calls Enumerate itself. A driver that has
  // already read its capabilities does not notice a row placed later, which is why tests that
  // change the row build a new driver.
  void Place(const Gen4QlevFilterRow& row = Row()) { Gen4FirmwareBuilder::PlaceQlevFilter(board(), row); }
  Gen4_QlevFilter& Driver() { return *m_driver_under_test; }
  std::unique_ptr<Gen4_QlevFilter> m_driver_under_test;
};

} // namespace

TEST_F(QlevFilter, PresenceAndCapabilityRecord) {
  ZYNConstantParametersQlev constants{};
  // A leftover value that the failing InitializeParameters has to clear, so that a caller who
  // ignores the code does not see old capabilities.
  constants.nof_equalizer_coefficients = 7;
  EXPECT_FALSE(Driver().IsPresent());
  EXPECT_TRUE(Logs("IP 'QlevFilter' is not enumerated."));
  EXPECT_EQ(Driver().InitializeParameters(constants), -8);
  EXPECT_EQ(constants.nof_equalizer_coefficients, 0);

  Gen4QlevFilterRow absent = Row();
  absent.present = false;
  Place(absent);
  ASSERT_EQ(Driver().Enumerate(kBase), 0);
  EXPECT_FALSE(Driver().IsPresent());
  EXPECT_EQ(Driver().Reset(), -8);
  EXPECT_TRUE(Logs("IP 'QlevFilter' is not present in firmware."));

  Place();
  // The fixture's driver has already seen the absent IP, so the placed row is examined with a new
  // one.
  Gen4_QlevFilter filter(*m_pcie, *m_logger);
  ASSERT_EQ(filter.Enumerate(kBase), 0);
  constants.is_present = 1;
  constants.high_gain_channel = 3;
  EXPECT_EQ(filter.InitializeParameters(constants), 24);
  EXPECT_EQ(constants.nof_equalizer_coefficients, 49);
  // The order is the coefficient count minus one: 48 for 49 coefficients, 7 for 8.
  EXPECT_EQ(constants.equalizer_order, 48);
  EXPECT_EQ(constants.nof_reflection_filter_coefficients, 8);
  EXPECT_EQ(constants.reflection_filter_order, 7);
  EXPECT_EQ(constants.high_gain_channel, 3) << "left to the device class";

  Gen4_QlevFilter unread(*m_pcie, *m_logger);
  ASSERT_EQ(unread.Enumerate(kBase), 0);
  // The read of FEATURES fails before this driver has a cached value, so its answer comes from the
  // fallback.
  board().FailReads(kBase + 0x24);
  EXPECT_TRUE(unread.IsPresent()) << "a failed read of FEATURES answers present";
  EXPECT_TRUE(Logs("ReadRegister(0, Page0::FEATURES, value) failed with code -6"));
}

TEST_F(QlevFilter, CapabilitiesAreCachedButThePoleIsNot) {
  Place();
  ASSERT_EQ(Driver().Enumerate(kBase), 0);
  const ZYNQlevParametersChannel p = Enabled();
  // Validation needs the formats and counts from the capability registers. The second call must
  // take them from the cache, which the two read counters below confirm.
  ASSERT_EQ(Driver().ValidateParameters(p), kOk);
  ASSERT_EQ(Driver().ValidateParameters(p), kOk);
  EXPECT_EQ(Reads(kBase + 0x28), 1u);
  EXPECT_EQ(Reads(kBase + 0x30), 1u);
  double pole = 0;
  // The pole is a setting that can change while the driver lives, so every load goes to the
  // register.
  EXPECT_EQ(Driver().LoadAcCompensationFilterPole(pole), 0);
  EXPECT_EQ(Driver().LoadAcCompensationFilterPole(pole), 0);
  EXPECT_EQ(Reads(kBase + 0x40), 2u);
}

// Packing: the coefficients form one stream, least significant bit first.
TEST_F(QlevFilter, CoefficientPackingAndReadBack) {
  Place();
  ASSERT_EQ(Driver().Enumerate(kBase), 0);
  // Three coefficients of 16 bits fill 48 bits, a register and a half. The pattern in the upper
  // half of the second register must survive.
  board().Poke(kAc + 4, 0xABCD0000);
  const double three[] = {0.5, -0.25, 1.0};
  ASSERT_EQ(Driver().WriteCoefficients(three, 3, 0xC8, 16, 14), 0);
  // With 14 fractional bits 0.5 becomes 0x2000 and -0.25 becomes 0xF000. The first coefficient
  // lies in the low half, the second above it.
  EXPECT_EQ(board().Peek(kAc), 0xF000u << 16 | 0x2000u);
  EXPECT_EQ(board().Peek(kAc + 4), 0xABCD4000u) << "the upper half of the last register is kept";
  double back[3] = {};
  ASSERT_EQ(Driver().ReadCoefficients(back, 3, 0xC8, 16, 14), 0);
  EXPECT_EQ(back[0], 0.5);
  EXPECT_EQ(back[1], -0.25);
  EXPECT_EQ(back[2], 1.0);
  // Two coefficients end exactly at bit 32, the edge case for code that joins a register with its
  // successor.
  double two[2] = {};
  ASSERT_EQ(Driver().ReadCoefficients(two, 2, 0xC8, 16, 14), 0);
  EXPECT_EQ(two[1], -0.25) << "a coefficient that ends at a register boundary";

  // Width 18: the second coefficient straddles the first two registers.
  const double straddle[] = {-1.0 / 65536, -2.0};
  ASSERT_EQ(Driver().WriteCoefficients(straddle, 2, 0x50, 18, 16), 0);
  // -2.0 is -131072, or 0x20000 in 18 bits. Its low 14 bits are 0 and go to bits 18 to 31 of the
  // first register. The remaining 4 bits, value 8, start the second register.
  const uint32_t c1 = 0x3FFFFu & uint32_t(-2 * 65536);
  EXPECT_EQ(board().Peek(kEqualizer), 0x3FFFFu | (c1 & 0x3FFF) << 18);
  EXPECT_EQ(board().Peek(kEqualizer + 4) & 0xF, c1 >> 14);
  double wide[2] = {};
  ASSERT_EQ(Driver().ReadCoefficients(wide, 2, 0x50, 18, 16), 0);
  EXPECT_EQ(wide[0], -1.0 / 65536);
  EXPECT_EQ(wide[1], -2.0);

  board().ClearWriteLog();
  // A coefficient wider than 32 bits is an argument error in both directions, for the write here
  // and for the read at the end.
  EXPECT_EQ(Driver().WriteCoefficients(three, 3, 0x50, 33, 0), -1);
  // The value that cannot be converted comes second, so a loop that converted and wrote one by one
  // would already have written the first.
  const double unconvertible[] = {0.5, 1e30};
  EXPECT_EQ(Driver().WriteCoefficients(unconvertible, 2, 0x50, 16, 14), -1);
  EXPECT_TRUE(Logs("Coefficient 1000000000000000019884624838656.000000 at index 1 does not fit"));
  EXPECT_TRUE(board().WriteLog().empty()) << "nothing is written before every value converts";
  EXPECT_EQ(Driver().ReadCoefficients(back, 3, 0x50, 33, 0), -1);
}

TEST_F(QlevFilter, CoefficientSetsRoundTripOverTheReportedCount) {
  Place();
  ASSERT_EQ(Driver().Enumerate(kBase), 0);
  ZYNQlevParametersChannel p = Enabled();
  ASSERT_EQ(Driver().SetEqualizerCoefficients(p.equalizer), 0);
  ASSERT_EQ(Driver().SetReflectionFilterCoefficients(p.reflection_filter), 0);
  // 8 x 18 = 144 bits need four and a half registers. The address checked here is also kAc, so a
  // sixth write would damage the first anti-AC coefficient.
  EXPECT_EQ(Writes(kReflection + 20), 0u) << "8 coefficients of 18 bits end in the fifth register";
  double equalizer[49] = {}, reflection[9] = {};
  // A marker in the ninth element, which a getter that fills the whole array would overwrite.
  reflection[8] = 42;
  ASSERT_EQ(Driver().GetEqualizerCoefficients(equalizer), 0);
  ASSERT_EQ(Driver().GetReflectionFilterCoefficients(reflection), 0);
  for (int k = 0; k < 49; ++k)
    EXPECT_EQ(equalizer[k], p.equalizer[k]) << k;
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(reflection[k], p.reflection_filter[k]) << k;
  EXPECT_EQ(reflection[8], 42) << "beyond the reported count";

  std::vector<double> ac;
  // The coefficients are the powers of the pole from 0 upwards, as many as the firmware reports:
  // 1, 0.5, 0.25, 0.125.
  ASSERT_EQ(Driver().CalculateAcCompensationFilterCoefficients(0.5, ac), 0);
  EXPECT_EQ(ac, (std::vector<double>{1, 0.5, 0.25, 0.125}));
  // The setter wants exactly the reported number, since a shorter set would leave old coefficients
  // active in the remaining registers.
  EXPECT_EQ(Driver().SetAcCompensationFilterCoefficients({1, 0.5}), -1);
  EXPECT_TRUE(Logs("Invalid number of anti-ac coefficients, expected 4, got 2."));
  ASSERT_EQ(Driver().SetAcCompensationFilterCoefficients(ac), 0);
  // Starts longer than the result, so the getter must also shrink the vector to four elements.
  std::vector<double> back = {9, 9, 9, 9, 9, 9};
  ASSERT_EQ(Driver().GetAcCompensationFilterCoefficients(back), 0);
  EXPECT_EQ(back, ac);
}

TEST_F(QlevFilter, AcCompensationFromPoleAndZero) {
  Place();
  ASSERT_EQ(Driver().Enumerate(kBase), 0);
  double gain = 0;
  // Starts at a value outside the valid shifts, so that a call which reports success without
  // storing a result is noticed.
  int shift = -1;
  EXPECT_EQ(Driver().CalculateAcCompensationGain(0.5, 0.0, gain), 0);
  EXPECT_EQ(gain, 1.5);
  EXPECT_EQ(Driver().CalculateAcCompensationFilterIirShift(0.5, shift), 0);
  // 0.5^4 is 0.0625, and -log2(0.9375) is about 0.09, which rounds up to 1.
  EXPECT_EQ(shift, 1) << "ceil(-log2(1 - 0.5^4))";
  // The fourth power removes the sign, so poles of 0.99 and -0.99 need the same shift. 1 - 0.99^4
  // is about 0.039, and -log2 of it is about 4.67, so 5.
  EXPECT_EQ(Driver().CalculateAcCompensationFilterIirShift(-0.99, shift), 0);
  EXPECT_EQ(shift, 5) << "ceil(-log2(1 - 0.99^4))";

  // A pole outside (-1, 1) or a zero of -1 has no finite filter.
  struct Case {
    // A pole of 1 or -1 would make the logarithm in the shift infinite, and a zero of -1 would
    // divide by zero in the gain.
    double pole, zero;
    const char* message;
  } cases[] = {
      {1.0, 0.0, "Invalid anti-AC pole 1.000000. Valid range (-1, 1)."},
      {-1.0, 0.0, "Invalid anti-AC pole -1.000000. Valid range (-1, 1)."},
      {kNaN, 0.0, "Invalid anti-AC pole nan."},
      {0.5, -1.0, "Invalid anti-AC zero -1.000000: the gain (1 + pole) / (1 + zero) is not finite."},
      {0.5, kInf, "Invalid anti-AC zero inf:"},
  };
  for (const Case& c : cases) {
    ZYNQlevParametersChannel p = Enabled();
    p.ac_compensation_filter_pole = c.pole;
    p.ac_compensation_filter_zero = c.zero;
    board().ClearWriteLog();
    EXPECT_EQ(Driver().ValidateParameters(p), -1) << c.message;
    // SetParameters validates by itself and does not rely on a preceding ValidateParameters. That
    // is why the write log must stay empty.
    EXPECT_EQ(Driver().SetParameters(p), -1) << c.message;
    EXPECT_TRUE(Logs(c.message)) << c.message;
    EXPECT_TRUE(board().WriteLog().empty()) << c.message;
  }
}

// Every range check at and just past each of its bounds. The checks round
// to the fixed-point integer first, so half a step inside a bound passes.
TEST_F(QlevFilter, ValuesAtAndJustPastEachBound) {
  Place();
  ASSERT_EQ(Driver().Enumerate(kBase), 0);
  Gen4_QlevFilter& f = Driver();
  using Check = std::function<int(double)>;
  // The tested value sits at index 3 among zeros, which are in range, so the message also shows
  // that the right index is reported.
  auto equalizer = [&f](double v) {
    double c[49] = {};
    c[3] = v;
    return f.ValidateEqualizerCoefficients(c);
  };
  auto reflection = [&f](double v) {
    double c[9] = {};
    c[5] = v;
    return f.ValidateReflectionFilterCoefficients(c);
  };
  // Four elements match the count in Row(). Another size would fail on the number of coefficients
  // before the range check.
  auto ac = [&f](double v) { return f.ValidateAcCompensationFilterCoefficients({0, v, 0, 0}); };
  auto zero = [&f](double v) { return f.ValidateAcCompensationFilterZero(v); };
  auto gain = [&f](double v) { return f.ValidateAcCompensationGain(v); };
  auto ylim = [&f](double v) { return f.ValidatePulseYLim(v); };
  auto ylimd = [&f](double v) { return f.ValidatePulseYLimD(v); };
  // Integer settings travel through the table as double so that all checks share one signature.
  // The values used convert back exactly.
  auto delay = [&f](double v) { return f.ValidateReflectionDelay(int(v)); };
  auto shift = [&f](double v) { return f.ValidateAcCompensationFilterIirShift(int(v)); };
  auto offset = [&f](double v) { return f.ValidateOffset(long(v)); };
  // One step of each format: 2^-14 for equalizer and samples, 2^-16 for the reflection filter,
  // 2^-25 for the anti-AC coefficients and the zero. Adding or subtracting a step moves a value to
  // the next integer.
  const double s14 = std::ldexp(1, -14), s16 = std::ldexp(1, -16), s25 = std::ldexp(1, -25);
  struct Case {
    const char* name;
    // In 16 fractional bits -0.50002 is about -32769.3 and rounds to -32769, just below the
    // reflection bound of -32768. 2.0 minus half a step is 131071.5, rounds up to 131072 and
    // fails, while 1.99998 rounds to the highest value 131071 and passes.
    Check check;
    double value;
    // The text may be just the beginning of the logged line. -1e300 printed in full, for example,
    // has about 300 digits.
    const char* failure; // null: passes
  } cases[] = {
      {"equalizer low", equalizer, -2.0, nullptr},
      {"equalizer below", equalizer, -2.0 - s14,
       "Invalid equalizer coefficient at index 3: -2.000061. Valid range [-2.000000, 1.999939]."},
      {"equalizer high", equalizer, 2.0 - s14, nullptr},
      {"equalizer half a step above rounds inside", equalizer, 2.0 - s14 + 0.49 * s14, nullptr},
      {"equalizer above", equalizer, 2.0, "Invalid equalizer coefficient at index 3: 2.000000."},
      {"reflection low from the fraction", reflection, -0.5, nullptr},
      {"reflection below", reflection, -0.50002,
       "Invalid reflection coefficient at index 5: -0.500020. Valid range [-0.500000, 1.999985]."},
      {"reflection rounds to its high bound", reflection, 1.99998, nullptr},
      {"reflection above", reflection, 2.0 - 0.5 * s16, "Invalid reflection coefficient at index 5: 1.999992."},
      {"ac low", ac, -2.0, nullptr},
      {"ac below", ac, -2.0 - s25,
       "Invalid anti-ac coefficient at index 1: -2.000000. Valid range [-2.000000, 2.000000]."},
      {"ac high", ac, 2.0 - s25, nullptr},
      {"ac above", ac, 2.0, "Invalid anti-ac coefficient at index 1: 2.000000."},
      {"zero low", zero, -2.0, nullptr},
      {"zero below", zero, -2.0 - s25, "Invalid anti-AC zero -2.000000. Valid range [-2.000000, 2.000000]."},
      {"zero high", zero, 2.0 - s25, nullptr},
      {"zero above", zero, 2.0, "Invalid anti-AC zero 2.000000."},
      {"gain low from the fraction", gain, -0.5, nullptr},
      {"gain below", gain, -0.5 - s14, "Invalid anti-ac gain -0.500061. Valid range [-0.500000, 3.999939]."},
      {"gain high", gain, 4.0 - s14, nullptr},
      {"gain above", gain, 4.0, "Invalid anti-ac gain 4.000000."},
      {"ylim low", ylim, -4.0, nullptr},
      {"ylim below", ylim, -4.0 - s14, "Invalid ylim -4.000061. Valid range [-4.000000, 3.999939]."},
      {"ylim high", ylim, 4.0 - s14, nullptr},
      {"ylim above", ylim, 4.0, "Invalid ylim 4.000000."},
      {"ylimd low", ylimd, -4.0, nullptr},
      {"ylimd below", ylimd, -4.0 - s14, "Invalid ylimd -4.000061. Valid range [-4.000000, 3.999939]."},
      {"ylimd high", ylimd, 4.0 - s14, nullptr},
      {"ylimd above", ylimd, 4.0, "Invalid ylimd 4.000000."},
      {"delay low", delay, 12, nullptr},
      {"delay below", delay, 11, "Invalid reflection delay: 11. Valid range [12, 255]."},
      {"delay high", delay, 255, nullptr},
      {"delay above", delay, 256, "Invalid reflection delay: 256. Valid range [12, 255]."},
      {"shift low", shift, 0, nullptr},
      {"shift below", shift, -1, "Invalid Anti-AC IIR shift: -1. Valid range [0, 31]."},
      {"shift high", shift, 31, nullptr},
      {"shift above", shift, 32, "Invalid Anti-AC IIR shift: 32. Valid range [0, 31]."},
      {"offset low", offset, -32768, nullptr},
      {"offset below", offset, -32769, "Invalid QLEV offset -32769. Valid range [-32768, 32767]."},
      {"offset high", offset, 32767, nullptr},
      {"offset above", offset, 32768, "Invalid QLEV offset 32768. Valid range [-32768, 32767]."},
      // Values no fixed-point integer can hold are refused, not converted.
      {"equalizer nan", equalizer, kNaN, "Invalid equalizer coefficient at index 3: nan."},
      {"reflection huge", reflection, 1e30,
       "Invalid reflection coefficient at index 5: 1000000000000000019884624838656"},
      {"ac infinite", ac, -kInf, "Invalid anti-ac coefficient at index 1: -inf."},
      {"zero nan", zero, kNaN, "Invalid anti-AC zero nan."},
      {"gain huge", gain, -1e300, "Invalid anti-ac gain -1000000"},
      {"ylim infinite", ylim, kInf, "Invalid ylim inf."},
      {"ylimd nan", ylimd, kNaN, "Invalid ylimd nan."},
  };
  for (const Case& c : cases) {
    Logged();
    EXPECT_EQ(c.check(c.value), c.failure ? -1 : 0) << c.name;
    if (c.failure) {
      EXPECT_TRUE(LoggedLine(c.failure)) << c.name;
    }
  }
}

// The offset field is 16 bits wide and holds a value of the offset width
// sign-extended: at every width what is written reads back.
TEST_F(QlevFilter, OffsetReadsBackAsWrittenAtEveryWidth) {
  // Includes the full field width of 16 and the smallest width, where the range is -1 to 0. At 12
  // bits the lowest offset, -2048, is stored as 0xF800, and the getter must return it with its
  // sign.
  for (unsigned bits : {1u, 2u, 8u, 12u, 15u, 16u}) {
    SCOPED_TRACE(bits);
    Gen4QlevFilterRow row = Row();
    row.bits_per_sample = bits;
    Place(row);
    // The sample width is a cached capability, so each width gets a new driver.
    m_driver_under_test.reset(new Gen4_QlevFilter(*m_pcie, *m_logger));
    ASSERT_EQ(Driver().Enumerate(kBase), 0);
    const long half = 1L << (bits - 1);
    for (long v : {-half, -half + 1, -1L, 0L, 1L, half - 2, half - 1}) {
      // At 1 bit the value 1 in the list is out of range and is skipped.
      if (v < -half || v > half - 1)
        continue;
      SCOPED_TRACE(v);
      ASSERT_EQ(Driver().ValidateOffset(v), 0);
      ASSERT_EQ(Driver().SetOffset(v), 0);
      long offset = 0;
      ASSERT_EQ(Driver().GetOffset(offset), 0);
      EXPECT_EQ(offset, v);
    }
  }
}

TEST_F(QlevFilter, FirmwareValuesOutOfRangeAreInternalErrors) {
  // Here the arguments are valid and the firmware row is not, so the result is -9 instead of -1.
  // Each bad value is just past what the API arrays, the register fields or the arithmetic can
  // hold. For example, 49 x 17 = 833 bits would need 27 registers where the equalizer has 25,
  // while at 16 bits 784 bits just fit.
  struct Case {
    const char* name;
    // Changes one property of the valid row, so the expected message has a single cause.
    std::function<void(Gen4QlevFilterRow&)> firmware;
    // The call that first depends on the changed property. Enumerate itself accepts such a row and
    // returns 0, so the check has to happen at the point of use.
    std::function<int(Gen4_QlevFilter&)> call;
    const char* message;
  } cases[] = {
      {"ten reflection coefficients", [](Gen4QlevFilterRow& r) { r.reflection_count = 10; },
       [](Gen4_QlevFilter& f) { return f.SetParameters(Enabled()); },
       "Unsupported number of reflection FIR coefficents 10 reported by device. API supports <= 9 (internal error)"},
      {"fifty equalizer coefficients", [](Gen4QlevFilterRow& r) { r.equalizer_count = 50; },
       [](Gen4_QlevFilter& f) {
         // Room for 49 values. A count of 50 must be refused before any value is stored, or the
         // getter would write past the end.
         double c[49];
         return f.GetEqualizerCoefficients(c);
       },
       "Unsupported number of equalizer FIR coefficents 50 reported by device. API supports <= 49 (internal error)"},
      {"equalizer stream past its registers", [](Gen4QlevFilterRow& r) { r.equalizer_bits = 17; },
       [](Gen4_QlevFilter& f) { return f.SetEqualizerCoefficients(Enabled().equalizer); },
       "Unsupported coefficient layout: 49 coefficients of 17 bits exceed 25 registers at 0x50 (internal error)."},
      {"empty sample width", [](Gen4QlevFilterRow& r) { r.sample_bits = 0; },
       [](Gen4_QlevFilter& f) { return f.ValidatePulseYLim(0.0); },
       "Unsupported fixed-point format (0, 14) reported by device (internal error)."},
      {"sample width past its field", [](Gen4QlevFilterRow& r) { r.sample_bits = 18; },
       [](Gen4_QlevFilter& f) {
         double v = 0;
         return f.GetPulseYLimD(v);
       },
       "Unsupported fixed-point format (18, 14) reported by device (internal error)."},
      {"no fractional reflection bits", [](Gen4QlevFilterRow& r) { r.reflection_fraction = 0; },
       [](Gen4_QlevFilter& f) { return f.ValidateReflectionFilterCoefficients(Enabled().reflection_filter); },
       "Unsupported fixed-point format (18, 0) reported by device (internal error)."},
      {"gain bound beyond 32 bits", [](Gen4QlevFilterRow& r) { r.sample_fraction = 40; },
       [](Gen4_QlevFilter& f) { return f.ValidateAcCompensationGain(1.0); },
       "Unsupported fixed-point format (17, 40) reported by device (internal error)."},
      {"offset width past its field", [](Gen4QlevFilterRow& r) { r.bits_per_sample = 17; },
       [](Gen4_QlevFilter& f) { return f.ValidateOffset(0); },
       "Unsupported offset width 17 reported by device (internal error)."},
      {"no AC coefficients", [](Gen4QlevFilterRow& r) { r.ac_count = 0; },
       [](Gen4_QlevFilter& f) { return f.ValidateParameters(Enabled()); },
       "Unsupported number of anti-ac coefficients 0 reported by device (internal error)."},
  };
  for (const Case& c : cases) {
    Gen4QlevFilterRow row = Row();
    c.firmware(row);
    Place(row);
    Gen4_QlevFilter filter(*m_pcie, *m_logger);
    ASSERT_EQ(filter.Enumerate(kBase), 0) << c.name;
    board().ClearWriteLog();
    Logged();
    EXPECT_EQ(c.call(filter), -9) << c.name;
    EXPECT_TRUE(LoggedLine(c.message)) << c.name;
    // The table contains setters too, and they must find the bad layout before their first
    // register write.
    EXPECT_TRUE(board().WriteLog().empty()) << c.name;
  }
}

TEST_F(QlevFilter, EveryEnabledCheckRunsAndLogs) {
  Place();
  ASSERT_EQ(Driver().Enumerate(kBase), 0);
  ZYNQlevParametersChannel p = Enabled();
  // Four faults in independent parts: an offset above 32767, a coefficient above the (16, 14)
  // range, a delay below 12 and a steepness above the sample range. A single call has to report
  // them all, so the validation may not return at the first.
  p.dc_offset = 40000;
  p.equalizer[0] = 3;
  p.reflection_delay = 5;
  p.ac_compensation_pulse_steepness = 9;
  EXPECT_EQ(Driver().SetParameters(p), -1);
  EXPECT_TRUE(Logs("Invalid QLEV offset 40000."));
  EXPECT_TRUE(Logs("Invalid equalizer coefficient at index 0: 3.000000."));
  EXPECT_TRUE(Logs("Invalid reflection delay: 5."));
  // The pulse steepness is checked and logged under the name ylimd.
  EXPECT_TRUE(Logs("Invalid ylimd 9.000000."));
  EXPECT_TRUE(board().WriteLog().empty());

  // Disabled parts are not checked.
  p = Enabled();
  // With the three parts off, the values set below would each be refused if their part were on.
  // The offset keeps its valid value from Enabled().
  p.equalizer_enabled = p.reflection_filter_enabled = p.ac_compensation_enabled = 0;
  p.equalizer[0] = p.reflection_filter[0] = p.ac_compensation_pulse_level = kNaN;
  p.reflection_delay = 0;
  p.ac_compensation_filter_pole = 7;
  EXPECT_EQ(Driver().ValidateParameters(p), kOk);
}

TEST_F(QlevFilter, EnabledChannelIsWrittenInOrderThenResetThenEnabled) {
  Place();
  ASSERT_EQ(Driver().Enumerate(kBase), 0);
  // Bits 16 to 23 are set to ones and must still be there at the end, since each field update has
  // to keep the other bits.
  board().Poke(kControl, 0x00FF0004); // equalizer on, other bits belong to no field here
  ZYNQlevParametersChannel p = Enabled();
  p.equalizer_enabled = 0;
  // A zero equal to the pole makes the gain exactly 1, which is easy to recognise in the register.
  p.ac_compensation_filter_zero = 0.5;
  ASSERT_EQ(Driver().SetParameters(p), kOk);
  // Consecutive writes to the same register are merged into one entry, so the list shows the order
  // of registers and not the number of writes to each.
  std::vector<uint32_t> order;
  for (const auto& w : board().WriteLog())
    if (order.empty() || order.back() != w.first)
      order.push_back(w.first);
  // The offset and the settings of the filters come first, and the control register ends the list
  // with the reset and the enables. It also appears in between because it holds the reflection
  // delay and the IIR shift. Enabling earlier would let the filters run with half-written
  // settings.
  const std::vector<uint32_t> expected = {
      kBase + 0x4C, kReflection,  kReflection + 4, kReflection + 8, kReflection + 12, kReflection + 16,
      kControl,     kAc,          kAc + 4,         kAc + 8,         kAc + 12,         kBase + 0x38,
      kControl,     kBase + 0x3C, kBase + 0x40,    kBase + 0x44,    kBase + 0x48,     kControl};
  EXPECT_EQ(order, expected) << "no equalizer coefficients";
  const auto log = board().WriteLog();
  const size_t n = log.size();
  // Stops the test before n - 6 could wrap around, as size_t is unsigned.
  ASSERT_GE(n, 6u);
  // The last six writes all go to the control register: reset on, reset off, then four for the
  // enables, the equalizer first.
  EXPECT_EQ(log[n - 6].second & 0x2, 0x2u) << "reset set";
  EXPECT_EQ(log[n - 5].second & 0x2, 0u) << "reset cleared";
  EXPECT_EQ(log[n - 4].second & 0x4, 0u) << "equalizer cleared after the reset";
  // 0x01 is the shift, 0xFF the kept bits, 0x28 the delay of 40. 0x38 has bits 3 to 5 set and bit
  // 2, the equalizer, clear.
  EXPECT_EQ(board().Peek(kControl), 0x01FF2838u) << "shift 1, delay 40, three filters and low-pass on";
  EXPECT_EQ(board().Peek(kBase + 0x4C) & 0xFFFF, uint32_t(-1200) & 0xFFFF);
  EXPECT_EQ(board().Peek(kBase + 0x38), 0x4000u) << "gain (1 + 0.5) / (1 + 0.5) in (17, 14)";
  EXPECT_EQ(board().Peek(kBase + 0x3C), 1u << 24) << "zero 0.5 in (27, 25)";
  // The pole has its own scale of 30 fractional bits, unlike the zero, which uses the anti-AC
  // format with 25.
  EXPECT_EQ(board().Peek(kBase + 0x40), 1u << 29) << "pole 0.5 x 2^30";
  // -0.75 x 2^14 = -12288. The 17-bit mask gives 0x1D000, the pattern of the negative value in its
  // field.
  EXPECT_EQ(board().Peek(kBase + 0x48), 0x1FFFFu & uint32_t(-12288));

  ZYNQlevParametersChannel back{};
  // Offset and gain start with values that differ from those in p, so a GetParameters that filled
  // them in here would be noticed.
  back.dc_offset = 77;
  back.gain = 3.5;
  ASSERT_EQ(Driver().GetParameters(back), kOk);
  EXPECT_EQ(back.equalizer_enabled, 0);
  EXPECT_EQ(back.reflection_filter_enabled, 1);
  EXPECT_EQ(back.ac_compensation_enabled, 1);
  EXPECT_EQ(back.reflection_delay, 40);
  EXPECT_EQ(back.ac_compensation_filter_zero, 0.5);
  EXPECT_EQ(back.ac_compensation_filter_pole, 0.5);
  EXPECT_EQ(back.ac_compensation_pulse_level, 1.25);
  EXPECT_EQ(back.ac_compensation_pulse_steepness, -0.75);
  // Stops at 8, the reported count, since the ninth coefficient of p has no place in the hardware.
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(back.reflection_filter[k], p.reflection_filter[k]) << k;
  EXPECT_EQ(back.dc_offset, 77) << "the gain IP reports the offset";
  EXPECT_EQ(back.gain, 3.5);
}

TEST_F(QlevFilter, DisabledChannelClearsOffsetAndEnablesWithoutReset) {
  Place();
  ASSERT_EQ(Driver().Enumerate(kBase), 0);
  // 0x3C sets bits 2 to 5, the four enables, so that there is something to clear.
  board().Poke(kControl, 0x3C);
  board().Poke(kBase + 0x4C, 0xFFFF1234);
  // enabled stays 0 through the zeroing. The pole and the delay below are invalid, and success
  // shows that they are not checked for a disabled channel.
  ZYNQlevParametersChannel p{};
  p.ac_compensation_filter_pole = kNaN;
  p.reflection_delay = -3;
  ASSERT_EQ(Driver().SetParameters(p), kOk);
  // The offset field is cleared, and the upper half of the register is kept.
  EXPECT_EQ(board().Peek(kBase + 0x4C), 0xFFFF0000u);
  EXPECT_EQ(board().Peek(kControl), 0u);
  // The loop covers writes to any register, not just to the control register. That works because
  // the offset write, 0xFFFF0000, also has bit 1 clear.
  for (const auto& w : board().WriteLog())
    EXPECT_EQ(w.second & 0x2, 0u) << "no reset";
}

TEST_F(QlevFilter, FailedWriteEndsTheSetAndLeavesTheEnables) {
  Place();
  ASSERT_EQ(Driver().Enumerate(kBase), 0);
  // The stage starts out enabled, so a set that changed the enables too early would be visible.
  board().Poke(kControl, 0x3C);
  // The gain register lies in the middle of the sequence, after the anti-AC coefficients and
  // before the zero. This allows checks on both sides of the failure.
  board().FailWrites(kBase + 0x38);
  ZYNQlevParametersChannel p = Enabled();
  EXPECT_EQ(Driver().SetParameters(p), -6);
  EXPECT_TRUE(Logs("SetAcCompensationGain(gain) failed with code -6"));
  EXPECT_GT(Writes(kAc), 0u) << "what was written before stays";
  // The zero comes right after the gain in the order, so a write here would mean that the sequence
  // went on after the error.
  EXPECT_EQ(Writes(kBase + 0x3C), 0u);
  // Limited to the low byte because the delay in bits 8 to 15 is written before the failure. A
  // caller that gets an error must expect new coefficients under the old enables.
  EXPECT_EQ(board().Peek(kControl) & 0xFF, 0x3Cu) << "the enables are untouched";
}

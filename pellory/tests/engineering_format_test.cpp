// Engineering-unit text: the worked outputs of the formatter, the grammar of
// the scanner and the lock-step rules, also under a decimal-comma locale.
#include <UEngineeringFormat.h>
#include <ULockstep.h>

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// One call of the formatter and the text it must give; the style is kept as a plain number and
// cast at the call.
struct FormatCase {
  double value;
  double precision;
  const wchar_t* unit;
  bool withUnit;
  int style;
  const wchar_t* text;
};

// As values, not-a-number is written "- - -" and infinity "UNDEF", whatever the unit.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

const FormatCase kFormatCases[] = {
    {1500, 0, L"Hz", true, 2, L"1.50000000 kHz"},
    {1500, 0, L"Hz", false, 2, L"1.50000000e+3"},
    {1500, 1, L"Hz", true, 2, L"1.500 kHz"},
    {1500, 0.001, L"Hz", true, 2, L"1.5000000 kHz"},
    {1.25e9, 0, L"Hz", true, 2, L"1.25 GHz"},
    {5e8, 0, L"Hz", true, 2, L"500 MHz"},
    {12345678, 0, L"Hz", true, 2, L"12.3457 MHz"},
    {1500, 1, L"Hz", true, 3, L"1.5 kHz"},
    {1234, 1, L"Hz", true, 3, L"1.234 kHz"},
    {1e6, 1, L"Hz", true, 3, L"1 MHz"},
    {-1e6, 1, L"Hz", true, 3, L"-1 MHz"},
    {42, 1, L"", false, 3, L"42"},
    {1000, 1, L"", false, 3, L"1e+3"},
    {1000, 1, L"", true, 3, L"1 k"},
    {123.456, 0.01, L"V", true, 2, L"123.456 V"},
    {3, 0, L"V", true, 2, L"3.0000000 V"},
    {-0.25, 0.001, L"V", true, 2, L"-250.0 mV"},
    {2.5e-7, 1e-9, L"s", true, 2, L"250.0 ns"},
    {0.001, 1e-6, L"V", true, 2, L"1.000 mV"},
    {0, 0, L"V", true, 2, L"0 V"},
    {0, 0.01, L"V", true, 2, L"0.00 V"},
    {0, 1e-4, L"V", true, 2, L"0.0 mV"},
    {0, 10, L"V", true, 2, L"0.00 kV"},
    {999.999, 0.1, L"", true, 2, L"1.00000 k"},
    {1e-20, 0, L"V", true, 2, L"10.000000e-21 V"},
    {5e15, 1, L"Hz", true, 2, L"5.000000000000000e+15 Hz"},
    {1234.5, 10, L"Hz", true, 2, L"1.2345 kHz"},
    {1500, -3, L"Hz", true, 2, L"2 kHz"},
    {1, 1, L"sweep", true, 3, L"1 sweep"},
    {2, 1, L"sweep", true, 3, L"2 sweeps"},
    {2, 1, L"byte", true, 3, L"2 bytes"},
    {1500, 1, L"Hz", true, 0, L"1.5E+3 Hz"},
    {1500, 1, L"Hz", true, 1, L"1.5E+3"},
    // A unit with its own prefix is written from its base; levels take none.
    {0.9765625, 1e-6, L"MHz", true, 2, L"976.562 kHz"},
    {2, 1e-6, L"MHz", true, 3, L"2 MHz"},
    {-20, 0.01, L"dBFS", true, 2, L"-20.000 dBFS"},
    {-1300, 1, L"dBFS", true, 3, L"-1300 dBFS"},
    {0.5, 0.1, L"%", true, 2, L"0.50 %"},
    {0.004, 0.001, L"dB", true, 2, L"0.0040 dB"},
    {kNaN, 0, L"V", true, 2, L"- - -"},
    {kInf, 0, L"V", true, 1, L"UNDEF"},
};

// Cuts each wide character to a char for comparison and for readable failure messages. The table's
// outputs are plain ASCII; the micro sign is compared as wide text in a test of its own.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Kept apart from the TEST so that the locale test can run the same rows again.
void ExpectWorkedTable() {
  for (const FormatCase& c : kFormatCases) {
    U::CEngineeringFormat format;
    const std::wstring text =
        format.Format(c.unit, c.withUnit, static_cast<U::FormatStyle>(c.style), 20, c.value, c.precision);
    EXPECT_EQ(Narrow(text), Narrow(c.text)) << "value " << c.value << " precision " << c.precision;
  }
}

TEST(EngineeringFormat, WorkedTable) { ExpectWorkedTable(); }

TEST(EngineeringFormat, MicroUsesTheMicroSign) {
  U::CEngineeringFormat format;
  // The sign is U+00B5, not the Greek letter mu that looks like it.
  EXPECT_EQ(format.Format(L"s", true, U::FORMAT_SI, 20, 2.5e-6, 1e-9), L"2.500 \u00b5s");
}

TEST(EngineeringFormat, NonFinitePrecisionFallsBackAndNothingStops) {
  U::CEngineeringFormat format;
  // An infinite precision gives the same text as the negative one in the table: 1.5 k without
  // decimals becomes 2 k.
  EXPECT_EQ(format.Format(L"Hz", true, U::FORMAT_SI, 20, 1500, kInf), L"2 kHz");
  // Values near both ends of the double range, with two below the normal range, meet extreme
  // precisions. Only an answer that is not empty is asked for, since the point is that the scaling
  // comes to an end.
  for (double v : {1e308, -1e308, 4.9e-324, 1e-310})
    for (double p : {0.0, 1.0, -3.0, 1e300, -20.0})
      EXPECT_FALSE(format.Format(L"V", true, U::FORMAT_SI, 20, v, p).empty());
}

// A result of 0 means the text was read, 1 that it was refused.
struct ScanCase {
  const wchar_t* text;
  const wchar_t* unit;
  int result;
  double value;
};

// The value comes out in the unit asked for: "500 Hz" read as MHz is 5e-4, while a bare "2" is
// taken to be in MHz already. Space may stand before the prefix but not between prefix and unit,
// and case counts, so "KHz" and "Ghz" are refused.
const ScanCase kScanCases[] = {
    {L"1.5 kHz", L"Hz", 0, 1500},
    {L"1.5kHz", L"Hz", 0, 1500},
    {L"1500 Hz", L"Hz", 0, 1500},
    {L"1500", L"Hz", 0, 1500},
    {L"5 MHz", L"Hz", 0, 5e6},
    {L"+2.5e3", L"Hz", 0, 2500},
    {L"  1.5 G  ", L"Hz", 0, 1.5e9},
    {L"2 ms", L"s", 0, 0.002},
    {L"3 \u00b5s", L"s", 0, 3e-6},
    {L"3 us", L"s", 0, 3e-6},
    {L"3 sweeps", L"sweep", 0, 3},
    {L"0x10", L"", 0, 16},
    {L"inf", L"", 0, kInf},
    {L"977 kHz", L"MHz", 0, 0.977},
    {L"0.5 MHz", L"MHz", 0, 0.5},
    {L"500 Hz", L"MHz", 0, 5e-4},
    {L"2", L"MHz", 0, 2},
    {L"1.5 k Hz", L"Hz", 1, 0},
    {L"1.5 KHz", L"Hz", 1, 0},
    {L"1.5 Ghz", L"Hz", 1, 0},
    {L"abc", L"Hz", 1, 0},
    {L"", L"Hz", 1, 0},
    // Not-a-number is no value of any setting.
    {L"nan", L"", 1, 0},
    {L"-NaN Hz", L"Hz", 1, 0},
};

void ExpectScanTable() {
  for (const ScanCase& c : kScanCases) {
    U::CEngineeringScan scan(c.text);
    // Starts at -1 so that the 0 expected for refused texts proves that the scanner resets the
    // value.
    double value = -1;
    EXPECT_EQ(scan.ScanScreen(value, c.unit), c.result) << Narrow(c.text);
    EXPECT_DOUBLE_EQ(value, c.value) << Narrow(c.text);
  }
}

TEST(EngineeringScan, Grammar) { ExpectScanTable(); }

TEST(EngineeringScan, ReadsBackWhatTheFormatterWrites) {
  for (double v : {1500.0, 2.5e-7, -0.25, 123.456, 5e15}) {
    U::CEngineeringFormat format;
    const std::wstring text = format.Format(L"V", true, U::FORMAT_SI, 20, v, 0);
    double back = 0;
    ASSERT_EQ(U::CEngineeringScan(text).ScanScreen(back, L"V"), 0) << Narrow(text);
    // The text is rounded, so the value comes back only nearly equal; the tolerance is relative
    // because the values span more than twenty decades.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-6) << Narrow(text);
  }
}

// Both directions keep "." whatever the process's numeric locale says.
TEST(EngineeringFormat, DecimalCommaLocaleChangesNothing) {
  zyntest::DecimalCommaLocale comma(PELLORY_TEST_BUILD_DIR);
  // The check must come before the tables: without such a locale they would pass and prove nothing
  // about the comma.
  if (!comma.Active())
    GTEST_SKIP() << "no decimal-comma locale on this machine";
  ExpectWorkedTable();
  ExpectScanTable();
}

TEST(Lockstep, RowsEndWithTen) {
  for (int row = 0; row < U::CLockstep::kRows; ++row) {
    const double* r = U::CLockstep::GetLockstepArray(static_cast<U::CLockstep::LOCKSTEP>(row));
    EXPECT_EQ(r[0], 1);
    bool ten = false;
    // The ten is looked for in every column, as its place may differ from row to row.
    for (int i = 0; i < U::CLockstep::kColumns; ++i)
      ten = ten || r[i] == 10;
    EXPECT_TRUE(ten) << row;
  }
  EXPECT_EQ(U::CLockstep::GetLockstepArray(static_cast<U::CLockstep::LOCKSTEP>(40))[1], 5); // clamped to 12
}

TEST(Lockstep, NearestAndSteps) {
  // The bounds are so wide that they do not touch any result in this test.
  const U::CLockstep step(U::CLockstep::LOCKSTEP_4, 1e-301, 1e301);
  // Nearness goes by ratio, not by difference: 3 goes to 2 because 3/2 = 1.5 is below 5/3 = 1.67,
  // but 3.5 goes to 5 because 5/3.5 = 1.43 is below 3.5/2 = 1.75. Zero and negative input give 1.
  const struct {
    double x, nearest;
  } nearest[] = {{3, 2}, {3.5, 5}, {7, 5}, {0, 1}, {-4, 1}, {2, 2}, {20, 20}, {1.5e9, 2e9}};
  for (const auto& c : nearest)
    EXPECT_DOUBLE_EQ(step.Nearest(c.x), c.nearest) << c.x;
  EXPECT_DOUBLE_EQ(step.IncrementStep(2), 5);
  EXPECT_DOUBLE_EQ(step.IncrementStep(9.99), 10);
  EXPECT_DOUBLE_EQ(step.DecrementStep(5), 2);
  // Steps run on across decades: below 1 comes 0.5, and above 9.99 comes 10.
  EXPECT_DOUBLE_EQ(step.DecrementStep(1), 0.5);

  // 5/2 = 2.5 is not below 2/1 = 2: down.
  const U::CLockstep row12(U::CLockstep::LOCKSTEP_12, 1e-301, 1e301);
  EXPECT_DOUBLE_EQ(row12.Nearest(2), 1);
}

TEST(Lockstep, BoundsAndValuesThatAreNotPositive) {
  // The bounds cut the result, so 100 gives 50, 0.3 gives 2, and a step up from 50 stays there.
  const U::CLockstep step(U::CLockstep::LOCKSTEP_4, 2, 50);
  EXPECT_DOUBLE_EQ(step.Nearest(100), 50);
  EXPECT_DOUBLE_EQ(step.Nearest(0.3), 2);
  EXPECT_DOUBLE_EQ(step.IncrementStep(50), 50);
  // No decade below zero: the step goes to the lower bound.
  EXPECT_DOUBLE_EQ(step.IncrementStep(0), 2);
  EXPECT_DOUBLE_EQ(step.DecrementStep(-7), 2);
  EXPECT_DOUBLE_EQ(step.IncrementStep(kNaN), 2);
}

} // namespace

// The FIR filter IP and its fixed-point coefficient rules against a
// simulated Gen4 register space.
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_FirFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace zyntest;

namespace {

// Tests how the FIR filter turns doubles into fixed-point coefficients, checks them, writes them
// to its channel registers and reads them back. Place lays out simulated firmware and enumerates a
// new filter on it; a test then takes an initial parameter set, changes it, and compares
// registers, return values and log lines. Validation comes before writing, so a bad set must leave
// the registers alone, while a bus error in mid-set leaves the earlier writes in place. Return
// values above zero are sizes, negative ones are errors.
constexpr uint32_t kBase = 0x60000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Gen4FirFilterTest : public Gen4IpTest {
protected:
  // A second call within a test makes a new filter object, so capabilities cached by the old one
  // do not carry over.
  void Place(std::vector<Gen4FirChannel> channels = {Gen4FirChannel{}, Gen4FirChannel{}}) {
    Gen4FirmwareBuilder::PlaceFirFilter(board(), {kBase, channels});
    m_fir.reset(new Gen4_FirFilter(*m_pcie, *m_logger));
    ASSERT_EQ(m_fir->Enumerate(kBase), 0);
  }
  // Channel blocks follow the common registers, so channel 0 is block 1; coefficients are
  // consecutive 32-bit words from 0x24.
  uint32_t Coefficient(int channel, int k) const { return At(kBase, channel + 1, 0x24 + 4 * unsigned(k)); }
  // Lines logged since the last call that hold text.
  int Count(const std::string& text) {
    int n = 0;
    for (const auto& line : Logged())
      n += line.find(text) != std::string::npos;
    return n;
  }
  // EXPECT is used because a fatal ASSERT cannot return from a function that yields a value. 1040
  // equals eight channel records of 128 plus 16, although the device here has two channels.
  ZYNFirFilterParameters Initialized() {
    ZYNFirFilterParameters p;
    EXPECT_EQ(m_fir->InitializeParameters(p), 1040);
    return p;
  }

  std::unique_ptr<Gen4_FirFilter> m_fir;
};

} // namespace

TEST_F(Gen4FirFilterTest, RoundingMethods) {
  Place();
  // The value is scaled by 2^f before rounding: 1/32768 with f = 14 is 0.5, a tie that gives 1, 0
  // and 0, and 3/32768 is 1.5, giving 2, 1 and 2. 0.49999999999999994 is the largest double below
  // one half; adding 0.5 to it yields 1.0, so rounding by floor(x + 0.5) would give 1 instead of
  // 0.
  struct Case {
    double value;
    int f;
    int away, towards, even;
  } cases[] = {
      {2.5, 0, 3, 2, 2},
      {-2.5, 0, -3, -2, -2},
      {3.5, 0, 4, 3, 4},
      {-3.5, 0, -4, -3, -4},
      {2.4, 0, 2, 2, 2},
      {-2.6, 0, -3, -3, -3},
      {0.49999999999999994, 0, 0, 0, 0},
      {0.5, 14, 8192, 8192, 8192},
      {1.0 / 32768, 14, 1, 0, 0},
      {3.0 / 32768, 14, 2, 1, 2},
      {2147483647.0, 0, 2147483647, 2147483647, 2147483647},
  };
  for (const Case& c : cases) {
    int r[3] = {};
    for (int m = 0; m < 3; ++m)
      ASSERT_EQ(m_fir->RoundCoefficient(c.value, c.f, ZYNRoundingMethod(m), r[m]), 0) << c.value;
    EXPECT_EQ(r[0], c.away) << c.value;
    EXPECT_EQ(r[1], c.towards) << c.value;
    EXPECT_EQ(r[2], c.even) << c.value;
  }

  // Values the conversion cannot take are refused, never converted.
  int r = 0;
  EXPECT_EQ(m_fir->RoundCoefficient(1.0, 0, ZYNRoundingMethod(3), r), -9);
  EXPECT_TRUE(Logs("Invalid rounding method '3' (internal error)."));
  // 2147483648 and -2147483649 are one past each end of a 32-bit int, where converting a double is
  // undefined behaviour.
  for (double bad : {kNaN, double(INFINITY), 1e30, 2147483648.0, -2147483649.0})
    EXPECT_EQ(m_fir->RoundCoefficient(bad, 0, ZYN_ROUNDING_METHOD_TIE_TO_EVEN, r), -9) << bad;
  EXPECT_EQ(m_fir->RoundCoefficient(1.0, 32, ZYN_ROUNDING_METHOD_TIE_TO_EVEN, r), -9) << "2^32 as a 32-bit shift";
}

TEST_F(Gen4FirFilterTest, CoefficientChecks) {
  Place();
  // This is 32767 / 16384, the top code of 16 bits with 14 fractional bits. The range check uses
  // the unrounded value: 1.99995 * 16384 = 32767.18 would round to 32767, yet it lies above this
  // limit and is refused.
  const double kLargest = 1.99993896484375;
  struct Case {
    const char* what;
    ZYNCoefficientFormat format;
    int method;
    double value;
    int fixed;
    int rc;
    const char* message;
  } cases[] = {
      {"largest double", ZYN_COEFFICIENT_FORMAT_DOUBLE, 0, kLargest, 0, 128, nullptr},
      {"smallest double", ZYN_COEFFICIENT_FORMAT_DOUBLE, 2, -2.0, 0, 128, nullptr},
      {"rounds to the largest, still outside", ZYN_COEFFICIENT_FORMAT_DOUBLE, 0, 1.99995, 0, -1,
       "Coefficient 0 (1.99995000) is outside the representable range [-2.000000, 1.999939]."},
      {"NaN", ZYN_COEFFICIENT_FORMAT_DOUBLE, 0, kNaN, 0, -1, "Coefficient 0 (nan) is outside"},
      {"minus infinity", ZYN_COEFFICIENT_FORMAT_DOUBLE, 0, -INFINITY, 0, -1, "Coefficient 0 (-inf) is outside"},
      {"largest fixed point", ZYN_COEFFICIENT_FORMAT_FIXED_POINT, 0, 0, 32767, 128, nullptr},
      {"smallest fixed point", ZYN_COEFFICIENT_FORMAT_FIXED_POINT, 0, 0, -32768, 128, nullptr},
      {"fixed point past the largest", ZYN_COEFFICIENT_FORMAT_FIXED_POINT, 0, 0, 32768, -1,
       "Coefficient 0 (32768) is outside the representable range [-32768, 32767]. 16-bit 2's complement "
       "representation with 14 fractional bits."},
      {"rounding method 3", ZYN_COEFFICIENT_FORMAT_DOUBLE, 3, 1.0, 0, -1,
       "Invalid rounding method '3'. Supported methods are 'ZYN_ROUNDING_METHOD_TIE_AWAY_FROM_ZERO', "
       "'ZYN_ROUNDING_METHOD_TIE_TO_EVEN' and 'ZYN_ROUNDING_METHOD_TIE_TOWARDS_ZERO'."},
      {"format 2", ZYNCoefficientFormat(2), 0, 0, 0, -1,
       "Invalid coefficient format '2'. Supported formats are 'ZYN_COEFFICIENT_FORMAT_DOUBLE' and "
       "'ZYN_COEFFICIENT_FORMAT_FIXED_POINT'."},
  };
  for (const Case& c : cases) {
    ZYNFirFilterParametersChannel ch = {};
    ch.format = c.format;
    ch.rounding_method = ZYNRoundingMethod(c.method);
    ch.coefficient[0] = c.value;
    ch.coefficient_fixed_point[0] = c.fixed;
    // Empties the log, so the lines fetched after the call are its own and a second message would
    // be noticed.
    Logged();
    EXPECT_EQ(m_fir->ValidateParameters(1, ch), c.rc) << c.what;
    const auto lines = Logged();
    if (c.message == nullptr) {
      EXPECT_TRUE(lines.empty()) << c.what;
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.what << ": only the one message";
      EXPECT_NE(lines[0].find(c.message), std::string::npos) << c.what << ": " << lines[0];
    }
  }

  ZYNFirFilterParametersChannel ch = {};
  ch.format = ZYNCoefficientFormat(2);
  // Writing a channel with an unknown format is an internal error, -9, where ValidateParameters
  // answers -1 for the same value.
  EXPECT_EQ(m_fir->SetParameters(0, ch), -9);
  EXPECT_TRUE(Logs("Invalid coefficient format '2' (internal error)."));
}

TEST_F(Gen4FirFilterTest, DoublesAndFixedPointWrittenAndReadBack) {
  Place();
  ZYNFirFilterParameters p = Initialized();
  for (int c = 0; c < 2; ++c) {
    // The initial set is the identity: coefficient 9 is 1.0, which is 1.0 * 2^14 = 16384 in fixed
    // point.
    EXPECT_EQ(p.channel[c].coefficient[9], 1.0);
    EXPECT_EQ(p.channel[c].coefficient_fixed_point[9], 16384);
    EXPECT_EQ(p.channel[c].coefficient[0], 0.0);
  }
  // Channel 0 as doubles, halves of the last fractional bit rounded by the
  // channel's method; channel 1 as fixed point.
  p.channel[0].rounding_method = ZYN_ROUNDING_METHOD_TIE_TO_EVEN;
  p.channel[0].coefficient[0] = 0.25;
  p.channel[0].coefficient[1] = -1.5 / 16384;
  p.channel[0].coefficient[2] = 2.5 / 16384;
  p.channel[1].format = ZYN_COEFFICIENT_FORMAT_FIXED_POINT;
  p.channel[1].coefficient_fixed_point[0] = -32768;
  p.channel[1].coefficient_fixed_point[3] = 12345;
  // Under ties to even, -1.5 becomes -2 and 2.5 becomes 2, while 0.25 * 16384 = 4096 is exact.
  // Negative codes are written sign-extended to 32 bits, so -2 is 0xFFFFFFFE in the register.
  EXPECT_EQ(m_fir->SetParameters(p), 1040);
  EXPECT_EQ(board().Peek(Coefficient(0, 0)), 4096u);
  EXPECT_EQ(board().Peek(Coefficient(0, 1)), uint32_t(-2));
  EXPECT_EQ(board().Peek(Coefficient(0, 2)), 2u);
  EXPECT_EQ(board().Peek(Coefficient(0, 9)), 16384u);
  EXPECT_EQ(board().Peek(Coefficient(1, 0)), uint32_t(-32768));
  EXPECT_EQ(board().Peek(Coefficient(1, 3)), 12345u);

  p.channel[0].rounding_method = ZYN_ROUNDING_METHOD_TIE_AWAY_FROM_ZERO;
  // The same two ties, -1.5 and 2.5, now give -2 and 3; towards zero, further down, they give -1
  // and 2.
  EXPECT_EQ(m_fir->SetParameters(0, p.channel[0]), 128);
  EXPECT_EQ(board().Peek(Coefficient(0, 1)), uint32_t(-2));
  EXPECT_EQ(board().Peek(Coefficient(0, 2)), 3u);
  p.channel[0].rounding_method = ZYN_ROUNDING_METHOD_TIE_TOWARDS_ZERO;
  EXPECT_EQ(m_fir->SetParameters(0, p.channel[0]), 128);
  EXPECT_EQ(board().Peek(Coefficient(0, 1)), uint32_t(-1));
  EXPECT_EQ(board().Peek(Coefficient(0, 2)), 2u);

  ZYNFirFilterParameters back;
  EXPECT_EQ(m_fir->GetParameters(back), 1040);
  EXPECT_EQ(back.channel[0].coefficient_fixed_point[0], 4096);
  EXPECT_EQ(back.channel[0].coefficient[0], 0.25);
  // Doubles come back from the registers, not from the values set: the last write rounded -1.5 to
  // -1, so -1 / 16384 is returned, and code -32768 returns as -2.0.
  EXPECT_EQ(back.channel[0].coefficient[1], -1.0 / 16384);
  EXPECT_EQ(back.channel[1].coefficient[0], -2.0);
  EXPECT_EQ(back.channel[1].coefficient_fixed_point[3], 12345);
  EXPECT_EQ(back.channel[1].format, ZYN_COEFFICIENT_FORMAT_DOUBLE) << "format keeps its initial value";

  board().FailReads(Coefficient(1, 4));
  EXPECT_LT(m_fir->GetParameters(back), 0);
  EXPECT_TRUE(Logs("Failed to read coefficient 4 from FIR filter (channel 1)."));
}

TEST_F(Gen4FirFilterTest, ASetWithAnInvalidChannelWritesNothing) {
  Place();
  ZYNFirFilterParameters p = Initialized();
  p.channel[0].coefficient[0] = 1.5;
  p.channel[1].coefficient[3] = 2.0;
  p.channel[1].coefficient[4] = -3.0;
  board().ClearWriteLog();
  EXPECT_EQ(m_fir->SetParameters(p), -1);
  // Both 2.0 and -3.0 are reported, so checking goes on past the first bad value. The valid 1.5 of
  // channel 0 must not be written either, because the whole set is checked before the first write.
  EXPECT_EQ(Count("is outside the representable range"), 2) << "every coefficient is checked";
  EXPECT_TRUE(board().WriteLog().empty());

  struct Case {
    const char* what;
    void (*spoil)(ZYNFirFilterParameters&);
    int rc;
    const char* message;
  } cases[] = {
      {"id", [](ZYNFirFilterParameters& q) { q.id = ZYN_PARAMETER_ID_TEST_PATTERN; }, -9,
       "Unexpected id '9' in parameter set used as FIR filter parameters (internal error)."},
      {"magic", [](ZYNFirFilterParameters& q) { q.magic = 0x1234; }, -1,
       "Invalid magic bytes in FIR filter parameters '0x0000000000001234'."},
  };
  for (const Case& c : cases) {
    ZYNFirFilterParameters q = Initialized();
    c.spoil(q);
    EXPECT_EQ(m_fir->SetParameters(q), c.rc) << c.what;
    EXPECT_TRUE(Logs(c.message)) << c.what;
  }
  EXPECT_TRUE(board().WriteLog().empty());

  // A write failure ends the set; what was written before stays.
  p = Initialized();
  board().FailWrites(Coefficient(1, 2));
  EXPECT_LT(m_fir->SetParameters(p), 0);
  EXPECT_TRUE(Logs("Failed to write FIR filter coefficient 2 to channel 1, status"));
  // Writing goes channel by channel with rising coefficient index: channel 0 is complete, and
  // channel 1 ends at the failed coefficient 2, so 3 is not reached.
  EXPECT_EQ(Writes(Coefficient(0, 9)), 1u);
  EXPECT_EQ(Writes(Coefficient(1, 3)), 0u);
}

TEST_F(Gen4FirFilterTest, ReportedCountsBeyondTheStructures) {
  Gen4FirChannel twelve;
  twelve.coefficients = 12;
  Gen4FirChannel none;
  none.coefficients = 0;
  Place({twelve, none});
  ZYNFirFilterParameters p = Initialized();
  EXPECT_EQ(p.channel[0].coefficient[9], 1.0) << "the identity goes at the last entry the structure holds";
  EXPECT_EQ(p.channel[0].coefficient_fixed_point[9], 16384);
  const ZYNFirFilterParametersChannel zero = {};
  EXPECT_EQ(std::memcmp(p.channel[1].coefficient, zero.coefficient, sizeof(zero.coefficient)), 0);
  board().ClearWriteLog();
  EXPECT_EQ(m_fir->SetParameters(p), 1040);
  // Channel 0 reports 12 coefficients but gets ten writes, the number the structure holds; channel
  // 1 reports none and gets none.
  EXPECT_EQ(board().WriteLog().size(), 10u);
  EXPECT_EQ(Writes(Coefficient(0, 10)), 0u);

  // A format or channel count the structures cannot hold is refused.
  Place({twelve});
  // The register is changed right after Place, before the new object has read and cached the
  // format.
  board().Poke(At(kBase, 1, 0x18), 32);
  EXPECT_EQ(m_fir->ValidateParameters(0, p.channel[0]), -9);
  EXPECT_TRUE(Logs("FirFilter: unsupported coefficient format for channel 0, 16 bits and 32 fractional bits"));
  Place({twelve});
  board().Poke(kBase + 0x28, 9);
  EXPECT_EQ(m_fir->InitializeParameters(p), -9);
  EXPECT_TRUE(Logs("Firmware reports 9 channels but the API only supports 8."));
}

TEST_F(Gen4FirFilterTest, ConstantRecords) {
  Gen4FirChannel removed;
  removed.removed = true;
  removed.order = 7;
  removed.coefficients = 8;
  removed.bits = 18;
  removed.fractional_bits = 16;
  Place({Gen4FirChannel{}, removed});
  ZYNConstantParametersFirFilter record;
  EXPECT_EQ(m_fir->InitializeParameters(1, record), 24);
  // A removed channel is not an error: is_present is 0 while its other capabilities are still
  // reported.
  EXPECT_EQ(record.is_present, 0);
  EXPECT_EQ(record.order, 7);
  EXPECT_EQ(record.nof_coefficients, 8);
  EXPECT_EQ(record.coefficient_bits, 18);
  EXPECT_EQ(record.coefficient_fractional_bits, 16);
  EXPECT_EQ(m_fir->GetParameters(0, record), 24);
  EXPECT_EQ(record.is_present, 1);
  const unsigned reads = Reads(At(kBase, 1, 0x10));
  EXPECT_EQ(m_fir->GetParameters(0, record), 24);
  EXPECT_EQ(Reads(At(kBase, 1, 0x10)), reads) << "capabilities come from the register cache";

  const ZYNConstantParametersFirFilter zero = {};
  Logged();
  // The record is spoiled first, so the all-zero comparison proves that a refused call clears it.
  // The refusal is silent: -8 and no log line.
  record.order = 5;
  EXPECT_EQ(m_fir->InitializeParameters(8, record), -8);
  EXPECT_EQ(std::memcmp(&record, &zero, sizeof(zero)), 0);
  EXPECT_TRUE(Logged().empty());
  Gen4_FirFilter absent(*m_pcie, *m_logger);
  record.order = 5;
  EXPECT_EQ(absent.InitializeParameters(0, record), -8);
  EXPECT_EQ(std::memcmp(&record, &zero, sizeof(zero)), 0);
  EXPECT_TRUE(Logged().empty());
}

TEST_F(Gen4FirFilterTest, ResetPulsesTheChannelsResetBit) {
  Place();
  board().Poke(At(kBase, 2, 0x20), 0x5);
  board().ClearWriteLog();
  EXPECT_EQ(m_fir->Reset(1), 0);
  const auto writes = board().WriteLog();
  ASSERT_EQ(writes.size(), 3u);
  // Bit 1 is the reset bit. Writing it as 0, 1 and 0 gives a full pulse even if it was set
  // beforehand, and bits 0 and 2 of the seeded 5 are kept.
  EXPECT_EQ(writes[0].second, 0x5u);
  EXPECT_EQ(writes[1].second, 0x7u);
  EXPECT_EQ(writes[2].second, 0x5u);
  EXPECT_EQ(m_fir->Reset(2), -1);
  EXPECT_TRUE(Logs("Invalid channel '2', supported range is [0, 1]."));
}

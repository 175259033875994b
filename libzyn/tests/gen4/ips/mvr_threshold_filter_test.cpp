// The threshold filter of the averaging IP against a simulated Gen4
// register space.
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_Mvr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace zyntest;

namespace {

constexpr uint32_t kBase = 0x80000;

class Gen4MvrThresholdFilterTest : public Gen4IpTest {
protected:
  void Place(Gen4MvrRow row = {kBase}) {
    row.base = kBase;
    Gen4FirmwareBuilder::PlaceMvr(board(), row);
    m_mvr.reset(new Gen4_Mvr(*m_pcie, *m_logger));
    ASSERT_EQ(m_mvr->Enumerate(kBase), 0);
  }
  uint32_t Ch(int channel, unsigned offset) const { return At(kBase, channel + 1, offset); }
  uint32_t Coefficient(int channel, int k) const { return Ch(channel, 0x20 + 4 * unsigned(k)); }
  ZYNMvrParametersChannel Initialized() {
    ZYNMvrParametersChannel p = {};
    EXPECT_EQ(m_mvr->InitializeParameters(p), 144);
    return p;
  }
  // An enabled, valid channel.
  ZYNMvrParametersChannel Enabled() {
    ZYNMvrParametersChannel p = Initialized();
    p.threshold_filter.enabled = 1;
    p.threshold_filter.polarity = ZYN_POLARITY_POSITIVE;
    return p;
  }

  std::unique_ptr<Gen4_Mvr> m_mvr;
};

Gen4MvrRow Row(uint32_t bits_per_sample, uint32_t coefficients = 9, uint32_t format = 16 | 14 << 16) {
  Gen4MvrRow row{kBase};
  row.bits_per_sample = bits_per_sample;
  row.threshold_coefficients = coefficients;
  row.threshold_format = format;
  return row;
}

} // namespace

TEST_F(Gen4MvrThresholdFilterTest, ChannelChecks) {
  Place(Row(16));
  struct Case {
    const char* what;
    void (*change)(ZYNMvrParametersChannelThresholdFilter&);
    int rc;
    std::vector<const char*> messages;
  } cases[] = {
      {"level at the top", [](ZYNMvrParametersChannelThresholdFilter& f) { f.level = 32767; }, 144, {}},
      {"level past it",
       [](ZYNMvrParametersChannelThresholdFilter& f) { f.level = 32768; },
       -1,
       {"MVR: Invalid threshold level 32768.Valid range [-32768, 32767]."}},
      {"baseline below, level fine",
       [](ZYNMvrParametersChannelThresholdFilter& f) {
         f.level = -32768;
         f.baseline = -32769;
       },
       -1,
       {"MVR: Invalid threshold baseline -32769.Valid range [-32768, 32767]."}},
      {"coefficient past the range",
       [](ZYNMvrParametersChannelThresholdFilter& f) { f.coefficient[2] = 1.99995; },
       -1,
       {"Coefficient 2 (1.99995000) is outside the representable range [-2.00000000, 1.99993896].",
        "ValidateCoefficientsDouble(parameters.coefficient, nof_coefficients, nof_coefficient_bits, "
        "nof_coefficient_fractional_bits, parameters.rounding_method) failed with code -1"}},
      {"NaN coefficient",
       [](ZYNMvrParametersChannelThresholdFilter& f) { f.coefficient[0] = std::numeric_limits<double>::quiet_NaN(); },
       -1,
       {"Coefficient 0 (nan) is outside", "failed with code -1"}},
      {"fixed point past the range",
       [](ZYNMvrParametersChannelThresholdFilter& f) {
         f.format = ZYN_COEFFICIENT_FORMAT_FIXED_POINT;
         f.coefficient_fixed_point[8] = 32768;
       },
       -1,
       {"Coefficient 8 (32768) is outside the representable range [-32768, 32767].",
        "ValidateCoefficientsFixedPoint(parameters.coefficient_fixed_point, nof_coefficients, nof_coefficient_bits, "
        "nof_coefficient_fractional_bits) failed with code -1"}},
      {"format 2",
       [](ZYNMvrParametersChannelThresholdFilter& f) { f.format = ZYNCoefficientFormat(2); },
       -1,
       {"MVR: Invalid threshold filter coefficient format 2.Supported formats are: ZYN_COEFFICIENT_FORMAT_DOUBLE and "
        "ZYN_COEFFICIENT_FORMAT_FIXED_POINT"}},
      {"polarity invalid",
       [](ZYNMvrParametersChannelThresholdFilter& f) { f.polarity = ZYN_POLARITY_INVALID; },
       -1,
       {"MVR: Invalid threshold polarity 0.Valid values are: ZYN_POLARITY_NEGATIVE and ZYN_POLARITY_POSITIVE"}},
      {"disabled: nothing checked",
       [](ZYNMvrParametersChannelThresholdFilter& f) {
         f.enabled = 0;
         f.level = 1L << 40;
         f.polarity = ZYNPolarity(7);
         f.format = ZYNCoefficientFormat(9);
       },
       144,
       {}},
  };
  for (const Case& c : cases) {
    ZYNMvrParametersChannel p = Enabled();
    c.change(p.threshold_filter);
    Logged();
    EXPECT_EQ(m_mvr->ValidateParameters(1, p), c.rc) << c.what;
    const auto lines = Logged();
    ASSERT_EQ(lines.size(), c.messages.size()) << c.what;
    for (size_t k = 0; k < lines.size(); ++k)
      EXPECT_NE(lines[k].find(c.messages[k]), std::string::npos) << c.what << ": " << lines[k];
  }
}

TEST_F(Gen4MvrThresholdFilterTest, DisabledChannelIsStillWritten) {
  Place(Row(16));
  board().Poke(Ch(0, 0x08), 0x2);
  ZYNMvrParametersChannel p = Initialized();
  p.threshold_filter.coefficient[0] = 5.0; // outside the range, but nobody checks a disabled filter
  p.threshold_filter.level = -7;
  p.threshold_filter.baseline = 1 << 20;
  p.threshold_filter.polarity = ZYNPolarity(9);
  EXPECT_EQ(m_mvr->ValidateParameters(0, p), 144);
  EXPECT_EQ(m_mvr->SetParameters(0, p), 144);
  EXPECT_EQ(board().Peek(Coefficient(0, 0)), 81920u);
  EXPECT_EQ(board().Peek(Coefficient(0, 8)), 16384u);
  EXPECT_EQ(board().Peek(Ch(0, 0x0C)), uint32_t(-7));
  EXPECT_EQ(board().Peek(Ch(0, 0x10)), 1u << 20);
  EXPECT_EQ(board().Peek(Ch(0, 0x08)), 0x3u) << "bypass set, polarity untouched";

  // A coefficient the conversion cannot take is reported after the other
  // registers were written.
  p.threshold_filter.coefficient[1] = std::numeric_limits<double>::infinity();
  p.threshold_filter.level = 11;
  EXPECT_EQ(m_mvr->SetParameters(0, p), -9);
  EXPECT_TRUE(Logs("Failed to convert FIR filter coefficient 1 (inf) to its fixed point representation"));
  EXPECT_EQ(board().Peek(Ch(0, 0x0C)), 11u);
}

TEST_F(Gen4MvrThresholdFilterTest, EnabledChannelWrittenAndReadBack) {
  Place(Row(16));
  ZYNMvrParametersChannel p = Enabled();
  p.threshold_filter.polarity = ZYN_POLARITY_NEGATIVE;
  p.threshold_filter.rounding_method = ZYN_ROUNDING_METHOD_TIE_TO_EVEN;
  p.threshold_filter.level = -300;
  p.threshold_filter.baseline = 25;
  p.threshold_filter.coefficient[0] = 2.5 / 16384;
  p.threshold_filter.coefficient[1] = -0.5;
  ASSERT_EQ(m_mvr->ValidateParameters(1, p), 144);
  EXPECT_EQ(m_mvr->SetParameters(1, p), 144);
  EXPECT_EQ(board().Peek(Coefficient(1, 0)), 2u);
  EXPECT_EQ(board().Peek(Coefficient(1, 1)), uint32_t(-8192));
  EXPECT_EQ(board().Peek(Ch(1, 0x08)), 0x2u) << "filter on, negative";

  ZYNMvrParametersChannel back = {};
  EXPECT_EQ(m_mvr->GetParameters(1, back), 144);
  EXPECT_EQ(back.threshold_filter.enabled, 1);
  EXPECT_EQ(back.threshold_filter.polarity, ZYN_POLARITY_NEGATIVE);
  EXPECT_EQ(back.threshold_filter.level, -300);
  EXPECT_EQ(back.threshold_filter.baseline, 25);
  EXPECT_EQ(back.threshold_filter.coefficient_fixed_point[0], 2);
  EXPECT_EQ(back.threshold_filter.coefficient[1], -0.5);
  EXPECT_EQ(back.threshold_filter.coefficient[8], 1.0);

  p.threshold_filter.format = ZYN_COEFFICIENT_FORMAT_FIXED_POINT;
  p.threshold_filter.coefficient_fixed_point[0] = -32768;
  p.threshold_filter.polarity = ZYN_POLARITY_POSITIVE;
  EXPECT_EQ(m_mvr->SetParameters(1, p), 144);
  EXPECT_EQ(board().Peek(Coefficient(1, 0)), uint32_t(-32768));
  EXPECT_EQ(board().Peek(Ch(1, 0x08)), 0x0u);
}

TEST_F(Gen4MvrThresholdFilterTest, ReadBackOfWhatTheIpHolds) {
  Place(Row(16));
  board().Poke(Ch(1, 0x08), 0x3);
  board().Poke(Ch(1, 0x10), 0xFFFFFFFE);
  board().Poke(Coefficient(1, 2), 0xFFFFE000);
  ZYNMvrParametersChannel back = {};
  EXPECT_EQ(m_mvr->GetParameters(1, back), 144);
  EXPECT_EQ(back.threshold_filter.enabled, 0);
  EXPECT_EQ(back.threshold_filter.polarity, ZYN_POLARITY_NEGATIVE);
  EXPECT_EQ(back.threshold_filter.baseline, -2);
  EXPECT_EQ(back.threshold_filter.coefficient_fixed_point[2], -8192);
  EXPECT_EQ(back.threshold_filter.coefficient[2], -0.5);

  board().FailReads(Coefficient(0, 3));
  EXPECT_LT(m_mvr->GetParameters(0, back), 0);
  EXPECT_TRUE(Logs("Failed to read coefficient 3 from FIR filter (channel 0)."));
}

TEST_F(Gen4MvrThresholdFilterTest, RegisterOperations) {
  Place(Row(16));
  EXPECT_EQ(m_mvr->SetThresholdFilterPolarity(0, ZYNPolarity(3)), -1);
  EXPECT_TRUE(Logs("Invalid threshold filter polarity (3)"));
  EXPECT_EQ(m_mvr->SetThresholdFilterLevel(2, 0), -1);
  EXPECT_TRUE(Logs("ValidateChannel(channel, page) failed with code -1"));
  board().FailWrites(Ch(0, 0x08));
  EXPECT_LT(m_mvr->SetThresholdFilterEnable(0, 0), 0);
  EXPECT_TRUE(Logs("WriteRegister(page, PageN::THRESHOLD_CONTROL, ~THRESHOLD_CONTROL::BYPASS_MASK, 1u << "
                   "THRESHOLD_CONTROL::BYPASS_POS) failed with code"));
  board().FailReads(Ch(0, 0x0C));
  long level = 0;
  EXPECT_LT(m_mvr->GetThresholdFilterLevel(0, level), 0);
  EXPECT_TRUE(Logs("ReadRegister(page, PageN::THRESHOLD_VALUE, value) failed with code"));
}

TEST_F(Gen4MvrThresholdFilterTest, CapabilitiesTheStructuresCannotHold) {
  Place(Row(16, 12));
  ZYNMvrParametersChannel p = Initialized();
  EXPECT_EQ(p.threshold_filter.coefficient[8], 1.0) << "the identity at the last entry the structure holds";
  EXPECT_EQ(p.threshold_filter.coefficient_fixed_point[8], 16384);
  board().ClearWriteLog();
  EXPECT_EQ(m_mvr->SetParameters(0, p), 144);
  EXPECT_EQ(Writes(Coefficient(0, 8)), 1u);
  EXPECT_EQ(Writes(Coefficient(0, 9)), 0u);

  ZYNConstantParametersMvr record;
  EXPECT_EQ(m_mvr->InitializeParameters(record), 24);
  EXPECT_EQ(record.threshold_filter.nof_coefficients, 12);
  EXPECT_EQ(record.threshold_filter.coefficient_bits, 16);
  EXPECT_EQ(record.threshold_filter.coefficient_fractional_bits, 14);

  struct Case {
    const char* what;
    Gen4MvrRow row;
    const char* message;
  } cases[] = {
      {"no coefficients", Row(16, 0),
       "Internal error: Number of threshold filter coefficients (0) is not a positive number."},
      {"no fractional bits", Row(16, 9, 16), "Internal error: Invalid threshold coefficient format, 16 bits and 0"},
      {"2^f past 32 bits", Row(16, 9, 16 | 32 << 16),
       "Internal error: Invalid threshold coefficient format, 16 bits and 32 fractional bits."},
  };
  ZYNMvrParametersChannel enabled = {};
  enabled.threshold_filter.enabled = 1;
  enabled.threshold_filter.polarity = ZYN_POLARITY_POSITIVE;
  for (const Case& c : cases) {
    Place(c.row);
    EXPECT_EQ(m_mvr->InitializeParameters(record), -9) << c.what;
    EXPECT_TRUE(Logs(c.message)) << c.what;
    EXPECT_EQ(m_mvr->ValidateParameters(0, enabled), -9) << c.what;
  }

  // L = 2^(b - 1) needs b of at least 1, and the level register holds 32 bits.
  for (uint32_t b : {0u, 33u}) {
    Place(Row(b));
    EXPECT_EQ(m_mvr->ValidateParameters(0, Enabled()), -9) << b;
    EXPECT_TRUE(Logs("Internal error: Invalid number of bits per accumulated sample (" + std::to_string(b) +
                     ") for channel 0."));
  }
  Place(Row(32));
  ZYNMvrParametersChannel wide = Enabled();
  wide.threshold_filter.level = -2147483648L;
  EXPECT_EQ(m_mvr->ValidateParameters(0, wide), 144);

  Gen4_Mvr absent(*m_pcie, *m_logger);
  record.threshold_filter.nof_coefficients = 3;
  EXPECT_EQ(absent.InitializeParameters(record), -8);
  const ZYNConstantParametersMvr zero = {};
  EXPECT_EQ(std::memcmp(&record, &zero, sizeof(zero)), 0);
}

// The analog signal level of a simulated ZYN43 or ZYN47 through the
// exported functions: the bias DAC percentage and the DC offset of the
// analog front-end set, on boards whose calibration is not the identity.
#include "Gen4DeviceTest.h"
#include "ZYNConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// The data registers of the simulated DC-offset DAC: output n at 8 + n.
constexpr unsigned kDacData = 8;
// The simulated ADJBIAS2 records of channel c: zero-offset code 1000 + c,
// 0.5 ADC codes per DAC code, default offset 2000 + c.
constexpr int kZeroCode = 1000, kDefaultOffset = 2000;
constexpr double kSlope = 0.5;

int Channels(Product p) { return p == Product::kZyn43 ? 2 : 4; }

// A board whose channels sit on the AFE channels in pairs swapped (channel
// 0 on AFE 1, 1 on 0, ...), whose input ranges carry digital gain 1536 and
// whose main board offers the variable DC offset.
Gen4BoardProfile Calibrated(Product p) {
  Gen4BoardProfile profile = ProfileOf(p);
  profile.afe_channels = {1, 0, 3, 2};
  profile.input_range_gain = 1536;
  if (p == Product::kZyn43)
    profile.mainboard_features.push_back(5);
  return profile;
}

class AnalogFrontEnd : public Gen4ControlUnitTest {
protected:
  unsigned DacCode(unsigned output) { return m_board->chips->dac().regs[kDacData + output]; }
  ZYNAnalogFrontendParameters FrontEnd(bool current) {
    ZYNAnalogFrontendParameters p;
    std::memset(&p, 0x5A, sizeof p);
    const int rc = current ? ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_ANALOG_FRONTEND, &p)
                           : ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_ANALOG_FRONTEND, &p);
    EXPECT_EQ(rc, int(sizeof p));
    return p;
  }
  void SetUserGain(int64_t gain) {
    ZYNDigitalGainAndOffsetParameters g;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DIGITAL_GAINANDOFFSET, &g), int(sizeof g));
    for (auto& c : g.channel)
      c.gain = gain;
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &g), int(sizeof g));
  }
};

class BiasDac : public AnalogFrontEnd {};

TEST_P(BiasDac, ThePercentageReachesTheOutputOfTheChannelsAfe) {
  Find(Calibrated(GetParam()));
  const int channels = Channels(GetParam());
  // Channels count from 1 here; channel k drives its AFE's output.
  for (int k = 1; k <= channels; ++k) {
    SCOPED_TRACE(k);
    const unsigned afe = unsigned((k - 1) ^ 1);
    EXPECT_EQ(ZYN_SetBiasDACPercentage(m_cu, 1, unsigned(k), 25.0f + float(k)), 1);
    EXPECT_EQ(DacCode(afe), unsigned(std::trunc(65536.0 * (25.0 + k) / 100.0)));
  }
  EXPECT_EQ(ZYN_SetBiasDACPercentage(m_cu, 1, 2, 0.0f), 1);
  EXPECT_EQ(DacCode(0), 0u);
}

TEST_P(BiasDac, BadArgumentsAreRefusedAndWriteNothing) {
  Find(Calibrated(GetParam()));
  ASSERT_EQ(ZYN_SetBiasDACPercentage(m_cu, 1, 1, 40.0f), 1);
  const unsigned before = DacCode(1);
  struct Case {
    unsigned channel;
    float percent;
    const char* message;
  };
  const unsigned past = unsigned(Channels(GetParam())) + 1;
  for (const Case& c : {Case{0, 10.0f, "Channel number 0 not present in calibration data"},
                        Case{past, 10.0f, "not present in calibration data"}, Case{0x80000000u, 10.0f, nullptr},
                        Case{1, -1.0f, "Invalid output percentage -1.000000."},
                        Case{1, std::numeric_limits<float>::quiet_NaN(), "Invalid output percentage"},
                        // 100 % is one code past the top of the DAC.
                        Case{1, 100.0f, "Invalid output code 65536, maximum is 65535."}}) {
    SCOPED_TRACE(std::to_string(c.channel) + " " + std::to_string(c.percent));
    EXPECT_EQ(ZYN_SetBiasDACPercentage(m_cu, 1, c.channel, c.percent), 0);
    if (c.message) {
      EXPECT_TRUE(Logged(c.message));
    }
    EXPECT_EQ(DacCode(1), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Gen4, BiasDac, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return Name(info.param); });

class DcOffset : public AnalogFrontEnd {};

TEST_P(DcOffset, TheDefaultIsTheChannelsOwnCalibration) {
  Find(Calibrated(GetParam()));
  ZYNAnalogFrontendParameters defaults = FrontEnd(false);
  for (int c = 0; c < Channels(GetParam()); ++c) {
    SCOPED_TRACE(c);
    // The default belongs to the same calibration record as the zero code
    // and slope it is converted with: the channel's, not its AFE's.
    EXPECT_DOUBLE_EQ(defaults.channel[c].dc_offset, (kDefaultOffset + c) * std::ldexp(1.0, -16) * 500.0);
  }
  // Applied, each channel's DAC output gets the code of its own default.
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &defaults), int(sizeof defaults));
  for (int c = 0; c < Channels(GetParam()); ++c) {
    SCOPED_TRACE(c);
    const short value = short(std::trunc(defaults.channel[c].dc_offset / 500.0 * 65536.0));
    const double raw = (kZeroCode + c) + (value / kSlope) / (1536.0 / 1024.0);
    EXPECT_EQ(DacCode(unsigned(c ^ 1)), unsigned(std::round(raw)));
  }
}

TEST_P(DcOffset, GetReportsTheOffsetThatWasSetAtNonUnitGains) {
  Find(Calibrated(GetParam()));
  // The user gain scales the samples, not the analog offset.
  SetUserGain(2048);
  // From offset to code the value is cut to a 2^-16 fraction of the range
  // (below one unit lost), rounded to a DAC code (half a step, a step being
  // 0.5 ADC codes times the range gain 1.5) and cut again on the way back.
  const double unit = 500.0 * std::ldexp(1.0, -16);
  const double tolerance = (2.0 + 0.5 * kSlope * 1.5) * unit;
  const std::vector<double> offsets = {0.0, 1.0, -2.0, 17.3, 123.456, 249.99};
  ZYNAnalogFrontendParameters p = FrontEnd(false);
  for (double offset : offsets) {
    SCOPED_TRACE(offset);
    for (int c = 0; c < Channels(GetParam()); ++c)
      p.channel[c].dc_offset = offset - 0.5 * c;
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &p), int(sizeof p));
    const ZYNAnalogFrontendParameters got = FrontEnd(true);
    for (int c = 0; c < Channels(GetParam()); ++c) {
      EXPECT_NEAR(got.channel[c].dc_offset, offset - 0.5 * c, tolerance) << "channel " << c;
      EXPECT_DOUBLE_EQ(got.channel[c].input_range, 500.0);
    }
    // What Get reports is set again unchanged.
    ZYNAnalogFrontendParameters again = got;
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &again), int(sizeof again));
    const ZYNAnalogFrontendParameters twice = FrontEnd(true);
    for (int c = 0; c < Channels(GetParam()); ++c)
      EXPECT_NEAR(twice.channel[c].dc_offset, got.channel[c].dc_offset, tolerance) << "channel " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(Gen4, DcOffset, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return Name(info.param); });

} // namespace

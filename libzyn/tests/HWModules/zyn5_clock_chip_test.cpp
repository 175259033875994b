// The ZYN5 clock chip: its output pairs and how a clock-system set becomes
// the generic driver's plan.
#include "ChipModels.h"
#include "LoggedTest.h"
#include "SimClock.h"
#include "ZYN5Modules/ZYN5_LMK0482x.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

using namespace zyntest;

namespace {

// The logger comes from the base class; the clock and the chip model are new for each test. The
// model is built with 32, while the last test uses one built with 112 to get the other feedback
// route.
class Zyn5ClockChip : public LoggedTest {
protected:
  void Identify(ZYN5_LMK0482x& chip) {
    chip.Init(1, true);
    ASSERT_EQ(chip.ReadPllType(), 1);
    chip.SetVCXOFrequency(100.0);
  }
  // The 25 MHz reference differs from both the 10 MHz and the 100 MHz that other sources give, so
  // a test can tell whether this field was used or a fixed figure of the source.
  static ZYNClockSystemParameters Set(ZYNReferenceClockSource source, double fs, int low_jitter = 0) {
    ZYNClockSystemParameters p{};
    p.id = ZYN_PARAMETER_ID_CLOCK_SYSTEM;
    p.clock_generator = ZYN_CLOCK_GENERATOR_INTERNAL_PLL;
    p.reference_source = source;
    p.sampling_frequency = fs;
    p.reference_frequency = 25e6;
    p.low_jitter_mode_enabled = low_jitter;
    p.magic = zyn::kParameterMagic;
    return p;
  }
  ScopedSimClock m_clock;
  FakeLmkChip m_chip{32};
};

TEST_F(Zyn5ClockChip, PresetsTheBoardPairs) {
  ZYN5_LMK0482x lmk(&m_chip, &m_logger);
  using L = HWMod_LMK0482x_generic;
  EXPECT_EQ(lmk.m_clock_pairs[1].divider, 8);
  EXPECT_EQ(lmk.m_clock_pairs[2].sdclk_mode, L::SDCLK_ON_ALT);
  EXPECT_EQ(lmk.m_clock_pairs[3].sdclk_mode, L::SDCLK_OFF);
  EXPECT_EQ(lmk.m_clock_pairs[3].dclk_format, 0);
  EXPECT_EQ(lmk.m_clock_pairs[4].sdclk_format, 4);
  EXPECT_EQ(lmk.m_clock_pairs[6].dclk_format, 4);
  EXPECT_EQ(lmk.m_clock_pairs[0].dclk_mode, L::DCLK_OFF); // generic defaults
  EXPECT_EQ(lmk.m_clock_pairs[5].dclk_mode, L::DCLK_OFF);
  EXPECT_EQ(lmk.EnableRefOut(1), 0);
  EXPECT_EQ(lmk.OverridePll1Dividers(true, 1, 2), 1);
  // Neither the constructor nor the two calls above touch a register, so the presets live in the
  // driver object until a set-up.
  EXPECT_TRUE(m_chip.Writes().empty());
}

TEST_F(Zyn5ClockChip, ReferenceAndPll1FollowTheSource) {
  // The first three columns are the input, the last three the expected plan in MHz. The internal
  // source shows the effect of through_pll1: 100 with PLL1 off, or 10 with PLL1 on. For the other
  // sources PLL1 follows the low-jitter flag.
  struct Case {
    ZYNReferenceClockSource source;
    bool through_pll1;
    int low_jitter;
    double reference;
    bool pll1;
    double pll2_reference;
  } cases[] = {
      {ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL, false, 1, 100, false, 100}, // the VCXO, PLL1 off
      {ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL, true, 0, 10, true, 100},
      {ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M, false, 0, 10, false, 10},
      {ZYN_REFERENCE_CLOCK_SOURCE_PXIE_100M, false, 1, 100, true, 100},
      {ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK, false, 0, 25, false, 25},
  };
  for (const Case& c : cases) {
    // A new driver for each row, so that no plan is carried over from the row before.
    ZYN5_LMK0482x lmk(&m_chip, &m_logger);
    Identify(lmk);
    ASSERT_EQ(lmk.Setup(Set(c.source, 2500e6, c.low_jitter), 1, c.through_pll1), 1) << int(c.source);
    EXPECT_DOUBLE_EQ(lmk.m_reference_frequency, c.reference) << int(c.source);
    EXPECT_EQ(lmk.m_pll1_enabled, c.pll1) << int(c.source);
    EXPECT_DOUBLE_EQ(lmk.m_pll2_reference_frequency, c.pll2_reference) << int(c.source);
    EXPECT_EQ(m_chip.LastWrite(0x139), 2) << int(c.source);        // SYSREF source
    EXPECT_EQ(m_chip.LastWrite(0x13F) & 0x06, 4) << int(c.source); // feedback mux SYSREF_DIV
  }
}

TEST_F(Zyn5ClockChip, TenGigasamplesAskForAFiveGigahertzDeviceClock) {
  ZYN5_LMK0482x lmk(&m_chip, &m_logger);
  Identify(lmk);
  // No VCO of the chip makes 5000 MHz: the plan fails before a register.
  const size_t before = m_chip.Writes().size();
  EXPECT_EQ(lmk.Setup(Set(ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL, 10e9, 1), 2, false), 0);
  // 10000 MHz over two ADC cores is 5000 MHz. The failed call still leaves the rate and the
  // reference in the object, which is how the test sees what was asked for.
  EXPECT_DOUBLE_EQ(lmk.m_clock_rate, 5000.0);
  EXPECT_DOUBLE_EQ(lmk.m_reference_frequency, 100.0);
  EXPECT_FALSE(lmk.m_pll1_enabled);
  EXPECT_EQ(m_chip.Writes().size(), before);
  // An external clock of the same rate skips planning and writes the image.
  ZYNClockSystemParameters ext = Set(ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL, 10e9, 1);
  ext.clock_generator = ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK;
  ASSERT_EQ(lmk.Setup(ext, 2, true), 1);
  EXPECT_EQ(lmk.m_vco_choice, 2);
  EXPECT_FALSE(lmk.m_pll1_enabled);
  // 5000 MHz / 1000 = 5 MHz; the divider is the same 1000 as in the register pair below.
  EXPECT_DOUBLE_EQ(lmk.m_sysref_frequency, 5.0);
  EXPECT_EQ(m_chip.LastWrite(0x13A) << 8 | m_chip.LastWrite(0x13B), 1000);
  // No ADC cores is refused for an external clock too, although nothing is planned there.
  EXPECT_EQ(lmk.Setup(ext, 0, true), 0);
}

TEST_F(Zyn5ClockChip, ChipWithPll1BypassFeedsBackThroughClkout6) {
  FakeLmkChip lmk04832(112);
  ZYN5_LMK0482x lmk(&lmk04832, &m_logger);
  Identify(lmk);
  ASSERT_EQ(lmk.Setup(Set(ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL, 2500e6, 1), 1, true), 1);
  EXPECT_EQ(lmk.m_feedback_mux, 0);
  EXPECT_EQ(lmk.m_oscout_mux, 1);
  EXPECT_EQ(lmk.m_pll2_feedback_path, 0); // low jitter: the VCO prescaler
  // 2500 MHz / 250 = 10 MHz, the reference that the internal source has when it goes through PLL1.
  EXPECT_EQ(lmk.m_clock_pairs[3].divider, 250);
  // A second set-up of the same object without low jitter must replace the feedback path left by
  // the first.
  ASSERT_EQ(lmk.Setup(Set(ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M, 2500e6, 0), 1, false), 1);
  EXPECT_EQ(lmk.m_pll2_feedback_path, 1);
}

} // namespace

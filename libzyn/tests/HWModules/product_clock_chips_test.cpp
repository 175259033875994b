// The ZYN43 and ZYN47 clock chips: their output pairs and the register
// image their set-up writes for internal and external clocking.
#include "ChipModels.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_ClockChips.h"

#include <gtest/gtest.h>

using namespace zyntest;

namespace {

// Each test gets a simulated clock, a level 3 trace log in its own temporary directory and a fake
// chip that records register accesses. The log is opened in SetUp because its path exists only
// once the base class has made the directory.
class ProductClockChipTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
  }
  template <class Chip>
  void Identify(Chip& chip) {
    // Init and the PLL type read come before a set-up that should succeed. An ASSERT in this
    // helper leaves only the helper, so the test body goes on after a failure here.
    chip.Init(1, true);
    ASSERT_EQ(chip.ReadPllType(), 1);
    chip.SetVCXOFrequency(100.0);
  }
  bool Logged(const std::string& text) { return ReadFile(PathOf("trace.log")).find(text) != std::string::npos; }
  // The set the tests start from: 2500 MHz from the internal PLL, a 10 MHz internal reference,
  // low-jitter mode on. Tests change single fields of the returned copy.
  static ZYNClockSystemParameters Internal() {
    ZYNClockSystemParameters p{};
    p.id = ZYN_PARAMETER_ID_CLOCK_SYSTEM;
    p.clock_generator = ZYN_CLOCK_GENERATOR_INTERNAL_PLL;
    p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL;
    p.sampling_frequency = 2500e6;
    p.reference_frequency = 10e6;
    p.low_jitter_mode_enabled = 1;
    p.magic = zyn::kParameterMagic;
    return p;
  }
  ScopedSimClock m_clock;
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  FakeLmkChip m_chip{32};
};

TEST_F(ProductClockChipTest, Zyn43PlansTheInternalPllFromTheSet) {
  ZYN43_LMK0482x lmk(&m_chip, &m_logger);
  EXPECT_EQ(lmk.m_clock_pairs[1].sdclk_analog_delay, 1350);
  EXPECT_FALSE(lmk.m_clock_pairs[0].sysref_aligned);
  EXPECT_EQ(lmk.m_clock_pairs[4].divider, 1); // generic defaults
  EXPECT_EQ(lmk.m_clock_pairs[4].dclk_mode, HWMod_LMK0482x_generic::DCLK_OFF);
  Identify(lmk);
  ASSERT_NE(lmk.Setup(Internal(), 1, false), 0);
  EXPECT_FALSE(lmk.m_pll1_enabled); // internal reference: PLL1 stays off
  EXPECT_EQ(lmk.m_pll2_reference_frequency, 10.0);
  EXPECT_EQ(m_chip.LastWrite(0x139), 2);        // SYSREF mux
  EXPECT_EQ(m_chip.LastWrite(0x143), 0x92);     // SYNC mode 2
  EXPECT_EQ(m_chip.LastWrite(0x13F) & 0x06, 4); // feedback mux SYSREF_DIV
  // The last argument of Setup decides this format: false gives 4, and the same set with true
  // gives 1.
  EXPECT_EQ(lmk.m_clock_pairs[5].sdclk_format, 4);
  ASSERT_NE(lmk.Setup(Internal(), 1, true), 0);
  EXPECT_EQ(lmk.m_clock_pairs[5].sdclk_format, 1);

  // With the reference from the port, PLL1 is on and PLL2 runs from the 100 MHz given to
  // SetVCXOFrequency, no longer from the 10 MHz reference.
  ZYNClockSystemParameters port = Internal();
  port.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_PORT_CLK;
  ASSERT_NE(lmk.Setup(port, 2, false), 0);
  EXPECT_TRUE(lmk.m_pll1_enabled);
  EXPECT_EQ(lmk.m_pll2_reference_frequency, 100.0); // the VCXO
}

TEST_F(ProductClockChipTest, ExternalClockSkipsPlanning) {
  ZYN43_LMK0482x lmk(&m_chip, &m_logger);
  Identify(lmk);
  ZYNClockSystemParameters p = Internal();
  p.clock_generator = ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK;
  ASSERT_NE(lmk.Setup(p, 1, false), 0);
  EXPECT_EQ(lmk.m_vco_choice, 2);
  EXPECT_EQ(lmk.m_sysref_divider, 1000);
  // 2500 MHz / 1000 = 2.5 MHz.
  EXPECT_DOUBLE_EQ(lmk.m_sysref_frequency, 2.5);
  EXPECT_EQ(m_chip.LastWrite(0x147), 2);
  // The divider is split over two registers, high byte first: 1000 is 0x3E8, so 0x03 and 0xE8, and
  // 3 * 256 + 232 = 1000.
  EXPECT_EQ(m_chip.LastWrite(0x13A) << 8 | m_chip.LastWrite(0x13B), 1000);
}

TEST_F(ProductClockChipTest, Zyn47ForcesTheOscoutFormatAndRoutesFeedbackByJitterMode) {
  // Its PLL1 loop runs through a clock output divider wider than the LMK0482x has.
  FakeLmkChip lmk04832(112);
  ZYN47_LMK0482x lmk(&lmk04832, &m_logger);
  EXPECT_EQ(lmk.m_clock_pairs[2].sdclk_mode, HWMod_LMK0482x_generic::SDCLK_ON_ALT);
  Identify(lmk);
  ASSERT_NE(lmk.Setup(Internal(), 1), 0);
  EXPECT_TRUE(lmk.m_pll1_enabled); // low-jitter mode, whatever the reference
  EXPECT_EQ(lmk.m_pll2_feedback_path, 0);
  // The mask keeps five bits: 0x17 is 0x10 for the source plus 7 for the format.
  EXPECT_EQ(lmk04832.LastWrite(0x138) & 0x1F, 0x17); // OSCout source 1, format 7
  ZYNClockSystemParameters p = Internal();
  p.low_jitter_mode_enabled = 0;
  ASSERT_NE(lmk.Setup(p, 1), 0);
  EXPECT_EQ(lmk.m_pll2_feedback_path, 1);
  EXPECT_FALSE(lmk.m_pll1_enabled);
}

TEST_F(ProductClockChipTest, NoAdcCoresIsRefusedBeforeAnyWrite) {
  ZYN43_LMK0482x lmk43(&m_chip, &m_logger);
  ZYN47_LMK0482x lmk47(&m_chip, &m_logger);
  Identify(lmk43);
  // Forgets the accesses made by Identify, so that the check for no writes below covers the
  // refused set-ups and EnableRefOut alone.
  m_chip.accesses.clear();
  EXPECT_EQ(lmk43.Setup(Internal(), 0, false), 0);
  EXPECT_EQ(lmk47.Setup(Internal(), -1), 0);
  EXPECT_TRUE(Logged("Invalid number of ADC cores: 0 (internal error)."));
  EXPECT_TRUE(Logged("Invalid number of ADC cores: -1 (internal error)."));
  EXPECT_TRUE(m_chip.Writes().empty());
  EXPECT_EQ(lmk43.EnableRefOut(1), 0);
}

} // namespace

// Frequency planning of the LMK0482x: the worked plan, VCO choice, the
// divider searches and their limits, and a table of wanted sample rates.
#include "LmkRig.h"

#include <cmath>
#include <limits>

using namespace zyntest;
using Lmk = HWMod_LMK0482x_generic;

namespace {

// Stages a plan by hand. Board sets the inputs on a fresh rig, then Plan runs the two searches in
// their required order. Tests that need a special start call SelectVCO or FindDividerValues
// themselves and set the members in between.
class PlanTest : public LmkTest {
protected:
  // The board inputs of the worked plan: VCXO 100 MHz, reference 10 MHz,
  // both feedback paths through the mux, the SYSREF divider closing PLL1.
  void Board(int revision, double rate, std::initializer_list<int> dividers) {
    // Make comes first because the lines below write through m_lmk.
    Make(revision);
    int k = 0;
    // Fills the pairs from index 0, so a list must not hold more entries than there are pairs.
    for (int d : dividers)
      m_lmk->m_clock_pairs[k++].divider = d;
    // This is the wanted rate at first. SelectVCO replaces it with the VCO frequency, that is the
    // rate times the channel divider.
    m_lmk->m_clock_rate = rate;
    m_lmk->m_vcxo_frequency = 100;
    m_lmk->m_reference_frequency = 10;
  }
  // Returns 0 as soon as no VCO fits, otherwise the result of the divider search.
  int Plan() {
    if (!m_lmk->SelectVCO())
      return 0;
    // PLL2 runs from the VCXO when PLL1 is on, and straight from the reference when it is off.
    // FindDividerValues reads this member, so it has to be set before that call.
    m_lmk->m_pll2_reference_frequency = m_lmk->m_pll1_enabled ? m_lmk->m_vcxo_frequency : m_lmk->m_reference_frequency;
    return m_lmk->FindDividerValues();
  }
};

// The numbers close both loops. For PLL2, 100 MHz / 40 = 2.5 MHz, and 2.5 * 200 * 5 = 2500 MHz.
// For PLL1, 10 MHz / 4 = 2.5 MHz, which equals 2500 / 1000 from the SYSREF divider.
TEST_F(PlanTest, TheWorkedPlanGivesItsNumbers) {
  Board(32, 2500, {10, 10, 1, 8, 1, 1, 1});
  m_lmk->m_clock_pairs[0].sysref_aligned = false;
  m_lmk->m_clock_pairs[1].sysref_aligned = false;
  ASSERT_EQ(Plan(), 1);
  EXPECT_TRUE(Logged("Selected VCO0 (2370 - 2630), CH div 1, for clock rate 2500.0 MHz\n"));
  const Lmk& l = *m_lmk;
  EXPECT_EQ(l.m_vco_choice, 0);
  EXPECT_EQ(l.m_channel_divider, 1);
  EXPECT_EQ(l.m_clock_rate, 2500);
  EXPECT_EQ(l.m_pll2_prescaler, 5);
  EXPECT_EQ(l.m_sysref_divider, 1000);
  EXPECT_DOUBLE_EQ(l.m_sysref_frequency, 2.5);
  EXPECT_EQ(l.m_pll1_n_divider, 1);
  EXPECT_EQ(l.m_clkin0_r_divider, 4);
  EXPECT_EQ(l.m_clkin1_r_divider, 4);
  // The loop is fed back through the mux at 2.5 MHz, already the phase detector rate, so N is 1.
  // Calibration counts the VCO through the prescaler instead and needs 2500 / 5 / 2.5 = 200.
  EXPECT_EQ(l.m_pll2_n_divider, 1);
  EXPECT_EQ(l.m_pll2_n_cal_divider, 200);
  EXPECT_EQ(l.m_pll2_r_divider, 40);
  EXPECT_FALSE(l.m_pll2_doubler);
  int clock_count = 0, reference_count = 0;
  // 1000 clocks at 2500 MHz last as long as 4 reference periods at 10 MHz, 0.4 us.
  m_lmk->GetReferenceToClockRatio(clock_count, reference_count);
  EXPECT_EQ(clock_count, 1000);
  EXPECT_EQ(reference_count, 4);

  ASSERT_EQ(m_lmk->LogPLLConfiguration(), 1);
  for (const char* line :
       {"PLL1 enabled: True\n", "VCO:              VCO0 (2370 - 2630 MHz)        \n", "PLL1 FB path:   FEEDBACK_MUX\n",
        "PLL1 R-divider: 4\n", "Reference freq:   10.000 MHz\n", "VCXO freq:        100.00 MHz\n",
        "Feedback mux:     SYSREF_DIV\n", "PLL2 R-div:       40\n", "PLL2 N-div (VCO cal): 200\n",
        "SYSREF_DIV divider: 1000\n", "SYSREF_DIV freq:  2.500 MHz\n"})
    EXPECT_TRUE(Logged(line)) << line;
}

TEST_F(PlanTest, VcoChoicePrefersVco0AndTheSmallestMultiplier) {
  Board(112, 2500, {1, 1, 1, 1, 1, 1, 1});
  ASSERT_EQ(m_lmk->SelectVCO(), 1);
  EXPECT_EQ(m_lmk->m_vco_choice, 0);
  EXPECT_EQ(m_lmk->m_clock_rate, 2500);

  // VCO1 divided by 6 reaches 3080 / 6 = 513 MHz, so 500 MHz fits without a multiplier.
  Board(36, 500, {1, 1, 1, 1, 1, 1, 1});
  ASSERT_EQ(m_lmk->SelectVCO(), 1);
  EXPECT_EQ(m_lmk->m_vco_choice, 1);
  EXPECT_EQ(m_lmk->m_vco1_divider, 6);
  EXPECT_EQ(m_lmk->m_channel_divider, 1);
  EXPECT_TRUE(Logged("Selected VCO1 div6 (486 - 513), CH div 1, for clock rate 500.0 MHz\n"));

  // With a divider of 0 on pair 1 the preset channel divider of 3 is applied: 2500 * 3 = 7500 MHz
  // lies in no VCO range. The product stays in m_clock_rate after the failure.
  Board(32, 2500, {1, 0, 1, 1, 1, 1, 1});
  m_lmk->m_channel_divider = 3;
  EXPECT_EQ(m_lmk->SelectVCO(), 0);
  EXPECT_EQ(m_lmk->m_clock_rate, 7500);
  EXPECT_TRUE(Logged("Failed to find a matching VCO configuration for clock rate 7500.0 MHz\n"));
}

// N2 = 1100 / 100 = 11 has no usable prescaler as a factor. Doubling N and R gives 22 = 2 * 11
// with R = 2, and 100 / 2 * 11 * 2 is again 1100 MHz.
TEST_F(PlanTest, PrescalerSearchDoublesAnN2WithoutADivisor) {
  Board(32, 1100, {1, 1, 1, 1, 1, 1, 1});
  // SelectVCO is not run here, so its result is set by hand.
  m_lmk->m_channel_divider = 1;
  m_lmk->m_pll1_enabled = false;
  m_lmk->m_pll2_feedback_path = 0;
  m_lmk->m_clkin0_r_divider = 1;
  m_lmk->m_pll2_reference_frequency = 100;
  ASSERT_EQ(m_lmk->FindDividerValues(), 1);
  EXPECT_EQ(m_lmk->m_pll2_prescaler, 2);
  EXPECT_EQ(m_lmk->m_pll2_r_divider, 2);
  EXPECT_EQ(m_lmk->m_pll2_n_divider, 11);
}

TEST_F(PlanTest, ASysrefDividerPastItsRangeFailsWithTheConfigurationLog) {
  Board(112, 2500, {1, 1, 1, 1, 1, 1, 1});
  // Pair dividers whose lcm with N2 = 25 is 25 * 7 * 11 * 13 = 25025.
  m_lmk->m_clock_pairs[4].divider = 7;
  m_lmk->m_clock_pairs[5].divider = 11;
  m_lmk->m_clock_pairs[6].divider = 13;
  m_lmk->m_pll1_enabled = false;
  m_lmk->m_clkin0_r_divider = 1;
  ASSERT_EQ(m_lmk->SelectVCO(), 1);
  m_lmk->m_pll2_reference_frequency = 100;
  EXPECT_EQ(m_lmk->FindDividerValues(), 0);
  EXPECT_TRUE(Logged("Failed to find valid sysref divider for current clock configuration. SYSREF_DIV = 25025. "
                     "Supported range [1, 8191].\n"));
  // The configuration log carries the refused divider too, so a failed search still shows the
  // number it reached.
  EXPECT_TRUE(Logged("SYSREF_DIV divider: 25025\n"));
}

// A damaged EEPROM can give a VCXO frequency of 0 or NaN.
TEST_F(PlanTest, NonFiniteOrNonPositiveFrequenciesAreRefused) {
  Make(32);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // NaN needs its own case because every ordered comparison with it is false, so a test such as f
  // <= 0 alone would let it pass.
  for (double f : {0.0, -100.0, nan, inf}) {
    EXPECT_EQ(m_lmk->SetVCXOFrequency(f), 0) << f;
    // A refused value must leave the earlier frequency in place.
    EXPECT_EQ(m_lmk->m_vcxo_frequency, 10.0);
  }
  EXPECT_TRUE(Logged("VCXO frequency  0.00 MHz is not valid.\n"));
  EXPECT_TRUE(Logged("VCXO frequency   nan MHz is not valid.\n"));
  ASSERT_EQ(m_lmk->SetVCXOFrequency(122.88), 1);
  EXPECT_TRUE(Logged("VCXO frequency set to 122.88 MHz\n"));

  // Board code writing the members directly meets the same checks.
  for (int feedback : {0, 1}) {
    // 1e-300 is positive and finite, yet 2500 / 1e-300 is far beyond an int, and converting such a
    // double to int is undefined.
    for (double vcxo : {0.0, nan, 1e-300}) {
      Board(32, 2500, {1, 1, 1, 1, 1, 1, 1});
      m_lmk->m_pll1_feedback_path = feedback;
      m_lmk->m_vcxo_frequency = vcxo;
      // The VCO choice depends on the clock rate, so it succeeds even with a bad VCXO.
      ASSERT_EQ(m_lmk->SelectVCO(), 1);
      m_lmk->m_pll2_reference_frequency = vcxo;
      EXPECT_EQ(m_lmk->FindDividerValues(), 0) << vcxo;
      m_lmk->m_reference_frequency = vcxo;
      // PLL2 now gets a good input, which leaves the bad reference and VCXO for the PLL1 side to
      // refuse.
      m_lmk->m_pll2_reference_frequency = 100;
      EXPECT_EQ(m_lmk->FindDividerValues(), 0) << vcxo;
    }
  }
  int n = 0, r = 0, p = 0;
  EXPECT_EQ(m_lmk->RNDividerSearch(nan, 2500, 1e-5, 1, 110, 1000, 1, n, r), 0);
  EXPECT_EQ(m_lmk->RNDividerSearch(1e-300, 2500, 1e-5, 0, 1e9, 1000, 1, n, r), 0);
  // The quotient 1e600 overflows a double to infinity.
  EXPECT_EQ(m_lmk->FindPLL1DividerValues(1e300, 1e-300, 1e-7, n, r), 0);
  EXPECT_EQ(m_lmk->FindPLL2DividerValues(0, 1, 1e-7, n, r, p), 0);
  // Both sides meet at 2 MHz: 10 / 5 = 4 / 2.
  EXPECT_EQ(m_lmk->FindPLL1DividerValues(10, 4, 1e-7, n, r), 1);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(r, 2);
}

// Wanted sample rates on an LMK04828B board: every plan is one the chip can
// run (VCO in range, PDFs in range, SYSREF aligned and at most 10 MHz).
TEST_F(PlanTest, WantedSampleRatesGiveValidPlans) {
  // The multiplier is the smallest that reaches a VCO. For 1000 MHz, 2000 is below both ranges and
  // 3000 is in VCO1; for 625 MHz, four steps give 2500 in VCO0.
  struct Row {
    double rate;
    int vco, multiplier;
    double vco_frequency;
  } rows[] = {
      {2500, 0, 1, 2500}, {2400, 0, 1, 2400}, {1250, 0, 2, 2500}, {1000, 1, 3, 3000},
      {800, 0, 3, 2400},  {625, 0, 4, 2500},  {3000, 1, 1, 3000}, {1500, 1, 2, 3000},
  };
  for (const Row& row : rows) {
    Board(32, row.rate, {2, 2, 1, 1, 1, 1, 1});
    ASSERT_EQ(Plan(), 1) << row.rate;
    const Lmk& l = *m_lmk;
    EXPECT_EQ(l.m_vco_choice, row.vco) << row.rate;
    EXPECT_EQ(l.m_channel_divider, row.multiplier) << row.rate;
    EXPECT_DOUBLE_EQ(l.m_clock_rate, row.vco_frequency) << row.rate;
    const double osc = l.m_pll2_reference_frequency;
    // The calibration path must reproduce the VCO frequency from the PLL2 input.
    EXPECT_NEAR(osc / l.m_pll2_r_divider * l.m_pll2_n_cal_divider * l.m_pll2_prescaler, l.m_clock_rate, 1e-6);
    EXPECT_GE(osc / l.m_pll2_r_divider, Lmk::MINIMUM_PLL2_PDF);
    EXPECT_GE(l.m_reference_frequency / l.m_clkin0_r_divider, Lmk::MINIMUM_PLL1_PDF);
    EXPECT_LE(l.m_sysref_divider, Lmk::SYSREF_DIV_MAX);
    EXPECT_LE(l.m_sysref_frequency, Lmk::MAXIMUM_SYSREF_DIV_FREQUENCY);
    EXPECT_NEAR(l.m_sysref_frequency * l.m_sysref_divider, l.m_clock_rate, 1e-6);
    // SYSREF stays aligned with an output if its divider is a multiple of the pair's whole
    // division, pair divider times channel divider.
    for (const Lmk::ClockOutputPair& p : l.m_clock_pairs)
      EXPECT_EQ(l.m_sysref_divider % (p.divider * l.m_channel_divider), 0) << row.rate;
    // PLL1 closes through the SYSREF divider: reference / R1 = VCO / S.
    EXPECT_NEAR(l.m_reference_frequency / l.m_clkin0_r_divider, l.m_clock_rate / l.m_sysref_divider, 1e-9);
    int clock_count = 0, reference_count = 0;
    m_lmk->GetReferenceToClockRatio(clock_count, reference_count);
    // The ratio counts clocks at the wanted rate, not at the VCO frequency that m_clock_rate holds
    // by now.
    EXPECT_NEAR(l.m_reference_frequency * clock_count, row.rate * reference_count, 1e-6) << row.rate;
  }
}

} // namespace

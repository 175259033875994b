// ZYN305 and ZYN504 clock generator, clock sources, delay lines, the AC
// front end and the EQ coefficients, on opened simulated boards.
#include "TwinBoard.h"

#include "ZYNApi.h"

#include <cmath>
#include <limits>
#include <string>

namespace zyntest {
namespace {

// Shared base of the clock and front-end tests. It opens a simulated board, then clears what the
// bring-up recorded, so a test's counts and register checks see only what its own calls cause.
class TwinClockTest : public TwinTest {
protected:
  template <class Model>
  Model& Open(const TwinProfile& t) {
    // The check is non-fatal, since this helper returns a reference and a fatal assertion needs a
    // void function. The register log and the delay-line list are emptied only after the bring-up
    // has filled them.
    EXPECT_EQ(FindTwin(t), 1) << ErrorLines();
    m_processor->ClearLog();
    m_board.delay_lines.clear();
    return Device<Model>();
  }
  // Counts the logged writes that have bit 25 high, so a set followed by a clear counts once. The
  // total goes back to the last ClearLog, which callers use to separate one SetPll call from the
  // next.
  size_t Pulses25() {
    size_t n = 0;
    for (uint32_t v : Writes("MB_CSR_O_ADDR"))
      n += v >> 25 & 1;
    return n;
  }
};

// One divider request and the registers it must leave. The values satisfy n = P x B + A: 350 = 8 x
// 43 + 6 with prescaler code 4, and 0x10000 = 16 x 4096 + 0 with code 5.
struct PllCase {
  int n, r;
  int result;
  int a, b, prescaler; // programmed on success
};

TEST_F(TwinClockTest, SetPllDividers) {
  auto& d = Open<ZYN305>(Zyn305());
  const PllCase cases[] = {
      {350, 2, 1, 6, 43, 4},
      {0x10000, 2, 1, 0, 4096, 5},
      {16, 2, 0, 0, 0, 0}, // B = 2
      {350, 0, 0, 0, 0, 0}, // R = 0
  };
  for (const PllCase& c : cases) {
    // Both records are emptied for each case: the pulse count must cover one call, and a register
    // left by an earlier successful case would hide that a refused one programs nothing.
    m_processor->ClearLog();
    m_processor->pll_registers.clear();
    EXPECT_EQ(d.SetPll(c.n, c.r, 1, 1), c.result) << "n " << c.n << " r " << c.r;
    if (c.result) {
      EXPECT_EQ(m_processor->pll_registers[0x13], c.a);
      // B is split over two registers, low byte first: 4096 is 0x1000, so 0x14 gets 0x00 and 0x15
      // gets 0x10.
      EXPECT_EQ(m_processor->pll_registers[0x14], c.b & 0xFF);
      EXPECT_EQ(m_processor->pll_registers[0x15], c.b >> 8);
      EXPECT_EQ(m_processor->pll_registers[0x16] & 7, c.prescaler);
      EXPECT_EQ(m_processor->pll_registers[0x11], c.r);
    } else {
      EXPECT_EQ(Pulses25(), 5u) << "every attempt pulses bit 25 and fails";
      EXPECT_EQ(m_processor->pll_registers.count(0x13), 0u) << "nothing programmed";
    }
  }
  // n = 0: no tap field can be computed, nothing is written.
  m_processor->ClearLog();
  EXPECT_EQ(d.SetPll(0, 2, 1, 1), 0);
  EXPECT_TRUE(m_processor->RegisterWrites().empty());
  // ClearLog does not reset the message count, so this covers the three refused calls: n = 16, r =
  // 0 and n = 0.
  EXPECT_GE(Count("SetPLL failed.\n"), 3u);
}

TEST_F(TwinClockTest, Zyn504SetPllFailsSilentlyAfterThreeAttempts) {
  auto& d = Open<ZYN504>(Zyn504(false));
  // The same n and r are refused on the ZYN305 after five pulses and with a message; here there
  // are three pulses and no message.
  EXPECT_EQ(d.SetPll(16, 2, 1, 1), 0);
  EXPECT_EQ(Pulses25(), 3u);
  EXPECT_EQ(Count("SetPLL failed.\n"), 0u);
  // The tap fields of the ZYN504: round(5760/n), round(3840/n), round(1920/n).
  m_processor->ClearLog();
  EXPECT_EQ(d.SetPll(400, 2, 1, 1), 1);
  // For n = 400 the quotients are 14.4, 9.6 and 4.8, which round to 14, 10 and 5. They sit in
  // five-bit steps at bits 10, 5 and 0. The first write is taken, as later ones may follow.
  EXPECT_EQ(Writes("EXT_TRIG_TAP_O_ADDR").front(), (14u << 10) | (10u << 5) | 5u);
}

// One source request on one board. A source can be accepted without a clock command, as source 2
// is, so the result and the command count are stated separately.
struct SourceCase {
  int type;
  int source;
  bool mtca;
  int result;
  size_t clock_commands;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type; without it a failing case would be printed as raw bytes.
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.type << " source " << c.source; }

class TwinSourceTest : public TwinClockTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(TwinSourceTest, ClockSource) {
  const SourceCase& c = GetParam();
  TwinProfile t = c.type == 504 ? Zyn504(false) : Zyn305();
  if (c.mtca)
    t.form = "-MTCA";
  // Opened through the common base, so that one test body serves both models.
  auto& d = Open<Gen6Twin>(t);
  EXPECT_EQ(d.SetClockSource_internal(c.source), c.result) << ErrorLines();
  EXPECT_EQ(m_processor->clock_commands.size(), c.clock_commands);
  // Source 4 on a board without the MTCA form is refused with its own message and error code
  // 0x1000, so the general failure line is checked only for the other sources.
  if (c.source == 4) {
    EXPECT_EQ(Last(), 0x1000u);
    EXPECT_EQ(Count("Tried selecting TCLKA/B as clock reference on non-MTCA digitizer.\n"), 1u);
  } else {
    EXPECT_EQ(Count("Failed to set clock source to " + std::to_string(c.source) + ".\n"), c.result ? 0u : 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, TwinSourceTest,
                         ::testing::Values(SourceCase{305, 0, false, 1, 1}, SourceCase{305, 3, false, 1, 1},
                                           SourceCase{305, 2, false, 1, 0}, SourceCase{305, 4, false, 0, 0},
                                           SourceCase{305, 7, false, 0, 0}, SourceCase{504, 7, false, 0, 0},
                                           SourceCase{504, 5, true, 1, 1}));

TEST_F(TwinClockTest, SetClockSourceResynchronises) {
  auto& d = Open<ZYN305>(Zyn305());
  // The bring-up has already calibrated, so the count is compared with its value here and not with
  // zero.
  const unsigned before = m_board.calibrations;
  EXPECT_EQ(d.SetClockSource(1), 1);
  EXPECT_EQ(d.GetClockSource(), 1);
  EXPECT_EQ(m_board.calibrations, before + 1);
  EXPECT_EQ(d.SetClockSource(9), 0) << "a refused source is not reported as taken";
  EXPECT_EQ(m_board.calibrations, before + 2) << "the converters are resynchronised all the same";
}

TEST_F(TwinClockTest, SetClockSourceGivesUpAfterThreeCalls) {
  auto& d = Open<ZYN305>(Zyn305());
  // The fault is switched on after Open, so the bring-up succeeds and only the resynchronisation
  // of this call fails. The closing message then appears once for each of three rounds.
  m_board.t.bad_bit_calibrations = ~0u;
  EXPECT_EQ(d.SetClockSource(0), 0);
  EXPECT_EQ(Count("All retries failed, exiting.\n"), 3u);
}

TEST_F(TwinClockTest, DelayLinesFromTheTable) {
  // Entries {3000, 3100, 6000}, {3500, 3600, 7000}, {4000, 4100, 8000}.
  auto& d = Open<ZYN504>(Zyn504(false));
  // 7500 lies halfway between the keys 7000 and 8000, so interpolation gives 3750 and 3850. The
  // mask drops the low two bits, which leaves 3748 and 3848.
  EXPECT_EQ(d.SetDelayLineValues(7500, 1), 1);
  ASSERT_EQ(m_board.delay_lines.size(), 2u);
  EXPECT_EQ(m_board.delay_lines[0], std::make_pair(3u, 3750u & 0x3FFC));
  EXPECT_EQ(m_board.delay_lines[1], std::make_pair(2u, 3850u & 0x3FFC));
  m_board.delay_lines.clear();
  // Without interpolation the nearest entry is used as it stands: 5000 is below the lowest key,
  // 6000, so that entry's 3000 is sent.
  EXPECT_EQ(d.SetDelayLineValues(5000, 0), 1);
  EXPECT_EQ(m_board.delay_lines[0], std::make_pair(3u, 3000u & 0x3FFC));
  m_board.delay_lines.clear();
  // 16381 is one more than 0x3FFC, the largest value the mask can pass; it is refused before
  // anything is sent.
  EXPECT_EQ(d.SetDelayLineValuesDirect(16381, 0), 0);
  EXPECT_TRUE(m_board.delay_lines.empty());
}

// A table block of 23 bytes holds no entry: the fixed defaults.
TEST_F(TwinClockTest, ShortDelayBlockHoldsNoTable) {
  TwinProfile t = Zyn504(false);
  // An entry takes six bytes after the first 18, so these five make a block one byte too short for
  // a single entry.
  t.delay_raw = {0x10, 0x0E, 0x10, 0x0E, 0x58};
  auto& d = Open<ZYN504>(t);
  EXPECT_EQ(d.SetDelayLineValues(7000, 0), 1);
  ASSERT_EQ(m_board.delay_lines.size(), 2u);
  EXPECT_EQ(m_board.delay_lines[0], std::make_pair(3u, 3724u & 0x3FFC));
  EXPECT_EQ(m_board.delay_lines[1], std::make_pair(2u, 3724u & 0x3FFC));
}

TEST_F(TwinClockTest, AcFrontEnd) {
  auto& d = Open<ZYN305>(Zyn305("ZYN305AC"));
  // These values differ from the defaults 2035 and -0.077 that the tests below expect, which shows
  // that the EEPROM block was really used.
  EXPECT_EQ(d.BiasOffset(), 2000);
  EXPECT_FLOAT_EQ(d.BiasGain(), -0.1f);
  struct Dac {
    double value;
    bool threshold; // SetExtTrigThreshold, else SetBiasDACPercentage
    int result;
    int code; // -1: nothing sent
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 0.5 gives code 655, so 5.0 would pass the 12-bit top and is held at 4095. NaN has its own rows
  // because each ordered comparison with it is false, so a range test can miss it.
  const Dac cases[] = {
      {5.0, true, 1, 4095},    {0.5, true, 1, 655},     {-0.1, true, 0, -1},     {nan, true, 0, -1},
      {100.0, false, 1, 4095}, {-1.0, false, 1, 4095}, {50.0, false, 1, 2048}, {nan, false, 0, -1},
  };
  for (const Dac& c : cases) {
    m_processor->spi.clear();
    const int r = c.threshold ? d.SetExtTrigThreshold(2, c.value) : d.SetBiasDACPercentage(1, float(c.value));
    EXPECT_EQ(r, c.result) << c.value;
    const auto& sent = m_processor->spi[12];
    if (c.code < 0) {
      EXPECT_TRUE(sent.empty()) << c.value;
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << c.value;
    // The top byte selects the output and the code starts at bit 12: 50 percent is 2048, or 0x800,
    // which gives the word 0x18800000.
    const uint32_t word = (c.threshold ? 0x19u : 0x18u) << 24 | uint32_t(c.code) << 12;
    EXPECT_EQ(sent[0].data, word) << c.value;
    EXPECT_EQ(sent[0].count_field, 0x08000003u);
  }
  EXPECT_EQ(d.SetAdjustableBias(2, 0), 0);
  EXPECT_EQ(Count("Trying to index non-existent channel.\n"), 1u);
}

TEST_F(TwinClockTest, AdjbiasWithAZeroGainKeepsTheDefaults) {
  TwinProfile t = Zyn305("ZYN305AC");
  t.bias_gain = 0.0f; // "offset + bias / gain" would divide by it
  auto& d = Open<ZYN305>(t);
  EXPECT_EQ(d.BiasOffset(), 2035);
  EXPECT_FLOAT_EQ(d.BiasGain(), -0.077f);
  m_processor->spi.clear();
  EXPECT_EQ(d.SetAdjustableBias(1, 100), 1);
  EXPECT_EQ(m_processor->spi[12].size(), 1u);
}

TEST_F(TwinClockTest, AdjbiasShorterThanItsLayoutKeepsTheDefaults) {
  TwinProfile t = Zyn305("ZYN305AC");
  t.adjbias_bytes = 4; // the offset and half of the gain
  auto& d = Open<ZYN305>(t);
  // The offset's bytes are present, yet it stays at its default too: a truncated block is dropped
  // as a whole, so offset and gain never come from different sources.
  EXPECT_EQ(d.BiasOffset(), 2035);
  EXPECT_FLOAT_EQ(d.BiasGain(), -0.077f);
}

TEST_F(TwinClockTest, EqCoefficientsFromTheEeprom) {
  auto& d = Open<ZYN305>(Zyn305());
  EXPECT_EQ(d.GetEQCoefficients(430), 1);
  EXPECT_EQ(Reg("FIR_COEFFS_WR_1_ADDR"), 0x11121314u);
  EXPECT_EQ(Reg("FIR_COEFFS_WR_3_ADDR"), 0x31323334u);
  // Sixteen bytes from 430 would end at 445, the low byte of the fourth register, which therefore
  // stays zero.
  EXPECT_EQ(Reg("FIR_COEFFS_WR_4_ADDR"), 0x41424300u) << "byte 445 is not read";
}

TEST_F(TwinClockTest, PllCalibrationAndAdcSteps) {
  auto& d = Open<ZYN504>(Zyn504(false));
  EXPECT_EQ(d.CalibratePll(), 1);
  // The fault is raised on a board that has just calibrated, so the two results differ by this
  // switch alone.
  m_board.t.pll_never_done = true;
  EXPECT_EQ(d.CalibratePll(), 0);
  EXPECT_EQ(Count("  Lock detect: 1\n"), 1u);
  EXPECT_EQ(d.ADCCalibrate(), 1);
  m_board.t.adc_calibration_never_done = true;
  EXPECT_EQ(d.ADCCalibrate(), 0);
  m_processor->ClearLog();
  EXPECT_EQ(d.ADCPowerDown(1), 1);
  EXPECT_EQ(Reg("DB_CSR_O_ADDR") >> 3 & 3, 3u);
  EXPECT_EQ(d.ADCInit(), 1);
  EXPECT_EQ(m_board.adc[1][1], 0xD2FFu);
  // The two converters get words that differ only in bit 11.
  EXPECT_EQ(m_board.adc[0][1], 0xDAFFu);
}

} // namespace
} // namespace zyntest

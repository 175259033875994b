// The Gen7 system monitor through the device's register adaptor and its
// processor commands: microcontroller conversions answered per source by
// the simulated board, the FPGA's own sensors as registers.
#include "Gen7DeviceTest.h"
#include "SimClock.h"
#include "ZYNConstants.h"

#include <cmath>

using namespace zyntest;

namespace {

// Checks how the device turns 12-bit conversion words into voltages and temperatures, and how the
// diagnostics judge them. The fixture opens the device on a simulated board, and each test loads
// answer words per source, runs a measurement or diagnostic, then compares the value, the log and
// the list of sources the board was asked for. Expected words are computed backwards from the
// driver's own limit and scale tables. The reading list and the log grow through a test, so
// repeated steps compare differences, not totals.
constexpr uint32_t kMonitorBase = 0x44A10000;

// The answer word of a 12-bit conversion of the fraction raw.
uint32_t WordOf(float raw) {
  // The cap at 4095/4096 keeps the code within 12 bits: a fraction of 1.0 would otherwise become
  // 4096 and spill into a 13th bit. The floor at 0 keeps a negative float out of the unsigned
  // conversion, which is undefined.
  const float clamped = std::min(std::max(raw, 0.0f), 4095.0f / 4096.0f);
  // Adding 0.5 rounds to the nearest code, and the code sits above four zero bits. A fraction of
  // 0.5 gives 2048, so the word is 0x8000; 1/3 gives 1365, so 0x5550.
  return uint32_t(clamped * 4096.0f + 0.5f) << 4;
}

class Gen7Monitor : public Gen7ControlUnitTest {
protected:
  // The base SetUp has to run first, because Opened() needs the board it places. Both pointers are
  // addresses of objects the device side owns, so the fixture never deletes them.
  void SetUp() override {
    Gen7ControlUnitTest::SetUp();
    m_device = &Opened();
    m_xadc = &m_device->SystemMonitor();
  }
  // Every source answers the middle of its limits.
  void AllInLimits() {
    for (unsigned s = 0; s < ZYNGen7_xadc::kNofSources; ++s)
      m_board->SetMcuWords(s, {WordFor(s, Middle(s))});
    // The two voltage registers hold a fraction of 3 V, so 1.0 V and 1.8 V are written as 1/3 and
    // 1.8/3.
    m_board->board().Poke(kMonitorBase + 0x204, WordOf(1.0f / 3.0f));
    m_board->board().Poke(kMonitorBase + 0x208, WordOf(1.8f / 3.0f));
    // Temperature is fraction × 503.975 − 273.15, solved here for 35 degC.
    m_board->board().Poke(kMonitorBase + 0x200, WordOf((35.0f + 273.15f) / 503.975f));
  }
  float Middle(unsigned s) {
    float lower = 0, upper = 0;
    // The limits come from the driver's table, so these answers follow the table when it changes.
    m_xadc->GetVoltageLimits(s, &lower, &upper);
    return (lower + upper) / 2;
  }
  // The word that converts to value; reference sources against source 1's middle.
  uint32_t WordFor(unsigned s, float value) {
    // Inverts the driver's conversion, value = raw × scale + shift. A zero scale marks a source
    // without a table row; it has no inverse, so it answers 0 instead of dividing by zero.
    float scale = 0, offset = 0;
    m_xadc->GetVoltageScaleFactor(s, &scale, &offset);
    if (scale == 0)
      return 0;
    // These sources subtract source 1's measured value times their offset. The word is right only
    // while source 1 answers its middle, which AllInLimits arranges.
    const bool reference = s == 5 || s == 6 || s == 13 || s == 14;
    // An offset in the table is not enough to use it: source 136 has one, yet converts by scale
    // alone, so the sources that add theirs are listed by number.
    const bool with_offset = s == 7 || s == 15 || s == 21 || s == 29 || s == 37 || (s >= 132 && s <= 135);
    const float shift = reference ? -Middle(1) * offset : with_offset ? offset : 0.0f;
    return WordOf((value - shift) / scale);
  }
  std::vector<uint32_t> Readings() const { return m_board->McuReadings(); }

  Gen7TestProduct* m_device = nullptr;
  ZYNGen7_xadc* m_xadc = nullptr;
};

TEST_F(Gen7Monitor, SourcesConvertByTheirKind) {
  struct Case {
    unsigned source;
    float raw;
    float expected;
    float tolerance;
  };
  const Case cases[] = {
      {0, 12.0f / 15.24f, 12.0f, 0.01f},        // scale
      {7, 0.8f, -544.9f * 0.8f + 499.9f, 0.2f}, // scale and offset
      {136, 0.5f, -791.77f * 0.5f, 0.2f},       // offset in the table, conversion by scale
      {40, 0.5f, 0.0f, 0.0f},                   // no row: reads, converts to 0
      {191, 0.7f, 5.7f * 0.7f, 0.01f},          // the last source
  };
  // Source 7 works out to −544.9 × 0.8 + 499.9 = 63.98. Source 40 has no row but still returns 1,
  // so success alone does not mean a usable value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    m_board->SetMcuWords(c.source, {WordOf(c.raw)});
    float value = -99;
    EXPECT_EQ(ZYN_MeasureSupplyVoltage(m_cu, 1, c.source, &value), 1);
    EXPECT_NEAR(value, c.expected, c.tolerance);
    EXPECT_EQ(Readings().back(), c.source);
  }

  // Reference: value(1) = 1.5 V, then raw × 3.2 − 1.5 × 2.2.
  m_board->SetMcuWords(1, {WordOf(0.75f)});
  m_board->SetMcuWords(5, {WordOf(0.05f)});
  float value = 0;
  EXPECT_EQ(ZYN_MeasureSupplyVoltage(m_cu, 1, 5, &value), 1);
  // 0.16 − 3.3 gives −3.14: a reference source may be negative. Source 1's word must be loaded
  // first, since its value enters the result.
  EXPECT_NEAR(value, 3.2f * 0.05f - 1.5f * 2.2f, 0.01f);

  // The FPGA's own sensors are registers, not conversions.
  const size_t before = Readings().size();
  // 2458 / 4096 × 503.975 − 273.15 is about 29.28, inside the tolerance around 29.3.
  m_board->board().Poke(kMonitorBase + 0x200, 2458u << 4);
  EXPECT_EQ(ZYN_MeasureSupplyVoltage(m_cu, 1, 66, &value), 1);
  EXPECT_NEAR(value, 29.3f, 0.05f);
  m_board->board().Poke(kMonitorBase + 0x204, WordOf(1.0f / 3.0f));
  EXPECT_EQ(ZYN_MeasureSupplyVoltage(m_cu, 1, 64, &value), 1);
  EXPECT_NEAR(value, 1.0f, 0.01f);
  EXPECT_EQ(Readings().size(), before);
}

TEST_F(Gen7Monitor, SourcesAboveTheTablesAreRefused) {
  // 192 is the first number past the last source, 191; the largest unsigned value catches index
  // arithmetic that wraps.
  for (unsigned source : {192u, 1000u, 0xFFFFFFFFu}) {
    float value = -99, scale = -1, offset = -1, lower = -1, upper = -1;
    EXPECT_EQ(ZYN_MeasureSupplyVoltage(m_cu, 1, source, &value), 0);
    // A refused source overwrites the result with 0, unlike an unbound monitor, which leaves it
    // alone.
    EXPECT_EQ(value, 0.0f);
    m_xadc->GetVoltageScaleFactor(source, &scale, &offset);
    m_xadc->GetVoltageLimits(source, &lower, &upper);
    EXPECT_EQ(scale, 0.0f);
    EXPECT_EQ(offset, 0.0f);
    EXPECT_EQ(lower, 0.0f);
    EXPECT_EQ(upper, 0.0f);
  }
  EXPECT_TRUE(Readings().empty());
  EXPECT_TRUE(Logged("Invalid voltage monitor source 192.\n"));
}

TEST_F(Gen7Monitor, ReferenceSourceFailsWithoutItsOwnReadingWhenSourceOneFails) {
  m_board->McuRefuses(1);
  float value = -99;
  EXPECT_EQ(ZYN_MeasureSupplyVoltage(m_cu, 1, 5, &value), 0);
  EXPECT_EQ(value, 0.0f);
  // Source 1 is converted first, and its failure ends the measurement before source 5 is asked
  // for.
  EXPECT_EQ(Readings(), std::vector<uint32_t>{1});
}

TEST_F(Gen7Monitor, MicrocontrollerReadingEndsAtItsBound) {
  m_board->McuSilent(0);
  const uint64_t before = m_clock->NowNs();
  float value = -99;
  EXPECT_EQ(ZYN_MeasureSupplyVoltage(m_cu, 1, 0, &value), 0);
  const uint64_t waited_ms = (m_clock->NowNs() - before) / 1000000;
  // The wait is measured on the test clock. The upper bound leaves room for polling steps but
  // would catch a second full wait.
  EXPECT_GE(waited_ms, 500u);
  EXPECT_LT(waited_ms, 600u);
  EXPECT_TRUE(Logged("Microcontroller reading of channel 0x0 timed out.\n"));
  // The device stays usable: the next reading of another source gets its
  // own word.
  m_board->SetMcuWords(2, {WordOf(0.5f)});
  EXPECT_EQ(ZYN_MeasureSupplyVoltage(m_cu, 1, 2, &value), 1);
  EXPECT_NEAR(value, 5.7f * 0.5f, 0.01f);
}

TEST_F(Gen7Monitor, AbsentMonitorRecordsNotSupported) {
  // Built on the live bus but never initialised, so the refusal comes from the monitor's own state
  // and not from a dead connection.
  ZYNGen7_xadc unbound(m_device, &m_device->RegisterBus(), m_device->GetTraceLogger());
  float value = -99;
  EXPECT_EQ(unbound.MeasureVoltage(0, &value), 0);
  EXPECT_EQ(value, -99.0f);
  EXPECT_EQ(unbound.Reset(false), 0);
  EXPECT_TRUE(Readings().empty());
}

TEST_F(Gen7Monitor, VoltageCheckMeasuresUpToFourTimes) {
  const float in = 12.0f, out = 14.0f;
  struct Case {
    std::vector<float> values;
    int result;
    size_t readings;
    size_t ok_lines, range_lines;
  };
  // The last case has a good fifth word that must stay unread: four bad readings end the check
  // with a single range message. Retries before a good reading leave no message.
  const Case cases[] = {
      {{in}, 1, 1, 1, 0},
      {{out, in}, 1, 2, 1, 0},
      {{out, out, out, in}, 1, 4, 1, 0},
      {{out, out, out, out, in}, 0, 4, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.size());
    std::vector<uint32_t> words;
    for (float v : c.values)
      words.push_back(WordFor(0, v));
    m_board->SetMcuWords(0, words);
    const size_t before = Readings().size();
    const size_t ok_before = Count("+12V:  12.00    OK\n");
    const size_t range_before = Count("value outside allowed range [11.00, 13.00]\n");
    EXPECT_EQ(m_xadc->RunVoltageDiagnosticSingle(0, "+12V"), c.result);
    EXPECT_EQ(Readings().size() - before, c.readings);
    EXPECT_EQ(Count("+12V:  12.00    OK\n") - ok_before, c.ok_lines);
    EXPECT_EQ(Count("value outside allowed range [11.00, 13.00]\n") - range_before, c.range_lines);
  }
  // A failed measurement is silent.
  m_board->McuRefuses(0);
  EXPECT_EQ(m_xadc->RunVoltageDiagnosticSingle(0, "+12V"), 0);
}

TEST_F(Gen7Monitor, TemperatureCheckJudgesTheOverheatLimit) {
  // Only the upper limit of 110 is judged here, on either side: 50 passes and 120 fails.
  m_board->SetMcuWords(21, {WordFor(21, 50.0f)});
  EXPECT_EQ(m_xadc->RunTemperatureDiagnosticSingle(21, "LTM4644 temp"), 1);
  EXPECT_TRUE(Logged("    LTM4644 temp:  50.0 degC   OK (Overheat limit at:  110.0)\n")) << DeviceLog();
  m_board->SetMcuWords(21, {WordFor(21, 120.0f)});
  EXPECT_EQ(m_xadc->RunTemperatureDiagnosticSingle(21, "LTM4644 temp"), 0);
  EXPECT_TRUE(Logged("    LTM4644 temp:  120.0 degC. Value above overheat limit [110.00]\n"));
}

TEST_F(Gen7Monitor, StandardSetFollowsTheBoard) {
  AllInLimits();
  struct Case {
    ZYNGen7_xadc::BoardFacts board;
    std::vector<uint32_t> skipped;
  };
  const Case cases[] = {
      {{false, true, true, 2}, {}},
      {{false, false, false, 1}, {5, 6, 30, 22, 3, 15}},
  };
  for (const Case& c : cases) {
    const size_t before = Readings().size();
    EXPECT_EQ(m_xadc->RunVoltageDiagnostic(c.board), 1) << ErrorLines();
    // Readings() returns a copy, so one copy is kept and both iterators come from it; iterators of
    // two calls would belong to different vectors.
    const std::vector<uint32_t> all = Readings();
    const std::vector<uint32_t> read(all.begin() + long(before), all.end());
    for (uint32_t s : {0u, 1u, 62u, 46u, 54u, 13u, 23u, 31u, 39u, 47u, 55u, 14u, 63u, 38u, 4u, 61u, 2u, 21u, 29u,
                       37u, 7u})
      EXPECT_NE(std::find(read.begin(), read.end(), s), read.end()) << s;
    for (uint32_t s : c.skipped)
      EXPECT_EQ(std::find(read.begin(), read.end(), s), read.end()) << s;
  }
  EXPECT_TRUE(Logged("=== BOARD SUPPLY VOLTAGES ===\n"));
  EXPECT_TRUE(Logged("FPGA supply voltages:\n"));
  EXPECT_TRUE(Logged("=== BOARD TEMPERATURES ===\n"));

  // One rail out of limits fails the run; every later rail is still checked.
  m_board->SetMcuWords(54, {WordFor(54, 5.6f)});
  const size_t ok_before = Count("LTM4633 temp B");
  EXPECT_EQ(m_xadc->RunVoltageDiagnostic({false, false, false, 1}), 0);
  EXPECT_TRUE(Logged("   +5V3:  5.60, value outside allowed range [5.10, 5.50]\n"));
  EXPECT_EQ(Count("LTM4633 temp B"), ok_before + 1);
}

TEST_F(Gen7Monitor, EvaluationModuleSetReadsOnlyItsSources) {
  AllInLimits();
  const size_t before = Readings().size();
  EXPECT_EQ(m_xadc->RunVoltageDiagnostic({true, true, true, 2}), 1) << ErrorLines();
  const std::vector<uint32_t> all = Readings();
  // The exact count also proves that no source was retried, since each answer is in the middle of
  // its limits.
  ASSERT_EQ(all.size() - before, 15u); // 11 rails and 4 conversions of temperatures
  for (size_t i = before; i < all.size(); ++i)
    EXPECT_GE(all[i], 128u);
  EXPECT_TRUE(Logged("=== VOLTAGES ===\n"));
  EXPECT_FALSE(Logged("=== BOARD SUPPLY VOLTAGES ===\n"));
}

TEST_F(Gen7Monitor, DiagnosticOfTheOpenedDeviceUsesItsCalibration) {
  // The test board's EEPROM holds no product name: the standard set.
  AllInLimits();
  // No board facts are passed, so the choice of set rests on what the opened device knows about
  // itself.
  EXPECT_EQ(m_xadc->RunVoltageDiagnostic(), 1) << ErrorLines();
  EXPECT_TRUE(Logged("=== BOARD SUPPLY VOLTAGES ===\n"));
}

} // namespace

// The ZYN5 and ZYN6 system monitors over a device's processor commands (the
// microcontroller conversions, answered per channel by the simulated board)
// and its register adaptor (the FPGA's own sensors).
#include "Gen7DeviceTest.h"
#include "SimClock.h"
#include "ZYN5Modules/ZYN5_xadc.h"
#include "ZYN6Modules/ZYN6_xadc.h"
#include "ZYNConstants.h"

#include <cmath>

using namespace zyntest;

namespace {

// Runs the ZYN6 and then the ZYN5 monitor against a simulated device. A test plants raw codes,
// either as microcontroller words per channel or as registers poked at offsets from this base,
// then asks the monitor for a converted value. The board's log of microcontroller readings shows
// which channels were asked and in what order. That log grows for the whole test, so comparisons
// use the part added since a remembered size. Both fixtures must pass Init with this base before
// they measure.
constexpr uint32_t kMonitorBase = 0x44A20000;

// Builds a 12-bit code left-aligned in 16 bits, rounded to nearest: 1.8 / 2.5 = 0.72 gives
// 2949.12, stored as 2949 << 4 = 0xB850. The raw value must be at least 0 and round to less than
// 4096, or the result leaves the 16-bit range.
uint32_t WordOf(float raw) { return uint32_t(raw * 4096.0f + 0.5f) << 4; }

class Zyn6Monitor : public Gen7ControlUnitTest {
protected:
  void SetUp() override {
    Gen7ControlUnitTest::SetUp();
    m_device = &Opened();
    m_xadc.reset(new ZYN6_xadc(m_device, &m_device->RegisterBus(), m_device->GetTraceLogger()));
    ASSERT_EQ(m_xadc->Init(kMonitorBase), 1);
  }
  Gen7TestProduct* m_device = nullptr;
  std::unique_ptr<ZYN6_xadc> m_xadc;
};

TEST_F(Zyn6Monitor, SensorsConvertByTheirScalingAndReference) {
  m_board->SetMcuWords(25, {WordOf(1.8f / 2.5f)}); // "+1V8" at 1.8 V
  m_board->SetMcuWords(12, {WordOf(0.1f)});        // "-1V0A": 409.6 of 4096
  m_board->board().Poke(kMonitorBase + 0x200, WordOf(0.6f));
  m_board->board().Poke(kMonitorBase + 0x208, WordOf(0.6f));
  m_board->board().Poke(kMonitorBase + 0x204, WordOf(1.0f / 3.0f));
  m_board->SetMcuWords(28, {WordOf(0.65f)});
  struct Case {
    unsigned index;
    float expected, tolerance;
    std::vector<uint32_t> readings; // microcontroller channels asked
  } cases[] = {
      {17, -1.6f, 0.01f, {25, 12}},                                // with its reference
      {29, 1.8f, 0.01f, {25}},                                     // the reference itself
      {32, 18.447f * 0.65f, 0.01f, {28}},                          // gain only
      {42, 501.3743f * 0.6f - 273.6777f, 0.1f, {}},                // on-chip temperature
      {43, 1.8f, 0.01f, {}},                                       // VCCAUX at 0x208
      {44, 1.0f, 0.01f, {}},                                       // VCCINT at 0x204
      {45, 0.0f, 0.0f, {0}},                                       // the placeholder
  };
  // The expected channel list pins the path as well as the value. Index 17 must read its reference
  // on 25 before its own channel 12, while 42 to 44 must ask the microcontroller nothing, because
  // their codes come from the poked registers.
  for (const Case& c : cases) {
    const size_t before = m_board->McuReadings().size();
    // Starting at 99 shows that the call stores a result, which matters most for the placeholder
    // row, whose expected value is exactly 0.
    float v = 99;
    ASSERT_EQ(m_xadc->MeasureSupplyVoltage(c.index, &v), 1) << c.index;
    EXPECT_NEAR(v, c.expected, c.tolerance) << c.index;
    const auto all = m_board->McuReadings();
    EXPECT_EQ(std::vector<uint32_t>(all.begin() + long(before), all.end()), c.readings) << c.index;
  }
  zyn6sensor_t s{};
  // The lower-case query finds "FPGA Temp", so names match without regard to case. Index 45 can be
  // measured above, yet looking it up fails.
  ASSERT_EQ(m_xadc->LookUpSensor("fpga temp", &s), 1);
  EXPECT_STREQ(s.name, "FPGA Temp");
  EXPECT_EQ(m_xadc->LookUpSensor("nothing", &s), 0);
  EXPECT_EQ(m_xadc->LookUpSensor(45u, &s), 0);
  // The 1 mA rows carry bit 31 to the microcontroller unchanged.
  m_board->SetMcuWords(0x80000001, {WordOf(0.5f)});
  m_board->SetMcuWords(1, {WordOf(0.56f)});
  m_board->SetMcuWords(0x80000002, {WordOf(0.2f)});
  m_board->SetMcuWords(2, {WordOf(0.25f)});
  float res50 = 0, res62 = 0;
  ASSERT_EQ(m_xadc->MeasureADCResistors(1, &res50, &res62), 1);
  // The words on channel 1 differ by 246 codes and those on channel 2 by 205. Divided by 4096 and
  // taken per milliamp, that is about 60.06 and 50.05, so rounding to 12 bits stays well inside
  // the tolerance of 0.5.
  EXPECT_NEAR(res50, 50.0f, 0.5f);
  EXPECT_NEAR(res62, 60.0f, 0.5f);
  EXPECT_EQ(m_xadc->MeasureADCResistors(3, &res50, &res62), 0);
}

TEST_F(Zyn6Monitor, DiagnosticLogsEveryRailAndJudgesTheWhole) {
  const size_t before = m_board->McuReadings().size();
  EXPECT_EQ(m_xadc->RunVoltageDiagnostic(true, true), 1);
  const auto all = m_board->McuReadings();
  const std::vector<uint32_t> asked(all.begin() + long(before), all.end());
  // 30 microcontroller rails and 4 temperatures, plus a reading of the
  // reference for each of the 7 rails that have one.
  EXPECT_EQ(asked.size(), 41u);
  EXPECT_NE(std::find(asked.begin(), asked.end(), 0x61Eu), asked.end());
  // A silent reference fails its rails, but every rail is still tried.
  m_board->McuRefuses(25);
  const size_t again = m_board->McuReadings().size();
  EXPECT_EQ(m_xadc->RunVoltageDiagnostic(false, false), 0);
  EXPECT_GT(m_board->McuReadings().size() - again, 20u);

  // Init is deliberately left out here, so the measurement must fail and leave 0x1000 as the
  // logger's last error.
  ZYN6_xadc absent(m_device, &m_device->RegisterBus(), m_device->GetTraceLogger());
  float v = 0;
  EXPECT_EQ(absent.MeasureVoltage(&ZYN6_xadc::zyn6sensors[12], &v, 0), 0);
  EXPECT_EQ(m_device->GetTraceLogger()->GetLastError(), 0x1000u);
}

// --- ZYN5 --------------------------------------------------------------------

uint32_t Word16(float raw) { return uint32_t(raw * 65536.0f + 0.5f); }

class Zyn5Monitor : public Gen7ControlUnitTest {
protected:
  void SetUp() override {
    Gen7ControlUnitTest::SetUp();
    m_device = &Opened();
    m_xadc.reset(new ZYN5_xadc(m_device, &m_device->RegisterBus(), m_device->GetTraceLogger()));
    ASSERT_EQ(m_xadc->Init(kMonitorBase), 1);
  }
  // Returns the readings made since the previous call and moves the mark forward. A call whose
  // result is dropped therefore discards earlier readings before the step under test.
  std::vector<uint32_t> NewReadings() {
    const auto all = m_board->McuReadings();
    std::vector<uint32_t> out(all.begin() + long(m_seen), all.end());
    m_seen = all.size();
    return out;
  }
  Gen7TestProduct* m_device = nullptr;
  std::unique_ptr<ZYN5_xadc> m_xadc;
  size_t m_seen = 0;
};

TEST_F(Zyn5Monitor, ListsAccumulateAndSensorsConvertByScaling) {
  ASSERT_EQ(m_xadc->EnableSensors(2), 1);
  EXPECT_EQ(m_xadc->Sensors().size(), 16u);
  // 0x9C40 is 40000, and 40000 / 65536 = 0.6103516. Unlike the ZYN6 words above, the whole 16 bits
  // count, and the scaling gives about 32.34 degrees.
  m_board->board().Poke(kMonitorBase + 0x400, 0x9C40); // a 16-bit reading: raw 0.6103516
  float v = 0;
  ASSERT_EQ(m_xadc->MeasureSupplyVoltage("FPGA temp", &v), 1);
  EXPECT_NEAR(v, 501.3743f * 0.6103516f - 273.6777f, 0.05f);
  ASSERT_EQ(m_xadc->EnableSensors(3), 1);
  ZYN5_xadc::Sensor s;
  // List 2 fills indexes 0 to 15, so index 16 is the first entry that list 3 appends. The unknown
  // list 8 must leave the total of 36 as it was.
  ASSERT_EQ(m_xadc->LookUpSensor(16, s), 1);
  EXPECT_EQ(s.name, "ADC1 temp");
  EXPECT_EQ(m_xadc->EnableSensors(8), 0);
  EXPECT_EQ(m_xadc->Sensors().size(), 36u);

  // Enabled lists add up within one monitor, so a second object is needed to work with list 0
  // alone.
  ZYN5_xadc fresh(m_device, &m_device->RegisterBus(), m_device->GetTraceLogger());
  fresh.Init(kMonitorBase);
  ASSERT_EQ(fresh.EnableSensors(0), 1);
  m_board->SetMcuWords(22, {Word16(1.8f / 5.7f)}); // "+1V8"
  m_board->SetMcuWords(4, {Word16(0.1f)});         // "-1V2A"
  NewReadings();
  ASSERT_EQ(fresh.MeasureSupplyVoltage("-1V2A", &v), 1);
  EXPECT_NEAR(v, -1.6f, 0.01f);
  // The reference on channel 22 is read before the sensor on channel 4. That order is what lets a
  // refused reference end the measurement early below.
  EXPECT_EQ(NewReadings(), (std::vector<uint32_t>{22, 4}));
  EXPECT_EQ(fresh.MeasureSupplyVoltage(36, &v), 0);
  m_board->McuRefuses(22);
  EXPECT_EQ(fresh.LogSingleSensor("-1V2A"), 0);
  EXPECT_EQ(NewReadings(), (std::vector<uint32_t>{22})); // the sensor itself is not read
  // An auxiliary input beyond 15 reads nothing.
  const uint64_t before = m_board->board().HostAccesses();
  EXPECT_EQ(fresh.MeasureVoltage({"x", ZYN5_xadc::SENSOR_VOLTAGE, ZYN5_xadc::LOCATION_AUX, ZYN5_xadc::SCALING_GAIN,
                                  16, "", 1, 0},
                                 &v, 0),
            0);
  EXPECT_EQ(m_board->board().HostAccesses(), before);
}

TEST_F(Zyn5Monitor, LoggingSkipsTheIoRailAndStopsAtTheFirstFailure) {
  ASSERT_EQ(m_xadc->EnableSensors(2), 1);
  ASSERT_EQ(m_xadc->LogSensors(), 1);
  const std::string log = DeviceLog();
  size_t lines = 0;
  // Each logged sensor ends its line with one of two units, so counting both endings counts the
  // sensors: 16 in list 2, less the skipped "+3V3IO", leaves 15.
  for (size_t at = log.find(" V\n"); at != std::string::npos; at = log.find(" V\n", at + 1))
    ++lines;
  for (size_t at = log.find(" degC\n"); at != std::string::npos; at = log.find(" degC\n", at + 1))
    ++lines;
  EXPECT_EQ(lines, 15u);
  EXPECT_EQ(log.find("+3V3IO"), std::string::npos);
  ASSERT_EQ(m_xadc->MeasureADCTemperatureDiodeVoltage(true), 1);
  ASSERT_EQ(m_xadc->EnableSensors(3), 1);
  ZYN5_xadc::Sensor s;
  ASSERT_EQ(m_xadc->LookUpSensor("ADC1 temp", s), 1);
  const float offsets[2] = {3.0f, 4.0f};
  ASSERT_EQ(m_xadc->SetADCTemperatureCalibrationOffset(offsets), 1);
  ASSERT_EQ(m_xadc->LookUpSensor("ADC2 temp", s), 1);
  EXPECT_FLOAT_EQ(s.offset, 4.0f);
  m_board->McuRefuses(48); // "DC/DC 1 temp", the fourth of list 2
  NewReadings();
  EXPECT_EQ(m_xadc->LogSensors(), 0);
  // Three channels for four sensors: one of the first three does not come from the
  // microcontroller. The refused request on 48 is itself recorded, and nothing may follow it.
  EXPECT_EQ(NewReadings(), (std::vector<uint32_t>{35, 37, 48}));
}

} // namespace

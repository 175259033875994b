// The ADC12DJ2700 through its driver interface and its own operations,
// against the chip model: set-up sequence, calibration wait on the fake
// clock, SYSREF checks and identification.
#include "ChipModels.h"
#include "HWModules/HWMod_ADC12DJ2700.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zyntest;
using Access = FakeLmkChip::Access;
using Adc = HWMod_ADC12DJ2700;

namespace {

// Presets the registers and failure controls of a simulated converter, calls the driver and
// compares what came out of it: the recorded register accesses, the text of a trace log and the
// time waited on the simulated clock. Expected accesses hold read flag, address and value, so a
// whole sequence compares as one vector and its order counts. The fixture reaches one driver
// object both through its base class and as the concrete type. Log and access record grow during a
// test, so steps clear the record or count log matches before acting.
Access W(int address, int value) { return {false, address, value}; }
Access R(int address, int value) { return {true, address, value}; }

class AdcTest : public TempDirTest {
protected:
  // The log is opened before the driver starts, since the tests search it for the driver's texts.
  // Address 2 turns up as the device of the frames; K = 32 and mode 2 are sent by the set-up as 31
  // to 0x202 and 2 to 0x201.
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
    JESD_conf conf;
    conf.F = 8;
    conf.link1 = 5;
    conf.K = 32;
    m_adc->Init(2, conf, Adc::JMode(2));
  }
  bool Logged(const std::string& text) { return ReadFile(PathOf("trace.log")).find(text) != std::string::npos; }
  size_t Count(const std::string& text) {
    std::string all = ReadFile(PathOf("trace.log"));
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
      ++n;
    return n;
  }
  ScopedSimClock m_clock;
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  FakeAdc12dj2700 m_chip;
  // Declared after the chip and logger whose addresses it takes, because members are built in this
  // order and destroyed in reverse.
  std::unique_ptr<HWMod_ADC> m_owned = std::make_unique<Adc>(&m_chip, &m_logger);
  Adc* m_adc = static_cast<Adc*>(m_owned.get());
};

TEST_F(AdcTest, SetupThroughTheInterfaceWritesTheModeAndWaitsForCalibration) {
  // Three polls of 0x06A read 0 and the fourth reads 1. The driver waits once per poll, the
  // successful one included, hence the factor 4 in the expected time.
  m_chip.calibration_reads = 3;
  m_adc->SetSysrefLvpeclEnable(false);
  HWMod_ADC& adc = *m_owned;
  ASSERT_EQ(adc.ResetDataPath(), 1);
  // The order matters: 0x200 is cleared right after the reset, the mode registers follow, and
  // 0x200 is set again only once the calibration poll has read 1.
  std::vector<Access> expected = {W(0x000, 0x80), W(0x200, 0), W(0x02A, 0x00), W(0x029, 0x20), W(0x029, 0x60),
                                  W(0x061, 0),    W(0x201, 2), W(0x205, 0),    W(0x202, 31),   W(0x204, 0x03),
                                  W(0x206, 0x12), W(0x061, 1), R(0x06A, 0),    R(0x06A, 0),    R(0x06A, 0),
                                  R(0x06A, 1),    W(0x200, 1)};
  EXPECT_EQ(m_chip.accesses, expected);
  EXPECT_EQ(m_clock->WaitedNs(), (zyn::kAdcResetSettleMs + 4 * zyn::kAdcCalibrationPollMs) * 1000000ull);
  const auto& f = m_chip.frames[0];
  EXPECT_EQ(std::vector<int>({f.tx[0], f.tx[1], f.tx[2]}), std::vector<int>({0x00, 0x00, 0x80}));
  EXPECT_EQ(f.device, 2u);

  m_chip.accesses.clear();
  m_adc->SetSysrefLvpeclEnable(true);
  // Of the pattern 0x13 only the low four bits, 0x03, reach 0x205 on this path, while
  // EnableTestPattern refuses a value that wide.
  ASSERT_EQ(m_adc->Setup(Adc::TestPattern(0x13)), 1);
  EXPECT_EQ(m_chip.LastWrite(0x02A), 0x02);
  EXPECT_EQ(m_chip.LastWrite(0x205), 0x03);
}

TEST_F(AdcTest, CalibrationWaitTimesOutOnTheLibraryClock) {
  // With -1 the model never reports completion, so the driver gives up after kAdcCalibrationPolls
  // reads with one wait each.
  m_chip.calibration_reads = -1;
  EXPECT_EQ(m_adc->TriggerAdcRecalibration(), 0);
  EXPECT_EQ(m_chip.CountReads(0x06A), size_t(zyn::kAdcCalibrationPolls));
  EXPECT_EQ(m_clock->WaitedNs(), uint64_t(zyn::kAdcCalibrationPolls) * zyn::kAdcCalibrationPollMs * 1000000ull);
  EXPECT_TRUE(Logged("ADC12DJ2700 Timed out waiting for foreground calibration to complete.\n"));
  EXPECT_EQ(m_adc->EnableJesdInterface(true), 0);
  // The line break right after "calibration" matters: the earlier timeout line goes on with "to
  // complete", so it cannot satisfy this search.
  EXPECT_TRUE(Logged("ADC12DJ2700 Timed out waiting for foreground calibration\n"));
  // LastWrite gives -1 for a register that was not written: the interface is not switched on after
  // a failed calibration.
  EXPECT_EQ(m_chip.LastWrite(0x200), -1);
  EXPECT_EQ(m_adc->Setup(), 0);
  EXPECT_EQ(m_chip.LastWrite(0x200), 0); // left with the JESD interface off

  m_chip.accesses.clear();
  m_chip.calibration_reads = 0;
  ASSERT_EQ(m_adc->EnableJesdInterface(true), 1);
  ASSERT_EQ(m_adc->EnableJesdInterface(false), 1);
  // Switching off mirrors switching on: 0x061 is set before 0x200 and cleared after it.
  EXPECT_EQ(m_chip.Writes(), std::vector<Access>({W(0x061, 1), W(0x200, 1), W(0x200, 0), W(0x061, 0)}));
}

TEST_F(AdcTest, RunTimeControlsAndTheirRefusals) {
  m_chip.regs[0x200] = 1;
  EXPECT_EQ(m_adc->EnableTestPattern(0, 5), 0);
  EXPECT_TRUE(Logged("Test pattern can only be enabled while JESD_EN is set to 0.\n"));
  EXPECT_TRUE(m_chip.Writes().empty());
  m_chip.regs[0x200] = 0;
  ASSERT_EQ(m_adc->EnableTestPattern(0, 5), 1);
  EXPECT_EQ(m_chip.LastWrite(0x205), 5);

  EXPECT_EQ(m_adc->SetFullScaleRange(2, 0xA000), 0);
  EXPECT_TRUE(Logged("ADC12DJ2700 invalid adc core 2\n"));
  m_chip.accesses.clear();
  ASSERT_EQ(m_adc->SetFullScaleRange(1, 0xA123), 1);
  // The position is merged into the register: the upper bits 0xE0 stay, the true flag sets 0x10
  // and 6 replaces the old 5, giving 0xF6.
  m_chip.regs[0x029] = 0xE5;
  ASSERT_EQ(m_adc->SetSysrefSamplingPosition(6, true), 1);
  ASSERT_EQ(m_adc->ResetAlarm(), 1);
  EXPECT_EQ(m_chip.Writes(), std::vector<Access>({W(0x033, 0xA1), W(0x032, 0x23), W(0x029, 0xF6), W(0x261, 0xFF)}));

  for (auto call : {&Adc::SetClockFineDelay, &Adc::SetClockSuperFineDelay})
    EXPECT_EQ((m_adc->*call)(1, 1), 0);
  EXPECT_EQ(m_adc->SetClockDelayps(1, 1.0f), 0);
  EXPECT_TRUE(Logged("ADC12DJ2700 SetClockSuperFineDelay not implemented\n"));
  // The call returns 1 without storing a count, so 77 survives. A caller can't tell from the
  // result that no counter was read.
  unsigned counter = 77;
  EXPECT_EQ(m_adc->ReadSysrefCounter(&counter), 1);
  EXPECT_EQ(counter, 77u);
  EXPECT_TRUE(Logged("ReadSysref_counter not available.\n"));
}

// Values wider than their field are refused before the chip is touched, so
// the neighbouring bits (the SYSREF enable, the other register byte) stay.
TEST_F(AdcTest, ValuesWiderThanTheirFieldAreRefused) {
  m_chip.regs[0x029] = 0xE5;
  m_chip.regs[0x205] = 0x03;
  m_chip.accesses.clear();
  EXPECT_EQ(m_adc->SetSysrefSamplingPosition(16, false), 0);
  EXPECT_TRUE(Logged("ADC12DJ2700 invalid SYSREF sampling position 16, maximum is 15.\n"));
  EXPECT_EQ(m_adc->SetFullScaleRange(0, 0x10000), 0);
  EXPECT_TRUE(Logged("ADC12DJ2700 invalid full-scale code 65536, maximum is 65535.\n"));
  EXPECT_EQ(m_adc->EnableTestPattern(0, 0x10), 0);
  EXPECT_TRUE(Logged("ADC12DJ2700 invalid test pattern 16, maximum is 15.\n"));
  EXPECT_TRUE(m_chip.accesses.empty());
  EXPECT_EQ(m_chip.regs[0x029], 0xE5);
  EXPECT_EQ(m_chip.regs[0x205], 0x03);

  // The largest values that fit are accepted. Position 15 without the flag turns 0xE5 into 0xEF,
  // and the full-scale code goes out high byte first, to 0x031 and then 0x030 for core 0.
  ASSERT_EQ(m_adc->SetSysrefSamplingPosition(15, false), 1);
  ASSERT_EQ(m_adc->SetFullScaleRange(0, 0xFFFF), 1);
  ASSERT_EQ(m_adc->EnableTestPattern(0, 15), 1);
  EXPECT_EQ(m_chip.Writes(), std::vector<Access>({W(0x029, 0xEF), W(0x031, 0xFF), W(0x030, 0xFF), W(0x205, 0x0F)}));
}

TEST_F(AdcTest, SysrefReceptionAndSetupHoldDetector) {
  EXPECT_EQ(m_adc->CheckSysrefReceived(), 0);
  EXPECT_TRUE(Logged("ADC (SPI address 2): no SYSREF received.\n"));
  ASSERT_EQ(m_adc->ClearSysrefReceived(), 1);
  EXPECT_EQ(m_adc->CheckSysrefReceived(), 1);

  // The detector word spans three registers, lowest byte first, but is logged from the highest bit
  // down: 0xF0, 0x02, 0x81 print as 1111...., ......1., 1......1.
  m_chip.regs[0x02C] = 0x81;
  m_chip.regs[0x02D] = 0x02;
  m_chip.regs[0x02E] = 0xF0;
  ASSERT_EQ(m_adc->ReadSysrefSetupAndHold(nullptr, nullptr), 1);
  EXPECT_TRUE(Logged("ADC (SPI address 2): SYSREF detector: 1111.... ......1. 1......1"));

  const char* close = "The selected sysref sampling position is close to a possible setup/hold error.";
  const char* on = "The selected sysref sampling position has a possible setup/hold error.";
  // A detector bit at the chosen position logs "on", and each set neighbour logs "close". 0x1C0
  // has bits 6, 7 and 8, so position 7 gives one "on" and two "close". 0x8001 at position 0 gives
  // no "close": bit 15 does not wrap round to be a neighbour.
  struct Case {
    unsigned detector, position;
    size_t on, close;
  } cases[] = {
      {1u << 7, 6, 0, 1}, {1u << 6, 6, 1, 0}, {0x1C0, 7, 1, 2}, {0x0002, 0, 0, 1}, {0x8001, 0, 1, 0}, {0, 15, 0, 0},
  };
  for (const Case& c : cases) {
    const size_t on_before = Count(on), close_before = Count(close);
    m_chip.regs[0x02C] = int(c.detector & 0xFF);
    m_chip.regs[0x02D] = int(c.detector >> 8);
    m_chip.regs[0x029] = int(0x60 | c.position);
    // The result is 1 even when a timing problem is found; the finding goes to the log. A 0 is
    // seen below, when a transfer fails.
    EXPECT_EQ(m_adc->CheckSysrefSetupAndHold(), 1);
    EXPECT_EQ(Count(on) - on_before, c.on) << c.detector;
    EXPECT_EQ(Count(close) - close_before, c.close) << c.detector;
  }
  // The limit counts all frames since the chip was made, so this lets two more transfers through
  // and fails the third.
  m_chip.fail_after = long(m_chip.frames.size()) + 2;
  EXPECT_EQ(m_adc->CheckSysrefSetupAndHold(), 0);
}

TEST_F(AdcTest, IdentityClockDetectAndRegisterTest) {
  // Registers 5 and 4 form the chip ID, high byte first, and 6 the version, as the last text shows
  // with 01 21 0A. A known ID with an unknown version is still refused, under its own text.
  struct Case {
    int r4, r5, r6, result;
    const char* text;
  } cases[] = {
      {0x20, 0, 0x0A, 1, "Detected ADC12DJ2700 at SPI address 02\n"},
      {0x20, 0, 0x0B, 0, "Detected ADC12DJxx00 with unknown version SPI address 02.\n"},
      {0x21, 0x01, 0x0A, 0, "Expected ADC at SPI address 02, but target answered with unknown chip ID: 01 21 0A\n"},
  };
  for (const Case& c : cases) {
    m_chip.regs[4] = c.r4;
    m_chip.regs[5] = c.r5;
    m_chip.regs[6] = c.r6;
    EXPECT_EQ(m_owned->VerifyChipID(), c.result);
    EXPECT_TRUE(Logged(c.text)) << c.text;
  }
  m_chip.fail_after = long(m_chip.frames.size()) + 1;
  EXPECT_EQ(m_adc->VerifyChipID(), 0);
  EXPECT_TRUE(Logged("SPI transaction failed (SPI address 02).\n"));
  m_chip.fail_after = -1;

  // 0x10 is the alarm that means no clock. Below, 0x0F sets the four lower bits instead and the
  // check passes.
  m_chip.regs[0x261] = 0x10;
  EXPECT_EQ(m_adc->VerifyClockDetect(), 0);
  EXPECT_TRUE(Logged("ADC at SPI address 02 signals no input clock detected alarm code: 10.\n"));
  ASSERT_EQ(m_adc->LogAlarmStatus(), 1);
  EXPECT_TRUE(Logged("ADC (SPI address 2): PLL_ALM = 1\n"));
  m_chip.regs[0x261] = 0x0F;
  EXPECT_EQ(m_adc->VerifyClockDetect(), 1);

  m_chip.regs[0x208] = 0x44;
  m_chip.regs[0x200] = 1;
  ASSERT_EQ(m_adc->LogJesdStatus(), 1);
  EXPECT_TRUE(Logged("ADC (SPI address 2): JESD_EN = 1\n"));
  EXPECT_TRUE(Logged("ADC (SPI address 2): LINK_UP = 1\n"));
  EXPECT_TRUE(Logged("ADC (SPI address 2): PLL_LOCKED = 1\n"));

  m_chip.regs[0x160] = 0x34;
  m_chip.accesses.clear();
  ASSERT_EQ(m_adc->TestWriteRead(), 1);
  // The register test changes the lowest bit, reads it back and then restores the old value, so a
  // passing run leaves 0x160 as it was.
  EXPECT_EQ(m_chip.accesses, std::vector<Access>({R(0x160, 0x34), W(0x160, 0x35), R(0x160, 0x35), W(0x160, 0x34)}));
  // The hook clears the lowest bit on its way into the register, so 0x35 is stored as 0x34 and the
  // read-back no longer matches.
  m_chip.on_write = [](int address, int value) { return address == 0x160 ? value & ~1 : value; };
  EXPECT_EQ(m_adc->TestWriteRead(), 0);
  EXPECT_TRUE(Logged("ADC (SPI address 2): failed register read/write test.\n"));
}

} // namespace

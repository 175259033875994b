// The DACx0508 and DACxx6x drivers against their bus models: frames,
// identification, set-up, codes by value, percentage and voltage, and the
// range checks with their texts.
#include "ChipModels.h"
#include "HWModules/HWMod_DACx0508.h"
#include "HWModules/HWMod_DACxx6x.h"
#include "TempDirFixture.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zyntest;
using Bytes = std::vector<std::vector<uint8_t>>;

namespace {

// Runs two DAC drivers against recording buses and checks the bytes sent, the codes stored and the
// log texts. The DACx0508 model has readable registers, so codes are verified in the chip and read
// back from it. The DACxx6x is only written to, so its driver answers queries from the codes it
// remembers. The two also differ at the top of the range, where the first refuses a code that is
// too large and the second mostly clamps it. Frame lists are cleared after set-up, so that a test
// sees its own traffic.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

class DacTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
  }
  bool Logged(const std::string& text) { return ReadFile(PathOf("trace.log")).find(text) != std::string::npos; }
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
};

class Dacx0508Test : public DacTest {
protected:
  // A set-up chip with the identification value id.
  void Make(unsigned id) {
    m_chip = std::make_unique<FakeDacx0508>(id);
    // The 2 is the number that the log shows as "DAC #2"; the SPI address, 4, comes with Init.
    m_dac = std::make_unique<HWMod_DACx0508>(m_chip.get(), &m_logger, 2);
    m_dac->Init(4);
    ASSERT_EQ(m_dac->Setup(), 1);
    // Drops the set-up traffic, so that tests can compare whole frame lists or expect an empty
    // one.
    m_chip->frames.clear();
  }
  std::unique_ptr<FakeDacx0508> m_chip;
  std::unique_ptr<HWMod_DACx0508> m_dac;
};

TEST_F(Dacx0508Test, FramesAReadAsCommandThenClockOut) {
  FakeDacx0508 chip(0x0894);
  HWMod_DACx0508 dac(&chip, &m_logger, 2);
  unsigned value = 0;
  EXPECT_EQ(dac.ReadRegister(1, &value), 0); // not initialised
  EXPECT_TRUE(chip.frames.empty());
  dac.Init(4);
  ASSERT_EQ(dac.ReadRegister(1, &value), 1);
  EXPECT_EQ(value, 0x0894u);
  ASSERT_EQ(chip.frames.size(), 2u);
  // A read takes two frames: 0x81 is the read bit 0x80 with register 1, and three zero bytes then
  // clock the answer out. The read mask is 0 for the command and 7, all three bytes, for the
  // answer.
  EXPECT_EQ(chip.Bytes(), Bytes({{0x81, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(chip.frames[0].read_mask, 0u);
  EXPECT_EQ(chip.frames[1].read_mask, 7u);
  for (const auto& f : chip.frames)
    EXPECT_TRUE(f.device == 4 && f.mode == 1 && f.hold == 0);
  EXPECT_EQ(dac.WriteRegister(9, 0x10000), 0);
  // The command frame gets through and the answer frame fails. The caller's variable must then
  // keep its old value, here 77.
  chip.fail_after = long(chip.frames.size()) + 1;
  value = 77;
  EXPECT_EQ(dac.ReadRegister(1, &value), 0);
  EXPECT_EQ(value, 77u);
}

TEST_F(Dacx0508Test, IdentificationAndResolution) {
  // Identification and resolution are judged from different bits of the same word. The leading
  // digit 0, 1 or 2 gives 16, 14 or 12 bits. 0x8894 fails identification but still yields 16 bits,
  // as its top bit is not part of the resolution. 0x3894 is the reverse: it is identified, but
  // resolution 3 is unknown and Setup fails.
  struct Case {
    unsigned id;
    int verified;
    int setup;
    unsigned bits;
  } cases[] = {
      {0x0894, 1, 1, 16}, {0x1894, 1, 1, 14}, {0x2894, 1, 1, 12},
      {0x0814, 0, 1, 16}, {0x8894, 0, 1, 16}, {0x3894, 1, 0, 0},
  };
  for (const Case& c : cases) {
    FakeDacx0508 chip(c.id);
    HWMod_DACx0508 dac(&chip, &m_logger, 2);
    dac.Init(4);
    EXPECT_EQ(dac.VerifyChipID(), c.verified) << std::hex << c.id;
    EXPECT_EQ(dac.Setup(), c.setup) << std::hex << c.id;
    unsigned bits = 0;
    EXPECT_EQ(dac.GetNofBits(bits), c.bits ? 1 : 0);
    EXPECT_EQ(bits, c.bits);
    // This holds for the case in which Setup fails too, so a refused resolution does not mean an
    // unwritten chip.
    EXPECT_EQ(chip.regs[4], 0x01FFu);
  }
  EXPECT_TRUE(Logged("Detected DAC #2 at SPI address 04\n"));
  EXPECT_TRUE(Logged("Expected DAC #2 at SPI address 04, but target answered with unknown chip ID 00000814\n"));
  EXPECT_TRUE(Logged("Unknown value read from device ID resolution field.\n"));
  EXPECT_TRUE(Logged("DAC bit width value has not been initialized (internal error).\n"));
}

TEST_F(Dacx0508Test, ResetAndStatus) {
  Make(0x0894);
  ASSERT_EQ(m_dac->Reset(), 1);
  EXPECT_EQ(m_chip->Bytes(), Bytes({{5, 0, 0x0A}, {5, 0, 0}}));
  bool flag = false;
  ASSERT_EQ(m_dac->GetStatus(&flag), 1);
  EXPECT_FALSE(flag);
  m_chip->regs[7] = 1;
  ASSERT_EQ(m_dac->GetStatus(&flag), 1);
  EXPECT_TRUE(flag);
  EXPECT_EQ(m_dac->GetStatus(nullptr), 0);
  m_chip->frames.clear();
  m_chip->fail_after = 0;
  EXPECT_EQ(m_dac->Reset(), 0);
  // The failed frame is recorded as well, so a count of 1 means that the second write of the reset
  // was not attempted.
  EXPECT_EQ(m_chip->frames.size(), 1u);
}

TEST_F(Dacx0508Test, CodesByValuePercentageAndVoltage) {
  Make(0x2894); // 12 bits
  ASSERT_EQ(m_dac->SetCode(0, 4095), 1);
  // Codes sit at the top of the 16-bit register: 4095 shifted up by 4 is 0xFFF0. Output n lives in
  // register 8 + n.
  EXPECT_EQ(m_chip->regs[8], 0xFFF0u);
  unsigned code = 0;
  m_chip->regs[9] = 0x1234;
  ASSERT_EQ(m_dac->GetCode(1, code), 1);
  // GetCode drops the four unused low bits, 0x1234 >> 4 = 0x123, while GetCode16b returns the
  // register as it is.
  EXPECT_EQ(code, 0x123u);
  ASSERT_EQ(m_dac->GetCode16b(1, code), 1);
  EXPECT_EQ(code, 0x1234u);
  ASSERT_EQ(m_dac->SetPercentage(2, 50), 1);
  EXPECT_EQ(m_chip->regs[10], 2048u << 4);
  double volts = 0;
  ASSERT_EQ(m_dac->GetDACVoltage(2, volts), 1);
  // Half scale is code 2048 of 4096, so 2048 / 4096 * 2.5 V = 1.25 V. At 16 bits the same voltage
  // is 32768 of 65536.
  EXPECT_DOUBLE_EQ(volts, 1.25);

  Make(0x0894); // 16 bits
  ASSERT_EQ(m_dac->SetDACVoltage(3, 1.25), 1);
  EXPECT_EQ(m_chip->regs[11], 32768u);
  ASSERT_EQ(m_dac->SetCode16b(7, 0xABCD), 1);
  EXPECT_EQ(m_chip->regs[15], 0xABCDu);
}

TEST_F(Dacx0508Test, RangeChecksRefuseWithoutTouchingTheChip) {
  Make(0x2894); // 12 bits
  // Full scale itself is out of reach: 100 % and 2.5 V both work out as 4096, one above the
  // highest 12-bit code. The huge percentage is reported as 65536, so it is limited before it
  // becomes an integer.
  struct Case {
    std::function<int(HWMod_DACx0508&)> call;
    const char* text;
  } cases[] = {
      {[](HWMod_DACx0508& d) { return d.SetCode16b(8, 0); }, "Invalid output 8.\n"},
      {[](HWMod_DACx0508& d) { return d.SetCode16b(0, 65536); }, "Invalid output code 65536, maximum is 65535.\n"},
      {[](HWMod_DACx0508& d) { return d.SetCode(0, 4096); }, "Invalid output code 4096, maximum is 4095.\n"},
      {[](HWMod_DACx0508& d) { return d.SetCode(9, 0); }, "Invalid output 9.\n"},
      {[](HWMod_DACx0508& d) {
         unsigned c;
         return d.GetCode(8, c);
       },
       "Invalid output 8.\n"},
      {[](HWMod_DACx0508& d) { return d.SetPercentage(0, 100); }, "Invalid output code 4096, maximum is 4095.\n"},
      {[](HWMod_DACx0508& d) { return d.SetDACVoltage(0, 2.5); }, "Invalid output code 4096, maximum is 4095.\n"},
      {[](HWMod_DACx0508& d) { return d.SetDACVoltage(0, 2.6); }, "Maximum output voltage is 2.5 V.\n"},
      {[](HWMod_DACx0508& d) { return d.SetDACVoltage(0, -0.1); }, "Invalid output voltage -0.100000 V.\n"},
      {[](HWMod_DACx0508& d) { return d.SetDACVoltage(0, kNan); }, "Invalid output voltage nan V.\n"},
      {[](HWMod_DACx0508& d) { return d.SetPercentage(0, -1); }, "Invalid output percentage -1.000000.\n"},
      {[](HWMod_DACx0508& d) { return d.SetPercentage(0, kNan); }, "Invalid output percentage nan.\n"},
      {[](HWMod_DACx0508& d) { return d.SetPercentage(0, 1e30); }, "Invalid output code 65536, maximum is 4095.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(*m_dac), 0) << c.text;
    EXPECT_TRUE(Logged(c.text)) << c.text;
  }
  EXPECT_TRUE(m_chip->frames.empty());
}

class Dacxx6xTest : public DacTest {
protected:
  RecordingSpi m_bus;
  HWMod_DACxx6x m_dac{&m_bus, &m_logger};
};

TEST_F(Dacxx6xTest, InitSetsReferenceGainAndFullScale) {
  // Full scale is the reference times the gain, with 2.5 V for the internal reference, whose given
  // value 0 is ignored. Gain 3 is refused after the reference frame has gone out, which leaves 1.8
  // V as the full scale.
  struct Case {
    unsigned internal, gain;
    double reference;
    int result;
    double full_scale;
    Bytes frames;
  } cases[] = {
      {1, 1, 0, 1, 2.5, {{0x3F, 0, 1}, {0x02, 0, 3}}},
      {1, 2, 0, 1, 5.0, {{0x3F, 0, 1}, {0x02, 0, 0}}},
      {0, 1, 1.8, 1, 1.8, {{0x3F, 0, 0}, {0x02, 0, 3}}},
      {0, 3, 1.8, 0, 1.8, {{0x3F, 0, 0}}},
  };
  for (const Case& c : cases) {
    RecordingSpi bus;
    HWMod_DACxx6x dac(&bus, &m_logger);
    EXPECT_EQ(dac.Init(5, 12, c.internal, c.gain, c.reference), c.result);
    // The minimum starts at 1, so that the 0 checked below must come from the driver.
    double maximum = 0, minimum = 1;
    dac.GetLimits(maximum, minimum);
    EXPECT_DOUBLE_EQ(maximum, c.full_scale);
    EXPECT_EQ(minimum, 0.0);
    EXPECT_EQ(bus.Bytes(), c.frames);
    for (const auto& f : bus.frames)
      EXPECT_TRUE(f.device == 5 && f.mode == 1 && f.read_mask == 0 && f.hold == 0);
  }
  RecordingSpi dead;
  dead.fail_after = 0;
  HWMod_DACxx6x dac(&dead, &m_logger);
  EXPECT_EQ(dac.Init(5, 12, 1, 2, 0), 0);
  EXPECT_EQ(dead.frames.size(), 1u);
  double maximum = 0, minimum = 0;
  dac.GetLimits(maximum, minimum);
  // The limits are stored even though Init failed on its first frame: 2.5 V * 2 = 5 V. They are no
  // sign of a configured chip.
  EXPECT_EQ(maximum, 5.0);
}

TEST_F(Dacxx6xTest, CodesClampAndAreRemembered) {
  ASSERT_EQ(m_dac.Init(0, 12, 1, 1, 0), 1);
  m_bus.frames.clear();
  // Beyond the 12-bit range the code is clamped to 4095 and sent as 0xFFF0, where the DACx0508
  // driver would refuse it.
  ASSERT_EQ(m_dac.SetCode(1, 5000), 1);
  ASSERT_EQ(m_dac.SetPercentage(3, 50), 1);
  ASSERT_EQ(m_dac.SetCode16b(2, 0x1230), 1);
  EXPECT_EQ(m_bus.Bytes(), Bytes({{0x18, 0xFF, 0xF0}, {0x1F, 0x80, 0x00}, {0x19, 0x12, 0x30}}));
  unsigned code = 0;
  ASSERT_EQ(m_dac.GetCode16b(1, code), 1);
  // Output 3 addresses both channels. Setting it to 50 % replaced the clamped code of output 1 by
  // 0x8000, and output 2 was changed again afterwards.
  EXPECT_EQ(code, 0x8000u);
  ASSERT_EQ(m_dac.GetCode(2, code), 1);
  EXPECT_EQ(code, 0x123u);
  // As 3 stands for two channels, it has no single code to return and can only be written.
  EXPECT_EQ(m_dac.GetCode16b(3, code), 0);
  EXPECT_EQ(m_dac.SetCode16b(4, 0), 0);
  double volts = 0;
  ASSERT_EQ(m_dac.SetDACVoltage(1, 2.5), 1);
  ASSERT_EQ(m_dac.GetDACVoltage(1, volts), 1);
  // The full 2.5 V is accepted here and reads back exactly.
  EXPECT_DOUBLE_EQ(volts, 2.5);
  // Very large values clamp like large codes.
  ASSERT_EQ(m_dac.SetPercentage(1, 1e30), 1);
  EXPECT_EQ(m_bus.Bytes().back(), std::vector<uint8_t>({0x18, 0xFF, 0xF0}));

  m_bus.fail_after = long(m_bus.frames.size());
  EXPECT_EQ(m_dac.SetCode(1, 0), 0);
  ASSERT_EQ(m_dac.GetCode(1, code), 1);
  // A failed write must not change the remembered code, so this is still 4095 from the clamped
  // percentage above.
  EXPECT_EQ(code, 4095u);
}

TEST_F(Dacxx6xTest, CodesWiderThanSixteenBitsAreRefused) {
  ASSERT_EQ(m_dac.Init(0, 16, 1, 1, 0), 1);
  ASSERT_EQ(m_dac.SetCode16b(1, 0x1234), 1);
  m_bus.frames.clear();
  // Unlike SetCode, the raw 16-bit call does not clamp: a wider value is refused, with no frame
  // sent and the remembered code kept.
  EXPECT_EQ(m_dac.SetCode16b(1, 0x10000), 0);
  EXPECT_TRUE(Logged("Invalid output code 65536, maximum is 65535.\n"));
  EXPECT_TRUE(m_bus.frames.empty());
  unsigned code = 0;
  ASSERT_EQ(m_dac.GetCode16b(1, code), 1);
  EXPECT_EQ(code, 0x1234u); // what the output still carries
}

TEST_F(Dacxx6xTest, NegativeAndNonFiniteValuesAreRefused) {
  // Init accepts a zero reference, so SetDACVoltage itself has to guard the division by full
  // scale. Setting a percentage does not depend on that value.
  ASSERT_EQ(m_dac.Init(0, 16, 0, 1, 0.0), 1); // external reference of 0 V
  m_bus.frames.clear();
  EXPECT_EQ(m_dac.SetPercentage(1, -0.5), 0);
  EXPECT_TRUE(Logged("Invalid output percentage -0.500000.\n"));
  EXPECT_EQ(m_dac.SetPercentage(1, kNan), 0);
  EXPECT_EQ(m_dac.SetDACVoltage(1, -1), 0);
  EXPECT_TRUE(Logged("Invalid output voltage -1.000000 V.\n"));
  EXPECT_EQ(m_dac.SetDACVoltage(1, 1.0), 0); // no full scale to divide by
  EXPECT_EQ(m_dac.SetDACVoltage(1, kNan), 0);
  EXPECT_TRUE(m_bus.frames.empty());
  EXPECT_EQ(m_dac.Init(0, 17, 1, 1, 0), 0);
}

} // namespace

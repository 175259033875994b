// The I2C board chips against the register-pointer model: crosspoint,
// Type-C controller, GPIO expander and current monitor.
#include "ChipModels.h"
#include "HWModules/HWMod_DS25CP104A.h"
#include "HWModules/HWMod_HD3SS3220.h"
#include "HWModules/HWMod_MCP23008.h"
#include "HWModules/HWMod_PAC1720.h"
#include "TempDirFixture.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace zyntest;
using Call = FakeI2cChips::Call;
using Calls = std::vector<Call>;

namespace {

// Expected write of count bytes. The first byte sent sits in the low bits of data, so 0x8D03 means
// register pointer 0x03 followed by the value 0x8D.
Call W(unsigned bus, unsigned address, unsigned count, unsigned data) { return {true, bus, address, count, data}; }
// Expected one-byte read. The model does not record what was read, so data stays 0.
Call R(unsigned bus, unsigned address) { return {false, bus, address, 1, 0}; }

class I2cChipTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
  }
  bool Logged(const std::string& text) { return ReadFile(PathOf("trace.log")).find(text) != std::string::npos; }
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  FakeI2cChips m_bus;
};

TEST_F(I2cChipTest, CrosspointRoutesAndPowersOutputsFromItsImages) {
  // Init reads this value once as the starting image of register 3. Powering down output 1 clears
  // bit 1 (0x8F to 0x8D) and the global power-down clears bit 7 (0x0D). Routing uses two bits per
  // output in register 0: input 1 on output 2 is 0x10, and inputs 0, 1, 2, 3 on outputs 0 to 3
  // give 0xE4.
  m_bus.Chip(0, 0x55)[3] = 0x8F;
  HWMod_DS25CP104A xp(&m_bus, &m_logger);
  ASSERT_EQ(xp.Init(0x55), 1);
  ASSERT_EQ(xp.ConnectOutput(2, 1), 1);
  ASSERT_EQ(xp.ConnectOutput(0, 3), 1);
  ASSERT_EQ(xp.PowerDownOutput(1, true), 1);
  ASSERT_EQ(xp.PowerDown(true), 1);
  ASSERT_EQ(xp.ConnectAllOutputs(2), 1);
  ASSERT_EQ(xp.ConnectAllOutputs(0, 1, 2, 3), 1);
  EXPECT_EQ(m_bus.calls,
            Calls({W(0, 0x55, 1, 0x03), R(0, 0x55), W(0, 0x55, 2, 0x1000), W(0, 0x55, 2, 0x1300), W(0, 0x55, 2, 0x8D03),
                   W(0, 0x55, 2, 0x0D03), W(0, 0x55, 2, 0xAA00), W(0, 0x55, 2, 0xE400)}));
  // Numbers past the two-bit fields would corrupt the other outputs.
  m_bus.calls.clear();
  EXPECT_EQ(xp.ConnectOutput(4, 0), 0);
  EXPECT_EQ(xp.ConnectOutput(0, 4), 0);
  EXPECT_EQ(xp.ConnectAllOutputs(0, 0, 0, 7), 0);
  EXPECT_EQ(xp.PowerDownOutput(32, true), 0);
  EXPECT_TRUE(m_bus.calls.empty());
  // The image keeps its new value when the write fails.
  m_bus.fail_after = 0;
  EXPECT_EQ(xp.PowerDown(false), 0);
  m_bus.fail_after = -1;
  m_bus.calls.clear();
  ASSERT_EQ(xp.PowerDownOutput(1, false), 1);
  // The image stood at 0x0D before the failed call. Bit 7 in 0x8F comes from that call and bit 1
  // from the one after it.
  EXPECT_EQ(m_bus.calls, Calls({W(0, 0x55, 2, 0x8F03)}));
}

TEST_F(I2cChipTest, TypeCControllerIsValidatedBeforeItsReset) {
  uint8_t* regs = m_bus.Chip(1, 0x47);
  // Eight bytes are copied, so the string's terminating zero is part of the identity. Init checks
  // it with a pointer write and a read per byte, 16 calls in all, and the two reset writes follow.
  std::memcpy(regs, "223BSUT", 8);
  regs[9] = 0x10;
  HWMod_HD3SS3220 usb(&m_bus, &m_logger);
  ASSERT_EQ(usb.Init(1, 0x47), 1);
  EXPECT_EQ(m_bus.calls.size(), 16u + 2u);
  EXPECT_EQ(Calls(m_bus.calls.end() - 2, m_bus.calls.end()), Calls({W(1, 0x47, 1, 0x0A), W(1, 0x47, 1, 0x08)}));
  bool flag = false;
  ASSERT_EQ(usb.GetInterruptStatus(flag), 1);
  EXPECT_TRUE(flag);

  for (unsigned bad = 0; bad < 8; ++bad) {
    FakeI2cChips bus;
    uint8_t* r = bus.Chip(1, 0x47);
    std::memcpy(r, "223BSUT", 8);
    // Flipping one bit spoils a single identity byte. With byte 2 wrong, Init makes 2 * 3 = 6
    // calls and gives up.
    r[bad] ^= 0x01;
    HWMod_HD3SS3220 chip(&bus, &m_logger);
    EXPECT_EQ(chip.Init(1, 0x47), 0) << bad;
    EXPECT_EQ(bus.calls.size(), 2u * (bad + 1)) << bad; // stops at the mismatch, no reset
  }
  FakeI2cChips empty;
  HWMod_HD3SS3220 absent(&empty, &m_logger);
  EXPECT_EQ(absent.Init(1, 0x47), 0);
  unsigned char value = 0xEE;
  // The failed read still overwrites the caller's 0xEE with 0.
  EXPECT_EQ(absent.ReadReg(value, 3), 0);
  EXPECT_EQ(value, 0);
}

TEST_F(I2cChipTest, GpioExpanderChangesOnlyThePinsAsked) {
  m_bus.Chip(1, 0x21)[9] = 0x5A;
  HWMod_MCP23008 gpio(&m_bus, &m_logger);
  ASSERT_EQ(gpio.Init(1, 0x21), 1);
  EXPECT_TRUE(m_bus.calls.empty());
  ASSERT_EQ(gpio.SetDirection(0x1F0), 1);
  ASSERT_EQ(gpio.SetPolarity(0x01), 1);
  ASSERT_EQ(gpio.EnablePullup(0x80), 1);
  unsigned inputs = 0;
  ASSERT_EQ(gpio.ReadInputs(inputs), 1);
  EXPECT_EQ(inputs, 0x5Au);
  ASSERT_EQ(gpio.SetOutputs(0x0F), 1);
  ASSERT_EQ(gpio.SetOutputNum(1, 7), 1);
  ASSERT_EQ(gpio.SetOutputNum(0, 0), 1);
  // The second argument marks pins to keep, not pins to change: the image 0x8E keeps its upper
  // half 0x80 and takes the lower half of 0xFF, giving 0x8F.
  ASSERT_EQ(gpio.SetOutputs(0xFF, 0xF0), 1);
  EXPECT_EQ(gpio.SetOutputNum(1, 8), 0);
  EXPECT_EQ(m_bus.calls,
            Calls({W(1, 0x21, 2, 0xF000), W(1, 0x21, 2, 0x0101), W(1, 0x21, 2, 0x8006), W(1, 0x21, 1, 0x09), R(1, 0x21),
                   W(1, 0x21, 2, 0x0F09), W(1, 0x21, 2, 0x8F09), W(1, 0x21, 2, 0x8E09), W(1, 0x21, 2, 0x8F09)}));
  // A failed write leaves the image as it was.
  m_bus.fail_after = long(m_bus.calls.size());
  EXPECT_EQ(gpio.SetOutputs(0x00), 0);
  m_bus.fail_after = -1;
  ASSERT_EQ(gpio.SetOutputNum(1, 6), 1);
  EXPECT_EQ(m_bus.calls.back(), W(1, 0x21, 2, 0xCF09));
}

TEST_F(I2cChipTest, CurrentMonitorMeasuresAndLogsBothChannels) {
  uint8_t* regs = m_bus.Chip(0, 0x18);
  // Two bytes per reading, high byte first: current 1, current 2, voltage 1, voltage 2. 0x80 0x00
  // is read as 20 V, so 0x30 0x00 is 20 * 0x30 / 0x80 = 7.5 V. Current 2 is about an eighth of
  // current 1 in raw form, and its factor 0.02 instead of 0.01 halves it again: 8 A becomes 0.5 A.
  regs[0x0D] = 0x7F;
  regs[0x0E] = 0xF0;
  regs[0x0F] = 0x10;
  regs[0x10] = 0x00;
  regs[0x11] = 0x80;
  regs[0x12] = 0x00;
  regs[0x13] = 0x30;
  regs[0x14] = 0x00;
  HWMod_PAC1720 pac(&m_bus, &m_logger);
  ASSERT_EQ(pac.Init(0x18, 0.01f, 0.02f, "+12V", "+5V"), 1);
  float amperes = 0, volts = 0;
  ASSERT_EQ(pac.MeasureCurrent(1, &amperes), 1);
  EXPECT_FLOAT_EQ(amperes, 8.0f);
  // The register pointer is sent once and both bytes are read after it, so the second read relies
  // on the pointer moving on by itself.
  EXPECT_EQ(m_bus.calls, Calls({W(0, 0x18, 1, 0x0D), R(0, 0x18), R(0, 0x18)}));
  ASSERT_EQ(pac.MeasureSourceVoltage(1, &volts), 1);
  EXPECT_FLOAT_EQ(volts, 20.0f);
  ASSERT_EQ(pac.MeasureCurrent(2, nullptr), 1);
  m_bus.calls.clear();
  EXPECT_EQ(pac.MeasureCurrent(3, &amperes), 0);
  EXPECT_EQ(pac.MeasureSourceVoltage(0, &volts), 0);
  EXPECT_TRUE(m_bus.calls.empty());
  ASSERT_EQ(pac.LogCurrents(), 1);
  EXPECT_TRUE(Logged("Sensor 1 current: 8.00A, 20.00V in (+12V).\n"));
  EXPECT_TRUE(Logged("Sensor 2 current: 0.50A, 7.50V in (+5V).\n"));

  m_bus.fail_after = long(m_bus.calls.size());
  amperes = 1.5f;
  EXPECT_EQ(pac.MeasureCurrent(1, &amperes), 0);
  EXPECT_EQ(amperes, 1.5f);
  // The bus is still failing here. LogCurrents returns 0 but prints both lines with zeros, while a
  // failed MeasureCurrent leaves the caller's value untouched.
  HWMod_PAC1720 dead(&m_bus, &m_logger);
  dead.Init(0x4C, 0.01f, 0.01f, "A", "B");
  EXPECT_EQ(dead.LogCurrents(), 0);
  EXPECT_TRUE(Logged("Sensor 1 current: 0.00A, 0.00V in (A).\n"));
  EXPECT_TRUE(Logged("Sensor 2 current: 0.00A, 0.00V in (B).\n"));
}

TEST_F(I2cChipTest, MonitorNamesLongerThanTheirFieldAreCutAndTerminated) {
  HWMod_PAC1720 pac(&m_bus, &m_logger);
  const std::string longest(40, 'x');
  ASSERT_EQ(pac.Init(0x18, 0.01f, 0.01f, longest.c_str(), nullptr), 1);
  // A name holds 31 characters plus the terminator. A null name is stored as an empty string.
  EXPECT_EQ(std::string(pac.Name(1)), std::string(31, 'x'));
  EXPECT_EQ(std::string(pac.Name(2)), "");
  const std::string fits(31, 'y');
  ASSERT_EQ(pac.Init(0x18, 0.01f, 0.01f, fits.c_str(), "z"), 1);
  EXPECT_EQ(std::string(pac.Name(1)), fits);
  EXPECT_EQ(std::string(pac.Name(2)), "z");
}

} // namespace

// A product's port layout and the top-level I/O base.
#include "Gen4IpFixture.h"
#include "gen4/Gen4_PortLayout.h"
#include "gen4/ips/Gen4_TopLevelIo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

using namespace zyntest;

namespace {

using Pin = Gen4_PortLayout::Port::Pin;

// Pins 0, 1 and 3; pin 1 can only be an output.
Gen4_PortLayout Layout() {
  Gen4_PortLayout layout;
  Gen4_PortLayout::Port gpio{ZYN_PORT_GPIOA, ZYN_PARAMETER_ID_PORT_GPIOA, "GPIOA", {}};
  // The first flag makes a pin count as an input, the second as an output, so pin 0 counts as
  // both. The closing list is what a pin may be used for; of the three pins only this one has user
  // logic.
  gpio.pins.push_back({0,
                       true,
                       true,
                       false,
                       ZYN_IMPEDANCE_HIGH,
                       ZYN_DIRECTION_IN,
                       ZYN_FUNCTION_GPIO,
                       {ZYN_FUNCTION_GPIO, ZYN_FUNCTION_USER_LOGIC}});
  gpio.pins.push_back({1,
                       false,
                       true,
                       false,
                       ZYN_IMPEDANCE_50_OHM,
                       ZYN_DIRECTION_OUT,
                       ZYN_FUNCTION_PULSE_GENERATOR0,
                       {ZYN_FUNCTION_PULSE_GENERATOR0}});
  // Number 2 is left out on purpose of the lookups: pin 3 sits at position 2 of the vector, so a
  // search by position instead of by number shows.
  gpio.pins.push_back(
      {3, true, false, true, ZYN_IMPEDANCE_100_OHM, ZYN_DIRECTION_IN, ZYN_FUNCTION_GPIO, {ZYN_FUNCTION_GPIO}});
  layout.ports.push_back(gpio);
  layout.ports.push_back({ZYN_PORT_TRIG, ZYN_PARAMETER_ID_PORT_TRIG, "TRIG", {}});
  return layout;
}

// Gives the base the overrides it needs to be created. The port methods answer 0 without touching
// a register, so every write the test sees comes from the reset code of the base.
class Io : public Gen4_TopLevelIo {
public:
  using Gen4_TopLevelIo::Gen4_TopLevelIo;
  int Enumerate(unsigned base) override { return InitAndCheckVersion(base, 1, 0, 1, 0); }
  const std::string& GetModuleName() const override {
    // Static, because the caller gets a reference that must outlive the call.
    static const std::string name = "TopLevelIo";
    return name;
  }
  int SetPortParameters(ZYNPortParameters const&) override { return 0; }
  int GetPortParameters(ZYNParameterId, ZYNPortParameters&) override { return 0; }
  int ValidatePortParameters(ZYNPortParameters const&) override { return 0; }
};

} // namespace

// An index counts only the pins of that direction. Inputs are pins 0 and 3, so pin 3 has input
// index 1; outputs are 0 and 1, so pin 1 has output index 1.
TEST(Gen4PortLayout, PinPositions) {
  const Gen4_PortLayout layout = Layout();
  const auto& port = layout.GetPort(ZYN_PORT_GPIOA);
  EXPECT_EQ(port.NumberOfInputPins(), 2);
  EXPECT_EQ(port.NumberOfOutputPins(), 2);
  EXPECT_EQ(port.InputPinIndex(0), 0);
  EXPECT_EQ(port.InputPinIndex(3), 1);
  EXPECT_EQ(port.OutputPinIndex(1), 1);
  EXPECT_TRUE(port.HasPin(3));
  EXPECT_FALSE(port.HasPin(2));
  EXPECT_TRUE(port.GetPin(0).HasFunction(ZYN_FUNCTION_USER_LOGIC));
  EXPECT_FALSE(port.GetPin(3).HasFunction(ZYN_FUNCTION_USER_LOGIC));
  EXPECT_THROW(port.GetPin(2), std::out_of_range);
}

TEST(Gen4PortLayout, DefaultParametersFillOnlyThePortsPins) {
  // The layout is a temporary that ends with this statement; the result is held by value, so it
  // stays valid.
  const ZYNPortParameters p = Layout().GetPort(ZYN_PARAMETER_ID_PORT_GPIOA).DefaultParameters();
  EXPECT_EQ(p.id, ZYN_PARAMETER_ID_PORT_GPIOA);
  EXPECT_EQ(p.magic, 0xAA559977AA559977ull);
  EXPECT_EQ(p.pin[1].direction, ZYN_DIRECTION_OUT);
  EXPECT_EQ(p.pin[1].function, ZYN_FUNCTION_PULSE_GENERATOR0);
  EXPECT_EQ(p.pin[3].input_impedance, ZYN_IMPEDANCE_100_OHM);
  EXPECT_EQ(p.pin[0].input_impedance, ZYN_IMPEDANCE_HIGH);
  ZYNPortParametersPin zero;
  std::memset(&zero, 0, sizeof zero);
  // Pin 2 is the gap in the layout, 4 is just past its last pin and 15 is far beyond.
  for (int n : {2, 4, 15})
    EXPECT_EQ(std::memcmp(&p.pin[n], &zero, sizeof zero), 0) << n;
}

TEST(Gen4PortLayout, PortLookups) {
  const Gen4_PortLayout layout = Layout();
  EXPECT_FALSE(layout.HasPort(ZYN_PORT_MTCA));
  EXPECT_FALSE(layout.HasPort(ZYN_PARAMETER_ID_PORT_PXIE));
  EXPECT_TRUE(layout.HasPort(ZYN_PARAMETER_ID_PORT_TRIG));
  // The two enumerations convert into each other, each overload giving the other's value.
  EXPECT_EQ(layout.GetPortEnum(ZYN_PORT_TRIG), ZYN_PARAMETER_ID_PORT_TRIG);
  EXPECT_EQ(layout.GetPortEnum(ZYN_PARAMETER_ID_PORT_TRIG), ZYN_PORT_TRIG);
  EXPECT_THROW(layout.GetPort(ZYN_PORT_MTCA), std::out_of_range);
  Gen4_PortLayout copy = layout;
  copy.ports.clear();
  EXPECT_TRUE(layout.HasPort(ZYN_PORT_TRIG)) << "copies are independent";
}

class Gen4TopLevelIo : public Gen4IpTest {};

TEST_F(Gen4TopLevelIo, ResetOfAnUnlistedIpTouchesNothing) {
  Io io(*m_pcie, *m_logger);
  EXPECT_EQ(io.Reset(), -8);
  EXPECT_EQ(io.SoftReset(), -8);
  EXPECT_TRUE(Logs("IP 'TopLevelIo' is not enumerated."));
  EXPECT_TRUE(board().WriteLog().empty());
  // Module 9, version 1.0, at the base that Enumerate is then given. Only after that does Reset
  // reach the board, with one write at offset 24.
  Gen4FirmwareBuilder::PlaceIp(board(), {9, 1 << 16, 0x50000});
  ASSERT_EQ(io.Enumerate(0x50000), 0);
  EXPECT_EQ(io.Reset(), 0);
  EXPECT_EQ(Writes(0x50000 + 24), 1u);
}

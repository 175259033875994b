// The ZYN6 front-end relays and the ZYN5 GPIO expanders over simulated I2C
// expanders: which pin of which chip each operation drives.
#include "ChipModels.h"
#include "LoggedTest.h"
#include "ZYN5Modules/ZYN5_GPIOExpander.h"
#include "ZYN6Modules/ZYN6_AFERelayControl.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace zyntest;
using Call = FakeI2cChips::Call;
using Calls = std::vector<Call>;

namespace {

// Register numbers inside an expander, used both to index a simulated chip and to build expected
// writes. A cleared direction bit makes its pin an output: configuration 1 of the ZYN5 expander
// sets B's direction to 0xEF, which leaves only bit 4, its ADC pin, driven.
constexpr unsigned kDirection = 0x00, kPort = 0x09;
// Builds the record that one register write should leave. The last field holds the register in its
// low byte and the value above it, so W(1, 0x20, kPort, 0xFF) ends in 0xFF09.
Call W(unsigned bus, unsigned address, unsigned reg, unsigned value) {
  return {true, bus, address, 2, reg | value << 8};
}

// Holds the simulated chips that the drivers of one test share. A chip that was never added does
// not answer, and the failure tests rely on that.
class Expanders : public LoggedTest {
protected:
  void Chips(unsigned bus, std::initializer_list<unsigned> addresses) {
    // Calling Chip() is what adds the chip, so its result is ignored.
    for (unsigned a : addresses)
      m_i2c.Chip(bus, a);
  }
  // Chip() would add a missing chip here as well, so ask only for addresses the test has already
  // placed.
  unsigned Port(unsigned bus, unsigned address) { return m_i2c.Chip(bus, address)[kPort]; }

  FakeI2cChips m_i2c;
};

// --- relays --------------------------------------------------------------------

struct Form {
  const char* name;
  // The pointer comes from a plain new, so the caller owns it and must delete it.
  std::function<ZYN6_AFERelayControl*(GenMod_I2C*, ZYNTraceLogger*)> make;
  unsigned bus;
  // The order counts: Setup is expected to write the chips in exactly this sequence.
  std::vector<unsigned> chips;
  // Per channel: "address/pin" of 6 dB, 14 dB and 1 MOhm ("" = none).
  std::vector<std::array<const char*, 3>> wiring;
};

// The tables follow simple runs. PXIe counts pins down from 0x20/7, three per channel: channel 3
// starts at index 6, so it takes 20/1, 20/0 and then 21/7 on the next chip. MTCA counts up, two
// per channel, so channel 5 starts at index 8, which is 21/0. 4XPXIe counts down, two per channel,
// and fits in one chip.
std::vector<Form> Forms() {
  return {{"PXIe",
           [](GenMod_I2C* i, ZYNTraceLogger* l) { return new ZYN6_AFERelayControlPXIe(i, l); },
           1,
           {0x20, 0x21, 0x22},
           {{"20/7", "20/6", "20/5"},
            {"20/4", "20/3", "20/2"},
            {"20/1", "20/0", "21/7"},
            {"21/6", "21/5", "21/4"},
            {"21/3", "21/2", "21/1"},
            {"21/0", "22/7", "22/6"},
            {"22/5", "22/4", "22/3"},
            {"22/2", "22/1", "22/0"}}},
          {"MTCA",
           [](GenMod_I2C* i, ZYNTraceLogger* l) { return new ZYN6_AFERelayControlMTCA(i, l); },
           0,
           {0x20, 0x21},
           {{"20/0", "20/1", ""},
            {"20/2", "20/3", ""},
            {"20/4", "20/5", ""},
            {"20/6", "20/7", ""},
            {"21/0", "21/1", ""},
            {"21/2", "21/3", ""},
            {"21/4", "21/5", ""},
            {"21/6", "21/7", ""}}},
          {"4XPXIe",
           [](GenMod_I2C* i, ZYNTraceLogger* l) { return new ZYN6_AFERelayControl4XPXIe(i, l); },
           1,
           {0x20},
           {{"20/7", "20/6", ""}, {"20/5", "20/4", ""}, {"20/3", "20/2", ""}, {"20/1", "20/0", ""}}}};
}

// Maps the column number of the wiring table to the matching call, so the cases must stay in the
// order 6 dB, 14 dB, 1 MOhm. Any relay number above 1 lands on the 1 MOhm input.
int Switch(ZYN6_AFERelayControl& r, unsigned relay, unsigned channel, bool on) {
  switch (relay) {
  case 0:
    return r.Enable6dBAttenuator(channel, on);
  case 1:
    return r.Enable14dBAttenuator(channel, on);
  default:
    return r.Enable1MOhmInput(channel, on);
  }
}

// Switches each relay off and on again and compares the port of every chip of the form, so a
// driver that moves a neighbouring pin or the wrong chip fails too.
TEST_F(Expanders, EveryRelayOfEveryFormDrivesItsOwnPin) {
  for (const Form& f : Forms()) {
    // Fresh chips for each form keep registers and recorded calls apart. The logger is shared, so
    // the messages checked at the end may come from any form.
    FakeI2cChips i2c;
    for (unsigned a : f.chips)
      i2c.Chip(f.bus, a);
    std::unique_ptr<ZYN6_AFERelayControl> r(f.make(&i2c, &m_logger));
    // Construction alone must cause no bus traffic; the chips are first written by Setup.
    EXPECT_TRUE(i2c.calls.empty()) << f.name;
    ASSERT_EQ(r->Setup(), 1) << f.name;
    // All ports go high before the first direction register is written. With the order reversed,
    // pins would start driving whatever level the port held before.
    Calls setup;
    for (unsigned a : f.chips)
      setup.push_back(W(f.bus, a, kPort, 0xFF));
    for (unsigned a : f.chips)
      setup.push_back(W(f.bus, a, kDirection, 0x00));
    EXPECT_EQ(i2c.calls, setup) << f.name;
    // Channels count from 1 and the wiring rows from 0, hence ch - 1 below.
    for (unsigned ch = 1; ch <= f.wiring.size(); ++ch)
      for (unsigned relay = 0; relay < 3; ++relay) {
        const std::string where = std::string(f.name) + " channel " + std::to_string(ch) + " relay " +
                                  std::to_string(relay);
        i2c.calls.clear();
        const std::string pin = f.wiring[ch - 1][relay];
        // A relay the form lacks can still be "switched off", since that is its state anyway.
        // Switching it on is refused, and neither request reaches the bus.
        if (pin.empty()) {
          EXPECT_EQ(Switch(*r, relay, ch, false), 1) << where;
          EXPECT_EQ(Switch(*r, relay, ch, true), 0) << where;
          EXPECT_TRUE(i2c.calls.empty()) << where;
          continue;
        }
        // Relies on the fixed shape of two hex digits, a slash and one digit: "21/7" gives address
        // 0x21 and bit 7.
        const unsigned address = std::stoul(pin.substr(0, 2), nullptr, 16), bit = pin[3] - '0';
        // Off pulls the pin low. For bit 7 the port becomes 0xFF & ~0x80 = 0x7F, while the form's
        // other chips must stay at 0xFF.
        ASSERT_EQ(Switch(*r, relay, ch, false), 1) << where;
        for (unsigned a : f.chips)
          EXPECT_EQ(i2c.Chip(f.bus, a)[kPort], a == address ? 0xFF & ~(1u << bit) : 0xFFu) << where;
        // On restores 0xFF, which is also the state the next relay's check starts from.
        ASSERT_EQ(Switch(*r, relay, ch, true), 1) << where;
        // The record was cleared before the off request, so off and on together cost two
        // transfers, one each.
        EXPECT_EQ(i2c.calls.size(), 2u) << where;
        for (unsigned a : f.chips)
          EXPECT_EQ(i2c.Chip(f.bus, a)[kPort], 0xFFu) << where;
      }
    // Channel 0 and one past the last are refused without traffic.
    i2c.calls.clear();
    // Only relays 0 and 1 are tried because every form has them wired. The bad channels are 0 and
    // 9 for the eight-channel forms, 0 and 5 for 4XPXIe.
    for (unsigned ch : {0u, unsigned(f.wiring.size() + 1)})
      for (unsigned relay = 0; relay < 2; ++relay)
        EXPECT_EQ(Switch(*r, relay, ch, true), 0) << f.name << ch;
    EXPECT_TRUE(i2c.calls.empty()) << f.name;
  }
  // Only 4XPXIe can log this, because channel 5 is valid on the other forms.
  EXPECT_TRUE(Logged("Unsupported channel 5\n"));
  // Every chip answered in this test, so this text comes from the refused channels: a bad channel
  // ends in the same message as a bus failure.
  EXPECT_TRUE(Logged("Could not set 6dB attenuator - I/O expander communication failed.\n"));
  // PXIe has all its 1 MOhm relays wired, so this message and the next come from the two forms
  // with blank entries.
  EXPECT_TRUE(Logged("This device does not support 1 Mohm input impedance.\n"));
  EXPECT_TRUE(Logged("Enabling 1Mohm mode is not supported by this daughterboard.\n"));
}

// A partly or wholly missing set of expanders must fail Setup, and later switching must fail with
// the message of the relay concerned.
TEST_F(Expanders, RelayFailuresAndTheBoardWithoutRelays) {
  Chips(0, {0x20}); // the MTCA's second expander does not answer
  ZYN6_AFERelayControlMTCA mtca(&m_i2c, &m_logger);
  EXPECT_EQ(mtca.Setup(), 0);
  EXPECT_TRUE(Logged("Failed to communicate with AFE control I/O expanders.\n"));
  // Channel 5 is the first one wired to 0x21, the absent chip.
  EXPECT_EQ(mtca.Enable14dBAttenuator(5, true), 0);
  EXPECT_TRUE(Logged("Could not set 14dB attenuator - I/O expander communication failed.\n"));
  // The PXIe form looks on bus 1, where nothing was placed; the chip at 0x20 on bus 0 does not
  // help it.
  ZYN6_AFERelayControlPXIe pxie(&m_i2c, &m_logger);
  EXPECT_EQ(pxie.Setup(), 0);
  EXPECT_TRUE(Logged("Failed to communicate with daughterboard AFE control I/O expanders.\n"));
  EXPECT_EQ(pxie.Enable1MOhmInput(1, true), 0);
  EXPECT_TRUE(Logged("Could not set 1M/50 relay - I/O expander communication failed.\n"));

  // The base class gets a logger but no bus, so every operation refuses. That includes switching 1
  // MOhm off, which the forms without that relay accept.
  ZYN6_AFERelayControl none(&m_logger);
  // The failed attempts above may have left records, so the count is compared with this snapshot
  // and not with zero.
  const size_t before = m_i2c.calls.size();
  EXPECT_EQ(none.Setup(), 0);
  EXPECT_EQ(none.Enable6dBAttenuator(1, true), 0);
  EXPECT_EQ(none.Enable14dBAttenuator(1, true), 0);
  EXPECT_EQ(none.Enable1MOhmInput(1, false), 0);
  EXPECT_EQ(m_i2c.calls.size(), before);
  EXPECT_TRUE(Logged("Not supported by hardware (internal error)\n"));
}

// --- ZYN5 GPIO expander ----------------------------------------------------------

class Zyn5Gpio : public Expanders {
protected:
  void SetUp() override {
    Expanders::SetUp();
    // Both address pairs are present, so any configuration can be initialized in After().
    Chips(0, {0x24, 0x25, 0x26, 0x27});
  }
  // Init, then the port images of A and B after one operation.
  std::pair<unsigned, unsigned> After(GpioExpanderConfig config, const std::function<int(ZYN5_GPIOExpander&)>& op,
                                      int expected = 1) {
    // The driver is new for each operation but the chips are not. The results stay independent
    // only because Init rewrites the ports that the previous operation changed.
    ZYN5_GPIOExpander gpio(&m_i2c, &m_logger);
    EXPECT_EQ(gpio.Init(config), 1);
    // Configuration 1 has its pair at 0x24 and 0x25, the others at 0x26 and 0x27. B always follows
    // A directly.
    const unsigned a = config == 1 ? 0x24 : 0x26;
    m_i2c.calls.clear();
    EXPECT_EQ(op(gpio), expected);
    // The ports are returned even when the operation was refused, so callers can check that a
    // refusal changed nothing.
    return {Port(0, a), Port(0, a + 1)};
  }
};

TEST_F(Zyn5Gpio, InitResetsEachConfiguration) {
  struct Case {
    GpioExpanderConfig config;
    unsigned a, b, direction_b, port_b;
  } cases[] = {{GPIO_EXPANDER_CONFIG_0, 0x26, 0x27, 0xC0, 0x03},
               {GPIO_EXPANDER_CONFIG_1, 0x24, 0x25, 0xEF, 0x00},
               {GPIO_EXPANDER_CONFIG_2, 0x26, 0x27, 0x00, 0x83}};
  for (const Case& c : cases) {
    // Only the pair under test exists here, so an Init that needs another address cannot succeed.
    FakeI2cChips i2c;
    i2c.Chip(0, c.a);
    i2c.Chip(0, c.b);
    ZYN5_GPIOExpander gpio(&i2c, &m_logger);
    ASSERT_EQ(gpio.Init(c.config), 1) << c.config;
    EXPECT_EQ(i2c.Chip(0, c.b)[kDirection], c.direction_b) << c.config;
    EXPECT_EQ(i2c.Chip(0, c.a)[kDirection], 0x00) << c.config;
    EXPECT_EQ(i2c.Chip(0, c.b)[kPort], c.port_b) << c.config; // ADC off (and config 2's outputs off)
    EXPECT_EQ(i2c.Chip(0, c.a)[kPort], 0x80) << c.config;     // clock connector mode 1: A/6 0, A/7 1
    for (const Call& call : i2c.calls)
      EXPECT_TRUE(call.address == c.a || call.address == c.b) << c.config;
  }
  // With no chip at all, the first failed access must make Init itself fail.
  FakeI2cChips silent;
  ZYN5_GPIOExpander gpio(&silent, &m_logger);
  EXPECT_EQ(gpio.Init(GPIO_EXPANDER_CONFIG_0), 0);
  EXPECT_TRUE(Logged("Failed to initialize ZYN5 GPIO expander.\n"));
}

// Runs one operation per row after a fresh Init and compares both whole ports, so a stray change
// to any other pin shows up. Refused operations must leave the reset values in place.
TEST_F(Zyn5Gpio, EachOperationWritesItsPinsPerConfiguration) {
  using G = ZYN5_GPIOExpander;
  struct Case {
    const char* what;
    GpioExpanderConfig config;
    std::function<int(G&)> op;
    unsigned a, b; // port images afterwards (A is 0x80 after Reset)
    int result;
  };
  // These repeat the port_b values of the Init test; a change to the reset state has to be made in
  // both places.
  const unsigned b0 = 0x03, b1 = 0x00, b2 = 0x83; // B after Reset
  // Rows are reset value plus changed pins. PLL2 input 1 sets A/4 and A/5: 0x80 | 0x30 = 0xB0.
  // Polarity varies on B: powering the ADC up clears bits 0 and 1 in configuration 0 but sets bit
  // 4 in configuration 1. Input 0 is bit 5 in configuration 0 and bit 4 in configuration 2.
  // Configuration 1 accepts requests for what it already does, such as input 0, and refuses the
  // opposite.
  const Case cases[] = {
      {"ClockMode 0", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.SetClockConnectorMode(G::CLOCK_MODE_0); }, 0xC0, b0, 1},
      {"ClockMode 1", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.SetClockConnectorMode(G::CLOCK_MODE_1); }, 0x80, b0, 1},
      {"ClockMode 2", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.SetClockConnectorMode(G::CLOCK_MODE_2); }, 0x00, b0, 1},
      {"ClockMode 3", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.SetClockConnectorMode(G::ClockMode(3)); }, 0x80, b0, 0},
      {"Pll2 0", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.SelectPll2Input(G::PLL2_INPUT_0); }, 0x90, b0, 1},
      {"Pll2 1", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.SelectPll2Input(G::PLL2_INPUT_1); }, 0xB0, b0, 1},
      {"Pll2 2", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.SelectPll2Input(G::PLL2_INPUT_2); }, 0xA0, b0, 1},
      {"Pll2 9", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.SelectPll2Input(G::Pll2InputMode(9)); }, 0x80, b0, 0},
      {"Extref", GPIO_EXPANDER_CONFIG_2, [](G& g) { return g.EnableExtrefToCrosspointSwitch(true); }, 0x81, b2, 1},
      {"Pxie10", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.EnablePxie10Mhz(true); }, 0x82, b0, 1},
      {"Pxie100", GPIO_EXPANDER_CONFIG_1, [](G& g) { return g.EnablePxie100Mhz(true); }, 0x84, b1, 1},
      {"Pxie10 cfg2", GPIO_EXPANDER_CONFIG_2, [](G& g) { return g.EnablePxie10Mhz(true); }, 0x80, b2, 0},
      {"ClkIn1", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.EnablePllClkIn1(true); }, 0x88, b0, 1},
      {"Adc up cfg0", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.PowerUpAdc(true); }, 0x80, 0x00, 1},
      {"Adc up cfg1", GPIO_EXPANDER_CONFIG_1, [](G& g) { return g.PowerUpAdc(true); }, 0x80, 0x10, 1},
      {"Frontend up cfg2", GPIO_EXPANDER_CONFIG_2, [](G& g) { return g.PowerUpFrontend(true); }, 0x80, b2, 1},
      {"Frontend down cfg0", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.PowerUpFrontend(false); }, 0x80, 0x0F, 1},
      {"Frontend up cfg1", GPIO_EXPANDER_CONFIG_1, [](G& g) { return g.PowerUpFrontend(true); }, 0x80, b1, 1},
      {"Frontend down cfg1", GPIO_EXPANDER_CONFIG_1, [](G& g) { return g.PowerUpFrontend(false); }, 0x80, b1, 0},
      {"Input 0 cfg0", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.SelectInput(G::INPUT_0); }, 0x80, 0x23, 1},
      {"Input 1 cfg0", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.SelectInput(G::INPUT_1); }, 0x80, 0x13, 1},
      {"Input 0 cfg2", GPIO_EXPANDER_CONFIG_2, [](G& g) { return g.SelectInput(G::INPUT_0); }, 0x80, 0x93, 1},
      {"Input 1 cfg2", GPIO_EXPANDER_CONFIG_2, [](G& g) { return g.SelectInput(G::INPUT_1); }, 0x80, 0xA3, 1},
      {"Input 0 cfg1", GPIO_EXPANDER_CONFIG_1, [](G& g) { return g.SelectInput(G::INPUT_0); }, 0x80, b1, 1},
      {"Input 1 cfg1", GPIO_EXPANDER_CONFIG_1, [](G& g) { return g.SelectInput(G::INPUT_1); }, 0x80, b1, 0},
      {"Input 7 cfg0", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.SelectInput(G::Input(7)); }, 0x80, b0, 0},
      {"WR clock cfg2", GPIO_EXPANDER_CONFIG_2, [](G& g) { return g.EnableWhiteRabbitOffsetClock(true); }, 0x80, 0xC3, 1},
      {"WR clock cfg0", GPIO_EXPANDER_CONFIG_0, [](G& g) { return g.EnableWhiteRabbitOffsetClock(true); }, 0x80, b0, 0},
      {"Ref out cfg2", GPIO_EXPANDER_CONFIG_2, [](G& g) { return g.EnableInternalClockRefOutConnector(true); }, 0x80, 0x03, 1},
      {"Ref out cfg1", GPIO_EXPANDER_CONFIG_1, [](G& g) { return g.EnableInternalClockRefOutConnector(true); }, 0x80, b1, 0},
  };
  for (const Case& c : cases) {
    const auto ports = After(c.config, c.op, c.result);
    EXPECT_EQ(ports.first, c.a) << c.what;
    EXPECT_EQ(ports.second, c.b) << c.what;
  }
  // The log gathers over all rows, so the refusal texts can be checked once here. The numbers 3, 9
  // and 7 are the out-of-range enum values cast in the table.
  for (const char* m : {"Unknown clock connector mode 3.\n", "Unknown PLL2 input mode 9.\n", "Unknown input 7.\n",
                        "This hardware does not support power down of the frontend.\n",
                        "This hardware does not support single-channel input.\n",
                        "This hardware does not have a white rabbit offset clock.\n",
                        "This hardware does not have an internal clockref connector.\n"})
    EXPECT_TRUE(Logged(m)) << m;
}

// Before Init the driver has no configuration, so these operations must return 0 without touching
// the bus.
TEST_F(Zyn5Gpio, NothingButPllClkIn1WorksBeforeInit) {
  using G = ZYN5_GPIOExpander;
  ZYN5_GPIOExpander gpio(&m_i2c, &m_logger);
  const std::function<int(G&)> ops[] = {
      [](G& g) { return g.Reset(); },
      [](G& g) { return g.EnableExtrefToCrosspointSwitch(true); },
      [](G& g) { return g.EnablePxie10Mhz(true); },
      [](G& g) { return g.EnablePxie100Mhz(true); },
      [](G& g) { return g.PowerUpAdc(true); },
      [](G& g) { return g.PowerUpFrontend(true); },
      [](G& g) { return g.SelectInput(G::INPUT_0); },
      [](G& g) { return g.SelectPll2Input(G::PLL2_INPUT_0); },
      [](G& g) { return g.SetClockConnectorMode(G::CLOCK_MODE_0); },
      [](G& g) { return g.EnableWhiteRabbitOffsetClock(true); },
      [](G& g) { return g.EnableInternalClockRefOutConnector(true); },
  };
  for (const auto& op : ops)
    EXPECT_EQ(op(gpio), 0);
  EXPECT_TRUE(m_i2c.calls.empty());
  // The refusal is silent as well: callers learn of it only from the result.
  EXPECT_EQ(Log().find("ERROR"), std::string::npos);
  // Bound to no address yet: it writes to bus 0, address 0.
  gpio.EnablePllClkIn1(true);
  // Only the number of transfers is asserted, not their target or the operation's result.
  ASSERT_EQ(m_i2c.calls.size(), 1u);
}

} // namespace

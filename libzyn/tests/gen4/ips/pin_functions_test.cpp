// Pin functions of the events-and-functions IP: the function code, invert
// and value bits of each output pin, and the levels read back.
#include "trigger_functions_fixture.h"

#include "LogHelpers.h"

using namespace zyntest;

namespace {

using Pin = Gen4_PortLayout::Port::Pin;

// The values fill the Pin aggregate by position, so their order must match the order of its
// members. Pins built with an empty function list accept GPIO in the tests below, while PXIe pin
// 3, whose list holds just ZYN_FUNCTION_INVALID, refuses it.
Pin MakePin(int number, bool input, bool output, std::vector<ZYNFunction> functions = {}, bool readback = false) {
  return {number,
          input,
          output,
          readback,
          ZYN_IMPEDANCE_HIGH,
          ZYN_DIRECTION_IN,
          ZYN_FUNCTION_INVALID,
          std::move(functions)};
}

class Gen4PinFunctionsTest : public TriggerFunctionsTest {
protected:
  // The order of the port calls matters: GpioBWithMoreThanFourOutputs reaches GPIO B as
  // m_layout.ports[4], which also needs the base SetUp to leave the port list empty.
  void SetUp() override {
    TriggerFunctionsTest::SetUp();
    auto port = [&](ZYNPort p, std::vector<Pin> pins) {
      Gen4_PortLayout::Port entry;
      entry.port = p;
      // Parameter ids must run in step with ZYNPort from ZYN_PARAMETER_ID_PORT_TRIG on: GPIO B is
      // port 8 and gets that id plus 8.
      entry.parameter_id = ZYNParameterId(int(ZYN_PARAMETER_ID_PORT_TRIG) + int(p));
      entry.label = Stringify(p);
      entry.pins = std::move(pins);
      m_layout.ports.push_back(entry);
    };
    port(ZYN_PORT_TRIG, {MakePin(0, true, true)});
    port(ZYN_PORT_SYNC, {MakePin(0, true, true)});
    // Pin numbers are not list indexes here: number 2 is left out, so pin 3 stands at index 2.
    port(ZYN_PORT_PXIE, {MakePin(0, true, true), MakePin(1, true, true), MakePin(3, true, true, {ZYN_FUNCTION_INVALID}),
                         MakePin(4, false, true)});
    std::vector<Pin> gpioa;
    for (int p = 0; p < 12; ++p)
      gpioa.push_back(MakePin(p, true, true));
    port(ZYN_PORT_GPIOA, gpioa);
    // Input 0 only; outputs 0, 1 and 2 on pins 1 to 3, pin 3 also input 1.
    port(ZYN_PORT_GPIOB,
         {MakePin(0, true, false), MakePin(1, false, true), MakePin(2, false, true), MakePin(3, true, true)});
    // Two outputs; pin 0 reads its level back.
    port(ZYN_PORT_GPIOC, {MakePin(0, false, true, {}, true), MakePin(1, false, true)});
  }
  static std::string Stringify(ZYNPort p) { return LogHelpers::Stringify(p); }
};

} // namespace

// Each case starts from a newly opened device, so the expected values hold the bits of one pin and
// nothing left by the case before.
TEST_F(Gen4PinFunctionsTest, EachPinWritesItsFieldsAndReadsThemBack) {
  struct Case {
    ZYNPort port;
    int pin;
    ZYNFunction function;
    int invert, value;
    std::vector<std::pair<unsigned, uint32_t>> writes; // page-0 offset, value, from all registers 0
  };
  // The codes follow from the generator counts, here 4 pulse and 2 pattern generators: GPIO is 1,
  // pulse generators are 2 to 5, pattern generators 6 and 7, the daisy chain 8. TRIG with GPIO,
  // invert and value thus gives 1 | 1 << 4 | 1 << 5 = 0x31. GPIO A pin 9 has its code in the
  // second nibble of 0x64, its invert bit at 9 and its value bit at 12 + 9 = 21, which stays 0.
  // GPIO B pin 2 is output 1 of 3, so its invert bit is 1 and its value bit 1 + 3 = 4.
  const Case cases[] = {
      {ZYN_PORT_TRIG, 0, ZYN_FUNCTION_GPIO, 1, 1, {{0x54, 0x31}}},
      {ZYN_PORT_SYNC, 0, ZYN_FUNCTION_PULSE_GENERATOR0, 0, 1, {{0x54, 2u << 6 | 1u << 11}}},
      {ZYN_PORT_PXIE, 4, ZYN_FUNCTION_DAISY_CHAIN, 1, 0, {{0x54, 8u << 12 | 1u << 16}}},
      {ZYN_PORT_PXIE, 0, ZYN_FUNCTION_PATTERN_GENERATOR0, 0, 0, {{0x8C, 6}}},
      {ZYN_PORT_PXIE, 1, ZYN_FUNCTION_PATTERN_GENERATOR1, 1, 1, {{0x8C, 7u << 6 | 1u << 10 | 1u << 11}}},
      {ZYN_PORT_GPIOA, 9, ZYN_FUNCTION_PULSE_GENERATOR1, 1, 0, {{0x64, 3u << 4}, {0x5C, 1u << 9}}},
      {ZYN_PORT_GPIOA, 2, ZYN_FUNCTION_PULSE_GENERATOR3, 0, 1, {{0x60, 5u << 8}, {0x5C, 1u << 14}}},
      {ZYN_PORT_GPIOB, 2, ZYN_FUNCTION_GPIO, 1, 1, {{0x58, 1u << 10}, {0x58, 1u << 10 | 1u << 1 | 1u << 4}}},
      {ZYN_PORT_GPIOC, 1, ZYN_FUNCTION_PULSE_GENERATOR2, 1, 1, {{0xA4, 4u << 4}, {0xA0, 1u << 1 | 1u << 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Stringify(c.port) + " pin " + std::to_string(c.pin));
    Fresh();
    Open();
    // Drops whatever Open wrote, so that the comparison below sees the writes of SetPortProperties
    // alone.
    board().ClearWriteLog();
    ASSERT_EQ(m_tc->SetPortProperties(c.port, c.pin, c.function, c.invert, c.value), 0);
    // The whole log is compared, so an extra write, a missing one or a changed order fails the
    // case. GPIO B pin 2 writes 0x58 twice, and the second value still carries the code from the
    // first.
    WriteLog expected;
    for (const auto& w : c.writes)
      expected.push_back({P0(w.first), w.second});
    EXPECT_EQ(board().WriteLog(), expected) << "the code first, then invert and value";
    // The start values occur in none of the cases, so an output that GetPortProperties leaves
    // untouched is noticed. The value read back is not compared here, because for many pins it is
    // an input level held in another register; LevelsReadBack covers it.
    ZYNFunction function = ZYN_FUNCTION_USER_LOGIC;
    int invert = -1, value = -1;
    ASSERT_EQ(m_tc->GetPortProperties(c.port, c.pin, function, invert, value), 0);
    EXPECT_EQ(function, c.function);
    EXPECT_EQ(invert, c.invert);
  }
}

// Starts from registers full of ones, so a write that clears a neighbour's bit shows up; the test
// above starts from zeros and shows bits set by mistake.
TEST_F(Gen4PinFunctionsTest, FieldsOfOtherPinsAreKept) {
  Open();
  board().Poke(P0(0x54), 0xFFFFFFFF);
  board().Poke(P0(0x5C), 0xFFFFFFFF);
  board().Poke(P0(0x64), 0xFFFFFFFF);
  // SYNC owns bits 6 to 11 of 0x54: four for the code, then invert and value. Clearing them turns
  // 0xFFFFFFFF into 0xFFFFF03F.
  ASSERT_EQ(m_tc->SetPortProperties(ZYN_PORT_SYNC, 0, ZYN_FUNCTION_INVALID, 0, 0), 0);
  EXPECT_EQ(board().Peek(P0(0x54)), 0xFFFFF03Fu) << "INVALID writes code 0 and clears the pin";
  // Pulse generator 1 is code 3, so the nibble at bits 4 to 7 goes from F to 3. Invert 1 leaves
  // bit 9 set, and value 0 clears bit 21.
  ASSERT_EQ(m_tc->SetPortProperties(ZYN_PORT_GPIOA, 9, ZYN_FUNCTION_PULSE_GENERATOR1, 1, 0), 0);
  EXPECT_EQ(board().Peek(P0(0x64)), 0xFFFFFF3Fu);
  EXPECT_EQ(board().Peek(P0(0x5C)), 0xFFFFFFFFu & ~(1u << 21));
}

TEST_F(Gen4PinFunctionsTest, LevelsReadBack) {
  struct Case {
    ZYNPort port;
    int pin;
    unsigned offset, bit; // where the level is read
  };
  // The place of a level depends on what the pin can do. GPIO B pin 3 is an output, yet its level
  // comes from the input bit because it is also input 1. GPIO C pin 0 has a read-back bit of its
  // own, and pin 1, with neither, returns the value bit that was programmed.
  const Case cases[] = {
      {ZYN_PORT_TRIG, 0, 0x50, 0},   {ZYN_PORT_SYNC, 0, 0x50, 1},   {ZYN_PORT_PXIE, 3, 0x50, 2},
      {ZYN_PORT_GPIOA, 7, 0x50, 10}, {ZYN_PORT_PXIE, 0, 0x50, 19},  {ZYN_PORT_PXIE, 1, 0x50, 20},
      {ZYN_PORT_PXIE, 4, 0x54, 17},  {ZYN_PORT_GPIOB, 0, 0x50, 15}, // input 0
      {ZYN_PORT_GPIOB, 3, 0x50, 16},                                // output that is input 1
      {ZYN_PORT_GPIOC, 0, 0xA8, 10},                                // output with level read-back
      {ZYN_PORT_GPIOC, 1, 0xA0, 3},                                 // its value bit: o + f
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Stringify(c.port) + " pin " + std::to_string(c.pin));
    // Level 1 is tested with no other bit set and level 0 with the others set, so reading a wrong
    // bit fails in both rounds.
    for (int level : {1, 0}) {
      Fresh();
      Open();
      // Level 0 with every other bit set; the PXIe pin 4 code stays valid.
      board().Poke(P0(c.offset), level ? 1u << c.bit : ~(1u << c.bit) & (c.offset == 0x54 ? ~0xF000u : ~0u));
      ZYNFunction function;
      int invert = -1, value = -1;
      ASSERT_EQ(m_tc->GetPortProperties(c.port, c.pin, function, invert, value), 0);
      EXPECT_EQ(value, level);
    }
  }
  ZYNFunction function;
  int invert = 0, value = 0;
  Fresh();
  Open();
  // All bits are set to show that the function of an input-only pin is reported as INVALID
  // whatever the level register holds.
  board().Poke(P0(0x50), 0xFFFFFFFF);
  ASSERT_EQ(m_tc->GetPortProperties(ZYN_PORT_GPIOB, 0, function, invert, value), 0);
  EXPECT_EQ(function, ZYN_FUNCTION_INVALID) << "an input-only pin has no function";
}

// Each refused request must return its code, log its reason and leave the registers alone, invert
// and value bits included.
TEST_F(Gen4PinFunctionsTest, ValidationErrors) {
  struct Case {
    ZYNPort port;
    int pin;
    ZYNFunction function;
    uint32_t version, pulse_generators, pattern_generators;
    int rc;
    const char* logged;
  };
  // The major version is in the upper half and the minor in the lower, so this is 1.2, or 0x10002.
  // The daisy chain row uses 1.1 to fall just below the requirement.
  const uint32_t v12 = 1 << 16 | 2;
  // Generators are numbered from 0, so with 2 pulse generators PULSE_GENERATOR2 is the first one
  // absent. In the last row the daisy chain comes after GPIO, 12 pulse and 2 pattern generators: 2
  // + 12 + 2 = 16, one more than four bits can hold.
  const Case cases[] = {
      {ZYN_PORT_GPIOB, 0, ZYN_FUNCTION_GPIO, v12, 4, 2, -1,
       "Invalid function ZYN_FUNCTION_GPIO (3) for port ZYN_PORT_GPIOB (8), pin 0. Must be set to "
       "ZYN_FUNCTION_INVALID."},
      {ZYN_PORT_TRIG, 1, ZYN_FUNCTION_GPIO, v12, 4, 2, -1, "Must be set to ZYN_FUNCTION_INVALID."},
      {ZYN_PORT_PXIE, 3, ZYN_FUNCTION_GPIO, v12, 4, 2, -1,
       "Invalid function: ZYN_FUNCTION_GPIO (3) for port ZYN_PORT_PXIE."},
      {ZYN_PORT_TRIG, 0, ZYN_FUNCTION_PULSE_GENERATOR2, v12, 2, 2, -1,
       "Invalid function: ZYN_FUNCTION_PULSE_GENERATOR2 (6) for port ZYN_PORT_TRIG."},
      {ZYN_PORT_TRIG, 0, ZYN_FUNCTION_PATTERN_GENERATOR1, v12, 4, 1, -1,
       "Invalid function: ZYN_FUNCTION_PATTERN_GENERATOR1 (2) for port ZYN_PORT_TRIG."},
      {ZYN_PORT_TRIG, 0, ZYN_FUNCTION_PATTERN_GENERATOR0, v12, 4, 0, -1,
       "Invalid function: ZYN_FUNCTION_PATTERN_GENERATOR0 (1) for port ZYN_PORT_TRIG."},
      {ZYN_PORT_SYNC, 0, ZYN_FUNCTION_DAISY_CHAIN, 1 << 16 | 1, 4, 2, -1,
       "Port function ZYN_FUNCTION_DAISY_CHAIN (10) requires TriggerControl v1.2 or later."},
      {ZYN_PORT_MTCA, 0, ZYN_FUNCTION_GPIO, v12, 4, 2, -1, "Unrecognized port ZYN_PORT_MTCA (10) (internal error)."},
      {ZYN_PORT_TRIG, 0, ZYN_FUNCTION_DAISY_CHAIN, v12, 12, 2, -9, "Internal error."}, // code 16 is no 4-bit code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    Fresh();
    // The generator counts and the version have to be in place before Open.
    m_pulse_generators = c.pulse_generators;
    m_generators = c.pattern_generators;
    Gen4TriggerControlRow row;
    row.version = c.version;
    Open(row);
    board().ClearWriteLog();
    EXPECT_EQ(m_tc->SetPortProperties(c.port, c.pin, c.function, 1, 1), c.rc);
    EXPECT_TRUE(Logs(c.logged));
    EXPECT_TRUE(board().WriteLog().empty());
  }
}

TEST_F(Gen4PinFunctionsTest, FunctionsThatWriteNothing) {
  Open();
  struct Case {
    ZYNPort port;
    int pin;
    ZYNFunction function;
  };
  // MTCA is not in the layout and refuses GPIO above, yet USER_LOGIC is accepted for it.
  const Case cases[] = {
      {ZYN_PORT_GPIOB, 0, ZYN_FUNCTION_INVALID},    // an input-only pin
      {ZYN_PORT_GPIOB, 0, ZYN_FUNCTION_USER_LOGIC}, // set elsewhere, on any pin
      {ZYN_PORT_TRIG, 0, ZYN_FUNCTION_USER_LOGIC},  {ZYN_PORT_MTCA, 0, ZYN_FUNCTION_USER_LOGIC},
      {ZYN_PORT_PXIE, 3, ZYN_FUNCTION_INVALID}, // an output pin without fields
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Stringify(c.port));
    EXPECT_EQ(m_tc->ValidatePortProperties(c.port, c.pin, c.function), 0);
    board().ClearWriteLog();
    // Invert and value are passed as 1, so the empty log also proves that they are ignored in
    // these cases.
    EXPECT_EQ(m_tc->SetPortProperties(c.port, c.pin, c.function, 1, 1), 0);
    EXPECT_TRUE(board().WriteLog().empty());
  }
  // Starts at a nonzero value to show that the call itself stores code 0 for INVALID.
  int code = 7;
  EXPECT_EQ(m_tc->ValidatePortProperties(ZYN_PORT_PXIE, 3, ZYN_FUNCTION_INVALID, code), 0);
  EXPECT_EQ(code, 0);
}

TEST_F(Gen4PinFunctionsTest, TimestampSynchronisationIsNoPinFunction) {
  Open();
  for (const auto& port : m_layout.ports)
    for (const auto& pin : port.pins) {
      // Skips GPIO B pin 0, the one pin of this layout that is input only.
      if (!pin.output)
        continue;
      EXPECT_EQ(m_tc->ValidatePortProperties(port.port, pin.number, ZYN_FUNCTION_TIMESTAMP_SYNCHRONIZATION), -1)
          << Stringify(port.port) << " pin " << pin.number;
    }
}

TEST_F(Gen4PinFunctionsTest, GpioBWithMoreThanFourOutputs) {
  // Replaces the GPIO B pins before Open; index 4 is fixed by the order in SetUp.
  m_layout.ports[4].pins.clear();
  for (int p = 0; p < 6; ++p)
    m_layout.ports[4].pins.push_back(MakePin(p, false, true));
  Open();
  ASSERT_EQ(m_tc->SetPortProperties(ZYN_PORT_GPIOB, 5, ZYN_FUNCTION_PULSE_GENERATOR0, 1, 1), 0);
  // With six outputs the codes are in 0x9C, four bits each: output 5 starts at bit 20. The invert
  // bit is 5 and the value bit 5 + 6 = 11, still in 0x58.
  EXPECT_EQ(board().Peek(P0(0x9C)), 2u << 20);
  EXPECT_EQ(board().Peek(P0(0x58)), 1u << 5 | 1u << 11);
  EXPECT_TRUE(m_tc->IsGpioBOutputPin(5));
  EXPECT_FALSE(m_tc->IsGpioBInputPin(5));
  EXPECT_FALSE(m_tc->IsGpioBOutputPin(6));
}

TEST_F(Gen4PinFunctionsTest, ReadBackErrors) {
  Open();
  // The daisy chain has the highest valid code, 8, so 9 is the first one that matches no function.
  board().Poke(P0(0x54), 9);
  ZYNFunction function;
  int invert = 0, value = 0;
  EXPECT_EQ(m_tc->GetPortProperties(ZYN_PORT_TRIG, 0, function, invert, value), -9);
  EXPECT_TRUE(Logs("Read unrecognized port function 9 from device (internal error)."));
  EXPECT_EQ(m_tc->GetPortProperties(ZYN_PORT_TRIG, 2, function, invert, value), -1);
  EXPECT_TRUE(Logs("ValidatePin(port, pin) failed with code -1"));
  // PXIe pin 3 has no function field, so the failing access is the read of its level.
  board().FailReads(P0(0x50));
  EXPECT_EQ(m_tc->GetPortProperties(ZYN_PORT_PXIE, 3, function, invert, value), -6);
}

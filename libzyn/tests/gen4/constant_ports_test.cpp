// The port records of the constant parameters of a simulated ZYN43 or
// ZYN47, read through the exported functions as a structure and as text.
#include "Gen4DeviceTest.h"
#include "ZYNConstants.h"

#include <cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

constexpr ZYNDirection IN = ZYN_DIRECTION_IN, OUT = ZYN_DIRECTION_OUT, INOUT = ZYN_DIRECTION_INOUT;
// Marks pins that exist on the connector but cannot serve as an event source.
constexpr ZYNEventSource NONE = ZYN_EVENT_SOURCE_INVALID;

// The expected values of one pin; threshold is 1 or 0 and is compared directly with
// has_configurable_threshold.
struct Pin {
  ZYNEventSource source;
  ZYNDirection direction;
  int threshold;
};

// The port value doubles as the index into the constant parameters' port array, and the position
// in pins is the pin number, so the order of the pins matters.
struct Port {
  ZYNPort port;
  const char* label;
  std::vector<Pin> pins;
};

std::vector<Pin> Repeat(int n, Pin pin) { return std::vector<Pin>(size_t(n), pin); }
// Takes a by value and appends to that copy, so the tables can join differing runs of pins in one
// expression.
std::vector<Pin> operator+(std::vector<Pin> a, const std::vector<Pin>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using TC = Gen4_TriggerControl;
uint32_t AllFeaturesBut(std::initializer_list<TC::Features> absent) {
  // Starts with every bit but bit 0 set. The enumerators are bit numbers, not masks: leaving out a
  // feature numbered 3 would clear 0x8 and give 0xFFFFFFF6.
  uint32_t features = 0xFFFFFFFE;
  for (TC::Features f : absent)
    features &= ~(1u << f);
  return features;
}

// A test calls Open first, which leaves the control unit ready, then Expect, which reads the
// parameters of device 1 both ways and holds both against one table.
class ConstantPorts : public Gen4ControlUnitTest {
protected:
  // Finds and opens the board with the trigger-control features given.
  void Open(const Gen4BoardProfile& profile, uint32_t features) {
    // The callback puts the feature word into the simulated register from within Find, before
    // Expect asks for anything derived from it. It captures by reference and is valid only while
    // Open runs.
    Find(profile, [&](Gen4Board& board) {
      board.board().Poke(Gen4FirmwareBuilder::At(profile.trigger_control_base, 0, 0x28), features);
    });
  }
  // Compares every entry of the port array with the expected ports; the
  // others must be absent and all zero.
  void Expect(const std::vector<Port>& expected) {
    ZYNConstantParameters k;
    // Filled with a pattern so that the zeros required of absent ports and unused pins must come
    // from the library.
    std::memset(&k, 0x5A, sizeof k);
    ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_CONSTANT, &k), int(sizeof k));
    // One MiB, 1048576 bytes, for the text of the whole structure, which is then parsed as JSON.
    std::vector<char> text(1 << 20);
    ASSERT_GT(ZYN_GetParametersString(m_cu, 1, ZYN_PARAMETER_ID_CONSTANT, text.data(), text.size(), 0), 0);
    // The deleter frees the tree also when an ASSERT below returns early. Text that is not valid
    // JSON gives a null tree and ends the check here.
    std::unique_ptr<cJSON, void (*)(cJSON*)> tree(cJSON_Parse(text.data()), cJSON_Delete);
    ASSERT_TRUE(tree);
    const cJSON* json_ports = cJSON_GetObjectItemCaseSensitive(tree.get(), "port");
    ASSERT_TRUE(cJSON_IsArray(json_ports));
    // The text lists all twelve ports, absent ones included, so the array index is the port number
    // here as in the structure.
    ASSERT_EQ(cJSON_GetArraySize(json_ports), 12);

    for (int n = 0; n < 12; ++n) {
      SCOPED_TRACE("port " + std::to_string(n));
      const ZYNConstantParametersPort& got = k.port[n];
      const cJSON* json = cJSON_GetArrayItem(json_ports, n);
      // Stays null when the table does not name port n, which means the port must be absent. If a
      // port were listed twice, the last entry would count.
      const Port* want = nullptr;
      for (const Port& p : expected)
        if (p.port == n)
          want = &p;
      if (want == nullptr) {
        const ZYNConstantParametersPort zero{};
        // A byte comparison covers the label and all the pin slots at once, not just the presence
        // flag.
        EXPECT_EQ(std::memcmp(&got, &zero, sizeof got), 0);
        EXPECT_EQ(Int(json, "is_present"), 0);
        EXPECT_EQ(Int(json, "nof_pins"), 0);
        continue;
      }
      EXPECT_EQ(got.is_present, 1);
      EXPECT_STREQ(got.label, want->label);
      // Fatal on purpose: the pin loop indexes want->pins up to the reported count, so a larger
      // count would read past the vector.
      ASSERT_EQ(got.nof_pins, int(want->pins.size()));
      EXPECT_EQ(Int(json, "is_present"), 1);
      EXPECT_EQ(Text(json, "label"), want->label);
      EXPECT_EQ(Int(json, "nof_pins"), got.nof_pins);
      const cJSON* json_pins = cJSON_GetObjectItemCaseSensitive(json, "pin");
      // Unlike the structure with its 16 fixed pin slots, the text carries only the pins in use.
      ASSERT_EQ(cJSON_GetArraySize(json_pins), got.nof_pins);
      // Walks all 16 slots: those below nof_pins are compared with the table, the rest must be
      // zero bytes.
      for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE("pin " + std::to_string(i));
        const ZYNConstantParametersPin& pin = got.pin[i];
        if (i >= got.nof_pins) {
          const ZYNConstantParametersPin zero{};
          EXPECT_EQ(std::memcmp(&pin, &zero, sizeof pin), 0);
          continue;
        }
        const Pin& w = want->pins[size_t(i)];
        EXPECT_EQ(pin.event_source, w.source);
        EXPECT_EQ(pin.direction, w.direction);
        EXPECT_EQ(pin.has_configurable_threshold, w.threshold);
        EXPECT_EQ(pin.reserved, 0);
        const cJSON* json_pin = cJSON_GetArrayItem(json_pins, i);
        // The structure holds enumerator values and the text their names, so Name translates the
        // expected value before comparing.
        EXPECT_EQ(Text(json_pin, "event_source"), Name(w.source));
        EXPECT_EQ(Text(json_pin, "direction"), Name(w.direction));
        EXPECT_EQ(Int(json_pin, "has_configurable_threshold"), w.threshold);
      }
    }
  }
  // A missing key, a wrong type or a null object gives -12345, which equals no expected flag or
  // pin count, so the comparison fails without a crash.
  static int Int(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsNumber(item) ? item->valueint : -12345;
  }
  // Works as Int does: "(none)" stands in for a missing or non-string item and matches no expected
  // label or name.
  static std::string Text(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsString(item) ? item->valuestring : "(none)";
  }
  // Knows just the sources that occur in the tables of these tests. A new source in a table needs
  // a case here, or its expected name becomes "?".
  static std::string Name(ZYNEventSource s) {
    switch (s) {
    case ZYN_EVENT_SOURCE_INVALID:
      return "ZYN_EVENT_SOURCE_INVALID";
    case ZYN_EVENT_SOURCE_TRIG:
      return "ZYN_EVENT_SOURCE_TRIG";
    case ZYN_EVENT_SOURCE_SYNC:
      return "ZYN_EVENT_SOURCE_SYNC";
    case ZYN_EVENT_SOURCE_GPIOA0:
      return "ZYN_EVENT_SOURCE_GPIOA0";
    case ZYN_EVENT_SOURCE_GPIOB0:
      return "ZYN_EVENT_SOURCE_GPIOB0";
    case ZYN_EVENT_SOURCE_PXIE_STARB:
      return "ZYN_EVENT_SOURCE_PXIE_STARB";
    case ZYN_EVENT_SOURCE_PXIE_TRIG0:
      return "ZYN_EVENT_SOURCE_PXIE_TRIG0";
    case ZYN_EVENT_SOURCE_PXIE_TRIG1:
      return "ZYN_EVENT_SOURCE_PXIE_TRIG1";
    default:
      return "?";
    }
  }
  static std::string Name(ZYNDirection d) {
    return d == IN ? "ZYN_DIRECTION_IN" : d == OUT ? "ZYN_DIRECTION_OUT" : "ZYN_DIRECTION_INOUT";
  }
};

TEST_F(ConstantPorts, Zyn43WithEveryFeatureHasItsSixPorts) {
  // The empty list keeps all features present.
  Open(profiles::Zyn43Board(), AllFeaturesBut({}));
  // The first GPIO port is labelled "GPIO" on this product, and "GPIOA" on the ZYN47. GPIOB and
  // GPIOC are outputs even though their input features are present.
  Expect({{ZYN_PORT_TRIG, "TRIG", {{ZYN_EVENT_SOURCE_TRIG, INOUT, 1}}},
          {ZYN_PORT_SYNC, "SYNC", {{ZYN_EVENT_SOURCE_SYNC, INOUT, 1}}},
          {ZYN_PORT_CLK, "CLK", {{NONE, INOUT, 0}}},
          {ZYN_PORT_GPIOA, "GPIO", {{ZYN_EVENT_SOURCE_GPIOA0, INOUT, 0}}},
          {ZYN_PORT_GPIOB, "GPIOB", Repeat(8, {NONE, OUT, 0})},
          {ZYN_PORT_GPIOC, "GPIOC", Repeat(5, {NONE, OUT, 0})}});
}

TEST_F(ConstantPorts, Zyn43PortsFollowTheTriggerControlFeatures) {
  // TRIG, SYNC and GPIOA read only, GPIOB driven only, GPIOC neither way.
  // (A board without the TRIG, SYNC or GPIOA input does not come up: the
  // clock system sets those event sources' delays.)
  Open(profiles::Zyn43Board(), AllFeaturesBut({TC::TRIG_OUTPUT, TC::SYNC_OUTPUT, TC::GPIOA_OUTPUT, TC::GPIOB_INPUT,
                                               TC::GPIOC_INPUT, TC::GPIOC_OUTPUT}));
  // Losing the output feature turns TRIG, SYNC and GPIOA from INOUT to IN. GPIOB keeps its output
  // and stays OUT, and GPIOC with neither feature is reported as IN. CLK is unchanged.
  Expect({{ZYN_PORT_TRIG, "TRIG", {{ZYN_EVENT_SOURCE_TRIG, IN, 1}}},
          {ZYN_PORT_SYNC, "SYNC", {{ZYN_EVENT_SOURCE_SYNC, IN, 1}}},
          {ZYN_PORT_CLK, "CLK", {{NONE, INOUT, 0}}},
          {ZYN_PORT_GPIOA, "GPIO", {{ZYN_EVENT_SOURCE_GPIOA0, IN, 0}}},
          {ZYN_PORT_GPIOB, "GPIOB", Repeat(8, {NONE, OUT, 0})},
          {ZYN_PORT_GPIOC, "GPIOC", Repeat(5, {NONE, IN, 0})}});
}

TEST_F(ConstantPorts, Zyn47HasItsFixedSevenPorts) {
  Open(profiles::Zyn47Board(), AllFeaturesBut({}));
  // GPIOA has 1 + 11 = 12 pins and GPIOB 1 + 3 + 3 = 7, with an event source on pin 0 only. The
  // vector type is spelled out because a bare brace list cannot be an operand of +.
  Expect(
      {{ZYN_PORT_TRIG, "TRIG", {{ZYN_EVENT_SOURCE_TRIG, INOUT, 1}}},
       {ZYN_PORT_SYNC, "SYNC", {{ZYN_EVENT_SOURCE_SYNC, INOUT, 1}}},
       {ZYN_PORT_CLK, "CLK", {{NONE, INOUT, 0}}},
       {ZYN_PORT_GPIOA, "GPIOA", std::vector<Pin>{{ZYN_EVENT_SOURCE_GPIOA0, INOUT, 0}} + Repeat(11, {NONE, INOUT, 0})},
       {ZYN_PORT_GPIOB, "GPIOB",
        std::vector<Pin>{{ZYN_EVENT_SOURCE_GPIOB0, IN, 0}} + Repeat(3, {NONE, IN, 0}) + Repeat(3, {NONE, OUT, 0})},
       {ZYN_PORT_PXIE,
        "PXIE",
        {{ZYN_EVENT_SOURCE_PXIE_TRIG0, INOUT, 0},
         {ZYN_EVENT_SOURCE_PXIE_TRIG1, INOUT, 0},
         {NONE, IN, 0},
         {ZYN_EVENT_SOURCE_PXIE_STARB, IN, 0},
         {NONE, OUT, 0}}},
       {ZYN_PORT_GPIOC, "GPIOC", {{NONE, OUT, 0}}}});
}

TEST_F(ConstantPorts, Zyn47PxieTriggerLinesFollowTheirFeatures) {
  Open(profiles::Zyn47Board(), AllFeaturesBut({TC::PXIE_TRIG0, TC::PXIE_TRIG1}));
  // Without their features the first two PXIE pins become plain inputs with no source, but they
  // keep their places, so STARB is still pin 3. The other ports match the full board.
  Expect(
      {{ZYN_PORT_TRIG, "TRIG", {{ZYN_EVENT_SOURCE_TRIG, INOUT, 1}}},
       {ZYN_PORT_SYNC, "SYNC", {{ZYN_EVENT_SOURCE_SYNC, INOUT, 1}}},
       {ZYN_PORT_CLK, "CLK", {{NONE, INOUT, 0}}},
       {ZYN_PORT_GPIOA, "GPIOA", std::vector<Pin>{{ZYN_EVENT_SOURCE_GPIOA0, INOUT, 0}} + Repeat(11, {NONE, INOUT, 0})},
       {ZYN_PORT_GPIOB, "GPIOB",
        std::vector<Pin>{{ZYN_EVENT_SOURCE_GPIOB0, IN, 0}} + Repeat(3, {NONE, IN, 0}) + Repeat(3, {NONE, OUT, 0})},
       {ZYN_PORT_PXIE,
        "PXIE",
        {{NONE, IN, 0}, {NONE, IN, 0}, {NONE, IN, 0}, {ZYN_EVENT_SOURCE_PXIE_STARB, IN, 0}, {NONE, OUT, 0}}},
       {ZYN_PORT_GPIOC, "GPIOC", {{NONE, OUT, 0}}}});
}

} // namespace

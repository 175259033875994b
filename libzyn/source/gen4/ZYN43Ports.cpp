// The ZYN43's ports: which exist follows the trigger-control IP's features;
// its CLK port is switched through the GPIO expander.
#include "LogHelpers.h"
#include "ZYNTraceLogger.h"
#include "gen4/ZYN43.h"

#include <cstring>

using LogHelpers::Stringify;
using TC = Gen4_TriggerControl;

// Must run before InitializeConstantPorts, which takes pins, directions and most port labels from
// the layout built here.
int ZYN43::InitializePortLayout() {
  auto f = [this](TC::Features feature) { return m_ip_trigger_control.HasFeature(feature); };
  const std::vector<ZYNFunction> any;
  // Only the GPIOB and GPIOC pins get a list of functions; the other ports are given the empty
  // one.
  const std::vector<ZYNFunction> gpio = {ZYN_FUNCTION_INVALID, ZYN_FUNCTION_GPIO, ZYN_FUNCTION_USER_LOGIC};
  using Pin = Gen4_PortLayout::Port::Pin;
  // Copies the template pin count times and overwrites its number, so pins(8, ...) yields pins 0
  // to 7 that are otherwise identical.
  auto pins = [](int count, Pin pin) {
    std::vector<Pin> list;
    for (int n = 0; n < count; ++n) {
      pin.number = n;
      list.push_back(pin);
    }
    return list;
  };
  const ZYNFunction none = ZYN_FUNCTION_INVALID;
  m_port_layout.ports = {
      {ZYN_PORT_TRIG,
       ZYN_PARAMETER_ID_PORT_TRIG,
       "TRIG",
       {{0, f(TC::TRIG_INPUT), f(TC::TRIG_OUTPUT), true, ZYN_IMPEDANCE_50_OHM, ZYN_DIRECTION_IN, none, any}}},
      {ZYN_PORT_SYNC,
       ZYN_PARAMETER_ID_PORT_SYNC,
       "SYNC",
       {{0, f(TC::SYNC_INPUT), f(TC::SYNC_OUTPUT), true, ZYN_IMPEDANCE_50_OHM, ZYN_DIRECTION_IN, none, any}}},
      {ZYN_PORT_CLK,
       ZYN_PARAMETER_ID_PORT_CLK,
       "CLK",
       {{0, true, false, false, ZYN_IMPEDANCE_50_OHM, ZYN_DIRECTION_IN, none, any}}},
      {ZYN_PORT_GPIOA,
       ZYN_PARAMETER_ID_PORT_GPIOA,
       "GPIOA",
       {{0, f(TC::GPIOA_INPUT), f(TC::GPIOA_OUTPUT), true, ZYN_IMPEDANCE_HIGH, ZYN_DIRECTION_IN, none, any}}},
      {ZYN_PORT_GPIOB, ZYN_PARAMETER_ID_PORT_GPIOB, "GPIOB",
       pins(8, {0, f(TC::GPIOB_INPUT), f(TC::GPIOB_OUTPUT), true, ZYN_IMPEDANCE_50_OHM, ZYN_DIRECTION_IN, none, gpio})},
      {ZYN_PORT_GPIOC, ZYN_PARAMETER_ID_PORT_GPIOC, "GPIOC",
       pins(5, {0, f(TC::GPIOC_INPUT), f(TC::GPIOC_OUTPUT), true, ZYN_IMPEDANCE_50_OHM, ZYN_DIRECTION_IN, none, gpio})},
  };
  return 0;
}

// Taking the array by reference keeps its full type, so sizeof covers all 12 records: 3360 bytes,
// or 280 per record. With a plain pointer both the memset and the return value would be wrong.
int ZYN43::InitializeConstantPorts(ZYNConstantParametersPort (&ports)[12]) {
  // The records follow the features through the layout: an event pin is
  // there when it can be read or driven, and is an event source (with a
  // threshold on TRIG and SYNC) only when it can be read.
  struct EventPort {
    ZYNPort port;
    const char* label;
    ZYNEventSource source;
    bool threshold;
  };
  static const EventPort kEventPorts[] = {
      {ZYN_PORT_TRIG, "TRIG", ZYN_EVENT_SOURCE_TRIG, true},
      {ZYN_PORT_SYNC, "SYNC", ZYN_EVENT_SOURCE_SYNC, true},
      {ZYN_PORT_GPIOA, "GPIO", ZYN_EVENT_SOURCE_GPIOA0, false},
  };
  // A port that is skipped below keeps an all-zero record.
  std::memset(ports, 0, sizeof ports);
  for (const EventPort& e : kEventPorts) {
    if (!m_port_layout.HasPort(e.port) || !m_port_layout.GetPort(e.port).HasPin(0))
      continue;
    const Gen4_PortLayout::Port::Pin& pin = m_port_layout.GetPort(e.port).GetPin(0);
    if (!pin.input && !pin.output)
      continue;
    // Starts as a plain output and is upgraded if the pin can be read. TRIG with both features
    // becomes INOUT with its event source and a threshold; with the output feature alone it stays
    // OUT and has neither.
    ZYNConstantParametersPin record{ZYN_EVENT_SOURCE_INVALID, ZYN_DIRECTION_OUT, 0, 0};
    if (pin.input) {
      record.event_source = e.source;
      record.direction = pin.output ? ZYN_DIRECTION_INOUT : ZYN_DIRECTION_IN;
      record.has_configurable_threshold = e.threshold ? 1 : 0;
    }
    // Records are placed by the port's enumerator, not by table position, so each enumerator used
    // here has to be below 12.
    ports[e.port] = Gen4_PortLayout::ConstantRecord(e.label, {record});
  }
  // The CLK port is switched by the GPIO expander, either way.
  ports[ZYN_PORT_CLK] = Gen4_PortLayout::ConstantRecord("CLK", {{ZYN_EVENT_SOURCE_INVALID, ZYN_DIRECTION_INOUT, 0, 0}});
  for (ZYNPort gpio : {ZYN_PORT_GPIOB, ZYN_PORT_GPIOC}) {
    if (!m_port_layout.HasPort(gpio))
      continue;
    const Gen4_PortLayout::Port& port = m_port_layout.GetPort(gpio);
    std::vector<ZYNConstantParametersPin> pins;
    // A GPIOB or GPIOC pin is reported with one direction: OUT as soon as it can be driven, even
    // if it can also be read, otherwise IN.
    for (const auto& pin : port.pins)
      pins.push_back({ZYN_EVENT_SOURCE_INVALID, pin.output ? ZYN_DIRECTION_OUT : ZYN_DIRECTION_IN, 0, 0});
    ports[gpio] = Gen4_PortLayout::ConstantRecord(port.label, pins);
  }
  return int(sizeof ports);
}

// The three checks do not stop each other, so one call logs every bad field. Success is 400, the
// value the CLK setter and getter return too.
int ZYN43::ValidatePortParametersClk(ZYNPortParameters const& parameters) {
  const ZYNPortParametersPin& p = parameters.pin[0];
  int result = 400;
  if (p.input_impedance != ZYN_IMPEDANCE_50_OHM && p.input_impedance != ZYN_IMPEDANCE_HIGH) {
    Error("Invalid termination '%s' for port CLK.", Stringify(p.input_impedance).c_str());
    result = -1;
  }
  if (p.direction != ZYN_DIRECTION_IN && p.direction != ZYN_DIRECTION_OUT) {
    Error("Invalid direction '%s' for port CLK.", Stringify(p.direction).c_str());
    result = -1;
  }
  if (p.function != ZYN_FUNCTION_INVALID) {
    Error("Invalid function '%s' for port CLK. Selecting a function is not supported for the CLK port, expected "
          "value '0' (ZYN_FUNCTION_INVALID).",
          Stringify(p.function).c_str());
    result = -1;
  }
  return result;
}

// Does no checking of its own and expects values that ValidatePortParametersClk accepts.
int ZYN43::SetPortParametersClk(ZYNPortParameters const& parameters) {
  const ZYNPortParametersPin& p = parameters.pin[0];
  const bool out = p.direction == ZYN_DIRECTION_OUT;
  // Driving the port out needs the buffer whatever termination was asked for. Input with high
  // impedance is the one accepted combination that turns it off.
  const bool buffer = out || p.input_impedance == ZYN_IMPEDANCE_50_OHM;
  if (m_gpio_expander.Enable50OhmClockBuffer(buffer) == 0) {
    Error("Failed to %s the clock buffer (port CLK).", buffer ? "enable" : "disable");
    return -9;
  }
  if (m_gpio_expander.EnableClockReferenceOut(out) == 0) {
    Error("Failed to %s the reference clock (port CLK).", out ? "enable" : "disable");
    return -9;
  }
  return 400;
}

int ZYN43::GetPortParametersClk(ZYNPortParameters& parameters) {
  // Both states are read before the first field is written, so a failed read leaves the caller's
  // parameters untouched.
  bool buffer = false, reference = false;
  if (m_gpio_expander.GetEnable50OhmClockBuffer(buffer) == 0) {
    Error("Failed to get the buffer state for port CLK.");
    return -9;
  }
  if (m_gpio_expander.GetEnableClockReferenceOut(reference) == 0) {
    Error("Failed to get the reference state for port CLK.");
    return -9;
  }
  ZYNPortParametersPin& p = parameters.pin[0];
  p.direction = reference ? ZYN_DIRECTION_OUT : ZYN_DIRECTION_IN;
  // An output reads back as 50 ohm, so a port set to OUT with high impedance does not return the
  // termination it was given.
  p.input_impedance = (reference || buffer) ? ZYN_IMPEDANCE_50_OHM : ZYN_IMPEDANCE_HIGH;
  p.function = ZYN_FUNCTION_INVALID;
  return 400;
}

// Port properties of the ZYN43 board I/O IP: one control word per
// single-pin port, one bit field per multi-pin port.
#include "LogHelpers.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_PortLayout.h"
#include "gen4/ZYN43_TopLevelIo.h"

using LogHelpers::Stringify;

namespace {
// Bits of a single-pin control word. SetSingle writes 3 for an output, 1 for a 50-ohm input and 0
// for a high-impedance input.
constexpr unsigned kTermination = 1u << 0;
constexpr unsigned kOutputEnable = 1u << 1;
constexpr unsigned kUserLogic = 1u << 2;
// Bound for indexing the pin array of the port parameters; layout entries outside 0 to 15 are
// never used as an index.
constexpr int kPins = 16;

// The single-pin ports' registers.
constexpr unsigned kSync = 168, kTrig = 172, kGpioA = 176;
constexpr unsigned kGpioB = 180, kGpioC = 184;
} // namespace

// Turns the requested properties into one masked register write. The mask argument is the
// complement of the bits being set, so bits outside the three flags are not part of the write.
// Returns the write's code, or -1 for an unknown direction.
int ZYN43_TopLevelIo::SetSingle(const SinglePin& port, ZYNDirection direction, ZYNImpedance impedance,
                                ZYNFunction function) {
  // User logic takes precedence over direction and impedance, which are ignored here. The
  // termination bit is left out of the write: a word of 1 becomes 7, a word of 0 becomes 6.
  if (function == ZYN_FUNCTION_USER_LOGIC)
    return WriteRegister(0, port.offset, ~(kOutputEnable | kUserLogic), kOutputEnable | kUserLogic);
  const unsigned all = kTermination | kOutputEnable | kUserLogic;
  // An output gets the termination bit whatever impedance was asked for. GetSingle relies on this,
  // since it looks at the output enable only when the termination bit is set.
  if (direction == ZYN_DIRECTION_OUT)
    return WriteRegister(0, port.offset, ~all, kTermination | kOutputEnable);
  // Any impedance other than 50 ohm clears the termination bit; ValidateSingle is what limits the
  // choice to 50 ohm or high impedance.
  if (direction == ZYN_DIRECTION_IN)
    return WriteRegister(0, port.offset, ~all, impedance == ZYN_IMPEDANCE_50_OHM ? kTermination : 0u);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid direction '%s' for port %s.\n", Stringify(direction).c_str(),
                      port.label);
  return -1;
}

// Decodes the control word written by SetSingle. The function argument is assigned only when the
// user-logic bit is set and otherwise keeps the caller's value, so the caller presets it. If the
// read fails, none of the outputs is touched.
int ZYN43_TopLevelIo::GetSingle(const SinglePin& port, ZYNDirection& direction, ZYNImpedance& impedance,
                                ZYNFunction& function) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, port.offset, v))
    return rc;
  if (v & kUserLogic)
    function = ZYN_FUNCTION_USER_LOGIC;
  // Word 3 gives a 50-ohm output, word 1 a 50-ohm input and word 0 a high-impedance input.
  if (v & kTermination) {
    impedance = ZYN_IMPEDANCE_50_OHM;
    direction = (v & kOutputEnable) ? ZYN_DIRECTION_OUT : ZYN_DIRECTION_IN;
  } else {
    impedance = ZYN_IMPEDANCE_HIGH;
    direction = ZYN_DIRECTION_IN;
  }
  return 0;
}

// Checks one pin's settings without touching the hardware: 0 if SetSingle can apply them,
// otherwise -1 with a log line giving the offending value.
int ZYN43_TopLevelIo::ValidateSingle(const SinglePin& port, int pin, ZYNDirection direction, ZYNImpedance impedance,
                                     ZYNFunction function) {
  if (pin != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid pin '%d' for port %s.\n", pin, port.label);
    return -1;
  }
  // The impedance is not checked in these two cases because SetSingle does not use it there.
  if (function == ZYN_FUNCTION_USER_LOGIC || direction == ZYN_DIRECTION_OUT)
    return 0;
  if (direction == ZYN_DIRECTION_IN) {
    if (impedance == ZYN_IMPEDANCE_50_OHM || impedance == ZYN_IMPEDANCE_HIGH)
      return 0;
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid input impedance '%s' for port %s.\n",
                        Stringify(impedance).c_str(), port.label);
    return -1;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid direction '%s' for port %s.\n", Stringify(direction).c_str(),
                      port.label);
  return -1;
}

// Generates the three public methods of a single-pin port around the shared helpers. Set and Get
// ignore the pin argument, as there is only one control word; Validate does check it and accepts
// just pin 0. The label appears only in log messages.
#define ZYN43_SINGLE_PIN_PORT(Port, offset, label)                                                        \
  int ZYN43_TopLevelIo::SetProperties##Port(int, ZYNDirection direction, ZYNImpedance impedance,          \
                                            ZYNFunction function) {                                       \
    return SetSingle({offset, label}, direction, impedance, function);                                    \
  }                                                                                                       \
  int ZYN43_TopLevelIo::GetProperties##Port(int, ZYNDirection& direction, ZYNImpedance& impedance,        \
                                            ZYNFunction& function) {                                      \
    return GetSingle({offset, label}, direction, impedance, function);                                    \
  }                                                                                                       \
  int ZYN43_TopLevelIo::ValidateProperties##Port(int pin, ZYNDirection direction, ZYNImpedance impedance, \
                                                 ZYNFunction function) {                                  \
    return ValidateSingle({offset, label}, pin, direction, impedance, function);                          \
  }
ZYN43_SINGLE_PIN_PORT(Trig, kTrig, "TRIG")
ZYN43_SINGLE_PIN_PORT(Sync, kSync, "SYNC")
ZYN43_SINGLE_PIN_PORT(GpioA, kGpioA, "GPIOA")
#undef ZYN43_SINGLE_PIN_PORT

int ZYN43_TopLevelIo::SetMulti(const MultiPin& port, ZYNPortParameters const& parameters) {
  // GetPort is called only after HasPort has confirmed the id; a port missing from the layout
  // gives -1 with no log line.
  if (!m_port_layout.HasPort(ZYNParameterId(parameters.id)))
    return -1;
  const auto& layout = m_port_layout.GetPort(ZYNParameterId(parameters.id));
  // Starts from zero, so within the written bits a pin that the layout does not list ends up as an
  // input without user logic.
  unsigned word = 0;
  for (const auto& pin : layout.pins) {
    if (pin.number < 0 || pin.number >= kPins)
      continue;
    const ZYNPortParametersPin& p = parameters.pin[pin.number];
    // A user-logic pin sets only its user-logic bit; its direction bit stays 0. For GPIOB, pin 3
    // sets bit 11 as user logic or bit 3 as an output.
    if (p.function == ZYN_FUNCTION_USER_LOGIC)
      word |= 1u << (pin.number + port.user_logic_shift);
    else if (p.direction == ZYN_DIRECTION_OUT)
      word |= 1u << pin.number;
  }
  // The whole port goes out in a single write, so its pins change together and there is no state
  // with half of them updated by this method.
  return WriteRegister(0, port.offset, ~port.written_bits, word & port.written_bits);
}

// Reverse of SetMulti, with the port taken from parameters.id, which must be set beforehand.
// Entries of pins that are not in the layout are left as the caller passed them.
int ZYN43_TopLevelIo::GetMulti(const MultiPin& port, ZYNPortParameters& parameters) {
  if (!m_port_layout.HasPort(ZYNParameterId(parameters.id)))
    return -1;
  const auto& layout = m_port_layout.GetPort(ZYNParameterId(parameters.id));
  unsigned word = 0;
  if (int rc = ReadRegister(0, port.offset, word))
    return rc;
  for (const auto& pin : layout.pins) {
    if (pin.number < 0 || pin.number >= kPins)
      continue;
    ZYNPortParametersPin& p = parameters.pin[pin.number];
    // The function is assigned only for user logic, so other pins keep the caller's value. The
    // direction is always assigned; a pin that SetMulti put under user logic reads back as an
    // input, because its direction bit was left at 0.
    if (word & (1u << (pin.number + port.user_logic_shift)))
      p.function = ZYN_FUNCTION_USER_LOGIC;
    p.direction = (word & (1u << pin.number)) ? ZYN_DIRECTION_OUT : ZYN_DIRECTION_IN;
  }
  return 0;
}

int ZYN43_TopLevelIo::ValidatePortLayoutPort(ZYNPortParameters const& parameters) {
  const auto id = ZYNParameterId(parameters.id);
  if (!m_port_layout.HasPort(id))
    return -1;
  const auto& layout = m_port_layout.GetPort(id);
  // Failures are collected rather than returned at once, so one call logs every unacceptable pin
  // of the port.
  int result = 0;
  for (const auto& pin : layout.pins) {
    if (pin.number < 0 || pin.number >= kPins)
      continue;
    const ZYNPortParametersPin& p = parameters.pin[pin.number];
    if (p.function == ZYN_FUNCTION_USER_LOGIC || p.direction == ZYN_DIRECTION_OUT)
      continue;
    if (p.direction == ZYN_DIRECTION_IN) {
      // The input impedance of these ports cannot be chosen: it has to equal the layout's default
      // for the pin, and SetMulti has no bit for it.
      if (p.input_impedance != pin.default_impedance) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid input impedance '%s' for port %s.\n",
                            Stringify(p.input_impedance).c_str(), layout.label.c_str());
        result = -1;
      }
      continue;
    }
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid direction '%s' for port %s.\n", Stringify(p.direction).c_str(),
                        layout.label.c_str());
    result = -1;
  }
  return result;
}

// Eight direction bits and eight user-logic bits make 0xFFFF. Set and Get must pass the same
// values, or settings would read back from other bits.
int ZYN43_TopLevelIo::SetPropertiesGpioB(ZYNPortParameters const& p) { return SetMulti({kGpioB, 8, 0xFFFF}, p); }
int ZYN43_TopLevelIo::GetPropertiesGpioB(ZYNPortParameters& p) { return GetMulti({kGpioB, 8, 0xFFFF}, p); }
int ZYN43_TopLevelIo::ValidatePropertiesGpioB(ZYNPortParameters const& p) { return ValidatePortLayoutPort(p); }
// Five direction bits and five user-logic bits make 0x3FF. Pin 2 uses bit 2 for output and bit 7
// for user logic; bits from 10 up are excluded from the write.
int ZYN43_TopLevelIo::SetPropertiesGpioC(ZYNPortParameters const& p) { return SetMulti({kGpioC, 5, 0x3FF}, p); }
int ZYN43_TopLevelIo::GetPropertiesGpioC(ZYNPortParameters& p) { return GetMulti({kGpioC, 5, 0x3FF}, p); }
int ZYN43_TopLevelIo::ValidatePropertiesGpioC(ZYNPortParameters const& p) { return ValidatePortLayoutPort(p); }

// Dispatches to the port's own check and turns its 0 into 400. A port absent from the layout gives
// -8, one in the layout but without a case gives -1; the A and B at the end of the messages tell
// these apart.
int ZYN43_TopLevelIo::ValidatePortParameters(ZYNPortParameters const& parameters) {
  const auto id = ZYNParameterId(parameters.id);
  if (!m_port_layout.HasPort(id)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Cannot validate the properties of port '%s'.A\n",
                        Stringify(id).c_str());
    return -8;
  }
  const auto& layout = m_port_layout.GetPort(id);
  // Takes the check as a member pointer so that the three single-pin ports share one loop. It
  // stops at the first failure, and it tests the pin number before using it as an index.
  auto single = [&](int (ZYN43_TopLevelIo::*check)(int, ZYNDirection, ZYNImpedance, ZYNFunction)) {
    for (const auto& pin : layout.pins) {
      if (pin.number < 0 || pin.number >= kPins)
        return -1;
      const ZYNPortParametersPin& p = parameters.pin[pin.number];
      if (int rc = (this->*check)(pin.number, p.direction, p.input_impedance, p.function))
        return rc;
    }
    return 0;
  };
  int rc = 0;
  switch (id) {
  case ZYN_PARAMETER_ID_PORT_TRIG:
    rc = single(&ZYN43_TopLevelIo::ValidatePropertiesTrig);
    break;
  case ZYN_PARAMETER_ID_PORT_SYNC:
    rc = single(&ZYN43_TopLevelIo::ValidatePropertiesSync);
    break;
  case ZYN_PARAMETER_ID_PORT_GPIOA:
    rc = single(&ZYN43_TopLevelIo::ValidatePropertiesGpioA);
    break;
  case ZYN_PARAMETER_ID_PORT_GPIOB:
    rc = ValidatePropertiesGpioB(parameters);
    break;
  case ZYN_PARAMETER_ID_PORT_GPIOC:
    rc = ValidatePropertiesGpioC(parameters);
    break;
  default:
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Cannot validate the properties of port '%s'.B\n",
                        Stringify(id).c_str());
    return -1;
  }
  return rc != 0 ? rc : 400;
}

// Applies a port's settings only after the complete set has passed validation. Returns 400 for
// success, -8 before enumeration, or the failing step's code.
int ZYN43_TopLevelIo::SetPortParameters(ZYNPortParameters const& parameters) {
  if (!IsEnumerated())
    return -8;
  const int valid = ValidatePortParameters(parameters);
  // Success is 400 here, so the usual test for non-zero would treat a valid set as a failure.
  if (valid != 400)
    return valid;
  // Single-pin ports are validated to have pin 0 only, so that entry carries all their settings.
  const ZYNPortParametersPin& p0 = parameters.pin[0];
  int rc = 0;
  switch (parameters.id) {
  case ZYN_PARAMETER_ID_PORT_TRIG:
    rc = SetPropertiesTrig(0, p0.direction, p0.input_impedance, p0.function);
    break;
  case ZYN_PARAMETER_ID_PORT_SYNC:
    rc = SetPropertiesSync(0, p0.direction, p0.input_impedance, p0.function);
    break;
  case ZYN_PARAMETER_ID_PORT_GPIOA:
    rc = SetPropertiesGpioA(0, p0.direction, p0.input_impedance, p0.function);
    break;
  case ZYN_PARAMETER_ID_PORT_GPIOB:
    rc = SetPropertiesGpioB(parameters);
    break;
  case ZYN_PARAMETER_ID_PORT_GPIOC:
    rc = SetPropertiesGpioC(parameters);
    break;
  // Validation accepts the same five ids that have a case above, so this is reached only if the
  // two switches stop matching. A new port needs a case in both.
  default:
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Cannot configure the properties of port '%s'.\n",
                        Stringify(ZYNParameterId(parameters.id)).c_str());
    return -1;
  }
  return rc != 0 ? rc : 400;
}

// Reads a port's settings back from its register. Some fields are filled only for certain register
// values, so the caller passes a structure that is already initialized.
int ZYN43_TopLevelIo::GetPortParameters(ZYNParameterId id, ZYNPortParameters& parameters) {
  if (!IsEnumerated())
    return -8;
  ZYNPortParametersPin& p0 = parameters.pin[0];
  int rc = 0;
  switch (id) {
  case ZYN_PARAMETER_ID_PORT_TRIG:
    rc = GetPropertiesTrig(0, p0.direction, p0.input_impedance, p0.function);
    break;
  case ZYN_PARAMETER_ID_PORT_SYNC:
    rc = GetPropertiesSync(0, p0.direction, p0.input_impedance, p0.function);
    break;
  case ZYN_PARAMETER_ID_PORT_GPIOA:
    rc = GetPropertiesGpioA(0, p0.direction, p0.input_impedance, p0.function);
    break;
  case ZYN_PARAMETER_ID_PORT_GPIOB:
  case ZYN_PARAMETER_ID_PORT_GPIOC:
    // GetMulti finds the port through parameters.id and not through the id argument, so it has to
    // be stored before the call.
    parameters.id = id;
    rc = id == ZYN_PARAMETER_ID_PORT_GPIOB ? GetPropertiesGpioB(parameters) : GetPropertiesGpioC(parameters);
    break;
  default:
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Cannot get the properties of port '%s'.\n", Stringify(id).c_str());
    return -1;
  }
  return rc != 0 ? rc : 400;
}

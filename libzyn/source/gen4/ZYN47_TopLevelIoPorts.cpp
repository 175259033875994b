// Port properties of the ZYN47 board I/O IP: fixed bits of two control
// words for every port but CLK, which the system manager serves.
#include "LogHelpers.h"
#include "ZYNTraceLogger.h"
#include "gen4/ZYN47_TopLevelIo.h"

using LogHelpers::Stringify;

namespace {
constexpr unsigned kControl = 80;
// The same register holds the spread-spectrum delay in bits 2 to 11. GPIOC uses bit 0 and PXIE
// bits 12 to 15, so every write here must leave the other bits alone.
constexpr unsigned kControl2 = 84;
constexpr unsigned Mask(unsigned n) { return 1u << n; }
// Six pairs cover pins 0 to 11.
constexpr int kGpioAPairs = 6;
// Pins 0 to 3 are inputs and 4 to 6 are outputs; only the outputs have control bits.
constexpr int kGpioBPins = 7;

std::string PxiePin(int pin) { return Stringify(ZYNPinPxie(pin)); }
} // namespace

// User logic is tested first and wins over the direction; it sets the output and user-logic bits
// and leaves termination as it was. The other cases write all three bits at once, so no
// half-changed state appears. For TRIG, with bits 4, 5 and 18, user logic sets 0x40020, an output
// 0x30, a 50 ohm input 0x10 and a high impedance input none. An invalid direction is refused
// before anything is written.
int ZYN47_TopLevelIo::SetSingle(const SinglePin& bits, ZYNPortParameters const& parameters) {
  const ZYNPortParametersPin& p = parameters.pin[0];
  const unsigned t = Mask(bits.termination), o = Mask(bits.output), u = Mask(bits.user_logic);
  if (p.function == ZYN_FUNCTION_USER_LOGIC)
    return WriteRegister(0, kControl, ~(o | u), o | u);
  if (p.direction == ZYN_DIRECTION_OUT)
    return WriteRegister(0, kControl, ~(t | o | u), t | o);
  if (p.direction == ZYN_DIRECTION_IN)
    return WriteRegister(0, kControl, ~(t | o | u), p.input_impedance == ZYN_IMPEDANCE_50_OHM ? t : 0u);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid direction '%s' for port %s.\n", Stringify(p.direction).c_str(),
                      bits.label);
  return -1;
}

// The termination bit is decisive: without it the pin reads as a high impedance input, even if the
// output bit is set. For TRIG, 0x30 reads as a 50 ohm output, while 0x40020 reads as user logic
// with a high impedance input. The function is written only when the user-logic bit is set, so the
// caller must preset it to the value wanted otherwise.
int ZYN47_TopLevelIo::GetSingle(const SinglePin& bits, ZYNPortParameters& parameters) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, kControl, v))
    return rc;
  ZYNPortParametersPin& p = parameters.pin[0];
  if (v & Mask(bits.user_logic))
    p.function = ZYN_FUNCTION_USER_LOGIC;
  if (v & Mask(bits.termination)) {
    p.input_impedance = ZYN_IMPEDANCE_50_OHM;
    p.direction = (v & Mask(bits.output)) ? ZYN_DIRECTION_OUT : ZYN_DIRECTION_IN;
  } else {
    p.input_impedance = ZYN_IMPEDANCE_HIGH;
    p.direction = ZYN_DIRECTION_IN;
  }
  return 0;
}

// Checks the request without reading the device. The impedance counts only for inputs, since
// SetSingle ignores it for outputs and user logic.
int ZYN47_TopLevelIo::ValidateSingle(const SinglePin& bits, ZYNPortParameters const& parameters) {
  const ZYNPortParametersPin& p = parameters.pin[0];
  if (p.function == ZYN_FUNCTION_USER_LOGIC || p.direction == ZYN_DIRECTION_OUT)
    return 0;
  if (p.direction == ZYN_DIRECTION_IN) {
    if (p.input_impedance == ZYN_IMPEDANCE_50_OHM || p.input_impedance == ZYN_IMPEDANCE_HIGH)
      return 0;
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid input impedance '%s' for port %s.\n",
                        Stringify(p.input_impedance).c_str(), bits.label);
    return -1;
  }
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid direction '%s' for port %s.\n", Stringify(p.direction).c_str(),
                      bits.label);
  return -1;
}

namespace {
// The order is termination, output, user logic, as in SinglePin. An output on SYNC therefore sets
// bits 6 and 7, or 0xC0.
constexpr unsigned kTrigBits[] = {4, 5, 18};
constexpr unsigned kSyncBits[] = {6, 7, 19};
} // namespace

// Turns the helper's 0 into 400 and passes other codes on; the next five methods do the same with
// their own bits.
int ZYN47_TopLevelIo::SetPortParametersTrig(ZYNPortParameters const& p) {
  const int rc = SetSingle({kTrigBits[0], kTrigBits[1], kTrigBits[2], "TRIG"}, p);
  return rc != 0 ? rc : 400;
}
int ZYN47_TopLevelIo::GetPortParametersTrig(ZYNPortParameters& p) {
  const int rc = GetSingle({kTrigBits[0], kTrigBits[1], kTrigBits[2], "TRIG"}, p);
  return rc != 0 ? rc : 400;
}
int ZYN47_TopLevelIo::ValidatePortParametersTrig(ZYNPortParameters const& p) {
  const int rc = ValidateSingle({kTrigBits[0], kTrigBits[1], kTrigBits[2], "TRIG"}, p);
  return rc != 0 ? rc : 400;
}
int ZYN47_TopLevelIo::SetPortParametersSync(ZYNPortParameters const& p) {
  const int rc = SetSingle({kSyncBits[0], kSyncBits[1], kSyncBits[2], "SYNC"}, p);
  return rc != 0 ? rc : 400;
}
int ZYN47_TopLevelIo::GetPortParametersSync(ZYNPortParameters& p) {
  const int rc = GetSingle({kSyncBits[0], kSyncBits[1], kSyncBits[2], "SYNC"}, p);
  return rc != 0 ? rc : 400;
}
int ZYN47_TopLevelIo::ValidatePortParametersSync(ZYNPortParameters const& p) {
  const int rc = ValidateSingle({kSyncBits[0], kSyncBits[1], kSyncBits[2], "SYNC"}, p);
  return rc != 0 ? rc : 400;
}

// GPIOA pins come in pairs (2k, 2k + 1) that share one output bit and one
// user-logic bit; the pair follows its even pin.
int ZYN47_TopLevelIo::SetPortParametersGpioA(ZYNPortParameters const& parameters) {
  // Pair 2, for example, takes its settings from pin 4 and uses output bit 10 and user-logic bit
  // 22. The odd pin is not looked at, which is why validation demands that both agree. The pairs
  // are written one by one, so a failed write leaves the earlier pairs already changed.
  for (int k = 0; k < kGpioAPairs; ++k) {
    const ZYNPortParametersPin& p = parameters.pin[2 * k];
    const unsigned output = Mask(8 + k), user_logic = Mask(20 + k);
    int rc = 0;
    // Handing a pair to user logic leaves its output bit untouched; taking it back clears the
    // user-logic bit and sets the direction in one write.
    if (p.function == ZYN_FUNCTION_USER_LOGIC)
      rc = WriteRegister(0, kControl, ~user_logic, user_logic);
    else
      rc = WriteRegister(0, kControl, ~(output | user_logic), p.direction == ZYN_DIRECTION_OUT ? output : 0u);
    if (rc)
      return rc;
  }
  return 400;
}

int ZYN47_TopLevelIo::GetPortParametersGpioA(ZYNPortParameters& parameters) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, kControl, v))
    return rc;
  // Both pins of a pair receive the same values. A word of 0x400400 has bits 22 and 10 set and so
  // reports pins 4 and 5 as user logic outputs. As with the single pins, the function is left
  // alone when its bit is clear.
  for (int k = 0; k < kGpioAPairs; ++k)
    for (int pin = 2 * k; pin <= 2 * k + 1; ++pin) {
      if (v & Mask(20 + k))
        parameters.pin[pin].function = ZYN_FUNCTION_USER_LOGIC;
      parameters.pin[pin].direction = (v & Mask(8 + k)) ? ZYN_DIRECTION_OUT : ZYN_DIRECTION_IN;
    }
  return 400;
}

// Checks pairs first, then single pins. A pair with mixed functions ends the check at once, while
// other faults only mark the result so that each gets its message.
int ZYN47_TopLevelIo::ValidatePortParametersGpioA(ZYNPortParameters const& parameters) {
  int result = 400;
  for (int k = 0; k < kGpioAPairs; ++k) {
    const ZYNPortParametersPin& even = parameters.pin[2 * k];
    const ZYNPortParametersPin& odd = parameters.pin[2 * k + 1];
    const bool even_ul = even.function == ZYN_FUNCTION_USER_LOGIC;
    const bool odd_ul = odd.function == ZYN_FUNCTION_USER_LOGIC;
    if (even_ul != odd_ul) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "User logic access for GPIOA can only be set in pairs. Invalid function combination for "
                          "pin %d and %d.\n",
                          2 * k, 2 * k + 1);
      return -1;
    }
    // The direction need not match when both pins belong to user logic, because the set method
    // does not use it then.
    if (!even_ul && even.direction != odd.direction) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "GPIOA pin %d and %d must have the same direction.\n", 2 * k,
                          2 * k + 1);
      result = -1;
    }
  }
  for (int pin = 0; pin < 2 * kGpioAPairs; ++pin) {
    const ZYNPortParametersPin& p = parameters.pin[pin];
    if (p.function == ZYN_FUNCTION_USER_LOGIC || p.direction == ZYN_DIRECTION_OUT)
      continue;
    if (p.direction == ZYN_DIRECTION_IN) {
      // GPIOA has no termination bit, so an input can only be high impedance.
      if (p.input_impedance != ZYN_IMPEDANCE_HIGH) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid input impedance '%s' for port GPIOA, pin %d.\n",
                            Stringify(p.input_impedance).c_str(), pin);
        result = -1;
      }
      continue;
    }
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid direction '%s' for port GPIOA, pin %d.\n",
                        Stringify(p.direction).c_str(), pin);
    result = -1;
  }
  return result;
}

// Pins 4, 5 and 6 map to bits 26, 27 and 28. With only pin 5 on user logic the word is 0x8000000,
// and the other two bits are cleared by the same write. Settings for pins 0 to 3 are ignored, as
// they have nothing to set.
int ZYN47_TopLevelIo::SetPortParametersGpioB(ZYNPortParameters const& parameters) {
  unsigned word = 0;
  for (int pin = 4; pin < kGpioBPins; ++pin)
    if (parameters.pin[pin].function == ZYN_FUNCTION_USER_LOGIC)
      word |= Mask(26 + pin - 4);
  if (int rc = WriteRegister(0, kControl, ~(Mask(26) | Mask(27) | Mask(28)), word))
    return rc;
  return 400;
}

// Reports only the function of pins 4 to 6. Directions, impedances and the input pins keep
// whatever the caller had stored.
int ZYN47_TopLevelIo::GetPortParametersGpioB(ZYNPortParameters& parameters) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, kControl, v))
    return rc;
  for (int pin = 4; pin < kGpioBPins; ++pin)
    if (v & Mask(26 + pin - 4))
      parameters.pin[pin].function = ZYN_FUNCTION_USER_LOGIC;
  return 400;
}

// Directions are fixed by pin number, so this confirms the request rather than allowing a choice:
// pin 2 must be a 100 ohm input and pin 5 an output. Pins on user logic are skipped, and all
// faults are logged before -1 is returned.
int ZYN47_TopLevelIo::ValidatePortParametersGpioB(ZYNPortParameters const& parameters) {
  int result = 400;
  for (int pin = 0; pin < kGpioBPins; ++pin) {
    const ZYNPortParametersPin& p = parameters.pin[pin];
    if (p.function == ZYN_FUNCTION_USER_LOGIC)
      continue;
    const ZYNDirection wanted = pin < 4 ? ZYN_DIRECTION_IN : ZYN_DIRECTION_OUT;
    if (p.direction != wanted) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid direction '%s' for port GPIOB, pin %d.\n",
                          Stringify(p.direction).c_str(), pin);
      result = -1;
    }
    if (pin < 4 && p.input_impedance != ZYN_IMPEDANCE_100_OHM) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid input impedance '%s' for port GPIOB, pin %d.\n",
                          Stringify(p.input_impedance).c_str(), pin);
      result = -1;
    }
  }
  return result;
}

// Only the output level can be set. Any nonzero value drives bit 0, so a value of 7 reads back as
// 1.
int ZYN47_TopLevelIo::SetPortParametersGpioC(ZYNPortParameters const& parameters) {
  if (int rc = WriteBit(0, kControl2, 0, parameters.pin[0].value != 0))
    return rc;
  return 400;
}

int ZYN47_TopLevelIo::GetPortParametersGpioC(ZYNPortParameters& parameters) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, kControl2, v))
    return rc;
  parameters.pin[0].value = int(v & 1u);
  return 400;
}

// The port is a plain output, so a different direction, a function or an inversion is refused. The
// set method writes none of these, and without this check they would be dropped silently.
int ZYN47_TopLevelIo::ValidatePortParametersGpioC(ZYNPortParameters const& parameters) {
  const ZYNPortParametersPin& p = parameters.pin[0];
  int result = 400;
  if (p.direction != ZYN_DIRECTION_OUT) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid direction '%s' for port GPIOC.\n",
                        Stringify(p.direction).c_str());
    result = -1;
  }
  if (p.function != ZYN_FUNCTION_INVALID) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid function '%s' for port GPIOC.\n",
                        Stringify(p.function).c_str());
    result = -1;
  }
  if (p.invert_output != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Output can not be inverted for for port GPIOC. Set invert_output to 0.\n");
    return -1;
  }
  return result;
}

// PXIE: pin 4's user logic on the first word; pins 0 and 1 on the second,
// which older IPs lack.
int ZYN47_TopLevelIo::SetPortParametersPxie(ZYNPortParameters const& parameters) {
  // Pin 4 is written first, so a failure on the second word leaves its change in place.
  const auto ul = [&](int pin) { return parameters.pin[pin].function == ZYN_FUNCTION_USER_LOGIC; };
  if (int rc = WriteBit(0, kControl, 29, ul(4)))
    return rc;
  // User logic for pins 0 and 1 goes to bits 12 and 13 and their output directions to 14 and 15.
  // User logic on pin 0 with pin 1 as an output gives 0x9000. An IP before 1.2 skips this write
  // and the call still returns 400.
  if (IpVersionGreaterOrEqual(1, 2)) {
    const unsigned word = (ul(0) ? Mask(12) : 0u) | (ul(1) ? Mask(13) : 0u) |
                          (parameters.pin[0].direction == ZYN_DIRECTION_OUT ? Mask(14) : 0u) |
                          (parameters.pin[1].direction == ZYN_DIRECTION_OUT ? Mask(15) : 0u);
    if (int rc = WriteRegister(0, kControl2, ~(Mask(12) | Mask(13) | Mask(14) | Mask(15)), word))
      return rc;
  }
  return 400;
}

int ZYN47_TopLevelIo::GetPortParametersPxie(ZYNPortParameters& parameters) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, kControl, v))
    return rc;
  // This bit must be tested before the second read, which reuses v for the other control word.
  if (v & Mask(29))
    parameters.pin[4].function = ZYN_FUNCTION_USER_LOGIC;
  if (IpVersionGreaterOrEqual(1, 2)) {
    if (int rc = ReadRegister(0, kControl2, v))
      return rc;
    // On an IP before 1.2 this loop is not reached, and pins 0 and 1 keep the caller's function
    // and direction.
    for (int pin = 0; pin < 2; ++pin) {
      if (v & Mask(12 + pin))
        parameters.pin[pin].function = ZYN_FUNCTION_USER_LOGIC;
      parameters.pin[pin].direction = (v & Mask(14 + pin)) ? ZYN_DIRECTION_OUT : ZYN_DIRECTION_IN;
    }
  }
  return 400;
}

// Faults are collected in result through the two lambdas, so one call logs all of them. A
// user-logic pin skips its own checks, and pin 2 is not examined at all.
int ZYN47_TopLevelIo::ValidatePortParametersPxie(ZYNPortParameters const& parameters) {
  int result = 400;
  const auto direction_fault = [&](int pin) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid direction '%s' for port PXIE, pin '%s' (%d).\n",
                        Stringify(parameters.pin[pin].direction).c_str(), PxiePin(pin).c_str(), pin);
    result = -1;
  };
  const auto impedance_fault = [&](int pin) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid input impedance '%s' for port PXIE, pin '%s' (%d).\n",
                        Stringify(parameters.pin[pin].input_impedance).c_str(), PxiePin(pin).c_str(), pin);
    result = -1;
  };
  const auto ul = [&](int pin) { return parameters.pin[pin].function == ZYN_FUNCTION_USER_LOGIC; };
  // Pin 3 can only be a 100 ohm input; the set method has no bits for it.
  if (!ul(3)) {
    if (parameters.pin[3].input_impedance != ZYN_IMPEDANCE_100_OHM)
      impedance_fault(3);
    if (parameters.pin[3].direction != ZYN_DIRECTION_IN)
      direction_fault(3);
  }
  if (!ul(4) && parameters.pin[4].direction != ZYN_DIRECTION_OUT)
    direction_fault(4);
  for (int pin = 0; pin < 2; ++pin) {
    if (ul(pin))
      continue;
    const ZYNPortParametersPin& p = parameters.pin[pin];
    if (p.direction == ZYN_DIRECTION_OUT) {
      // Older IPs have no direction bits for pins 0 and 1, so an output is refused here rather
      // than ignored later by the set method.
      if (!IpVersionGreaterOrEqual(1, 2)) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                            "Unsupported direction '%s' for port PXIE, pin '%s' (%d). Requires %s v1.2 or later.\n",
                            Stringify(p.direction).c_str(), PxiePin(pin).c_str(), pin, GetModuleName().c_str());
        result = -1;
      }
    } else if (p.direction != ZYN_DIRECTION_IN) {
      direction_fault(pin);
    }
    // Unlike the other ports, the impedance is checked for outputs as well as inputs.
    if (p.input_impedance != ZYN_IMPEDANCE_HIGH)
      impedance_fault(pin);
  }
  return result;
}

// Chooses the port by parameters.id and returns that method's result, 400 for success. An unknown
// id is logged and gives -1 without any register access.
int ZYN47_TopLevelIo::SetPortParameters(ZYNPortParameters const& parameters) {
  switch (parameters.id) {
  case ZYN_PARAMETER_ID_PORT_TRIG:
    return SetPortParametersTrig(parameters);
  case ZYN_PARAMETER_ID_PORT_SYNC:
    return SetPortParametersSync(parameters);
  // CLK succeeds without touching a register. ZYN47::SetPortParametersClk depends on this 400 to
  // go on to the system manager.
  case ZYN_PARAMETER_ID_PORT_CLK:
    return 400;
  case ZYN_PARAMETER_ID_PORT_GPIOA:
    return SetPortParametersGpioA(parameters);
  case ZYN_PARAMETER_ID_PORT_GPIOB:
    return SetPortParametersGpioB(parameters);
  case ZYN_PARAMETER_ID_PORT_GPIOC:
    return SetPortParametersGpioC(parameters);
  case ZYN_PARAMETER_ID_PORT_PXIE:
    return SetPortParametersPxie(parameters);
  default:
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Cannot set the properties of port with ID '%s'.\n",
                        Stringify(ZYNParameterId(parameters.id)).c_str());
    return -1;
  }
}

// Since only some fields are filled in, the caller should pass a structure that already holds
// sensible values for the port.
int ZYN47_TopLevelIo::GetPortParameters(ZYNParameterId id, ZYNPortParameters& parameters) {
  switch (id) {
  case ZYN_PARAMETER_ID_PORT_TRIG:
    return GetPortParametersTrig(parameters);
  case ZYN_PARAMETER_ID_PORT_SYNC:
    return GetPortParametersSync(parameters);
  // Leaves parameters untouched, so the CLK values already read from the system manager survive
  // this call.
  case ZYN_PARAMETER_ID_PORT_CLK:
    return 400;
  case ZYN_PARAMETER_ID_PORT_GPIOA:
    return GetPortParametersGpioA(parameters);
  case ZYN_PARAMETER_ID_PORT_GPIOB:
    return GetPortParametersGpioB(parameters);
  case ZYN_PARAMETER_ID_PORT_GPIOC:
    return GetPortParametersGpioC(parameters);
  case ZYN_PARAMETER_ID_PORT_PXIE:
    return GetPortParametersPxie(parameters);
  default:
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Cannot get the properties of port with ID '%s'.\n",
                        Stringify(id).c_str());
    return -1;
  }
}

// Call this before SetPortParameters: the set methods check little themselves, and several ignore
// settings they cannot apply.
int ZYN47_TopLevelIo::ValidatePortParameters(ZYNPortParameters const& parameters) {
  switch (parameters.id) {
  case ZYN_PARAMETER_ID_PORT_TRIG:
    return ValidatePortParametersTrig(parameters);
  case ZYN_PARAMETER_ID_PORT_SYNC:
    return ValidatePortParametersSync(parameters);
  // There is nothing to check at board level; direction and impedance of CLK are judged by the
  // system manager.
  case ZYN_PARAMETER_ID_PORT_CLK:
    return 400;
  case ZYN_PARAMETER_ID_PORT_GPIOA:
    return ValidatePortParametersGpioA(parameters);
  case ZYN_PARAMETER_ID_PORT_GPIOB:
    return ValidatePortParametersGpioB(parameters);
  case ZYN_PARAMETER_ID_PORT_GPIOC:
    return ValidatePortParametersGpioC(parameters);
  case ZYN_PARAMETER_ID_PORT_PXIE:
    return ValidatePortParametersPxie(parameters);
  default:
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Cannot validate the properties of port with ID '%s'.\n",
                        Stringify(ZYNParameterId(parameters.id)).c_str());
    return -1;
  }
}

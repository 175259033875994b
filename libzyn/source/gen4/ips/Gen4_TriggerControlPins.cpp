// The function each output pin carries (4-bit code, invert and value bits)
// and the levels the pins read back.
#include "gen4/ips/Gen4_TriggerControl.h"

#include "LogHelpers.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_PortLayout.h"
#include "gen4/ips/Gen4_LogCall.h"

using LogHelpers::Stringify;

namespace {
// Register offsets, all used with page 0. GPIOA codes span two registers, 0x60 for pins 0 to 7 and
// 0x64 for pins 8 to 11, hence the kGpioACodes + 4 below. kLevels and kLevels2 are only read here;
// SetPortProperties writes the others.
constexpr unsigned kLevels = 0x50, kPins = 0x54, kGpioB = 0x58, kGpioAControl = 0x5C, kGpioACodes = 0x60, kPxie = 0x8C,
                   kGpioBCodes = 0x9C, kGpioC = 0xA0, kGpioCCodes = 0xA4, kLevels2 = 0xA8;
// GPIOA control keeps the invert bits at 0 to 11 and the value bits at 12 to 23. A pin 12 would
// put its invert bit on the value bit of pin 0.
constexpr int kMaxGpioAPin = 11;
constexpr int kMaxCode = 15; // the code field is 4 bits wide

// A pin whose code, invert and value bits sit side by side in one register:
// code at shift, invert at shift + 4, value at shift + 5.
struct PinGroup {
  unsigned offset;
  unsigned shift;
  // The level may be read from another register than the one that holds the pin's fields.
  unsigned level_offset;
  unsigned level_bit;
};

// TRIG, SYNC and the PXIe pins 0, 1 and 4; false for any other pin.
bool GroupOf(ZYNPort port, int pin, PinGroup& group) {
  // Three groups share kPins without overlap: TRIG has bits 0 to 5, SYNC 6 to 11 and PXIe pin 4
  // bits 12 to 17. The pin number is not looked at for TRIG and SYNC, so callers validate it
  // first.
  if (port == ZYN_PORT_TRIG)
    group = {kPins, 0, kLevels, 0};
  else if (port == ZYN_PORT_SYNC)
    group = {kPins, 6, kLevels, 1};
  else if (port == ZYN_PORT_PXIE && pin == 0)
    group = {kPxie, 0, kLevels, 19};
  else if (port == ZYN_PORT_PXIE && pin == 1)
    group = {kPxie, 6, kLevels, 20};
  else if (port == ZYN_PORT_PXIE && pin == 4)
    group = {kPins, 12, kPins, 17}; // reads back the value written
  else
    return false;
  return true;
}

// Where an output pin of GPIOB or GPIOC keeps its code, and its invert and
// value bits in the control register; false when a field would leave its
// register.
struct OutputFields {
  unsigned code_offset, code_shift, control, invert_bit, value_bit;
};

// Fields are packed by output index o, not by pin number: the invert bit is at o and the value bit
// at o + f, behind the f invert bits. With f = 6, output 2 has invert at bit 2, value at bit 8 and
// its code at bits 8 to 11 of the code register.
bool OutputFieldsOf(const Gen4_PortLayout::Port& layout, bool gpiob, int pin, OutputFields& fields) {
  const unsigned o = unsigned(layout.OutputPinIndex(pin)), f = unsigned(layout.NumberOfOutputPins());
  fields = {kGpioCCodes, 4 * o, kGpioC, o, o + f};
  if (gpiob) {
    fields.control = kGpioB;
    // Up to four GPIOB outputs keep their codes in the control register itself, above the 2 * f
    // invert and value bits. With f = 4, output 3 gets shift 4 * 3 + 8 = 20, so bits 20 to 23.
    // More outputs use a separate code register.
    if (f <= 4)
      fields.code_offset = kGpioB, fields.code_shift = 4 * o + 2 * f;
    else
      fields.code_offset = kGpioBCodes;
  }
  // Output 7 at shift 28 ends exactly at bit 31; output 8 at shift 32 would end at bit 35.
  // Shifting a 32-bit value that far is undefined, so callers must not use the fields after false.
  return fields.code_shift + 3 <= 31 && o + f <= 31;
}

bool DecodeFunction(unsigned code, ZYNFunction& function) {
  static const ZYNFunction kDecoded[] = {
      ZYN_FUNCTION_INVALID,
      ZYN_FUNCTION_GPIO,
      ZYN_FUNCTION_PULSE_GENERATOR0,
      ZYN_FUNCTION_PULSE_GENERATOR1,
      ZYN_FUNCTION_PULSE_GENERATOR2,
      ZYN_FUNCTION_PULSE_GENERATOR3,
      ZYN_FUNCTION_PATTERN_GENERATOR0,
      ZYN_FUNCTION_PATTERN_GENERATOR1,
      ZYN_FUNCTION_DAISY_CHAIN,
  };
  // The table covers codes 0 to 8. Codes 9 to 15 fit the 4-bit field but name no function; they
  // return false and leave the output argument untouched.
  if (code >= sizeof kDecoded / sizeof kDecoded[0])
    return false;
  function = kDecoded[code];
  return true;
}
} // namespace

// A port missing from the layout is logged as an internal error, while a missing pin is refused
// silently, so the caller has to report it.
int Gen4_TriggerControl::ValidatePin(ZYNPort port, int pin) {
  if (!m_layout.HasPort(port)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Unrecognized port %s (%d) (internal error).\n", Stringify(port).c_str(), int(port));
    return -1;
  }
  return m_layout.GetPort(port).HasPin(pin) ? 0 : -1;
}

// An input-only pin gives -1 without a message, which lets ValidatePortProperties use this as a
// plain question and still accept ZYN_FUNCTION_INVALID.
int Gen4_TriggerControl::ValidateOutputPin(ZYNPort port, int pin) {
  if (ValidatePin(port, pin) != 0)
    return -1;
  return m_layout.GetPort(port).GetPin(pin).output ? 0 : -1;
}

// Asks the layout directly instead of going through ValidatePin, so a device without GPIOB answers
// false and logs no error.
bool Gen4_TriggerControl::IsGpioBInputPin(int pin) {
  if (!m_layout.HasPort(ZYN_PORT_GPIOB) || !m_layout.GetPort(ZYN_PORT_GPIOB).HasPin(pin))
    return false;
  return m_layout.GetPort(ZYN_PORT_GPIOB).GetPin(pin).input;
}

bool Gen4_TriggerControl::IsGpioBOutputPin(int pin) {
  if (!m_layout.HasPort(ZYN_PORT_GPIOB) || !m_layout.GetPort(ZYN_PORT_GPIOB).HasPin(pin))
    return false;
  return m_layout.GetPort(ZYN_PORT_GPIOB).GetPin(pin).output;
}

int Gen4_TriggerControl::ValidatePortProperties(ZYNPort port, int pin, ZYNFunction function) {
  int code = -1;
  return ValidatePortProperties(port, pin, function, code);
}

// On success, code is either the value for the pin's 4-bit field or -1, meaning the combination is
// allowed but nothing is to be written. It is set to -1 before the checks, so a refusal after that
// point also leaves -1.
int Gen4_TriggerControl::ValidatePortProperties(ZYNPort port, int pin, ZYNFunction function, int& code) {
  if (!EnsureEnumerated())
    return -8;
  code = -1;
  // Accepted before the port and pin are looked at, so this function passes for any pin and leaves
  // its registers alone.
  if (function == ZYN_FUNCTION_USER_LOGIC)
    return 0;
  if (ValidateOutputPin(port, pin) != 0) {
    // A pin that cannot be an output has no function to select, so ZYN_FUNCTION_INVALID is the one
    // remaining value it accepts.
    if (function == ZYN_FUNCTION_INVALID)
      return 0;
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid function %s (%d) for port %s (%d), pin %d. Must be set to ZYN_FUNCTION_INVALID.\n",
                        Stringify(function).c_str(), int(function), Stringify(port).c_str(), int(port), pin);
    return -1;
  }
  int nof_pulse_generators = 0, nof_pattern_generators = 0;
  GEN4_LOG_CALL(GetNofPulseGenerators(nof_pulse_generators));
  GEN4_LOG_CALL(GetNofPatternGenerators(nof_pattern_generators));
  const Gen4_PortLayout::Port::Pin& entry = m_layout.GetPort(port).GetPin(pin);
  int mapped = -1;
  // An empty function list puts no restriction on the pin; the generator counts and the version
  // check below still apply.
  if (entry.functions.empty() || entry.HasFunction(function)) {
    switch (function) {
    case ZYN_FUNCTION_INVALID:
      mapped = 0;
      break;
    case ZYN_FUNCTION_GPIO:
      mapped = 1;
      break;
    case ZYN_FUNCTION_PULSE_GENERATOR0:
    case ZYN_FUNCTION_PULSE_GENERATOR1:
    case ZYN_FUNCTION_PULSE_GENERATOR2:
    case ZYN_FUNCTION_PULSE_GENERATOR3: {
      // Relies on the four pulse generator functions having consecutive enum values. With two
      // generators present, ZYN_FUNCTION_PULSE_GENERATOR2 gives i = 2, which is not below 2, so
      // mapped stays -1 and the function is refused.
      const int i = int(function) - int(ZYN_FUNCTION_PULSE_GENERATOR0);
      if (i < nof_pulse_generators)
        mapped = 2 + i;
      break;
    }
    case ZYN_FUNCTION_PATTERN_GENERATOR0:
      if (nof_pattern_generators >= 1)
        mapped = nof_pulse_generators + 2;
      break;
    case ZYN_FUNCTION_PATTERN_GENERATOR1:
      if (nof_pattern_generators >= 2)
        mapped = nof_pulse_generators + 3;
      break;
    case ZYN_FUNCTION_DAISY_CHAIN:
      // On an older block mapped stays -1, so the general error below follows this more specific
      // one.
      if (IpVersionGreaterOrEqual(1, 2))
        mapped = nof_pulse_generators + 4;
      else
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Port function %s (%d) requires %s v1.2 or later.\n",
                            Stringify(function).c_str(), int(function), GetModuleName().c_str());
      break;
    default:
      break;
    }
  }
  if (mapped < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid function: %s (%d) for port %s.\n", Stringify(function).c_str(),
                        int(function), Stringify(port).c_str());
    return -1;
  }
  // More pulse generators than the code field can follow would spill the
  // code into the pin's invert and value bits.
  if (mapped > kMaxCode) {
    // For example, 12 pulse generators would give the daisy chain code 12 + 4 = 16, whose set bit
    // is the pin's invert bit.
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "Internal error.\n");
    return -9;
  }
  code = mapped;
  return 0;
}

int Gen4_TriggerControl::SetPortProperties(ZYNPort port, int pin, ZYNFunction function, int invert_output, int value) {
  int code = -1;
  if (int rc = ValidatePortProperties(port, pin, function, code))
    return rc;
  // Validation passed but there is no code to store, so the call succeeds without touching a
  // register.
  if (code < 0)
    return 0;
  const unsigned invert = invert_output != 0 ? 1u : 0u, level = value != 0 ? 1u : 0u;
  PinGroup group;
  // One write covers all six bits of the pin, and the mask has zeros on those bits alone. For
  // SYNC, code 1 with invert 0 and value 1 is 0x21 << 6 = 0x840.
  if (GroupOf(port, pin, group))
    return WriteRegister(0, group.offset, ~(0x3Fu << group.shift),
                         (unsigned(code) | invert << 4 | level << 5) << group.shift);
  switch (port) {
  case ZYN_PORT_PXIE:
    // The other PXIe pins have no function fields: nothing to write.
    return 0;
  case ZYN_PORT_GPIOA: {
    if (pin < 0 || pin > kMaxGpioAPin)
      break;
    // Eight 4-bit codes fill a register, so pin 9 uses the second one at shift 4. Its invert and
    // value bits are 9 and 21 of the control register.
    const unsigned shift = 4u * unsigned(pin % 8);
    if (int rc = WriteRegister(0, pin < 8 ? kGpioACodes : kGpioACodes + 4, ~(0xFu << shift), unsigned(code) << shift))
      return rc;
    const unsigned bits = (1u << pin) | (1u << (pin + 12));
    return WriteRegister(0, kGpioAControl, ~bits, invert << pin | level << (pin + 12));
  }
  case ZYN_PORT_GPIOB:
  case ZYN_PORT_GPIOC: {
    OutputFields at;
    if (!OutputFieldsOf(m_layout.GetPort(port), port == ZYN_PORT_GPIOB, pin, at))
      break;
    // Code and level bits go out in two writes with separate masks, even when a small GPIOB keeps
    // both in one register. The second is skipped if the first fails.
    if (int rc = WriteRegister(0, at.code_offset, ~(0xFu << at.code_shift), unsigned(code) << at.code_shift))
      return rc;
    const unsigned bits = (1u << at.invert_bit) | (1u << at.value_bit);
    return WriteRegister(0, at.control, ~bits, invert << at.invert_bit | level << at.value_bit);
  }
  default:
    break;
  }
  m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "Internal error.\n");
  return -9;
}

int Gen4_TriggerControl::GetPortProperties(ZYNPort port, int pin, ZYNFunction& function, int& invert_output,
                                           int& value) {
  // Checks only that the pin exists, not that it is an output, because the level of an input pin
  // can be read too.
  GEN4_LOG_CALL(ValidatePin(port, pin));
  invert_output = 0;
  unsigned code = 0, v = 0;
  // Reads one bit. The output is assigned even when the read fails, so callers must test the
  // return code before using it.
  auto bit = [&](unsigned offset, unsigned b, unsigned& out) {
    unsigned r = 0;
    const int rc = ReadRegister(0, offset, r);
    out = (r >> b) & 1u;
    return rc;
  };
  PinGroup group;
  unsigned level = 0;
  if (GroupOf(port, pin, group)) {
    if (int rc = ReadRegister(0, group.offset, v))
      return rc;
    code = (v >> group.shift) & 0xFu;
    invert_output = int((v >> (group.shift + 4)) & 1u);
    if (int rc = bit(group.level_offset, group.level_bit, level))
      return rc;
    value = int(level);
  } else if (port == ZYN_PORT_GPIOA) {
    if (pin < 0 || pin > kMaxGpioAPin) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "Internal error.\n");
      return -9;
    }
    if (int rc = ReadRegister(0, pin < 8 ? kGpioACodes : kGpioACodes + 4, v))
      return rc;
    code = (v >> (4 * (pin % 8))) & 0xFu;
    unsigned invert = 0;
    if (int rc = bit(kGpioAControl, unsigned(pin), invert))
      return rc;
    invert_output = int(invert);
    // In kLevels the GPIOA pins follow TRIG, SYNC and PXIe pin 3 at bits 0 to 2, so pins 0 to 11
    // read from bits 3 to 14.
    if (int rc = bit(kLevels, unsigned(pin) + 3, level))
      return rc;
    value = int(level);
  } else if (port == ZYN_PORT_GPIOB || port == ZYN_PORT_GPIOC) {
    const Gen4_PortLayout::Port& layout = m_layout.GetPort(port);
    const Gen4_PortLayout::Port::Pin& entry = layout.GetPin(pin);
    const bool gpiob = port == ZYN_PORT_GPIOB;
    const unsigned i = unsigned(layout.InputPinIndex(pin));
    auto input_level = [&](unsigned& out) {
      // GPIOB inputs 0 to 3 use bits 15 to 18 of kLevels, and bit 19 already belongs to PXIe pin
      // 0. Input 4 therefore continues at bit 4 of kLevels2, while GPIOC starts there at bit 10.
      if (gpiob)
        return i <= 3 ? bit(kLevels, 15 + i, out) : bit(kLevels2, i, out);
      return bit(kLevels2, 10 + i, out);
    };
    // The index is unsigned, so a negative one turns into a huge number and is refused here as
    // well. The limit also keeps the largest shift, 10 + 15 = 25, inside the register.
    if (i > 15) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "Internal error.\n");
      return -9;
    }
    if (entry.output) {
      OutputFields at;
      if (!OutputFieldsOf(layout, gpiob, pin, at)) {
        m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "Internal error.\n");
        return -9;
      }
      if (int rc = ReadRegister(0, at.code_offset, v))
        return rc;
      code = (v >> at.code_shift) & 0xFu;
      if (int rc = ReadRegister(0, at.control, v))
        return rc;
      invert_output = int((v >> at.invert_bit) & 1u);
      value = int((v >> at.value_bit) & 1u);
      // The value bit is what was written. Where the pin can also be sensed, the level read back
      // replaces it.
      if (entry.input || (!gpiob && entry.level_readback)) {
        if (int rc = input_level(level))
          return rc;
        value = int(level);
      }
    } else if (entry.input) {
      if (int rc = input_level(level))
        return rc;
      value = int(level);
    }
  } else if (port == ZYN_PORT_PXIE && pin == 3) {
    // This pin has a level but no function field here, so code stays 0 and decodes to
    // ZYN_FUNCTION_INVALID.
    if (int rc = bit(kLevels, 2, level))
      return rc;
    value = int(level);
  }
  if (!DecodeFunction(code, function)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Read unrecognized port function %d from device (internal error).\n", int(code));
    return -9;
  }
  return 0;
}

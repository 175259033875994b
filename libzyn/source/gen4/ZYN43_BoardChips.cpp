/*
 * Turns the board's clock and protection switches into single pins of one GPIO expander, so that
 * callers ask for a function and never see its pin or polarity. Setters go through Pin, getters
 * through InputPin, and both return 1 or nonzero for success and 0 for failure. Some pins are
 * active low, so a setter and its getter must invert alike. SetDefaults gives the pins their
 * starting levels and directions before the clock system selects its own.
 */
#include "gen4/ZYN43_BoardChips.h"

#include "ZYNTraceLogger.h"

namespace {
// Expander pins.
constexpr unsigned kCrosspointPath = 0, kOvervoltageAfe1 = 2, kOvervoltageAfe2 = 3, kClockBuffer50Ohm = 4,
                   kClockReferenceOut = 5, kPll2Input = 6, kVcxoControl = 7;
} // namespace

int ZYN43_GpioExpander::SetDefaults() {
  // Only GP5 high: the clock reference output is off; GP1 is the one input.
  const int outputs = m_chip.SetOutputs(0x20);
  // The levels are written first, so that pins turning into outputs already drive their defaults.
  // With 0x20, pin 4 is low, which means the 50 ohm buffer is on, and pins 6 and 7 low select mode
  // 1 of the PLL2 input and the VCXO control.
  const int directions = m_chip.SetDirection(0x02);
  return outputs && directions ? 1 : 0;
}

int ZYN43_GpioExpander::EnableClockReferenceCrosspointPath(bool enable) { return Pin(kCrosspointPath, enable); }

int ZYN43_GpioExpander::Enable50OhmClockBuffer(bool enable) {
  // Active low: enabling the buffer drives the pin low.
  const int rc = Pin(kClockBuffer50Ohm, !enable);
  unsigned value = 0;
  // The value read is dropped and the result ignored; success depends on the pin write alone.
  m_chip.ReadInputs(value);
  return rc;
}

int ZYN43_GpioExpander::EnableClockReferenceOut(bool enable) {
  const int rc = Pin(kClockReferenceOut, !enable);
  unsigned value = 0;
  m_chip.ReadInputs(value);
  return rc;
}

int ZYN43_GpioExpander::EnableOvervoltageProtection(unsigned afe, unsigned on) {
  if (afe != 1 && afe != 2) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "EnableOvervoltageProtection", __LINE__,
                               "Invalid AFE number %d\n", int(afe));
    return 0;
  }
  return Pin(afe == 1 ? kOvervoltageAfe1 : kOvervoltageAfe2, on != 0);
}

int ZYN43_GpioExpander::SelectPll2Input(Pll2InputMode mode) {
  if (mode != PLL2_INPUT_MODE_0 && mode != PLL2_INPUT_MODE_1) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SelectPll2Input", __LINE__, "Unknown PLL2 input mode %d\n",
                               int(mode));
    return 0;
  }
  // Mode 0 is the high level and mode 1 the low one, as for the VCXO control.
  return Pin(kPll2Input, mode == PLL2_INPUT_MODE_0);
}

int ZYN43_GpioExpander::SelectVCXOControl(VcxoControlMode mode) {
  if (mode != VCXO_CONTROL_MODE_0 && mode != VCXO_CONTROL_MODE_1) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SelectVCXOControl", __LINE__, "Unknown VCXO control mode %d\n",
                               int(mode));
    return 0;
  }
  return Pin(kVcxoControl, mode == VCXO_CONTROL_MODE_0);
}

int ZYN43_GpioExpander::InputPin(unsigned pin, bool& high) {
  unsigned value = 0;
  if (!m_chip.ReadInputs(value))
    return 0;
  // With value 0x20 and pin 5 the shift leaves 1, so high is true and GetEnableClockReferenceOut
  // reports the output as disabled. On a failed read, high is not written.
  high = ((value >> pin) & 1) != 0;
  return 1;
}

int ZYN43_GpioExpander::GetEnableClockReferenceCrosspointPath(bool& enabled) {
  return InputPin(kCrosspointPath, enabled);
}

int ZYN43_GpioExpander::GetEnable50OhmClockBuffer(bool& enabled) {
  bool high = false;
  if (!InputPin(kClockBuffer50Ohm, high))
    return 0;
  // Inverts the level just as the setter does, so the getter returns what was last enabled.
  enabled = !high;
  return 1;
}

int ZYN43_GpioExpander::GetEnableClockReferenceOut(bool& enabled) {
  bool high = false;
  if (!InputPin(kClockReferenceOut, high))
    return 0;
  enabled = !high;
  return 1;
}

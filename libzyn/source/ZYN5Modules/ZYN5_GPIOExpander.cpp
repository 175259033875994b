/*
 * Turns board requests such as clock routing, ADC power and input choice into pin levels on two
 * I2C expanders. Init stores the board configuration, which decides the pins, their polarity and
 * which requests are supported, and then calls Reset to set a defined start state. The setters
 * write through Pins, one pin after the other, and return 1 on success and 0 on failure.
 */
#include "ZYN5Modules/ZYN5_GPIOExpander.h"

#include "ZYNTraceLogger.h"

#define GPIO_ERROR(fn, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, __VA_ARGS__)
#define NEEDS_INIT   \
  if (!m_initialized) \
  return 0

namespace {
constexpr unsigned int kBus = 0;
// Expander B's directions after Reset per configuration (1 = input).
constexpr unsigned int kDirectionB[3] = {0xC0, 0xEF, 0x00};
} // namespace

ZYN5_GPIOExpander::ZYN5_GPIOExpander(GenMod_I2C* i2c, ZYNTraceLogger* logger)
    : m_a(i2c, logger), m_b(i2c, logger), m_logger(logger) {}

// Pins written before a failure keep their new level; nothing is rolled back. SetOutputNum takes
// the level first and the pin second, the reverse of the pair.
int ZYN5_GPIOExpander::Pins(HWMod_MCP23008& e, std::initializer_list<std::pair<unsigned int, bool>> pins) {
  for (const auto& p : pins)
    if (!e.SetOutputNum(p.second ? 1 : 0, p.first))
      return 0;
  return 1;
}

int ZYN5_GPIOExpander::Init(GpioExpanderConfig config) {
  const bool wide_band = config == GPIO_EXPANDER_CONFIG_1;
  const bool known = config == GPIO_EXPANDER_CONFIG_0 || wide_band || config == GPIO_EXPANDER_CONFIG_2;
  if (known && m_a.Init(kBus, wide_band ? 0x24 : 0x26) && m_b.Init(kBus, wide_band ? 0x25 : 0x27)) {
    // Both members must be set before Reset, which returns 0 while uninitialized and picks its
    // pins by configuration.
    m_initialized = true;
    m_config = config;
    if (Reset())
      return 1;
  }
  GPIO_ERROR("Init", "Failed to initialize ZYN5 GPIO expander.\n");
  return 0;
}

int ZYN5_GPIOExpander::Reset() {
  NEEDS_INIT;
  if (!PowerUpAdc(false) || !SetClockConnectorMode(CLOCK_MODE_1))
    return 0;
  // Only configuration 2 has these two signals; elsewhere the calls would log an error and make
  // Reset fail.
  if (m_config == GPIO_EXPANDER_CONFIG_2 &&
      (!EnableWhiteRabbitOffsetClock(false) || !EnableInternalClockRefOutConnector(false)))
    return 0;
  // Directions come last, after the levels have been written. For B, 0xC0 keeps pins 6 and 7 as
  // inputs, 0xEF drives pin 4 alone.
  return m_a.SetDirection(0x00) && m_b.SetDirection(kDirectionB[m_config]);
}

int ZYN5_GPIOExpander::EnableExtrefToCrosspointSwitch(bool on) {
  NEEDS_INIT;
  return Pins(m_a, {{0, on}});
}

int ZYN5_GPIOExpander::EnablePxie10Mhz(bool on) {
  NEEDS_INIT;
  return m_config == GPIO_EXPANDER_CONFIG_2 ? 0 : Pins(m_a, {{1, on}});
}

int ZYN5_GPIOExpander::EnablePxie100Mhz(bool on) {
  NEEDS_INIT;
  return m_config == GPIO_EXPANDER_CONFIG_2 ? 0 : Pins(m_a, {{2, on}});
}

int ZYN5_GPIOExpander::EnablePllClkIn1(bool on) { return Pins(m_a, {{3, on}}); }

int ZYN5_GPIOExpander::PowerUpAdc(bool up) {
  NEEDS_INIT;
  if (m_config == GPIO_EXPANDER_CONFIG_1)
    return Pins(m_b, {{4, up}});
  // These pins are active low: powering down writes 1 to both.
  return Pins(m_b, {{1, !up}, {0, !up}});
}

int ZYN5_GPIOExpander::PowerUpFrontend(bool up) {
  NEEDS_INIT;
  if (m_config == GPIO_EXPANDER_CONFIG_1) {
    if (up)
      return 1;
    GPIO_ERROR("PowerUpFrontend", "This hardware does not support power down of the frontend.\n");
    return 0;
  }
  return Pins(m_b, {{2, !up}, {3, !up}});
}

int ZYN5_GPIOExpander::SelectInput(Input input) {
  NEEDS_INIT;
  if (m_config == GPIO_EXPANDER_CONFIG_1) {
    if (input != INPUT_1)
      return 1;
    GPIO_ERROR("SelectInput", "This hardware does not support single-channel input.\n");
    return 0;
  }
  if (input != INPUT_0 && input != INPUT_1) {
    GPIO_ERROR("SelectInput", "Unknown input %d.\n", int(input));
    return 0;
  }
  // Configuration 2 has the two inputs the other way round.
  const bool b4 = (input == INPUT_1) != (m_config == GPIO_EXPANDER_CONFIG_2);
  // Pins 4 and 5 end up opposite. INPUT_1 sets pin 4 high and pin 5 low in configuration 0, but
  // pin 4 low and pin 5 high in configuration 2.
  return Pins(m_b, {{4, b4}, {5, !b4}});
}

int ZYN5_GPIOExpander::SelectPll2Input(Pll2InputMode mode) {
  NEEDS_INIT;
  switch (mode) {
  case PLL2_INPUT_0:
    return Pins(m_a, {{5, false}, {4, true}});
  case PLL2_INPUT_1:
    return Pins(m_a, {{5, true}, {4, true}});
  case PLL2_INPUT_2:
    return Pins(m_a, {{5, true}, {4, false}});
  }
  GPIO_ERROR("SelectPll2Input", "Unknown PLL2 input mode %d.\n", int(mode));
  return 0;
}

int ZYN5_GPIOExpander::SetClockConnectorMode(ClockMode mode) {
  NEEDS_INIT;
  static constexpr bool kPin6[3] = {true, false, false}, kPin7[3] = {true, true, false};
  // The cast turns a negative mode into a large number, so one comparison guards both ends of the
  // tables.
  if (unsigned(mode) > 2) {
    GPIO_ERROR("SetClockConnectorMode", "Unknown clock connector mode %d.\n", int(mode));
    return 0;
  }
  return Pins(m_a, {{6, kPin6[mode]}, {7, kPin7[mode]}});
}

int ZYN5_GPIOExpander::EnableWhiteRabbitOffsetClock(bool on) {
  NEEDS_INIT;
  if (m_config == GPIO_EXPANDER_CONFIG_2)
    return Pins(m_b, {{6, on}});
  GPIO_ERROR("EnableWhiteRabbitOffsetClock", "This hardware does not have a white rabbit offset clock.\n");
  return 0;
}

int ZYN5_GPIOExpander::EnableInternalClockRefOutConnector(bool enable) {
  NEEDS_INIT;
  // Pin 7 is active low, so enabling drives it to 0.
  if (m_config == GPIO_EXPANDER_CONFIG_2)
    return Pins(m_b, {{7, !enable}});
  GPIO_ERROR("EnableInternalClockRefOutConnector", "This hardware does not have an internal clockref connector.\n");
  return 0;
}

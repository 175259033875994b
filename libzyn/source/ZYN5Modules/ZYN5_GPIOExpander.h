// The two GPIO expanders of the ZYN5 board: clock paths (A) and the analog
// side's power and input choice (B), wired differently per board
// configuration (0 DC-coupled, 1 wide-band, 2 DC-coupled MTCA).
#pragma once

#include "HWModules/HWMod_MCP23008.h"

#include <initializer_list>
#include <utility>

class GenMod_I2C;
class ZYNTraceLogger;

enum GpioExpanderConfig { GPIO_EXPANDER_CONFIG_0 = 0, GPIO_EXPANDER_CONFIG_1 = 1, GPIO_EXPANDER_CONFIG_2 = 2 };

class ZYN5_GPIOExpander {
public:
  enum ClockMode { CLOCK_MODE_0 = 0, CLOCK_MODE_1 = 1, CLOCK_MODE_2 = 2 };
  enum Pll2InputMode { PLL2_INPUT_0 = 0, PLL2_INPUT_1 = 1, PLL2_INPUT_2 = 2 };
  enum Input { INPUT_0 = 0, INPUT_1 = 1 };

  ZYN5_GPIOExpander(GenMod_I2C* i2c, ZYNTraceLogger* logger);
  int Init(GpioExpanderConfig config);
  int Reset();
  int EnableExtrefToCrosspointSwitch(bool on);
  int EnablePxie10Mhz(bool on);
  int EnablePxie100Mhz(bool on);
  int EnablePllClkIn1(bool on);
  int PowerUpAdc(bool up);
  int PowerUpFrontend(bool up);
  int SelectInput(Input input);
  int SelectPll2Input(Pll2InputMode mode);
  int SetClockConnectorMode(ClockMode mode);
  int EnableWhiteRabbitOffsetClock(bool on);
  int EnableInternalClockRefOutConnector(bool enable);

private:
  // Writes pin := value for each pair in order; stops at the first failure.
  static int Pins(HWMod_MCP23008& e, std::initializer_list<std::pair<unsigned int, bool>> pins);

  HWMod_MCP23008 m_a, m_b;
  ZYNTraceLogger* m_logger;
  GpioExpanderConfig m_config = GPIO_EXPANDER_CONFIG_0;
  bool m_initialized = false;
};

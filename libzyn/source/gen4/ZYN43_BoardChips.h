// The ZYN43's chips on its I2C master that board control drives: the GPIO
// expander of the clock routing and the USB Type-C controller.
#pragma once

#include "HWModules/HWMod_HD3SS3220.h"
#include "HWModules/HWMod_MCP23008.h"

class GenMod_I2C;
class ZYNTraceLogger;

// Lets callers name a board function instead of a pin number. The constructor does not apply kBus
// and kAddress; whoever calls Init passes the bus and the address.
class ZYN43_GpioExpander {
public:
  enum Pll2InputMode { PLL2_INPUT_MODE_0 = 0, PLL2_INPUT_MODE_1 = 1 };
  enum VcxoControlMode { VCXO_CONTROL_MODE_0 = 0, VCXO_CONTROL_MODE_1 = 1 };
  static constexpr unsigned kBus = 0;
  static constexpr unsigned kAddress = 32;

  ZYN43_GpioExpander(GenMod_I2C* i2c, ZYNTraceLogger* logger) : m_chip(i2c, logger), m_logger(logger) {}

  // Non-zero for success, as the expander driver.
  int Init(unsigned bus, unsigned address) { return m_chip.Init(bus, address); }
  int SetDefaults();
  int EnableClockReferenceCrosspointPath(bool enable);
  int Enable50OhmClockBuffer(bool enable);
  int EnableClockReferenceOut(bool enable);
  int EnableOvervoltageProtection(unsigned afe, unsigned on);
  int SelectPll2Input(Pll2InputMode mode);
  int SelectVCXOControl(VcxoControlMode mode);
  int GetEnableClockReferenceCrosspointPath(bool& enabled);
  int GetEnable50OhmClockBuffer(bool& enabled);
  int GetEnableClockReferenceOut(bool& enabled);

private:
  // The driver takes the level first and the pin second, the reverse of this helper: Pin(3, true)
  // becomes SetOutputNum(1, 3).
  int Pin(unsigned pin, bool high) { return m_chip.SetOutputNum(high ? 1 : 0, pin); }
  int InputPin(unsigned pin, bool& high);

  HWMod_MCP23008 m_chip;
  // Borrowed, not deleted here, so the logger has to outlive this object.
  ZYNTraceLogger* m_logger;
};

// A thin pass-through: the driver's return values reach the caller unchanged, without the logging
// or translation that other layers add.
class ZYN43_UsbCtrl {
public:
  ZYN43_UsbCtrl(GenMod_I2C* i2c, ZYNTraceLogger* logger) : m_chip(i2c, logger) {}
  int Init(unsigned bus, unsigned address) { return m_chip.Init(bus, address); }
  int GetInterruptStatus(bool& flag) { return m_chip.GetInterruptStatus(flag); }

private:
  HWMod_HD3SS3220 m_chip;
};

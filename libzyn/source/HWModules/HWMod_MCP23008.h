// 8-bit GPIO expander: GPIO, relays and attenuators.
#pragma once

class GenMod_I2C;
class ZYNTraceLogger;

class HWMod_MCP23008 {
public:
  HWMod_MCP23008(GenMod_I2C* i2c, ZYNTraceLogger* logger) : m_i2c(i2c), m_logger(logger) {}

  int Init(unsigned bus, unsigned address);
  int SetDirection(unsigned mask) { return WriteRegister(0x00, mask); }
  int SetPolarity(unsigned mask) { return WriteRegister(0x01, mask); }
  int EnablePullup(unsigned mask) { return WriteRegister(0x06, mask); }
  // Bits set in keep retain their remembered level, the rest come from values: with 0xA5
  // remembered, values 0x01 and keep 0xF0 write 0xA1.
  int SetOutputs(unsigned values, unsigned keep);
  int SetOutputs(unsigned values) { return SetOutputs(values, 0); }
  int SetOutputNum(unsigned value, unsigned pin);
  int ReadInputs(unsigned& value);

private:
  int WriteRegister(unsigned reg, unsigned value);

  GenMod_I2C* m_i2c;
  [[maybe_unused]] ZYNTraceLogger* m_logger;
  unsigned m_address = 0;
  // Last port value written successfully. Init sets it to 0 without writing to the chip.
  unsigned m_outputs = 0;
  unsigned m_bus = 0;
};

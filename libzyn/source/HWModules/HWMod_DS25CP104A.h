// 4 x 4 crosspoint switch routing clock and reference signals.
#pragma once

class GenMod_I2C;
class ZYNTraceLogger;

// Holds the switch state as two register copies, m_select with two bits per output and m_enable
// with one bit per output plus a device bit.
class HWMod_DS25CP104A {
public:
  HWMod_DS25CP104A(GenMod_I2C* i2c, ZYNTraceLogger* logger) : m_i2c(i2c), m_logger(logger) {}

  int Init(unsigned address);
  int ConnectOutput(unsigned output, unsigned input);
  int ConnectAllOutputs(unsigned input);
  int ConnectAllOutputs(unsigned input0, unsigned input1, unsigned input2, unsigned input3);
  int PowerDown(bool down);
  int PowerDownOutput(unsigned output, bool down);

private:
  int WriteSelect();
  int WriteEnable();

  GenMod_I2C* m_i2c;
  [[maybe_unused]] ZYNTraceLogger* m_logger;
  unsigned m_address = 0;
  // Starts at 0 and is not loaded by Init, unlike m_enable.
  unsigned m_select = 0;
  unsigned m_enable = 0;
};

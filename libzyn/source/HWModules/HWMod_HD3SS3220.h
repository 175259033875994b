// USB Type-C port controller.
#pragma once

class GenMod_I2C;
class ZYNTraceLogger;

// Init must succeed first, as the register methods use the bus and address it stores. ReadReg and
// WriteReg take the value first and the register number second.
class HWMod_HD3SS3220 {
public:
  HWMod_HD3SS3220(GenMod_I2C* i2c, ZYNTraceLogger* logger) : m_i2c(i2c), m_logger(logger) {}

  int Init(unsigned bus, unsigned address);
  int ReadReg(unsigned char& value, unsigned char reg);
  int WriteReg(unsigned char value, unsigned char reg);
  int ValidateDevieId();
  int SoftReset();
  int GetInterruptStatus(bool& flag);

private:
  GenMod_I2C* m_i2c;
  [[maybe_unused]] ZYNTraceLogger* m_logger;
  unsigned m_address = 0;
  unsigned m_bus = 0;
};

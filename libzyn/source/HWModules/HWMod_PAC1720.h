// Two-channel current and voltage monitor.
#pragma once

class GenMod_I2C;
class ZYNTraceLogger;

class HWMod_PAC1720 {
public:
  static constexpr unsigned kNameSize = 32;

  HWMod_PAC1720(GenMod_I2C* i2c, ZYNTraceLogger* logger) : m_i2c(i2c), m_logger(logger) {}

  int Init(unsigned address, float resistance1, float resistance2, const char* name1, const char* name2);
  int MeasureCurrent(unsigned channel, float* amperes);
  int MeasureSourceVoltage(unsigned channel, float* volts);
  int LogCurrents();

  const char* Name(unsigned channel) const { return channel == 2 ? m_name2 : m_name1; }

private:
  int ReadPair(unsigned reg, unsigned& high, unsigned& low);

  GenMod_I2C* m_i2c;
  ZYNTraceLogger* m_logger;
  unsigned m_address = 0;
  float m_sense_full_scale = 0.08f;
  float m_resistance1 = 0;
  float m_resistance2 = 0;
  float m_code_divisor = 2047.0f;
  char m_name1[kNameSize] = {};
  char m_name2[kNameSize] = {};
};

// PMBus power converters: telemetry of one converter read through the
// adaptor's PMBus read, and the byte-level commands a regulator driver
// builds on, sent as plain I2C writes and combined write-reads.
#pragma once

class GenMod_I2C;
class ZYNTraceLogger;

class HWMod_PMBus {
public:
  HWMod_PMBus(GenMod_I2C* i2c, ZYNTraceLogger* logger) : m_i2c(i2c), m_logger(logger) {}

  // Longer names are cut to fit.
  int Init(unsigned int address, const char* module_name, const char* rail_name);
  // The linear format: 5-bit exponent over an 11-bit mantissa, both signed.
  static double LinearToDouble(unsigned int word);
  int ReadCommand(unsigned int command, double* value);
  int ReadVOut(double* volts);
  int ReadVIn(double* volts);
  int ReadIOut(double* amperes);
  int ReadTemp1(double* celsius);
  int ReadDutyCycle(double* percent);
  int ReadFrequency(double* khz);
  int LogData();

private:
  GenMod_I2C* m_i2c;
  ZYNTraceLogger* m_logger;
  unsigned int m_address = 0;
  char m_rail_name[32] = {};
  char m_module_name[32] = {};
};

class HWMod_PMBus2 {
public:
  enum PmBusCommand : unsigned char {
    PAGE = 0x00,
    OPERATION = 0x01,
    CLEAR_FAULTS = 0x03,
    WRITE_PROTECT = 0x10,
    STORE_DEFAULT_ALL = 0x11,
    STATUS_BYTE = 0x78,
    STATUS_WORD = 0x79,
    STATUS_VOUT = 0x7A,
    IC_DEVICE_ID = 0xAD,
    MFR_SPECIFIC_D3 = 0xD3,
    MFR_SPECIFIC_D7 = 0xD7,
    MFR_SPECIFIC_DD = 0xDD,
    MFR_SPECIFIC_DE = 0xDE,
    MFR_SPECIFIC_F0 = 0xF0,
    MFR_SPECIFIC_F1 = 0xF1,
  };

  HWMod_PMBus2(GenMod_I2C* i2c, ZYNTraceLogger* logger) : m_i2c(i2c), m_logger(logger) {}

  int Init(unsigned int bus, unsigned int address);
  int Command(PmBusCommand command);
  int WriteByte(PmBusCommand command, unsigned char value);
  int ReadByte(PmBusCommand command, unsigned char& value);
  // The first byte received is the block's length, passed on as it came.
  int BlockRead(PmBusCommand command, unsigned char* data, int length);

protected:
  GenMod_I2C* m_i2c;
  ZYNTraceLogger* m_logger;
  unsigned int m_bus = 0;
  unsigned int m_address = 0;
};

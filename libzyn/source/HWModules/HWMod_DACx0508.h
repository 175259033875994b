// Eight-output DAC of the DACx0508 family (16, 14 or 12 bits, read from the
// chip), 2.5 V full scale; read back and verified, out-of-range codes refused.
#pragma once

class GenMod_SPI;
class ZYNTraceLogger;

class HWMod_DACx0508 {
public:
  HWMod_DACx0508(GenMod_SPI* spi, ZYNTraceLogger* logger, unsigned dac_number)
      : m_spi(spi), m_logger(logger), m_dac_number(dac_number) {}
  ~HWMod_DACx0508() {}

  int Init(unsigned chip_select);
  bool IsInitialized() const { return m_initialized; }
  int ReadRegister(unsigned reg, unsigned* value);
  int WriteRegister(unsigned reg, unsigned value);
  int Reset();
  int GetStatus(bool* flag);
  int GetLimits(double& maximum, double& minimum);
  int VerifyChipID();
  int Setup();
  int SetCode(unsigned output, unsigned code);
  int GetCode(unsigned output, unsigned& code);
  int SetCode16b(unsigned output, unsigned code);
  int GetCode16b(unsigned output, unsigned& code);
  int SetPercentage(unsigned output, double percent);
  int SetDACVoltage(unsigned output, double volts);
  int GetDACVoltage(unsigned output, double& volts);
  int GetNofBits(unsigned& bits);

private:
  // Code for a fraction of 2^resolution, checked in double before it is
  // converted: a negative or NaN fraction has no unsigned code.
  int SetFraction(unsigned output, double fraction, const char* operation, const char* what, double shown);

  GenMod_SPI* m_spi;
  ZYNTraceLogger* m_logger;
  unsigned m_chip_select = 0;
  unsigned m_resolution = 0;
  bool m_initialized = false;
  unsigned m_dac_number;
};

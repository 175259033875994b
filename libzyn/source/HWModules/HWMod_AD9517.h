// Clock generator of the link clocks (point-to-point and Ethernet links):
// PLL dividers for the wanted rate, VCO calibration, lock, and per-output
// dividers and power-down.
#pragma once

class GenMod_SPI;
class ZYNTraceLogger;

class HWMod_AD9517 {
public:
  HWMod_AD9517(GenMod_SPI* spi, ZYNTraceLogger* logger) : m_spi(spi), m_logger(logger) {}

  int Init(unsigned int chip_select, bool long_instruction);
  int Reset();
  int UpdateRegisters();
  int VerifyChipID();
  int Setup(unsigned int output_mask, bool alternative);
  int SetDividers(unsigned int r, unsigned int a, unsigned int b, unsigned int prescaler, unsigned int vco_divider);
  int Calibrate();
  int VerifyVCOCal(bool wait);
  int VerifyLock(bool wait);
  int SetChannelDivider(unsigned int channel, unsigned int divider);
  int PowerDownChannel(unsigned int channel, bool down);
  int PLLReg(unsigned int address, unsigned int value, bool read, unsigned int* read_value);

private:
  // Reads the status register until bit is set: once, or polled.
  int WaitStatus(unsigned int bit, bool wait);

  GenMod_SPI* m_spi;
  ZYNTraceLogger* m_logger;
  unsigned int m_chip_select = 0;
  bool m_long_instruction = false;
};

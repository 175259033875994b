// Dual-output DAC of the DACxx6x family: written only, out-of-range codes
// clamped, the last code of each output remembered, configurable full scale.
#pragma once

class GenMod_SPI;
class ZYNTraceLogger;

// Parameters named outputs are a mask, 1 or 2 for one output and 3 for both, whereas output in the
// getters names a single one, 1 or 2.
class HWMod_DACxx6x {
public:
  HWMod_DACxx6x(GenMod_SPI* spi, ZYNTraceLogger* logger) : m_spi(spi), m_logger(logger) {}
  ~HWMod_DACxx6x() {}

  int Init(unsigned chip_select, unsigned resolution, unsigned internal_reference, unsigned gain_mode,
           double reference_voltage);
  int SetCode16b(unsigned outputs, unsigned code);
  int SetCode(unsigned outputs, unsigned code);
  int GetCode16b(unsigned output, unsigned& code);
  int GetCode(unsigned output, unsigned& code);
  int SetPercentage(unsigned outputs, double percent);
  int GetPercentage(unsigned output, double& percent);
  int SetDACVoltage(unsigned outputs, double volts);
  int GetDACVoltage(unsigned output, double& volts);
  int GetLimits(double& maximum, double& minimum);

private:
  int Send(unsigned char b0, unsigned char b1, unsigned char b2);
  // Highest right-aligned code, 4095 at 12 bits; it needs the resolution stored by Init.
  unsigned Maximum() const { return (1u << m_resolution) - 1; }

  GenMod_SPI* m_spi;
  ZYNTraceLogger* m_logger;
  unsigned m_chip_select = 0;
  unsigned m_resolution = 0;
  // In volts, with the doubling of gain mode 2 already included.
  double m_full_scale = 0;
  // Both remembered codes are kept left-aligned in 16 bits, and stay 0 until a send for that
  // output succeeds.
  unsigned m_code_a = 0;
  unsigned m_code_b = 0;
};

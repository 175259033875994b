// The EV10AQ190 four-core ADC of the ZYN6 board: 16-bit registers at 7-bit
// addresses, the per-core ones reached through the core-select register.
#pragma once

class GenMod_SPI;
class ZYNTraceLogger;

class HWMod_EV10AQ190 {
public:
  static constexpr unsigned kNofCores = 4;
  static constexpr unsigned kMaxChannelConfiguration = 6;

  HWMod_EV10AQ190(GenMod_SPI* spi, ZYNTraceLogger* logger) : m_spi(spi), m_logger(logger) {}

  int Init(unsigned chip_select);
  int RegisterRW(unsigned address, unsigned value, bool read, unsigned* value_read);
  int Reset();
  int Setup();
  int VerifyChipID();
  int TestWriteRead();
  int SetChannelConfiguration(unsigned configuration);
  int EnableFullBandwidth(bool on);
  int EnableTestPattern(bool on, unsigned kind);
  int WriteADCGain(unsigned core, unsigned value);
  int WriteADCOffset(unsigned core, unsigned value);
  int WriteADCPhase(unsigned core, unsigned value);
  int SetImpedanceTrimRegister(unsigned value);
  int StartCalibrationUpload(bool a, bool b, bool c);
  int FinishCalibrationUpload();
  // Bit (core - 1) set while that core is still busy.
  int CheckBusy(unsigned* bits);

private:
  int Write(unsigned address, unsigned value) { return RegisterRW(address, value, false, nullptr); }
  int Read(unsigned address, unsigned* value) { return RegisterRW(address, 0, true, value); }
  int WriteCoreRegister(unsigned core, unsigned address, unsigned value);
  int WriteEveryCore(unsigned address, unsigned value);
  int UpdateConfigBits(unsigned clear, unsigned set);

  GenMod_SPI* m_spi;
  ZYNTraceLogger* m_logger;
  unsigned m_chip_select = 0;
};

// The AD9680 and AD9234 ADCs of the Gen7 boards: identity and speed grade,
// set-up for the identified resolution, clock and JESD lock checks.
#pragma once

class GenMod_SPI;
class ZYNTraceLogger;

class HWMod_AD9680 {
public:
  HWMod_AD9680(GenMod_SPI* spi, ZYNTraceLogger* logger) : m_spi(spi), m_logger(logger) {}

  int Init(unsigned chip_select);
  int Reset();
  int ResetDataPath();
  int Setup(bool first, bool option);
  int EnableTestPattern(unsigned mode);
  int SetClockFineDelay(unsigned channel, float ps);
  int ReadSysrefSetupAndHold(unsigned* setup, unsigned* hold);
  int ReadSysrefCounter(unsigned* counter);
  int VerifyChipID();
  int VerifyClockDetect();
  int VerifyJesdPllLock();
  int TestWriteRead();
  int GetType() const { return m_type; }

private:
  int Write(unsigned address, unsigned value);
  int Read(unsigned address, unsigned* value);

  int m_type = 0;
  GenMod_SPI* m_spi;
  ZYNTraceLogger* m_logger;
  unsigned m_chip_select = 0;
};

// The 2500 MSps ADC of the DC-coupled ZYN5 boards, driven through the ADC
// interface, plus the common-mode export of the debug commands.
#pragma once

#include "HWModules/HWMod_ADC.h"

class GenMod_SPI;
class ZYNTraceLogger;

class HWMod_AD9689 : public HWMod_ADC {
public:
  // Stores both pointers without taking ownership; they must outlive this object.
  HWMod_AD9689(GenMod_SPI* spi, ZYNTraceLogger* logger) : m_spi(spi), m_logger(logger) {}

  int Init(unsigned chip_select, JESD_conf const& conf) override;
  int Reset() override;
  int ResetDataPath() override;
  // Nothing is done for this chip. Success lets callers run the same sequence on any ADC.
  int ResetAlarm() override { return 1; }
  int RegisterRW(unsigned address, unsigned value, bool read, unsigned* value_read) override;
  int Setup(bool first, bool second, bool third) override;
  int EnableTestPattern(unsigned channel, unsigned pattern) override;
  int EnableVcmExport(bool on);
  int CheckSysrefSetupAndHold() override;
  int ReadSysrefCounter(unsigned* counter) override;
  // Not part of the interface, so it needs a pointer to this class; CheckSysrefSetupAndHold uses
  // it.
  int ReadSysrefSetupAndHold(unsigned* setup, unsigned* hold);
  int SetClockFineDelay(unsigned channel, unsigned value) override;
  int SetClockSuperFineDelay(unsigned channel, unsigned value) override;
  int SetClockDelayps(unsigned channel, float ps) override;
  int VerifyClockDetect() override;
  int VerifyChipID() override;
  int TestWriteRead() override;

private:
  // Shorthands over the virtual RegisterRW, so an override there would also catch these accesses,
  // though not the tables sent through WriteAll.
  int Write(unsigned address, unsigned value) { return RegisterRW(address, value, false, nullptr); }
  int Read(unsigned address, unsigned* value) { return RegisterRW(address, 0, true, value); }
  // Selects one channel's registers, writes one, selects both again.
  int WriteChannel(unsigned channel, unsigned address, unsigned value);

  GenMod_SPI* m_spi;
  ZYNTraceLogger* m_logger;
  // Stays 0 until Init, which therefore has to come before any register access.
  unsigned m_chip_select = 0;
  // Copies of the flags last given to Setup, read by EnableVcmExport.
  bool m_first_setup_flag = false;
  bool m_second_setup_flag = false;
};

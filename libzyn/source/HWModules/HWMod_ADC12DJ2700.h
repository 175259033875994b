// The ADC12DJ2700 over SPI: JESD204 modes, foreground calibration, SYSREF
// sampling position and its setup/hold detector.
#pragma once

#include "HWModules/HWMod_ADC.h"

class GenMod_SPI;
class ZYNTraceLogger;

// Implements the HWMod_ADC interface on top of one primitive, RegisterRW, which the private Write
// and Read helpers call with the direction already fixed. Init supplies the chip select and the
// JESD configuration, with an overload that also takes a JMode.
class HWMod_ADC12DJ2700 : public HWMod_ADC {
public:
  // No enumerators are listed, but the fixed underlying type lets a cast such as JMode(0) carry an
  // arbitrary unsigned mode number.
  enum JMode : unsigned {};
  enum TestPattern : unsigned {};

  HWMod_ADC12DJ2700(GenMod_SPI* spi, ZYNTraceLogger* logger) : m_spi(spi), m_logger(logger) {}

  int Init(unsigned chip_select, JESD_conf const& conf) override;
  int Init(unsigned chip_select, JESD_conf const& conf, JMode mode);
  int SetSysrefLvpeclEnable(bool on);
  int Reset() override;
  int Setup(TestPattern pattern);
  int Setup() { return Setup(TestPattern(0)); }
  // The three interface flags are unnamed and ignored, so each combination of them runs the same
  // setup with pattern 0.
  int Setup(bool, bool, bool) override { return Setup(TestPattern(0)); }
  // Goes through the three-flag Setup and therefore passes pattern 0, not the pattern given to an
  // earlier Setup(pattern) call.
  int ResetDataPath() override { return Setup(false, false, false); }
  int ResetAlarm() override;
  int RegisterRW(unsigned address, unsigned value, bool read, unsigned* value_read) override;
  int TriggerAdcRecalibration();
  int WaitForForegroundCalibration();
  int EnableJesdInterface(bool on);
  int EnableTestPattern(unsigned channel, unsigned pattern) override;
  int SetFullScaleRange(unsigned core, unsigned code);
  int SetSysrefSamplingPosition(unsigned position, bool enable);
  int ClearSysrefReceived();
  int CheckSysrefReceived();
  int ReadSysrefSetupAndHold(unsigned* setup, unsigned* hold);
  int CheckSysrefSetupAndHold() override;
  int ReadSysrefCounter(unsigned* counter) override;
  int SetClockFineDelay(unsigned channel, unsigned value) override;
  int SetClockSuperFineDelay(unsigned channel, unsigned value) override;
  int SetClockDelayps(unsigned channel, float ps) override;
  int VerifyClockDetect() override;
  int VerifyChipID() override;
  int TestWriteRead() override;
  int LogJesdStatus();
  int LogAlarmStatus();

private:
  int Write(unsigned address, unsigned value) { return RegisterRW(address, value, false, nullptr); }
  int Read(unsigned address, unsigned* value) { return RegisterRW(address, 0, true, value); }
  // Polls the calibration-done bit on the library clock.
  bool CalibrationDone(int& result);

  JESD_conf m_conf;
  JMode m_jmode = JMode(0);
  // A raw pointer the implicit destructor does not delete, so the SPI object has to stay alive for
  // as long as this one uses it.
  GenMod_SPI* m_spi;
  ZYNTraceLogger* m_logger;
  unsigned m_chip_select = 0;
  bool m_sysref_lvpecl_enable = true;
};

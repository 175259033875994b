// Four-output switching regulator on PMBus: identity check, a desired
// configuration per regulator, and programming of the chip's stored
// defaults only where the chip differs.
#pragma once

#include "HWModules/HWMod_PMBus.h"

#include <cstddef>

class HWMod_TPS65400 : public HWMod_PMBus2 {
public:
  // 0 to 3: regulators 1 to 4.
  enum Tps65400Regulator : unsigned int { TPS65400_REGULATOR_ALL = 255 };
  // 1 leaves the regulator out of ProgramDefaults.
  enum Tps65400CoreControl : int { TPS65400_CORE_INCLUDED = 0, TPS65400_CORE_EXCLUDED = 1 };
  enum Tps65400RampRate : int {};
  enum Tps65400SlopeCompensation : int {};
  // 0 is 20 A/V, 4 is 1.25 A/V.
  enum Tps65400CurrentSenseGain : int { TPS65400_GAIN_20AV = 0, TPS65400_GAIN_1_25AV = 4 };

  static constexpr int kNofRegulators = 4;
  static constexpr unsigned int kStoreSettleMs = 100;

  HWMod_TPS65400(GenMod_I2C* i2c, ZYNTraceLogger* logger) : HWMod_PMBus2(i2c, logger) {}

  bool ValidateRegulator(unsigned int regulator, bool all_allowed) const;
  int SetCoreControl(unsigned int regulator, Tps65400CoreControl control);
  int SetDesiredPrescaler(unsigned int regulator, int divisor);
  int SetDesiredRampRate(unsigned int regulator, Tps65400RampRate rate);
  int SetDesiredSlopeCompensation(unsigned int regulator, Tps65400SlopeCompensation compensation);
  int SetDesiredCurrentSenseGain(unsigned int regulator, Tps65400CurrentSenseGain gain);
  int VerifyDeviceID();
  int WriteProtect(bool on);
  int SoftEnable(unsigned int regulator, bool on);
  int CheckStatusByte(unsigned int regulator);
  int CheckStatusWord(unsigned int regulator);
  int CheckStatusVout(unsigned int regulator);
  int ChangeIfNeeded(PmBusCommand command, unsigned char value, unsigned char mask, bool& changed);
  int ProgramDefaults();
  int ClearFaults(unsigned int regulator);

private:
  struct StatusBit {
    unsigned int bit;
    const char* message;
  };
  template <size_t N> int CheckStatus(unsigned int regulator, PmBusCommand command, const StatusBit (&bits)[N]);
  // Write protection lifted for `step`, restored whatever it gave.
  template <class Step> int Unprotected(Step step);

  int m_prescaler[kNofRegulators] = {0, 0, 0, 0};
  int m_ramp_rate[kNofRegulators] = {1, 1, 1, 1};
  int m_slope_compensation[kNofRegulators] = {1, 1, 1, 1};
  int m_current_sense_gain[kNofRegulators] = {1, 1, 2, 2};
  int m_core_control[kNofRegulators] = {0, 0, 0, 0};
};

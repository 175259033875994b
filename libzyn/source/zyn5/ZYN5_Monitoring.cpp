// ZYN5 temperatures from the processor-parameter module, supply voltages
// from the system monitor, and the fan through its I2C controller and the
// processor's fan-mode command.
#include "ZYNClock.h"
#include "zyn5/ZYN5.h"

namespace {
constexpr unsigned int kFanBus = 0, kFanAddress = 0x1B;
constexpr unsigned int kFanConfigRegister = 4, kFanSpeedRegister = 6;
constexpr unsigned int kCmdFanMode = 770;
constexpr unsigned int kCmdTempMonitoringDone = 64, kCmdTempMonitoring = 65;
constexpr unsigned int kTempMonitoringPolls = 100;
} // namespace

int ZYN5::GetTemperatureFloat(unsigned int sensor, float* degrees) {
  return m_microblaze->GetTemperature(sensor, degrees);
}

int ZYN5::GetTemperature(unsigned int sensor) {
  float degrees = 0;
  GetTemperatureFloat(sensor, &degrees);
  return int(degrees * 256.0f);
}

int ZYN5::MeasureSupplyVoltage(unsigned int sensor, float* volts) {
  // Sensors count from 1 here and from 0 in the system monitor.
  if (sensor == 0 || sensor > 0x7FFFFFFFu)
    return 0;
  return m_xadc->MeasureSupplyVoltage(int(sensor - 1), volts);
}

int ZYN5::SetFanControl(unsigned int word) {
  const bool fixed_speed = (word >> 31) & 1;
  unsigned int config = 0;
  if (!m_i2c->Write(kFanBus, kFanAddress, 1, kFanConfigRegister) || !m_i2c->Read(kFanBus, kFanAddress, 1, config, 0))
    return 0;
  config = (config & 0xFE) | ((word >> 29) & 1);
  if (!m_i2c->Write(kFanBus, kFanAddress, 2, kFanConfigRegister | config << 8))
    return 0;
  // Data word 1 hands the fan to the processor's automatic control.
  if (!SendProcessorCommand(kCmdFanMode, 0, 0, fixed_speed ? 0u : 1u))
    return 0;
  if (fixed_speed && !m_i2c->Write(kFanBus, kFanAddress, 2, kFanSpeedRegister | (word & 0xFF) << 8))
    return 0;
  return 1;
}

int ZYN5::DisableMbTempMonitoring(int value) {
  if (!m_general_io->VersionGreaterOrEqual(3, 2))
    return 0;
  if (!SendProcessorCommand(kCmdTempMonitoring, 0, 0, unsigned(value)))
    return 0;
  for (unsigned int poll = 0; poll < kTempMonitoringPolls; ++poll) {
    unsigned int reply = 0;
    if (!SendProcessorCommand(kCmdTempMonitoringDone, 0, 0, &reply))
      return 0;
    if (reply != 0)
      return 1;
    zyn::clock().SleepMs(1);
  }
  // The processor never confirmed: a time-out, not a success.
  return 0;
}

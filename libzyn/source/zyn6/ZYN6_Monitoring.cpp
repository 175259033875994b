// ZYN6 temperatures from the on-board processor and supply voltages from
// the system monitor.
#include "zyn6/ZYN6.h"

#include <climits>

namespace {
constexpr unsigned int kCmdTemperature = 76;
} // namespace

int ZYN6::GetTemperatureFloat(unsigned int sensor, float* degrees) {
  unsigned int reply = 0;
  const int result = SendProcessorCommand(kCmdTemperature, sensor, 0, &reply);
  if (result && degrees != nullptr)
    *degrees = float(reply);
  return result;
}

int ZYN6::GetTemperature(unsigned int sensor) {
  float degrees = 0;
  GetTemperatureFloat(sensor, &degrees);
  // The processor's word may be any unsigned value: saturate, not overflow.
  const double scaled = double(degrees) * 256.0;
  return scaled >= 2147483647.0 ? INT_MAX : int(scaled);
}

int ZYN6::MeasureSupplyVoltage(unsigned int sensor, float* volts) {
  // Sensors count from 1 here and from 0 in the system monitor.
  if (sensor == 0)
    return 0;
  return m_xadc->MeasureSupplyVoltage(sensor - 1, volts);
}

// The ZYN5 system monitor: a growable list of named sensors built from the
// board's built-in lists, each read from the FPGA's system monitor or
// converted by the board's microcontroller, measured and logged by name or
// position.
#pragma once

#include "GenericModules/GenMod_AXIKRVModule.h"

#include <string>
#include <vector>

class ZYN;

class ZYN5_xadc : public GenMod_AXIKRVModule {
public:
  enum SensorType { SENSOR_VOLTAGE = 0, SENSOR_TEMPERATURE = 1, SENSOR_CURRENT = 2 };
  enum SensorLocation { LOCATION_AUX = 0, LOCATION_PROCESSOR = 1, LOCATION_ON_CHIP = 2 };
  enum SensorScaling { SCALING_GAIN = 0, SCALING_GAIN_OFFSET = 1, SCALING_REFERENCE = 2 };
  typedef int DeviceSensorList; // 0 to 7

  struct Sensor {
    Sensor() = default;
    Sensor(std::string n, SensorType t, SensorLocation l, SensorScaling s, int c, std::string r, float g, float o)
        : name(std::move(n)), type(t), location(l), scaling(s), channel(c), reference(std::move(r)), gain(g),
          offset(o) {}
    std::string name;
    SensorType type = SENSOR_VOLTAGE;
    SensorLocation location = LOCATION_AUX;
    SensorScaling scaling = SCALING_GAIN;
    int channel = 0;
    std::string reference;
    float gain = 0;
    float offset = 0;
  };

  ZYN5_xadc(ZYN* device, GenMod_Register* reg, ZYNTraceLogger* logger);
  void GetModuleName(char* name) override;
  // Stores the base; the block has no identity or version to check.
  int Init(unsigned int base_address) override;

  int EnableSensors(DeviceSensorList list);
  int ReadXADC(unsigned int channel, float& raw);
  int ReadVAUX(unsigned int address, float& raw);
  int MeasureVoltage(const Sensor& sensor, float* value, float reference);
  int LookUpSensor(const std::string& name, Sensor& out);
  int LookUpSensor(int index, Sensor& out);
  int MeasureSupplyVoltage(const std::string& name, float* value);
  int MeasureSupplyVoltage(int index, float* value);
  int LogSingleSensor(const std::string& name);
  int LogSensors();
  int LogSensorsOfType(SensorType type);
  int MeasureADCTemperatureDiodeVoltage(bool raw);
  int SetADCTemperatureCalibrationOffset(const float* offsets);
  const std::vector<Sensor>& Sensors() const { return m_sensors; }

private:
  int MeasureWithReference(const Sensor& sensor, float* value);
  int LogSensor(const Sensor& sensor, const std::string& name);
  int LogWhere(bool (*keep)(const Sensor&, SensorType), SensorType type);

  ZYN* m_device;
  int m_rf_layout = 1;
  std::vector<Sensor> m_sensors;
};

// The ZYN6 system monitor: 45 named sensors, read from the FPGA's own
// sensors and auxiliary inputs or converted by the board's microcontroller,
// and the supply and temperature diagnostic.
#pragma once

#include "GenericModules/GenMod_AXIKRVModule.h"

class ZYN;

struct zyn6sensor_t {
  char name[32];
  // 0 auxiliary input, 1 microcontroller channel, 2 on-chip sensor.
  unsigned int location;
  // 0 register with gain and offset, 1 register relative to the reference,
  // 2 microcontroller relative to the reference, 3 microcontroller with gain
  // and offset.
  unsigned int scaling;
  unsigned int channel;
  char reference[32];
  float gain;
  float offset;
};

class ZYN6_xadc : public GenMod_AXIKRVModule {
public:
  static constexpr unsigned int kNofSensors = 45;
  static const zyn6sensor_t zyn6sensors[kNofSensors];

  ZYN6_xadc(ZYN* device, GenMod_Register* reg, ZYNTraceLogger* logger);
  void GetModuleName(char* name) override;
  // Stores the base; the block has no identity or version to check.
  int Init(unsigned int base_address) override;

  int ReadXADC(unsigned int channel, unsigned int* reading);
  int ReadVAUX(unsigned int address, unsigned int* reading);
  int LookUpSensor(unsigned int index, zyn6sensor_t* out);
  int LookUpSensor(const char* name, zyn6sensor_t* out);
  int MeasureVoltage(const zyn6sensor_t* sensor, float* value, float reference);
  int MeasureSupplyVoltage(unsigned int index, float* value);
  int RunVoltageDiagnosticSingle(const char* name);
  int RunTemperatureDiagnosticSingle(const char* name);
  // daughter_board: the firmware has no MTCA block; eight_channels: it
  // reports 8 input channels.
  int RunVoltageDiagnostic(bool daughter_board, bool eight_channels);
  int MeasureADCResistors(unsigned int adc, float* res50, float* res62);

private:
  // The sensor measured against its reference sensor, when it has one.
  int MeasureWithReference(const zyn6sensor_t& sensor, float* value);

  ZYN* m_device;
  int m_rf_layout = 1;
};

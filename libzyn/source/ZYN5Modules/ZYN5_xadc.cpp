/*
 * Converts raw converter readings into volts, degrees or milliamperes for a list of named sensors
 * and logs them. EnableSensors fills m_sensors from a built-in table, and lookups by name or
 * position copy one entry out. MeasureWithReference first measures the sensor that entry refers
 * to, if any, and MeasureVoltage then picks the register or microcontroller route and applies the
 * scaling. Init has to run before FPGA-side sensors can be read, and EnableSensors before a sensor
 * can be found.
 */
#include "ZYN5Modules/ZYN5_xadc.h"

#include "GenericModules/GenMod_McuReading.h"
#include "ZYNTraceLogger.h"

#include <cstring>

namespace {
constexpr unsigned int kTemperature = 0x400, kVccInt = 0x404, kVccAux = 0x408, kAux0 = 0x440;
constexpr int kAuxInputs = 16;
constexpr int kLists = 8;
constexpr float kDiodeGain = -284.28094f, kDiodeOffset = 251.204f;

// The member order must match the initializer in the ZYN5_SENSOR macro below. Type, location and
// scaling are plain ints here and are cast to their enums in EnableSensors.
struct ListRow {
  int list;
  const char* name;
  int type, location, channel, scaling;
  const char* reference;
  float gain, offset;
};
// Each ZYN5_SENSOR entry of the included list expands to one row, so the macro has to be defined
// before the include.
const ListRow kRows[] = {
#define ZYN5_SENSOR(list, name, type, location, channel, scaling, reference, gain, offset) \
  {list, name, type, location, channel, scaling, reference, gain, offset},
#include "ZYN5Modules/ZYN5_SensorLists.def"
#undef ZYN5_SENSOR
};

// Scales a 16-bit left-justified reading to a fraction of full scale: 0x8000 gives 0.5.
float RawOf(unsigned int word) { return float(word) / 65536.0f; }
bool IsAdcTemperature(const std::string& name) { return name == "ADC1 temp" || name == "ADC2 temp"; }
} // namespace

#define XADC_LOG(level, fn, ...) m_logger->LogMessageAtLine(level, fn, __LINE__, __VA_ARGS__)

ZYN5_xadc::ZYN5_xadc(ZYN* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : GenMod_AXIKRVModule(reg, logger, 0), m_device(device) {}

// A non-null buffer needs room for five characters, the terminator included.
void ZYN5_xadc::GetModuleName(char* name) {
  if (name != nullptr)
    std::strcpy(name, "XADC");
}

// Setting m_rf_layout to 0 is what enables the register sensors: it starts as 1, and
// MeasureVoltage treats any other value than 0 as having no base.
int ZYN5_xadc::Init(unsigned int base_address) {
  m_base_address = base_address;
  m_initialized = true;
  m_rf_layout = 0;
  return 1;
}

// Rows are appended in table order to what is already there. Enabling a list twice therefore
// duplicates its sensors, and a lookup by name finds the first copy.
int ZYN5_xadc::EnableSensors(DeviceSensorList list) {
  if (list < 0 || list >= kLists) {
    XADC_LOG(ZYN_TRACE_LEVEL_ERROR, "EnableSensors", "Unknown device type.");
    return 0;
  }
  for (const ListRow& r : kRows)
    if (r.list == list)
      m_sensors.emplace_back(r.name, SensorType(r.type), SensorLocation(r.location), SensorScaling(r.scaling),
                             r.channel, r.reference, r.gain, r.offset);
  return 1;
}

int ZYN5_xadc::ReadXADC(unsigned int channel, float& raw) {
  unsigned int word = 0;
  if (m_device == nullptr || !zyn::ReadMicrocontrollerWord(*m_device, channel, &word))
    return 0;
  raw = RawOf(word);
  return 1;
}

int ZYN5_xadc::ReadVAUX(unsigned int address, float& raw) {
  unsigned int word = 0;
  if (!m_reg->Read(address, &word))
    return 0;
  raw = RawOf(word);
  return 1;
}

int ZYN5_xadc::MeasureVoltage(const Sensor& sensor, float* value, float reference) {
  if (m_base_address == zyn::kModuleAbsent) {
    m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, "MeasureVoltage", __LINE__);
    return 0;
  }
  const unsigned int base = m_rf_layout == 0 ? m_base_address : zyn::kModuleAbsent;
  float raw = 0;
  int ok = 0;
  switch (sensor.location) {
  case LOCATION_AUX:
    // The channel range is tested before the address is formed. Channel 3, for example, reads base
    // + 0x44C.
    ok = sensor.channel >= 0 && sensor.channel < kAuxInputs && base != zyn::kModuleAbsent &&
         ReadVAUX(base + kAux0 + 4 * unsigned(sensor.channel), raw);
    break;
  case LOCATION_ON_CHIP: {
    // Indexed by the sensor's channel and not in address order: channel 1 reads 0x408 and channel
    // 2 reads 0x404.
    static const unsigned int kOnChip[3] = {kTemperature, kVccAux, kVccInt};
    ok = sensor.channel >= 0 && sensor.channel < 3 && base != zyn::kModuleAbsent &&
         ReadVAUX(base + kOnChip[sensor.channel], raw);
    break;
  }
  default:
    ok = ReadXADC(unsigned(sensor.channel), raw);
    break;
  }
  // A failed reading still runs through the scaling as 0 and is stored, so a caller must go by the
  // return value and not by *value.
  if (!ok)
    raw = 0;
  // With gain 2, raw 0.5, offset 1 and a reference of 0.3, SCALING_GAIN gives 1.0,
  // SCALING_GAIN_OFFSET 2.0 and SCALING_REFERENCE 0.7.
  float v = sensor.gain * raw;
  if (sensor.scaling == SCALING_GAIN_OFFSET)
    v += sensor.offset;
  else if (sensor.scaling == SCALING_REFERENCE)
    v -= sensor.offset * reference;
  if (value != nullptr)
    *value = v;
  return ok;
}

int ZYN5_xadc::LookUpSensor(const std::string& name, Sensor& out) {
  for (const Sensor& s : m_sensors)
    if (s.name == name) {
      out = s;
      return 1;
    }
  XADC_LOG(ZYN_TRACE_LEVEL_WARNING, "LookUpSensor", "Could not find sensor name %s.\n", name.c_str());
  return 0;
}

int ZYN5_xadc::LookUpSensor(int index, Sensor& out) {
  if (index < 0 || size_t(index) >= m_sensors.size())
    return 0;
  out = m_sensors[size_t(index)];
  return 1;
}

// References go one level deep: the reference sensor is itself measured with a reference of 0, so
// a sensor that names itself cannot cause endless recursion. If the reference cannot be found or
// read, *value is left alone.
int ZYN5_xadc::MeasureWithReference(const Sensor& sensor, float* value) {
  float reference = 0;
  if (!sensor.reference.empty()) {
    Sensor ref;
    if (!LookUpSensor(sensor.reference, ref) || !MeasureVoltage(ref, &reference, 0))
      return 0;
  }
  return MeasureVoltage(sensor, value, reference);
}

int ZYN5_xadc::MeasureSupplyVoltage(const std::string& name, float* value) {
  Sensor s;
  if (LookUpSensor(name, s) && MeasureWithReference(s, value))
    return 1;
  XADC_LOG(ZYN_TRACE_LEVEL_ERROR, "MeasureSupplyVoltage", "  Failed to measure sensor named: %s\n", name.c_str());
  return 0;
}

int ZYN5_xadc::MeasureSupplyVoltage(int index, float* value) {
  Sensor s;
  if (LookUpSensor(index, s) && MeasureWithReference(s, value))
    return 1;
  XADC_LOG(ZYN_TRACE_LEVEL_ERROR, "MeasureSupplyVoltage", "  Failed to measure sensor number: %u\n", unsigned(index));
  return 0;
}

int ZYN5_xadc::LogSensor(const Sensor& sensor, const std::string& name) {
  float v = 0;
  if (!MeasureWithReference(sensor, &v)) {
    XADC_LOG(ZYN_TRACE_LEVEL_ERROR, "LogSingleSensor", "  Failed to read: %7s:\n", name.c_str());
    return 0;
  }
  // The value is printed without unit conversion, so a current sensor's gain and offset must
  // already yield milliamperes.
  const char* format = sensor.type == SENSOR_TEMPERATURE ? "  %14s: % 3.1f degC\n"
                       : sensor.type == SENSOR_CURRENT   ? "  %14s: %.0f mA\n"
                                                         : "  %14s: % 3.2f V\n";
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "LogSingleSensor", __LINE__, format, name.c_str(), double(v));
  return 1;
}

int ZYN5_xadc::LogSingleSensor(const std::string& name) {
  Sensor s;
  if (!LookUpSensor(name, s)) {
    XADC_LOG(ZYN_TRACE_LEVEL_ERROR, "LogSingleSensor", "  Failed to read: %7s:\n", name.c_str());
    return 0;
  }
  return LogSensor(s, name);
}

// The first sensor that cannot be read ends the listing. The filter is a plain function pointer,
// so the lambdas passed in cannot capture anything and get the wanted type as an argument.
int ZYN5_xadc::LogWhere(bool (*keep)(const Sensor&, SensorType), SensorType type) {
  XADC_LOG(ZYN_TRACE_LEVEL_INFO, "LogSensors", "=== BOARD SENSOR LIST ===\n");
  for (const Sensor& s : m_sensors)
    if (keep(s, type) && !LogSensor(s, s.name))
      return 0;
  return 1;
}

int ZYN5_xadc::LogSensors() {
  return LogWhere([](const Sensor& s, SensorType) { return s.name != "+3V3IO"; }, SENSOR_VOLTAGE);
}

int ZYN5_xadc::LogSensorsOfType(SensorType type) {
  return LogWhere([](const Sensor& s, SensorType t) { return s.type == t; }, type);
}

// With raw true, gain 1 and offset 0 make the measurement return the bare fraction of full scale.
// With raw false the default diode line returns and replaces any calibration offset, so offsets
// have to be set afterwards. Only sensors already enabled are changed.
int ZYN5_xadc::MeasureADCTemperatureDiodeVoltage(bool raw) {
  for (Sensor& s : m_sensors)
    if (IsAdcTemperature(s.name)) {
      s.gain = raw ? 1.0f : kDiodeGain;
      s.offset = raw ? 0.0f : kDiodeOffset;
    }
  return 1;
}

// The array must hold two entries, ADC1 first. Each replaces the sensor's offset and is not added
// to it.
int ZYN5_xadc::SetADCTemperatureCalibrationOffset(const float* offsets) {
  if (offsets == nullptr)
    return 0;
  for (Sensor& s : m_sensors)
    if (IsAdcTemperature(s.name))
      s.offset = offsets[s.name == "ADC1 temp" ? 0 : 1];
  return 1;
}

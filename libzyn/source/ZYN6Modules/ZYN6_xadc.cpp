/*
 * Measures the board's supply voltages, temperatures and ADC termination resistors from a table of
 * sensors. A sensor is looked up by row or name, its raw reading comes from the microcontroller or
 * from the module's own registers, and gain and offset turn it into a value. Rows that name a
 * reference have that rail measured first. The diagnostics run through lists of names and log the
 * results; Init must have set the base address before a measurement.
 */
#include "ZYN6Modules/ZYN6_xadc.h"

#include "GenericModules/GenMod_McuReading.h"
#include "ZYNTraceLogger.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {
constexpr unsigned int kTemperature = 0x200, kVccInt = 0x204, kVccAux = 0x208, kAux0 = 0x240;
constexpr unsigned int kAuxInputs = 16;
// Top bit of the channel word, set in the 1 mA rows: CURR_1MA and CURR_2MA are both channel 0 and
// differ only in this bit.
constexpr unsigned int k1mA = 0x80000000;
// Difference between the 2 mA and the 1 mA reading current, in amperes.
constexpr float kExcitationStepA = 0.001f;

// Fraction of full scale of a 12-bit reading: 2048 gives 0.5.
float RawOf(unsigned int reading) { return float(reading) / 4096.0f; }

const zyn6sensor_t kPlaceholder = {"NONE", 2, 3, 0, "", 0, 0};
} // namespace

#define XADC_LOG(level, fn, ...) m_logger->LogMessageAtLine(level, fn, __LINE__, __VA_ARGS__)

// Columns are name, location, scaling, channel, reference rail, gain and offset. The row number is
// the index MeasureSupplyVoltage takes, so inserting a row renumbers those after it. A reference
// must match the name of another row, and that row must have no reference itself, because only one
// level is resolved.
const zyn6sensor_t ZYN6_xadc::zyn6sensors[kNofSensors] = {
    {"CURR_1MA", 1, 3, k1mA | 0, "", 3.030303f, 0},
    {"CURR_2MA", 1, 3, 0, "", 3.030303f, 0},
    {"ADC1 RES62 1mA", 1, 3, k1mA | 1, "", 1, 0},
    {"ADC1 RES50 1mA", 1, 3, k1mA | 2, "", 1, 0},
    {"ADC1 RES62 2mA", 1, 3, 1, "", 1, 0},
    {"ADC1 RES50 2mA", 1, 3, 2, "", 1, 0},
    {"ADC1 Temp", 1, 3, k1mA | 3, "", -730, 628.6f},
    {"ADC2 RES62 1mA", 1, 3, k1mA | 4, "", 1, 0},
    {"ADC2 RES50 1mA", 1, 3, k1mA | 5, "", 1, 0},
    {"ADC2 RES62 2mA", 1, 3, 4, "", 1, 0},
    {"ADC2 RES50 2mA", 1, 3, 5, "", 1, 0},
    {"ADC2 Temp", 1, 3, k1mA | 6, "", -730, 628.6f},
    {"+1V8A", 1, 3, 7, "", 2.5f, 0},
    {"+3V3A1", 1, 3, 8, "", 4.3f, 0},
    {"+3V3A2", 1, 3, 9, "", 4.3f, 0},
    {"+9V1A", 1, 3, 10, "", 11, 0},
    {"+4V1A", 1, 3, 11, "", 5.7f, 0},
    {"-1V0A", 1, 3, 12, "+1V8", 2, 1},
    {"-6VA", 1, 3, 13, "+1V8", 5.7f, 4.7f},
    {"+3V3CLK", 1, 3, 14, "", 4.3f, 0},
    {"+1V0", 1, 3, 16, "", 1.47f, 0},
    {"+3V3", 1, 3, 17, "", 4.3f, 0},
    {"+1V5", 1, 3, 18, "", 2, 0},
    {"+1V2", 1, 3, 19, "", 1.47f, 0},
    {"+2V5", 1, 3, 20, "", 3.2f, 0},
    {"DC/DC A Temp", 1, 3, 21, "", -500, 327},
    {"+5V2", 1, 3, 22, "", 6.6f, 0},
    {"+4V0", 1, 3, 23, "", 5.7f, 0},
    {"DC/DC B Temp", 1, 3, 24, "", -500, 327},
    {"+1V8", 1, 3, 25, "", 2.5f, 0},
    {"-2V1", 1, 3, 26, "+1V8", 2.8f, 1.8f},
    {"-7V5", 1, 3, 27, "+1V8", 9.2f, 8.2f},
    {"+12V", 1, 3, 28, "", 18.447f, 0},
    {"+0V75TT", 1, 3, 29, "", 1, 0},
    {"+3VSSC", 1, 3, 31, "", 4.3f, 0},
    {"+12VDB", 1, 3, 30, "", 18.447f, 0},
    {"+7V0DB", 1, 3, 0x11E, "", 9.2f, 0},
    {"+6V0ADB", 1, 3, 0x21E, "", 9.2f, 0},
    {"+3V3DB", 1, 3, 0x31E, "", 4.3f, 0},
    {"-3V0DB", 1, 3, 0x41E, "+3V3DB", 2.268f, 1.268f},
    {"-6V0ADB", 1, 3, 0x51E, "+3V3DB", 3.2f, 2.2f},
    {"-7V0DB", 1, 3, 0x61E, "+3V3DB", 3.2f, 2.2f},
    {"FPGA Temp", 2, 0, 0, "", 501.3743f, -273.6777f},
    {"1V8FPGA", 2, 0, 1, "", 3, 0},
    {"1V0FPGA", 2, 0, 2, "", 3, 0},
};

ZYN6_xadc::ZYN6_xadc(ZYN* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : GenMod_AXIKRVModule(reg, logger, 0), m_device(device) {}

// The buffer must hold at least five bytes, the terminator included.
void ZYN6_xadc::GetModuleName(char* name) {
  if (name != nullptr)
    std::strcpy(name, "XADC");
}

// Only stores the address and selects register layout 0; the hardware is not accessed.
int ZYN6_xadc::Init(unsigned int base_address) {
  m_base_address = base_address;
  m_initialized = true;
  m_rf_layout = 0;
  return 1;
}

// Asks the microcontroller. The low four bits of the word are dropped: 0x8000 becomes 0x800, half
// of full scale.
int ZYN6_xadc::ReadXADC(unsigned int channel, unsigned int* reading) {
  unsigned int word = 0;
  if (m_device == nullptr || reading == nullptr || !zyn::ReadMicrocontrollerWord(*m_device, channel, &word))
    return 0;
  *reading = word >> 4;
  return 1;
}

// Reads a register of the module, with the same shift as ReadXADC; address is the full address,
// base included.
int ZYN6_xadc::ReadVAUX(unsigned int address, unsigned int* reading) {
  unsigned int word = 0;
  if (reading == nullptr || !m_reg->Read(address, &word))
    return 0;
  *reading = word >> 4;
  return 1;
}

int ZYN6_xadc::LookUpSensor(unsigned int index, zyn6sensor_t* out) {
  if (index >= kNofSensors || out == nullptr)
    return 0;
  *out = zyn6sensors[index];
  return 1;
}

// Case is ignored and the first match wins. A null out is allowed and merely tests whether the
// name exists.
int ZYN6_xadc::LookUpSensor(const char* name, zyn6sensor_t* out) {
  if (name != nullptr)
    for (const zyn6sensor_t& s : zyn6sensors)
      if (strcasecmp(s.name, name) == 0) {
        if (out != nullptr)
          *out = s;
        return 1;
      }
  XADC_LOG(ZYN_TRACE_LEVEL_WARNING, "LookUpSensor", "Could not find sensor name %s.\n", name ? name : "(null)");
  return 0;
}

// Converts one sensor with a reference the caller has already measured. Once the conversion is
// reached, value is written even if the read failed, so only the return code tells whether it can
// be used.
int ZYN6_xadc::MeasureVoltage(const zyn6sensor_t* sensor, float* value, float reference) {
  if (m_base_address == zyn::kModuleAbsent) {
    m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, "MeasureVoltage", __LINE__);
    return 0;
  }
  if (sensor == nullptr)
    return 0;
  unsigned int address = zyn::kModuleAbsent;
  // The auxiliary inputs have one register every four bytes: channel 3 is at 0x240 + 12 = 0x24C.
  // At location 2, channels 0, 1 and 2 are the temperature, kVccAux and kVccInt.
  if (sensor->location == 0 && sensor->channel < kAuxInputs)
    address = kAux0 + 4 * sensor->channel;
  else if (sensor->location == 2 && sensor->channel <= 2)
    address = sensor->channel == 0 ? kTemperature : sensor->channel == 1 ? kVccAux : kVccInt;
  const bool readable = sensor->location == 1 || address != zyn::kModuleAbsent;
  if (address != zyn::kModuleAbsent)
    address = m_rf_layout == 0 ? m_base_address + address : zyn::kModuleAbsent;

  unsigned int reading = 0;
  int ok = 0;
  float v = 0;
  switch (sensor->scaling) {
  case 0:
  case 1:
    ok = readable && ReadVAUX(address, &reading);
    // Scaling 0 is a straight line; scaling 1 amplifies the distance from the reference.
    v = sensor->scaling == 0 ? RawOf(reading) * sensor->gain + sensor->offset
                             : (RawOf(reading) - reference) * sensor->gain + reference;
    break;
  case 2:
    ok = ReadXADC(sensor->channel, &reading);
    // The same formula as scaling 1, multiplied out, but for a reading from the microcontroller.
    v = RawOf(reading) * sensor->gain - (sensor->gain - 1) * reference;
    break;
  default:
    ok = ReadXADC(sensor->channel, &reading);
    // With a reference rail, offset is the factor the reference is multiplied by. For -1V0A, with
    // gain 2 and offset 1, a fraction of 0.4 and a reference of 1.8 V give 0.8 - 1.8 = -1.0 V.
    v = sensor->reference[0] == 0 ? RawOf(reading) * sensor->gain + sensor->offset
                                  : RawOf(reading) * sensor->gain - reference * sensor->offset;
    break;
  }
  if (value != nullptr)
    *value = v;
  return ok;
}

// The negative rails are measured against a positive one, whose current value is read first. If
// that fails, value is left untouched.
int ZYN6_xadc::MeasureWithReference(const zyn6sensor_t& sensor, float* value) {
  float reference = 0;
  if (sensor.reference[0] != 0) {
    zyn6sensor_t ref;
    if (!LookUpSensor(sensor.reference, &ref) || !MeasureVoltage(&ref, &reference, 0))
      return 0;
  }
  return MeasureVoltage(&sensor, value, reference);
}

int ZYN6_xadc::MeasureSupplyVoltage(unsigned int index, float* value) {
  zyn6sensor_t sensor = kPlaceholder;
  LookUpSensor(index, &sensor);
  if (MeasureWithReference(sensor, value))
    return 1;
  XADC_LOG(ZYN_TRACE_LEVEL_ERROR, "MeasureSupplyVoltage", "  Failed to measure sensor number: %u\n", index);
  return 0;
}

int ZYN6_xadc::RunVoltageDiagnosticSingle(const char* name) {
  zyn6sensor_t sensor = kPlaceholder;
  LookUpSensor(name, &sensor);
  float value = 0;
  if (MeasureWithReference(sensor, &value)) {
    XADC_LOG(ZYN_TRACE_LEVEL_INFO, "RunVoltageDiagnosticSingle", "  %7s: % 3.2f\n", name, double(value));
    return 1;
  }
  XADC_LOG(ZYN_TRACE_LEVEL_ERROR, "RunVoltageDiagnosticSingle", "  Failed to read: %7s\n", name);
  return 0;
}

int ZYN6_xadc::RunTemperatureDiagnosticSingle(const char* name) {
  zyn6sensor_t sensor;
  float value = 0;
  // The temperature rows have no reference rail, so 0 is passed. The log line below appears after
  // a failure too; the return code is what counts.
  const int ok = LookUpSensor(name, &sensor) && MeasureVoltage(&sensor, &value, 0);
  XADC_LOG(ZYN_TRACE_LEVEL_INFO, "RunTemperatureDiagnosticSingle", "  %14s: % 3.1f degC\n", name, double(value));
  return ok;
}

// The call stands to the left of && so that a failed rail does not keep the later ones from being
// measured. The result is 1 only if they all succeed, and eight_channels matters only with a
// daughter board.
int ZYN6_xadc::RunVoltageDiagnostic(bool daughter_board, bool eight_channels) {
  // A group with no rails prints just its heading.
  struct Group {
    const char* header;
    std::initializer_list<const char*> rails;
  };
  const Group groups[] = {
      {"=== BOARD SUPPLY VOLTAGES ===\n", {}},
      {"DC/DC positive supply voltages:\n", {"+1V0", "+3V3", "+1V5", "+1V2", "+2V5", "+5V2", "+4V0", "+1V8"}},
      {"DC/DC negative supply voltages:\n", {"-2V1", "-7V5"}},
      {"ADC supply voltages:\n", {"+1V8A", "+3V3A1", "+3V3A2"}},
      {"Frontend supply voltages:\n", {"+9V1A", "+4V1A", "-1V0A", "-6VA"}},
      {"Misc supply voltages:\n", {"+3V3CLK", "+12V", "+0V75TT", "+3VSSC", "CURR_1MA", "CURR_2MA"}},
  };
  bool ok = true;
  for (const Group& g : groups) {
    XADC_LOG(ZYN_TRACE_LEVEL_INFO, "RunVoltageDiagnostic", "%s", g.header);
    for (const char* rail : g.rails)
      ok = RunVoltageDiagnosticSingle(rail) && ok;
  }
  if (daughter_board) {
    for (const char* rail : {"+12VDB", "+3V3DB"})
      ok = RunVoltageDiagnosticSingle(rail) && ok;
    if (eight_channels)
      for (const char* rail : {"+7V0DB", "+6V0ADB", "-3V0DB", "-6V0ADB", "-7V0DB"})
        ok = RunVoltageDiagnosticSingle(rail) && ok;
  }
  for (const char* rail : {"1V0FPGA", "1V8FPGA"})
    ok = RunVoltageDiagnosticSingle(rail) && ok;
  XADC_LOG(ZYN_TRACE_LEVEL_INFO, "RunVoltageDiagnostic", "=== BOARD TEMPERATURES ===\n");
  for (const char* sensor : {"FPGA Temp", "ADC1 Temp", "ADC2 Temp", "DC/DC A Temp", "DC/DC B Temp"})
    ok = RunTemperatureDiagnosticSingle(sensor) && ok;
  return ok ? 1 : 0;
}

// Each resistor is measured at two currents and the difference is used, which cancels an offset
// common to both: 0.100 V and 0.050 V give 0.050 / 0.001 = 50 ohms. Either result pointer may be
// null.
int ZYN6_xadc::MeasureADCResistors(unsigned int adc, float* res50, float* res62) {
  if (adc != 1 && adc != 2) {
    XADC_LOG(ZYN_TRACE_LEVEL_ERROR, "MeasureADCResistors", "Invalid ADC number.\n");
    return 0;
  }
  // The order matters: the 2 mA row comes directly before its 1 mA row, and the subtractions below
  // rely on that.
  const char* rows[4] = {"RES50 2mA", "RES50 1mA", "RES62 2mA", "RES62 1mA"};
  float v[4] = {};
  for (int i = 0; i < 4; ++i) {
    char name[32];
    // Must give a name exactly as in the table apart from case, such as ADC2 RES50 1mA.
    std::snprintf(name, sizeof name, "ADC%u %s", adc, rows[i]);
    zyn6sensor_t sensor;
    // The reference of 1.0 does not affect these rows, which name no reference rail.
    if (LookUpSensor(name, &sensor))
      MeasureVoltage(&sensor, &v[i], 1.0f);
  }
  if (res50)
    *res50 = (v[0] - v[1]) / kExcitationStepA;
  if (res62)
    *res62 = (v[2] - v[3]) / kExcitationStepA;
  return 1;
}

/*
 * Measures board voltages and temperatures and checks them against limits. A table gives each
 * source its limits, scale, offset and conversion; MeasureVoltage looks up the row and fetches the
 * raw word either from the module's registers, for the on-chip sensors, or through the device's
 * microcontroller. The diagnostics walk a list of steps chosen by board type, and the single
 * checks they call combine a measurement with the limits from the same table. Init must supply a
 * base address before anything is measured.
 */
#include "Gen7Modules/ZYNGen7_xadc.h"

#include "GenericModules/GenMod_McuReading.h"
#include "ZYNTraceLogger.h"
#include "gen7/ZYNGen7.h"

#include <cstring>

namespace {

// In order: raw * scale; raw * scale + offset; raw * scale minus the reference voltage * offset;
// and two fixed formulas for the on-chip sensors, which ignore the row's scale and offset.
enum class Conversion { kScale, kScaleOffset, kReference, kOnChipSupply, kOnChipTemperature };

// Limits are in volts or degrees Celsius, depending on the source. For source 0 the word 0xC990
// means 3225 / 4096 * 15.24, about 12.0 V, which lies within 11 to 13.
struct SourceRow {
  unsigned int source;
  float lower, upper, scale, offset;
  Conversion conversion;
};

constexpr Conversion S = Conversion::kScale, SO = Conversion::kScaleOffset, R = Conversion::kReference;

// Sources without a row have limits, scale and offset 0 and convert by scale.
constexpr SourceRow kSources[] = {
    {0, 11, 13, 15.24f, 0, S},
    {1, 1.35f, 1.65f, 2, 0, S},
    {2, 2.35f, 2.65f, 5.7f, 0, S},
    {3, 2.35f, 2.65f, 5.7f, 0, S},
    {4, 1, 1.1f, 2, 0, S},
    {5, -2.2f, -2, 3.2f, 2.2f, R},
    {6, -0.7f, -0.5f, 3.2f, 2.2f, R},
    {7, -40, 110, -544.9f, 499.9f, SO},
    {13, -5.35f, -5.05f, 5.7f, 4.7f, R},
    {14, -4.1f, -3.9f, 5.7f, 4.7f, R},
    {15, -40, 110, -544.9f, 499.9f, SO},
    {21, -40, 110, -500, 327, SO},
    {22, 4, 4.2f, 5.7f, 0, S},
    {23, 1.15f, 1.35f, 2, 0, S},
    {29, -40, 110, -500, 327, SO},
    {30, 4.4f, 4.8f, 5.7f, 0, S},
    {31, 1.15f, 1.35f, 2, 0, S},
    {37, -40, 110, -500, 327, SO},
    {38, 7.7f, 8.3f, 15.24f, 0, S},
    {39, 1.15f, 1.35f, 2, 0, S},
    {45, -10000, 10000, 2, 0, S},
    {46, 3.8f, 4.2f, 5.7f, 0, S},
    {47, 2.35f, 2.65f, 5.7f, 0, S},
    {53, -10000, 10000, 2, 0, S},
    {54, 5.1f, 5.5f, 5.7f, 0, S},
    {55, 3.15f, 3.45f, 5.7f, 0, S},
    {61, 1.1f, 1.3f, 2, 0, S},
    {62, 3.15f, 3.45f, 5.7f, 0, S},
    {63, 3.15f, 3.45f, 5.7f, 0, S},
    {64, 0.9f, 1.1f, 0, 0, Conversion::kOnChipSupply},
    {65, 1.65f, 1.95f, 0, 0, Conversion::kOnChipSupply},
    {66, -40, 100, 0, 0, Conversion::kOnChipTemperature},
    {128, 11, 13, 15.24f, 0, S},
    {129, 1.1f, 1.3f, 2, 0, S},
    {130, 2.35f, 2.65f, 5.7f, 0, S},
    {131, 3.15f, 3.45f, 5.7f, 0, S},
    {132, -40, 110, -500, 327, SO},
    {133, -40, 110, -500, 327, SO},
    {134, -40, 110, -500, 327, SO},
    {135, -40, 110, -794.3f, 711.85f, SO},
    {136, 0, 0, -791.77f, 703.71f, S},
    {143, 3.15f, 3.45f, 5.7f, 0, S},
    {151, 3.15f, 3.45f, 5.7f, 0, S},
    {159, 4.6f, 5, 5.7f, 0, S},
    {167, 1.7f, 1.9f, 2, 0, S},
    {175, 1.7f, 1.9f, 2, 0, S},
    {183, 5.3f, 5.6f, 5.7f, 0, S},
    {191, 3.8f, 4.2f, 5.7f, 0, S},
};

// Shared by valid source numbers that have no row; its scale of 0 turns any reading into 0.
constexpr SourceRow kNoRow{0, 0, 0, 0, 0, S};
// The source every reference conversion subtracts.
constexpr unsigned int kReferenceSource = 1;

// Null means the number is neither in the table nor below kNofSources. MeasureVoltage reports that
// as an error, while the scale and limit getters give 0.
const SourceRow* RowOf(unsigned int source) {
  for (const SourceRow& row : kSources)
    if (row.source == source)
      return &row;
  return source < ZYNGen7_xadc::kNofSources ? &kNoRow : nullptr;
}

// Offsets from the module's base address, used by ReadOnChip only.
constexpr unsigned int kTemperatureOffset = 0x200;
constexpr unsigned int kVccIntOffset = 0x204;
constexpr unsigned int kVccAuxOffset = 0x208;

// 12-bit reading in the upper bits of the word, as a fraction of full scale.
float RawOf(unsigned int word) { return float(word >> 4) / 4096.0f; }

// One step of a diagnostic: a header line, or a check of one source.
enum class Step { kHeader, kVoltage, kTemperature };
// Conditions tested against the board facts. A step whose condition does not hold is skipped and
// does not count as a failure.
enum class When { kAlways, kDcCoupled, kMtca, kTwoAdcs };
// For a header the text is a complete log line with its newline; for a check it is only the label,
// and the source is used as well.
struct DiagnosticStep {
  Step step;
  unsigned int source;
  const char* text;
  When when;
};

// The order here is the order of the log. A source added to the list needs a row in the table,
// because without one it would read 0 against limits of 0 and pass unchecked.
constexpr DiagnosticStep kStandardSet[] = {
    {Step::kHeader, 0, "=== BOARD SUPPLY VOLTAGES ===\n", When::kAlways},
    {Step::kHeader, 0, "Board supply:\n", When::kAlways},
    {Step::kVoltage, 0, "+12V", When::kAlways},
    {Step::kHeader, 0, "DC/DC positive supply voltages:\n", When::kAlways},
    {Step::kVoltage, 64, "+1V0", When::kAlways},
    {Step::kVoltage, 1, "+1V5", When::kAlways},
    {Step::kVoltage, 65, "+1V8", When::kAlways},
    {Step::kVoltage, 62, "+3V3", When::kAlways},
    {Step::kVoltage, 46, "+4V0", When::kAlways},
    {Step::kVoltage, 54, "+5V3", When::kAlways},
    {Step::kHeader, 0, "DC/DC negative supply voltages:\n", When::kAlways},
    {Step::kVoltage, 5, "-2V1", When::kDcCoupled},
    {Step::kVoltage, 13, "-5V2", When::kAlways},
    {Step::kHeader, 0, "ADC/PLL supply voltages:\n", When::kAlways},
    {Step::kVoltage, 23, "+1V25A1", When::kAlways},
    {Step::kVoltage, 31, "+1V25A2", When::kAlways},
    {Step::kVoltage, 39, "+1V25D", When::kAlways},
    {Step::kVoltage, 47, "+2V5A", When::kAlways},
    {Step::kVoltage, 55, "+3V3A", When::kAlways},
    {Step::kHeader, 0, "Frontend supply voltages:\n", When::kAlways},
    {Step::kVoltage, 14, "-4VA", When::kAlways},
    {Step::kVoltage, 63, "+3V3CLK", When::kAlways},
    {Step::kVoltage, 6, "-0V6A", When::kDcCoupled},
    {Step::kVoltage, 30, "+4V6A", When::kDcCoupled},
    {Step::kVoltage, 22, "+4V1A", When::kDcCoupled},
    {Step::kVoltage, 38, "+8VA", When::kAlways},
    {Step::kHeader, 0, "FPGA supply voltages:\n", When::kAlways},
    {Step::kVoltage, 4, "+1V05", When::kAlways},
    {Step::kVoltage, 61, "+1V2", When::kAlways},
    {Step::kVoltage, 2, "+2V5", When::kAlways},
    {Step::kVoltage, 3, "+2V5IO", When::kMtca},
    {Step::kHeader, 0, "=== BOARD TEMPERATURES ===\n", When::kAlways},
    {Step::kTemperature, 66, "FPGA temp", When::kAlways},
    {Step::kTemperature, 21, "LTM4644 temp", When::kAlways},
    {Step::kTemperature, 29, "LTM4633 temp A", When::kAlways},
    {Step::kTemperature, 37, "LTM4633 temp B", When::kAlways},
    {Step::kTemperature, 7, "ADC1 temp", When::kAlways},
    {Step::kTemperature, 15, "ADC2 temp", When::kTwoAdcs},
};

// Replaces the standard set rather than adding to it; only source 66 appears in both.
constexpr DiagnosticStep kEvaluationSet[] = {
    {Step::kHeader, 0, "=== VOLTAGES ===\n", When::kAlways},
    {Step::kVoltage, 128, "+12V", When::kAlways},
    {Step::kVoltage, 129, "+1V2", When::kAlways},
    {Step::kVoltage, 130, "+2V5", When::kAlways},
    {Step::kVoltage, 131, "+3V3", When::kAlways},
    {Step::kVoltage, 143, "+3V3CLK", When::kAlways},
    {Step::kVoltage, 151, "+3V3A", When::kAlways},
    {Step::kVoltage, 159, "+4V8A", When::kAlways},
    {Step::kVoltage, 167, "+1V8A1", When::kAlways},
    {Step::kVoltage, 175, "+1V8A2", When::kAlways},
    {Step::kVoltage, 183, "+5V4", When::kAlways},
    {Step::kVoltage, 191, "+4V0", When::kAlways},
    {Step::kHeader, 0, "=== BOARD TEMPERATURES ===\n", When::kAlways},
    {Step::kTemperature, 66, "FPGA temp", When::kAlways},
    {Step::kTemperature, 132, "LTM4644 temp", When::kAlways},
    {Step::kTemperature, 133, "LTM4633 temp 1", When::kAlways},
    {Step::kTemperature, 134, "LTM4633 temp 2", When::kAlways},
    {Step::kTemperature, 135, "ADC temp", When::kAlways},
};

// Measurements of one voltage check while the value stays out of limits.
constexpr int kVoltageAttempts = 4;

} // namespace

// Records the address without a version check. The absent address is accepted here too, and is
// refused later by MeasureVoltage and Reset.
int ZYNGen7_xadc::Init(unsigned int base_address) {
  m_base_address = base_address;
  m_initialized = true;
  m_rf_layout = 0;
  return 1;
}

// Needs the device, since the word comes from its microcontroller; without one the read fails.
int ZYNGen7_xadc::ReadXADC(unsigned int source, unsigned int* word) {
  if (m_device == nullptr)
    return 0;
  return zyn::ReadMicrocontrollerWord(*m_device, source, word);
}

void ZYNGen7_xadc::GetVoltageScaleFactor(VMonSource source, float* scale, float* offset) {
  const SourceRow* row = RowOf(source);
  if (scale)
    *scale = row ? row->scale : 0.0f;
  if (offset)
    *offset = row ? row->offset : 0.0f;
}

// Either pointer may be null, which the temperature check uses to ask for the upper limit alone.
void ZYNGen7_xadc::GetVoltageLimits(VMonSource source, float* lower, float* upper) {
  const SourceRow* row = RowOf(source);
  if (lower)
    *lower = row ? row->lower : 0.0f;
  if (upper)
    *upper = row ? row->upper : 0.0f;
}

int ZYNGen7_xadc::ReadOnChip(unsigned int offset, float* raw) {
  // These registers have an address in layout 0 only; another layout passes on the absent address.
  const unsigned int address = m_rf_layout == 0 ? m_base_address + offset : zyn::kModuleAbsent;
  unsigned int word = 0;
  const int rc = m_reg->Read(address, &word);
  *raw = rc ? RawOf(word) : 0.0f;
  return rc;
}

// The value is written even when the read fails, and can then be a bare offset such as 327, so
// callers must check the result first. It is left untouched only when the module is absent.
int ZYNGen7_xadc::MeasureVoltage(VMonSource source, float* value) {
  if (m_base_address == zyn::kModuleAbsent) {
    m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, "MeasureVoltage", __LINE__);
    return 0;
  }
  const SourceRow* row = RowOf(source);
  if (row == nullptr) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "MeasureVoltage", __LINE__,
                               "Invalid voltage monitor source %u.\n", source);
    if (value)
      *value = 0.0f;
    return 0;
  }
  float raw = 0.0f, result = 0.0f;
  int ok = 0;
  switch (row->conversion) {
  case Conversion::kOnChipSupply:
    // Source 64 reads the first register and any other supply row the second, so a further supply
    // row would need its own choice here.
    ok = ReadOnChip(source == 64 ? kVccIntOffset : kVccAuxOffset, &raw);
    result = raw * 3.0f;
    break;
  case Conversion::kOnChipTemperature:
    ok = ReadOnChip(kTemperatureOffset, &raw);
    // A raw fraction of 0.6 gives 0.6 * 503.975 - 273.15, about 29.2 degrees.
    result = raw * 503.975f - 273.15f;
    break;
  case Conversion::kReference: {
    float reference = 0.0f;
    unsigned int word = 0;
    // The reference is measured by a recursive call, which ends after one level because source 1
    // converts by scale; its row must not become a reference conversion. For source 5, a reference
    // of 1.5 and a raw fraction of 0.375 give 0.375 * 3.2 - 1.5 * 2.2 = -2.1 V.
    ok = MeasureVoltage(kReferenceSource, &reference) && ReadXADC(source, &word);
    result = ok ? RawOf(word) * row->scale - reference * row->offset : 0.0f;
    break;
  }
  case Conversion::kScaleOffset:
  case Conversion::kScale: {
    unsigned int word = 0;
    ok = ReadXADC(source, &word);
    raw = ok ? RawOf(word) : 0.0f;
    // Source 21 at a raw fraction of 0.6 gives 0.6 * -500 + 327 = 27 degrees.
    result = raw * row->scale + (row->conversion == Conversion::kScaleOffset ? row->offset : 0.0f);
    break;
  }
  }
  if (value)
    *value = result;
  return ok;
}

// Writes nothing to the hardware and ignores its argument; the result only tells whether the
// module is present.
int ZYNGen7_xadc::Reset(bool) {
  if (m_base_address == zyn::kModuleAbsent) {
    m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, "Reset", __LINE__);
    return 0;
  }
  return 1;
}

int ZYNGen7_xadc::RunVoltageDiagnosticSingle(VMonSource source, const char* label) {
  float value = 0.0f, lower = 0.0f, upper = 0.0f;
  if (!MeasureVoltage(source, &value))
    return 0;
  GetVoltageLimits(source, &lower, &upper);
  // The first reading counts as an attempt, so at most three more follow. For source 0, three
  // readings of 10.9 V and then one of 11.2 V pass. A failed read ends the check at once.
  for (int attempt = 1; (value < lower || value > upper) && attempt < kVoltageAttempts; ++attempt)
    if (!MeasureVoltage(source, &value))
      return 0;
  if (value < lower || value > upper) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "RunVoltageDiagnosticSingle", __LINE__,
                               "  %7s: % 3.2f, value outside allowed range [%.2f, %.2f]\n", label, double(value),
                               double(lower), double(upper));
    return 0;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  %7s: % 3.2f    OK\n", label, double(value));
  return 1;
}

// Measures once and compares with the upper limit only, so a reading below the table's lower limit
// is still logged as OK.
int ZYNGen7_xadc::RunTemperatureDiagnosticSingle(VMonSource source, const char* label) {
  float value = 0.0f, upper = 0.0f;
  if (!MeasureVoltage(source, &value))
    return 0;
  GetVoltageLimits(source, nullptr, &upper);
  if (value > upper) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "RunTemperatureDiagnosticSingle", __LINE__,
                               "  %14s: % 3.1f degC. Value above overheat limit [%.2f]\n", label, double(value),
                               double(upper));
    return 0;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  %14s: % 3.1f degC   OK (Overheat limit at: % 3.1f)\n", label,
                       double(value), double(upper));
  return 1;
}

int ZYNGen7_xadc::RunVoltageDiagnostic() {
  // Without a device the defaults of BoardFacts decide which steps run.
  BoardFacts board;
  if (m_device != nullptr) {
    ZYNGen7_EECalibration& cal = m_device->Calibration();
    const char* name = cal.GetProductName();
    // Only the first nine characters are compared, so a longer name with this start also selects
    // the evaluation set.
    board.evaluation_module = name != nullptr && std::strncmp(name, "EV12AS350", 9) == 0;
    board.dc_coupled_channel1 = cal.IsDCCoupled(1) == 1;
    board.mtca = cal.IsMTCA();
    board.nof_adcs = cal.GetNofADCs();
  }
  return RunVoltageDiagnostic(board);
}

int ZYNGen7_xadc::RunVoltageDiagnostic(const BoardFacts& board) {
  const DiagnosticStep* steps = board.evaluation_module ? kEvaluationSet : kStandardSet;
  const size_t n = board.evaluation_module ? sizeof(kEvaluationSet) / sizeof(kEvaluationSet[0])
                                           : sizeof(kStandardSet) / sizeof(kStandardSet[0]);
  // A failed check clears the result but does not stop the loop, so one run covers every step that
  // applies.
  int result = 1;
  for (size_t i = 0; i < n; ++i) {
    const DiagnosticStep& s = steps[i];
    const bool runs = s.when == When::kAlways || (s.when == When::kDcCoupled && board.dc_coupled_channel1) ||
                      (s.when == When::kMtca && board.mtca) || (s.when == When::kTwoAdcs && board.nof_adcs >= 2);
    if (!runs)
      continue;
    switch (s.step) {
    case Step::kHeader:
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "%s", s.text);
      break;
    case Step::kVoltage:
      if (!RunVoltageDiagnosticSingle(s.source, s.text))
        result = 0;
      break;
    case Step::kTemperature:
      if (!RunTemperatureDiagnosticSingle(s.source, s.text))
        result = 0;
      break;
    }
  }
  return result;
}

/*
 * Converts the settings of a chain of pulse filters between real numbers and the fixed-point
 * registers of one IP. The IP reports its own coefficient counts and number formats, and these
 * decide the valid ranges, the rounding and the packing, so they are read before a value is
 * checked or converted. SetParameters validates the whole set first, writes the values, pulses the
 * reset and only then sets the enable bits. For the AC compensation, the user gives a pole and a
 * zero, from which coefficients, gain and shift are calculated. The pole and the zero are stored
 * as well, so that GetParameters can return them.
 */
#include "gen4/ips/Gen4_QlevFilter.h"

#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_LogCall.h"
#include "gen4/ips/Gen4_QlevFixedPoint.h"

#include <climits>
#include <cmath>

using namespace Gen4_QlevFixedPoint;

// The message is built by joining literals, so call must be a string literal, and the macro needs
// m_logger in scope.
#define QLEV_FAILED(call, rc) \
  m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, call " failed with code %d\n", rc)

namespace {

namespace Page0 {
constexpr unsigned FEATURES = 0x24;
constexpr unsigned PARAMETERS_EQUALIZER = 0x28;
constexpr unsigned PARAMETERS_REFLECTION_FILTER = 0x2C;
constexpr unsigned PARAMETERS_AC_COMPENSATION_FILTER = 0x30;
constexpr unsigned CONTROL = 0x34;
constexpr unsigned AC_COMPENSATION_FILTER_GAIN = 0x38;
constexpr unsigned AC_COMPENSATION_FILTER_ZERO = 0x3C;
constexpr unsigned AC_COMPENSATION_FILTER_POLE = 0x40;
constexpr unsigned LOWPASS_FILTER_PULSE_YLIM = 0x44;
constexpr unsigned LOWPASS_FILTER_PULSE_YLIMD = 0x48;
constexpr unsigned OFFSET = 0x4C;
// The three coefficient windows lie back to back: 25 registers from 0x50 end at 0xB4, 5 more end
// at 0xC8, and 7 more end with the register at 0xE0. A stream that is too long would therefore run
// into its neighbour.
constexpr unsigned EQUALIZER_COEFFICIENTS_BASE = 0x50;
constexpr unsigned REFLECTION_FILTER_COEFFICIENTS_BASE = 0xB4;
constexpr unsigned AC_COMPENSATION_FILTER_COEFFICIENTS_BASE = 0xC8;
constexpr unsigned LAST = 0xE0;
} // namespace Page0

// CONTROL fields: name, position, width.
#define QLEV_CONTROL_FIELDS(X)                           \
  X(RESET, 1, 1)                                         \
  X(ENABLE_EQUALIZER, 2, 1)                              \
  X(ENABLE_REFLECTION_FILTER, 3, 1)                      \
  X(ENABLE_AC_COMPENSATION_FILTER, 4, 1)                 \
  X(ENABLE_LOWPASS_FILTER, 5, 1)                         \
  X(ENABLE_AC_COMPENSATION_RESET_ON_TRIGGER_EVENT, 6, 1) \
  X(REFLECTION_DELAY, 8, 8)                              \
  X(AC_COMPENSATION_FILTER_IIR_SHIFT, 24, 5)

namespace CONTROL {
// Each list entry yields a position, a width and an in-place mask; REFLECTION_DELAY at position 8
// with width 8 gets the mask 0xFF00. The width must stay below 32, or the shift is undefined. Not
// each generated constant is used, hence the attribute.
#define QLEV_CONTROL_CONSTANTS(name, pos, width)            \
  [[maybe_unused]] constexpr unsigned name##_POS = pos;     \
  [[maybe_unused]] constexpr unsigned name##_WIDTH = width; \
  [[maybe_unused]] constexpr unsigned name##_MASK = ((1u << width) - 1u) << pos;
QLEV_CONTROL_FIELDS(QLEV_CONTROL_CONSTANTS)
#undef QLEV_CONTROL_CONSTANTS
} // namespace CONTROL

// Value fields of the sample format and of the AC-compensation zero.
constexpr unsigned kSampleFieldMask = 0x1FFFF;
// The number of set bits in these masks is taken as the field width by FieldWidth, here 27, so a
// mask has to be contiguous and start at bit 0.
constexpr unsigned kZeroFieldMask = 0x7FFFFFF;
constexpr unsigned kOffsetFieldMask = 0xFFFF;
constexpr unsigned kWholeRegister = 0xFFFFFFFF;

// A coefficient set: how its count and format are reported, the register
// window its packed stream must fit and how its values are checked.
struct CoefficientSet {
  // Pointers to members let CoefficientLayout query any of the sets with the same code; they are
  // called on the current filter object.
  int (Gen4_QlevFilter::*count)(int& n);
  int (Gen4_QlevFilter::*format)(int& bits, int& fractional_bits);
  unsigned base;
  // Size of the window in 32-bit registers. The 25 equalizer registers hold 800 bits: 49
  // coefficients of 16 bits need 784 and fit, while 17 bits each would need 833 and are refused.
  unsigned registers;
  // Selects whether the lower bound uses the fractional bits instead of the total width; see
  // FormatBounds.
  bool lower_from_fraction;
  // Used as a format string with an index, the value and the two bounds, in that order.
  const char* message;
};
// These values index kCoefficientSets, so the order here and the order of the table entries must
// change together.
enum { kEqualizerSet, kReflectionSet, kAcSet };
// Indexed by the sets above. The reflection coefficients' lower bound is
// formed from the fractional bits.
constexpr CoefficientSet kCoefficientSets[] = {
    {&Gen4_QlevFilter::GetNofEqualizerCoefficients, &Gen4_QlevFilter::GetNofEqualizerBits,
     Page0::EQUALIZER_COEFFICIENTS_BASE, 25, false,
     "Invalid equalizer coefficient at index %d: %f. Valid range [%f, %f].\n"},
    {&Gen4_QlevFilter::GetNofReflectionFilterCoefficients, &Gen4_QlevFilter::GetNofReflectionFilterBits,
     Page0::REFLECTION_FILTER_COEFFICIENTS_BASE, 5, true,
     "Invalid reflection coefficient at index %d: %f. Valid range [%f, %f].\n"},
    {&Gen4_QlevFilter::GetNofAcCompensationFilterCoefficients, &Gen4_QlevFilter::GetNofAcCompensationFilterBits,
     Page0::AC_COMPENSATION_FILTER_COEFFICIENTS_BASE, 7, false,
     "Invalid anti-ac coefficient at index %d: %f. Valid range [%f, %f].\n"},
};

// Correct as a width only for masks without gaps, which holds for the masks passed in this code.
int FieldWidth(unsigned mask) { return __builtin_popcount(mask); }

} // namespace

// A real value x is held as the integer nearest to x times 2 to the power fractional_bits, in
// two's complement of the given total width. With (16, 14), the value -1.0 becomes -16384.
struct Gen4_QlevFilter::Format {
  int bits;
  int fractional_bits;
};

// Doubles hold the bounds exactly up to the largest exponent that FormatBounds accepts, and they
// compare directly with a scaled value that may be far outside the int range.
struct Gen4_QlevFilter::Bounds {
  double lower; // of the rounded integer
  double upper;
};

Gen4_QlevFilter::Gen4_QlevFilter(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpPaged(hwif, logger) {}

const std::string& Gen4_QlevFilter::GetModuleName() const {
  static const std::string name = "QlevFilter";
  return name;
}

// The version check comes first, so an IP that fails it gets none of its registers marked.
int Gen4_QlevFilter::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
  // The pole register stays volatile; the marking's results are not needed.
  for (unsigned offset = Page0::FEATURES; offset <= Page0::LAST; offset += 4)
    if (offset != Page0::AC_COMPENSATION_FILTER_POLE)
      SetRegisterNonVolatile(0, offset);
  return 0;
}

// Bit 0 of the feature register tells whether the filter is built in. A failed read is logged and
// answers true, so that a communication error is not reported as a missing IP; false means a
// failed enumeration or a clear bit.
bool Gen4_QlevFilter::IsPresent() {
  if (!EnsureEnumerated())
    return false;
  unsigned v = 0;
  if (int rc = ReadRegister(0, Page0::FEATURES, v)) {
    QLEV_FAILED("ReadRegister(0, Page0::FEATURES, value)", rc);
    return true;
  }
  return (v & 1u) != 0;
}

bool Gen4_QlevFilter::EnsurePresent() {
  if (!IsEnumerated())
    return EnsureEnumerated();
  if (IsPresent())
    return true;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "IP '%s' is not present in firmware.\n", GetModuleName().c_str());
  return false;
}

// --- capabilities ------------------------------------------------------------

int Gen4_QlevFilter::ReadParameterField(unsigned offset, const char* name, unsigned shift, int& field) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, offset, v)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "ReadRegister(0, Page0::%s, value) failed with code %d\n", name, rc);
    return rc;
  }
  // Each parameter register packs four 8-bit fields. For a word of 0x10310E10, shift 0 gives 16,
  // shift 8 gives 14 and shift 16 gives 49. The output is written only after a successful read.
  field = int((v >> shift) & 0xFF);
  return 0;
}

// Expands to two arguments, the register offset and its name as text, so that the logged name
// cannot drift from the register being read.
#define QLEV_PARAMETERS(reg) Page0::reg, #reg

// The width is in the lowest byte and the fractional bits are in the next one. If the second read
// fails, bits has already been overwritten, so neither output should be used after an error.
int Gen4_QlevFilter::GetNofEqualizerBits(int& bits, int& fractional_bits) {
  if (int rc = ReadParameterField(QLEV_PARAMETERS(PARAMETERS_EQUALIZER), 0, bits))
    return rc;
  return ReadParameterField(QLEV_PARAMETERS(PARAMETERS_EQUALIZER), 8, fractional_bits);
}

int Gen4_QlevFilter::GetNofReflectionFilterBits(int& bits, int& fractional_bits) {
  if (int rc = ReadParameterField(QLEV_PARAMETERS(PARAMETERS_REFLECTION_FILTER), 0, bits))
    return rc;
  return ReadParameterField(QLEV_PARAMETERS(PARAMETERS_REFLECTION_FILTER), 8, fractional_bits);
}

int Gen4_QlevFilter::GetNofAcCompensationFilterBits(int& bits, int& fractional_bits) {
  if (int rc = ReadParameterField(QLEV_PARAMETERS(PARAMETERS_AC_COMPENSATION_FILTER), 0, bits))
    return rc;
  return ReadParameterField(QLEV_PARAMETERS(PARAMETERS_AC_COMPENSATION_FILTER), 8, fractional_bits);
}

// This format is split over two registers: the total width is the top byte of the equalizer word,
// and the fractional bits are the top byte of the reflection filter word.
int Gen4_QlevFilter::GetNofSampleFpBits(int& bits, int& fractional_bits) {
  if (int rc = ReadParameterField(QLEV_PARAMETERS(PARAMETERS_EQUALIZER), 24, bits))
    return rc;
  return ReadParameterField(QLEV_PARAMETERS(PARAMETERS_REFLECTION_FILTER), 24, fractional_bits);
}

// The top byte of the third parameter word holds the sample width, which OffsetWidth uses as the
// width of the offset.
int Gen4_QlevFilter::GetBitsPerSample(int& bits) {
  return ReadParameterField(QLEV_PARAMETERS(PARAMETERS_AC_COMPENSATION_FILTER), 24, bits);
}

int Gen4_QlevFilter::GetNofEqualizerCoefficients(int& n) {
  int count = 0;
  if (int rc = ReadParameterField(QLEV_PARAMETERS(PARAMETERS_EQUALIZER), 16, count))
    return rc;
  // The equalizer methods run over the reported count on a fixed-size array, so a larger count has
  // to stop here before it leads to an access beyond the end. The caller's n stays unchanged in
  // that case.
  if (count > kMaxEqualizerCoefficients) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unsupported number of equalizer FIR coefficents %d reported by device. API supports <= %d "
                        "(internal error)\n",
                        count, kMaxEqualizerCoefficients);
    return -9;
  }
  n = count;
  return 0;
}

int Gen4_QlevFilter::GetNofReflectionFilterCoefficients(int& n) {
  int count = 0;
  if (int rc = ReadParameterField(QLEV_PARAMETERS(PARAMETERS_REFLECTION_FILTER), 16, count))
    return rc;
  // The same guard as for the equalizer, here for the smaller reflection filter array.
  if (count > kMaxReflectionFilterCoefficients) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unsupported number of reflection FIR coefficents %d reported by device. API supports <= %d "
                        "(internal error)\n",
                        count, kMaxReflectionFilterCoefficients);
    return -9;
  }
  n = count;
  return 0;
}

// No fixed maximum is needed because this set lives in a vector sized by the count.
// CoefficientLayout still checks that the packed values fit the register window.
int Gen4_QlevFilter::GetNofAcCompensationFilterCoefficients(int& n) {
  return ReadParameterField(QLEV_PARAMETERS(PARAMETERS_AC_COMPENSATION_FILTER), 16, n);
}

#undef QLEV_PARAMETERS

// --- control bits --------------------------------------------------------------

int Gen4_QlevFilter::WriteControl(const char* name, unsigned pos, unsigned width, unsigned value) {
  // The value is masked after the shift, so excess bits are dropped rather than spilled into the
  // neighbouring field. A reflection delay of 300, or 0x12C, would be stored as 0x2C, which is 44;
  // range checks must therefore happen before this call.
  const unsigned mask = ((1u << width) - 1u) << pos;
  // Passing the inverted mask keeps the other control fields, which matters because enables,
  // delay, shift and reset share this one register.
  if (int rc = WriteRegister(0, Page0::CONTROL, ~mask, (value << pos) & mask)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::CONTROL, ~CONTROL::%s_MASK, value) failed with code %d\n", name,
                              rc);
    return rc;
  }
  return 0;
}

int Gen4_QlevFilter::ReadControl(unsigned pos, unsigned width, unsigned& value) {
  unsigned v = 0;
  if (int rc = ReadRegister(0, Page0::CONTROL, v)) {
    QLEV_FAILED("ReadRegister(0, Page0::CONTROL, value)", rc);
    return rc;
  }
  // Moves the field down to bit 0 before masking, so callers get the plain number. On a failed
  // read, value is not touched.
  value = (v >> pos) & ((1u << width) - 1u);
  return 0;
}

// Generates a setter and a getter for one enable bit. The field name serves both as the prefix of
// the constants and, turned into text, as the name in the log. The getter changes its output only
// when the read succeeded.
#define QLEV_CONTROL_BIT(Operation, FIELD)                                                       \
  int Gen4_QlevFilter::Enable##Operation(bool enable) {                                          \
    return WriteControl(#FIELD, CONTROL::FIELD##_POS, CONTROL::FIELD##_WIDTH, enable ? 1u : 0u); \
  }                                                                                              \
  int Gen4_QlevFilter::GetEnable##Operation(bool& enable) {                                      \
    unsigned v = 0;                                                                              \
    const int rc = ReadControl(CONTROL::FIELD##_POS, CONTROL::FIELD##_WIDTH, v);                 \
    if (rc == 0)                                                                                 \
      enable = v != 0;                                                                           \
    return rc;                                                                                   \
  }
// The first argument becomes part of the method names, so this line defines EnableEqualizer and
// GetEnableEqualizer.
QLEV_CONTROL_BIT(Equalizer, ENABLE_EQUALIZER)
QLEV_CONTROL_BIT(ReflectionFilter, ENABLE_REFLECTION_FILTER)
QLEV_CONTROL_BIT(AcCompensationFilter, ENABLE_AC_COMPENSATION_FILTER)
QLEV_CONTROL_BIT(LowpassFilter, ENABLE_LOWPASS_FILTER)
QLEV_CONTROL_BIT(AcCompensationResetOnTriggerEvent, ENABLE_AC_COMPENSATION_RESET_ON_TRIGGER_EVENT)
#undef QLEV_CONTROL_BIT

int Gen4_QlevFilter::Reset() {
  if (!EnsurePresent())
    return -8;
  // The reset is a pulse: the bit is set and then cleared by a second write. Both writes keep the
  // remaining control bits, so enables, delay and shift survive a reset.
  if (int rc = WriteControl("RESET", CONTROL::RESET_POS, 1, 1))
    return rc;
  return WriteControl("RESET", CONTROL::RESET_POS, 1, 0);
}

// Writes without a range check. SetParameters has the delay checked by ValidateReflectionDelay
// beforehand; a direct caller has to do the same.
int Gen4_QlevFilter::SetReflectionDelay(int delay) {
  return WriteControl("REFLECTION_DELAY", CONTROL::REFLECTION_DELAY_POS, CONTROL::REFLECTION_DELAY_WIDTH,
                      unsigned(delay));
}

int Gen4_QlevFilter::GetReflectionDelay(int& delay) {
  unsigned v = 0;
  const int rc = ReadControl(CONTROL::REFLECTION_DELAY_POS, CONTROL::REFLECTION_DELAY_WIDTH, v);
  if (rc == 0)
    delay = int(v);
  return rc;
}

int Gen4_QlevFilter::ValidateReflectionDelay(int delay) {
  if (delay >= kMinReflectionDelay && delay <= kMaxReflectionDelay)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reflection delay: %d. Valid range [%0d, %0d].\n", delay,
                      kMinReflectionDelay, kMaxReflectionDelay);
  return -1;
}

// The field is five bits wide and takes the shift modulo 32, so a value of 33 would be stored as
// 1. ValidateAcCompensationFilterIirShift is the check to run first.
int Gen4_QlevFilter::SetAcCompensationFilterIirShift(int shift) {
  return WriteControl("AC_COMPENSATION_FILTER_IIR_SHIFT", CONTROL::AC_COMPENSATION_FILTER_IIR_SHIFT_POS,
                      CONTROL::AC_COMPENSATION_FILTER_IIR_SHIFT_WIDTH, unsigned(shift));
}

int Gen4_QlevFilter::GetAcCompensationFilterIirShift(int& shift) {
  unsigned v = 0;
  const int rc =
      ReadControl(CONTROL::AC_COMPENSATION_FILTER_IIR_SHIFT_POS, CONTROL::AC_COMPENSATION_FILTER_IIR_SHIFT_WIDTH, v);
  if (rc == 0)
    shift = int(v);
  return rc;
}

int Gen4_QlevFilter::ValidateAcCompensationFilterIirShift(int shift) {
  // Converting to unsigned covers both ends with one comparison: -1 turns into 4294967295 and
  // fails the upper limit.
  if (unsigned(shift) <= unsigned(kMaxIirShift))
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid Anti-AC IIR shift: %d. Valid range [%0d, %0d].\n", shift, 0,
                      kMaxIirShift);
  return -1;
}

// --- offset ----------------------------------------------------------------------

// Wo sizes the 16-bit offset field; a wider or empty one cannot be used.
int Gen4_QlevFilter::OffsetWidth(int& bits) {
  if (int rc = GetBitsPerSample(bits))
    return rc;
  // A width of at least 1 keeps the shifts by bits - 1 in ValidateOffset defined, and at most 16
  // keeps the offset inside its field.
  if (bits >= 1 && bits <= FieldWidth(kOffsetFieldMask))
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported offset width %d reported by device (internal error).\n",
                      bits);
  return -9;
}

// Stores the low 16 bits of the two's complement pattern, so -5 becomes 0xFFFB. The range is not
// checked here; SetParameters calls ValidateOffset before it writes a user's offset.
int Gen4_QlevFilter::SetOffset(long offset) {
  if (int rc = WriteRegister(0, Page0::OFFSET, ~kOffsetFieldMask, unsigned(offset) & kOffsetFieldMask)) {
    QLEV_FAILED("WriteRegister(0, Page0::OFFSET, ~OFFSET::MASK, value)", rc);
    return rc;
  }
  return 0;
}

int Gen4_QlevFilter::GetOffset(long& offset) {
  int bits = 0;
  // The width is checked before the register is read, because the sign bit of the offset sits at a
  // position that depends on it.
  if (int rc = OffsetWidth(bits))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(0, Page0::OFFSET, v)) {
    QLEV_FAILED("ReadRegister(0, Page0::OFFSET, value)", rc);
    return rc;
  }
  // The field holds the value sign-extended to 16 bits; the offset itself
  // is its low Wo bits.
  offset = long(SignExtend(v & kOffsetFieldMask, bits));
  return 0;
}

int Gen4_QlevFilter::ValidateOffset(long offset) {
  int bits = 0;
  if (int rc = OffsetWidth(bits))
    return rc;
  // With 16 bits the range is -32768 to 32767, with 14 bits it is -8192 to 8191.
  const long lower = -(1L << (bits - 1)), upper = (1L << (bits - 1)) - 1;
  if (offset >= lower && offset <= upper)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid QLEV offset %ld. Valid range [%ld, %ld].\n", offset, lower,
                      upper);
  return -1;
}

// --- fixed-point values ----------------------------------------------------------

int Gen4_QlevFilter::SampleFormat(Format& format) { return GetNofSampleFpBits(format.bits, format.fractional_bits); }

// Shared by the AC compensation coefficients and the zero, which use the same reported format but
// different field masks.
int Gen4_QlevFilter::AcFormat(Format& format) {
  return GetNofAcCompensationFilterBits(format.bits, format.fractional_bits);
}

// Bounds are given in scaled integers. For (16, 14) they are -32768 and 32767, which stand for
// -2.0 and about 1.99994. With lower_from_fraction the lower one becomes -8192, which stands for
// -0.5 whatever the number of fractional bits. The upper bound depends on the total width in both
// cases.
int Gen4_QlevFilter::FormatBounds(const Format& format, bool lower_from_fraction, unsigned field_mask, Bounds& bounds) {
  // Each bound is a power of two of an 8-bit IP field: only exponents that
  // the 32-bit register can hold are usable.
  const int lower_exponent = lower_from_fraction ? format.fractional_bits : format.bits;
  if (format.bits < 1 || format.bits > FieldWidth(field_mask) || lower_exponent < 1 || lower_exponent > 32) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unsupported fixed-point format (%d, %d) reported by device (internal error).\n", format.bits,
                        format.fractional_bits);
    return -9;
  }
  // Using ldexp instead of an integer shift avoids an overflow at exponent 31, and the result is
  // still exact.
  bounds.lower = -std::ldexp(1.0, lower_exponent - 1);
  bounds.upper = std::ldexp(1.0, format.bits - 1) - 1.0;
  return 0;
}

// The comparison is made on the scaled value, so what is tested is the number that would be
// written. A value slightly above the printed range can therefore pass if it rounds onto the
// bound. The message must take three floating-point arguments: value, lower and upper.
int Gen4_QlevFilter::CheckValue(const char* message, double value, const Format& format, unsigned field_mask,
                                bool lower_from_fraction) {
  Bounds bounds;
  if (int rc = FormatBounds(format, lower_from_fraction, field_mask, bounds))
    return rc;
  const double r = Scaled(value, format.fractional_bits);
  if (r >= bounds.lower && r <= bounds.upper) // false for NaN
    return 0;
  // The integer bounds are scaled back to real units, so the log shows them in the unit the user
  // entered.
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, message, value, std::ldexp(bounds.lower, -format.fractional_bits),
                      std::ldexp(bounds.upper, -format.fractional_bits));
  return -1;
}

// Goes through all n values even after a failure, so the log lists each bad coefficient at once.
// The caller must have made sure that n does not exceed the array, which CoefficientLayout and the
// count checks do for the sets here.
int Gen4_QlevFilter::CheckCoefficients(int which, const double* values, int n, const Format& format) {
  const CoefficientSet& set = kCoefficientSets[which];
  Bounds bounds;
  if (int rc = FormatBounds(format, set.lower_from_fraction, kWholeRegister, bounds))
    return rc;
  int result = 0;
  for (int k = 0; k < n; ++k) {
    const double r = Scaled(values[k], format.fractional_bits);
    // Written as a test for being inside the range, so that NaN, which fails both comparisons,
    // falls through to the error.
    if (r >= bounds.lower && r <= bounds.upper)
      continue;
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, set.message, k, values[k],
                        std::ldexp(bounds.lower, -format.fractional_bits),
                        std::ldexp(bounds.upper, -format.fractional_bits));
    result = -1;
  }
  return result;
}

int Gen4_QlevFilter::WriteValue(unsigned offset, const char* name, unsigned mask, const Format& format, double value) {
  int32_t r = 0;
  // A failed conversion returns before the register is touched.
  if (!ToInt32(Scaled(value, format.fractional_bits), r)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Value %f does not fit the fixed-point format (%d, %d).\n", value,
                        format.bits, format.fractional_bits);
    return -1;
  }
  // A negative number has ones up to bit 31; cutting it to the format width keeps them out of the
  // bits above. In the format (16, 14), -1.0 scales to -16384, or 0xFFFFC000, and is written as
  // 0xC000.
  const unsigned field = LowBits(uint32_t(r), format.bits) & mask;
  if (int rc = WriteRegister(0, offset, ~mask, field)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::%s, ~%s::MASK, value) failed with code %d\n", name, name, rc);
    return rc;
  }
  return 0;
}

// Reverses WriteValue: the field is sign-extended from the format width and divided by the scale.
// In the format (16, 14), 0xC000 becomes -16384 and then -1.0.
int Gen4_QlevFilter::ReadValue(unsigned offset, const char* name, unsigned mask, const Format& format, double& value) {
  // Reading does not go through FormatBounds, so the width is checked here; sign extension needs a
  // sign bit that lies within the field.
  if (format.bits < 1 || format.bits > FieldWidth(mask)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unsupported fixed-point format (%d, %d) reported by device (internal error).\n", format.bits,
                        format.fractional_bits);
    return -9;
  }
  unsigned v = 0;
  if (int rc = ReadRegister(0, offset, v)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "ReadRegister(0, Page0::%s, value) failed with code %d\n", name, rc);
    return rc;
  }
  value = std::ldexp(double(SignExtend(v & mask, format.bits)), -format.fractional_bits);
  return 0;
}

// A value of a register field in the format its IP reports: validate, then
// write, and read back.
#define QLEV_FIXED_POINT_VALUE(Operation, REGISTER, FORMAT, mask, lower_from_fraction, text) \
  int Gen4_QlevFilter::Validate##Operation(double value) {                                   \
    Format format;                                                                           \
    if (int rc = FORMAT(format))                                                             \
      return rc;                                                                             \
    return CheckValue(text, value, format, mask, lower_from_fraction);                       \
  }                                                                                          \
  int Gen4_QlevFilter::Set##Operation(double value) {                                        \
    Format format;                                                                           \
    if (int rc = FORMAT(format))                                                             \
      return rc;                                                                             \
    if (int rc = CheckValue(text, value, format, mask, lower_from_fraction))                 \
      return rc;                                                                             \
    return WriteValue(Page0::REGISTER, #REGISTER, mask, format, value);                      \
  }                                                                                          \
  int Gen4_QlevFilter::Get##Operation(double& value) {                                       \
    Format format;                                                                           \
    if (int rc = FORMAT(format))                                                             \
      return rc;                                                                             \
    return ReadValue(Page0::REGISTER, #REGISTER, mask, format, value);                       \
  }
// Defines the Validate, Set and Get methods for one value. Set repeats the range check itself, so
// it can be called without Validate first. The format is read from the IP in each of the three.
QLEV_FIXED_POINT_VALUE(PulseYLim, LOWPASS_FILTER_PULSE_YLIM, SampleFormat, kSampleFieldMask, false,
                       "Invalid ylim %f. Valid range [%f, %f].\n")
QLEV_FIXED_POINT_VALUE(PulseYLimD, LOWPASS_FILTER_PULSE_YLIMD, SampleFormat, kSampleFieldMask, false,
                       "Invalid ylimd %f. Valid range [%f, %f].\n")
// The gain's lower bound is formed from the fractional bits.
QLEV_FIXED_POINT_VALUE(AcCompensationGain, AC_COMPENSATION_FILTER_GAIN, SampleFormat, kSampleFieldMask, true,
                       "Invalid anti-ac gain %f. Valid range [%f, %f].\n")
QLEV_FIXED_POINT_VALUE(AcCompensationFilterZero, AC_COMPENSATION_FILTER_ZERO, AcFormat, kZeroFieldMask, false,
                       "Invalid anti-AC zero %f. Valid range [%f, %f].\n")
#undef QLEV_FIXED_POINT_VALUE

int Gen4_QlevFilter::StoreAcCompensationFilterPole(double pole) {
  // The format is fixed in the code here, 32 bits with kPoleFractionalBits, instead of being read
  // from the IP. StoreAcCompensationFilterPole and LoadAcCompensationFilterPole must use the same
  // pair, or a pole would read back scaled differently. The (-1, 1) range is not tested here but
  // by ValidPole.
  return WriteValue(Page0::AC_COMPENSATION_FILTER_POLE, "AC_COMPENSATION_FILTER_POLE", kWholeRegister,
                    {32, kPoleFractionalBits}, pole);
}

// The stored pole is read directly, since it is not calculated back from the coefficients made
// from it.
int Gen4_QlevFilter::LoadAcCompensationFilterPole(double& pole) {
  return ReadValue(Page0::AC_COMPENSATION_FILTER_POLE, "AC_COMPENSATION_FILTER_POLE", kWholeRegister,
                   {32, kPoleFractionalBits}, pole);
}

// --- coefficient sets ------------------------------------------------------------

int Gen4_QlevFilter::WriteCoefficients(const double* values, int n, unsigned base, int bits, int fractional_bits) {
  // A field wider than 32 bits cannot be formed from a 32-bit integer, and it would also overrun
  // the 64-bit stream buffer used below.
  if (bits > 32 || bits < 0)
    return -1;
  if (n <= 0)
    return 0;
  // Every value converts before the first register changes.
  std::vector<uint32_t> fields(size_t(n), 0);
  for (int k = 0; k < n; ++k) {
    int32_t r = 0;
    if (!ToInt32(Scaled(values[k], fractional_bits), r)) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Coefficient %f at index %d does not fit the fixed-point format (%d, %d).\n", values[k], k,
                          bits, fractional_bits);
      return -1;
    }
    // Cutting each number to its width matters for negative values, whose upper ones would
    // otherwise be merged into the following coefficients.
    fields[size_t(k)] = LowBits(uint32_t(r), bits);
  }
  uint64_t stream = 0; // bits not yet written, least significant first
  int pending = 0;     // below 32 between values
  unsigned address = base;
  // Values are packed without gaps and may straddle two registers. With three values of 18 bits,
  // the first leaves 18 bits pending and the second makes 36, so 32 are written and 4 remain; the
  // third brings it to 22, which the final partial write stores. At most 31 + 32 bits are pending,
  // so the 64-bit buffer is large enough.
  for (uint32_t field : fields) {
    stream |= uint64_t(field) << pending;
    pending += bits;
    if (pending >= 32) {
      const uint32_t value = uint32_t(stream);
      // A keep mask of 0 replaces the whole register, as all 32 bits belong to the stream.
      if (int rc = WriteRegister(0, address, 0, value)) {
        QLEV_FAILED("WriteRegister(0, address, 0, static_cast<uint32_t>(value))", rc);
        return rc;
      }
      stream >>= 32;
      pending -= 32;
      address += 4;
    }
  }
  // The last register may be filled only partly. Its unused upper bits are kept: with 22 bits
  // pending the mask is 0x3FFFFF. When the stream ends exactly on a register boundary, nothing is
  // left to write.
  if (pending > 0) {
    const uint32_t mask = LowBits(~0u, pending);
    const uint32_t value = uint32_t(stream) & mask;
    if (int rc = WriteRegister(0, address, ~mask, value)) {
      QLEV_FAILED("WriteRegister(0, address, ~mask, static_cast<uint32_t>(value))", rc);
      return rc;
    }
  }
  return 0;
}

int Gen4_QlevFilter::ReadCoefficients(double* values, int n, unsigned base, int bits, int fractional_bits) {
  // The unpacking buffer and the sign extension work on fields of at most 32 bits.
  if (bits > 32)
    return -1;
  if (n <= 0 || bits <= 0)
    return 0;
  // Rounds up to whole registers: 3 values of 18 bits are 54 bits, and (54 + 31) / 32 gives 2. The
  // 64-bit type keeps the product from overflowing.
  const int64_t registers = (int64_t(n) * bits + 31) / 32;
  uint64_t stream = 0; // bits not yet taken, least significant first
  int pending = 0;     // below the width between reads
  int taken = 0;
  unsigned address = base;
  for (int64_t k = 0; k < registers; ++k, address += 4) {
    unsigned v = 0;
    if (int rc = ReadRegister(0, address, v)) {
      QLEV_FAILED("ReadRegister(0, address, value)", rc);
      return rc;
    }
    stream |= uint64_t(v) << pending;
    pending += 32;
    // One register can complete several values or none. The limit on taken stops the unused bits
    // of the last register from being decoded: 5 values of 8 bits use 2 registers, and only one of
    // the four bytes in the second is taken.
    while (pending >= bits && taken < n) {
      // Values are stored as they are decoded, so a read error further on leaves the array partly
      // updated.
      values[taken++] = std::ldexp(double(SignExtend(uint32_t(stream), bits)), -fractional_bits);
      stream >>= bits;
      pending -= bits;
    }
  }
  return 0;
}

// The count and format of a set, with its packed stream checked to fit the
// set's register window so that no write reaches the next set.
int Gen4_QlevFilter::CoefficientLayout(int which, int& n, Format& format) {
  const CoefficientSet& set = kCoefficientSets[which];
  // Runs the set's own count method, which also applies the maximum for the two fixed-size sets.
  if (int rc = (this->*set.count)(n))
    return rc;
  if (int rc = (this->*set.format)(format.bits, format.fractional_bits))
    return rc;
  // Computed in 64 bits from what the IP reports, before any coefficient register is read or
  // written by the callers.
  if (int64_t(n) * format.bits > int64_t(32) * set.registers) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unsupported coefficient layout: %d coefficients of %d bits exceed %u registers at 0x%02X "
                        "(internal error).\n",
                        n, format.bits, set.registers, set.base);
    return -9;
  }
  return 0;
}

// A fixed-size set, worked on over the count the IP reports.
#define QLEV_COEFFICIENT_ARRAY(Operation, SET, N)                                                               \
  int Gen4_QlevFilter::Validate##Operation(const double(&coefficients)[N]) {                                    \
    int n = 0;                                                                                                  \
    Format format;                                                                                              \
    if (int rc = CoefficientLayout(SET, n, format))                                                             \
      return rc;                                                                                                \
    return CheckCoefficients(SET, coefficients, n, format);                                                     \
  }                                                                                                             \
  int Gen4_QlevFilter::Set##Operation(const double(&coefficients)[N]) {                                         \
    int n = 0;                                                                                                  \
    Format format;                                                                                              \
    if (int rc = CoefficientLayout(SET, n, format))                                                             \
      return rc;                                                                                                \
    if (int rc = CheckCoefficients(SET, coefficients, n, format))                                               \
      return rc;                                                                                                \
    return WriteCoefficients(coefficients, n, kCoefficientSets[SET].base, format.bits, format.fractional_bits); \
  }                                                                                                             \
  int Gen4_QlevFilter::Get##Operation(double(&coefficients)[N]) {                                               \
    int n = 0;                                                                                                  \
    Format format;                                                                                              \
    if (int rc = CoefficientLayout(SET, n, format))                                                             \
      return rc;                                                                                                \
    return ReadCoefficients(coefficients, n, kCoefficientSets[SET].base, format.bits, format.fractional_bits);  \
  }
// The array size is part of the parameter type, so an array of another length does not compile.
// Only the first n entries are checked, written or read; on a read, entries beyond the reported
// count keep their old contents.
QLEV_COEFFICIENT_ARRAY(EqualizerCoefficients, kEqualizerSet, 49)
QLEV_COEFFICIENT_ARRAY(ReflectionFilterCoefficients, kReflectionSet, 9)
#undef QLEV_COEFFICIENT_ARRAY

int Gen4_QlevFilter::ValidateAcCompensationFilterCoefficients(const std::vector<double>& coefficients) {
  int n = 0;
  Format format;
  if (int rc = CoefficientLayout(kAcSet, n, format))
    return rc;
  // The vector must match the reported count exactly. A shorter one would be read past its end by
  // the check below, and a longer one could outgrow the register window.
  if (coefficients.size() != size_t(n)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid number of anti-ac coefficients, expected %d, got %zu.\n", n,
                        coefficients.size());
    return -1;
  }
  return CheckCoefficients(kAcSet, coefficients.data(), n, format);
}

int Gen4_QlevFilter::SetAcCompensationFilterCoefficients(const std::vector<double>& coefficients) {
  // Besides the range, this call establishes that the size equals the reported count, so the write
  // below can use the vector's own size.
  if (int rc = ValidateAcCompensationFilterCoefficients(coefficients))
    return rc;
  Format format;
  if (int rc = AcFormat(format))
    return rc;
  return WriteCoefficients(coefficients.data(), int(coefficients.size()), kCoefficientSets[kAcSet].base, format.bits,
                           format.fractional_bits);
}

int Gen4_QlevFilter::GetAcCompensationFilterCoefficients(std::vector<double>& coefficients) {
  int n = 0;
  Format format;
  if (int rc = CoefficientLayout(kAcSet, n, format))
    return rc;
  // Decoding goes into a local vector, so the caller's coefficients stay as they were if a
  // register read fails.
  std::vector<double> values(size_t(n), 0.0);
  if (int rc = ReadCoefficients(values.data(), n, kCoefficientSets[kAcSet].base, format.bits, format.fractional_bits))
    return rc;
  coefficients = std::move(values);
  return 0;
}

// --- AC compensation from pole and zero -------------------------------------------

bool Gen4_QlevFilter::ValidPole(double pole) {
  // The ends are excluded because a pole of 1 would make 1 - pole^n zero, and its logarithm in the
  // shift calculation would be infinite. NaN and infinities are refused as well.
  if (std::isfinite(pole) && std::fabs(pole) < 1.0)
    return true;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid anti-AC pole %f. Valid range (-1, 1).\n", pole);
  return false;
}

bool Gen4_QlevFilter::ValidZero(double zero) {
  // The zero appears in the divisor 1 + zero, so exactly -1 has to be refused. This does not test
  // the register range, which ValidateAcCompensationFilterZero does.
  if (std::isfinite(zero) && zero != -1.0)
    return true;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Invalid anti-AC zero %f: the gain (1 + pole) / (1 + zero) is not "
                      "finite.\n",
                      zero);
  return false;
}

// The coefficients are successive powers of the pole, starting with 1: a pole of 0.5 and a count
// of 4 give 1, 0.5, 0.25 and 0.125. They are appended, so the vector must be empty on entry or the
// later size check fails.
int Gen4_QlevFilter::CalculateAcCompensationFilterCoefficients(double pole, std::vector<double>& coefficients) {
  if (!ValidPole(pole))
    return -1;
  int n = 0;
  if (int rc = GetNofAcCompensationFilterCoefficients(n))
    return rc;
  double c = 1.0;
  for (int k = 0; k < n; ++k, c *= pole)
    coefficients.push_back(c);
  return 0;
}

int Gen4_QlevFilter::CalculateAcCompensationGain(double pole, double zero, double& gain) {
  if (!ValidPole(pole) || !ValidZero(zero))
    return -1;
  // A pole of 0.5 and a zero of 0.25 give 1.5 / 1.25 = 1.2. ValidZero has excluded a divisor of
  // zero.
  gain = (1.0 + pole) / (1.0 + zero);
  return 0;
}

int Gen4_QlevFilter::CalculateAcCompensationFilterIirShift(double pole, int& shift) {
  if (!ValidPole(pole))
    return -1;
  int n = 0;
  if (int rc = GetNofAcCompensationFilterCoefficients(n))
    return rc;
  // With no coefficients, pole^0 is 1 and the logarithm below would be taken of zero.
  if (n < 1) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unsupported number of anti-ac coefficients %d reported by device (internal error).\n", n);
    return -9;
  }
  // |pole| < 1 keeps 1 - pole^n in (0, 2): the shift is finite and small.
  shift = static_cast<int>(std::ceil(-std::log2(1.0 - std::pow(pole, n))));
  return 0;
}

// --- parameters ------------------------------------------------------------------

int Gen4_QlevFilter::InitializeParameters(ZYNConstantParametersQlev& parameters) {
  // An absent IP reports zero for counts and orders together with -8, so the fields are defined
  // even when the caller ignores the code.
  if (!IsPresent()) {
    parameters.equalizer_order = 0;
    parameters.nof_equalizer_coefficients = 0;
    parameters.reflection_filter_order = 0;
    parameters.nof_reflection_filter_coefficients = 0;
    return -8;
  }
  int n = 0;
  if (int rc = GetNofEqualizerCoefficients(n)) {
    QLEV_FAILED("GetNofEqualizerCoefficients(nof_equalizer_coefficients)", rc);
    return rc;
  }
  parameters.nof_equalizer_coefficients = n;
  // The order of a FIR filter is one less than its number of coefficients, so 49 coefficients give
  // order 48.
  parameters.equalizer_order = n - 1;
  if (int rc = GetNofReflectionFilterCoefficients(n)) {
    QLEV_FAILED("GetNofReflectionFilterCoefficients(nof_reflection_filter_coefficients)", rc);
    return rc;
  }
  parameters.nof_reflection_filter_coefficients = n;
  parameters.reflection_filter_order = n - 1;
  return int(sizeof(ZYNConstantParametersQlev));
}

// Bundles the three derived quantities for SetParameters. The coefficient vector must come in
// empty because the first step appends to it.
int Gen4_QlevFilter::CalculateAcCompensation(const ZYNQlevParametersChannel& parameters,
                                             std::vector<double>& coefficients, double& gain, int& shift) {
  GEN4_LOG_CALL(CalculateAcCompensationFilterCoefficients(parameters.ac_compensation_filter_pole, coefficients));
  GEN4_LOG_CALL(CalculateAcCompensationGain(parameters.ac_compensation_filter_pole,
                                            parameters.ac_compensation_filter_zero, gain));
  GEN4_LOG_CALL(CalculateAcCompensationFilterIirShift(parameters.ac_compensation_filter_pole, shift));
  return 0;
}

int Gen4_QlevFilter::ValidateParameters(const ZYNQlevParametersChannel& parameters) {
  if (!EnsurePresent())
    return -8;
  if (!parameters.enabled)
    return int(sizeof(ZYNQlevParametersChannel));
  // In order of priority: the first failing check gives the result.
  enum { STEEPNESS, LEVEL, ZERO, SHIFT, GAIN, AC_COEFFICIENTS, DELAY, REFLECTION, EQUALIZER, OFFSET, CHECKS };
  // Zero means passed, so the checks of a stage that is switched off count as passed without being
  // run.
  int result[CHECKS] = {};
  // All checks run before the result is chosen, so the log can show several problems from one call
  // even though only one code is returned.
  result[OFFSET] = ValidateOffset(parameters.dc_offset);
  if (parameters.equalizer_enabled)
    result[EQUALIZER] = ValidateEqualizerCoefficients(parameters.equalizer);
  if (parameters.reflection_filter_enabled) {
    result[REFLECTION] = ValidateReflectionFilterCoefficients(parameters.reflection_filter);
    result[DELAY] = ValidateReflectionDelay(parameters.reflection_delay);
  }
  if (parameters.ac_compensation_enabled) {
    // A pole outside (-1, 1) or a zero of -1 has no finite filter: it fails
    // the shift or the zero check instead of being computed.
    const double pole = parameters.ac_compensation_filter_pole, zero = parameters.ac_compensation_filter_zero;
    const bool pole_valid = ValidPole(pole);
    const bool zero_valid = ValidZero(zero);
    std::vector<double> coefficients;
    double gain = 0;
    int shift = 0;
    // Failure is assumed until the values have been calculated. With a bad pole all three stay at
    // -1; with a good pole and a bad zero only the gain does.
    result[SHIFT] = result[GAIN] = result[AC_COEFFICIENTS] = -1;
    if (pole_valid) {
      if (int rc = CalculateAcCompensationFilterCoefficients(pole, coefficients)) {
        QLEV_FAILED("CalculateAcCompensationFilterCoefficients(parameters.ac_compensation_filter_pole, coefficients)",
                    rc);
        return rc;
      }
      if (int rc = CalculateAcCompensationFilterIirShift(pole, shift)) {
        QLEV_FAILED("CalculateAcCompensationFilterIirShift(parameters.ac_compensation_filter_pole, shift)", rc);
        return rc;
      }
      // Calculated values are checked too, because a valid pole can still produce a coefficient,
      // shift or gain that the reported format cannot hold.
      result[AC_COEFFICIENTS] = ValidateAcCompensationFilterCoefficients(coefficients);
      result[SHIFT] = ValidateAcCompensationFilterIirShift(shift);
      if (zero_valid) {
        if (int rc = CalculateAcCompensationGain(pole, zero, gain)) {
          QLEV_FAILED("CalculateAcCompensationGain(parameters.ac_compensation_filter_pole, "
                      "parameters.ac_compensation_filter_zero, gain)",
                      rc);
          return rc;
        }
        result[GAIN] = ValidateAcCompensationGain(gain);
      }
    }
    // A zero of -1 has already been logged by ValidZero, so the register range check is left out
    // for it.
    result[ZERO] = zero_valid ? ValidateAcCompensationFilterZero(zero) : -1;
    result[LEVEL] = ValidatePulseYLim(parameters.ac_compensation_pulse_level);
    result[STEEPNESS] = ValidatePulseYLimD(parameters.ac_compensation_pulse_steepness);
  }
  for (int rc : result)
    if (rc != 0)
      return rc;
  return int(sizeof(ZYNQlevParametersChannel));
}

int Gen4_QlevFilter::SetParameters(const ZYNQlevParametersChannel& parameters) {
  const int ok = int(sizeof(ZYNQlevParametersChannel));
  if (!EnsurePresent())
    return -8;
  // Switching off clears the offset and the four filter enables but leaves the coefficients in
  // their registers. Nothing else in the parameters is validated on this path.
  if (!parameters.enabled) {
    GEN4_LOG_CALL(SetOffset(0));
    GEN4_LOG_CALL(EnableEqualizer(false));
    GEN4_LOG_CALL(EnableReflectionFilter(false));
    GEN4_LOG_CALL(EnableAcCompensationFilter(false));
    GEN4_LOG_CALL(EnableLowpassFilter(false));
    return ok;
  }
  // Validation covers the complete set before the first write, so refused parameters leave the
  // registers as they were.
  const int valid = ValidateParameters(parameters);
  if (valid != ok)
    return valid;
  GEN4_LOG_CALL(SetOffset(parameters.dc_offset));
  if (parameters.equalizer_enabled)
    GEN4_LOG_CALL(SetEqualizerCoefficients(parameters.equalizer));
  if (parameters.reflection_filter_enabled) {
    GEN4_LOG_CALL(SetReflectionFilterCoefficients(parameters.reflection_filter));
    GEN4_LOG_CALL(SetReflectionDelay(parameters.reflection_delay));
  }
  if (parameters.ac_compensation_enabled) {
    std::vector<double> coefficients;
    double gain = 0;
    int shift = 0;
    // The derived values are calculated again here because ValidateParameters keeps its own
    // results local.
    if (int rc = CalculateAcCompensation(parameters, coefficients, gain, shift))
      return rc;
    GEN4_LOG_CALL(SetAcCompensationFilterCoefficients(coefficients));
    GEN4_LOG_CALL(SetAcCompensationGain(gain));
    GEN4_LOG_CALL(SetAcCompensationFilterIirShift(shift));
    // The registers for zero and pole are what GetParameters reads back, so they have to be
    // written along with the values derived from them.
    GEN4_LOG_CALL(SetAcCompensationFilterZero(parameters.ac_compensation_filter_zero));
    GEN4_LOG_CALL(StoreAcCompensationFilterPole(parameters.ac_compensation_filter_pole));
    GEN4_LOG_CALL(SetPulseYLim(parameters.ac_compensation_pulse_level));
    GEN4_LOG_CALL(SetPulseYLimD(parameters.ac_compensation_pulse_steepness));
  }
  // The reset comes after the last value and before the enables, so a filter being switched on
  // starts from the reset state with its new settings.
  GEN4_LOG_CALL(Reset());
  // Enables are written for switched-off stages as well, which clears a bit left set by an earlier
  // configuration.
  GEN4_LOG_CALL(EnableEqualizer(parameters.equalizer_enabled != 0));
  GEN4_LOG_CALL(EnableReflectionFilter(parameters.reflection_filter_enabled != 0));
  GEN4_LOG_CALL(EnableAcCompensationFilter(parameters.ac_compensation_enabled != 0));
  // The low-pass filter has no flag of its own. It follows the AC compensation, because its two
  // pulse limits are written only when that is enabled.
  GEN4_LOG_CALL(EnableLowpassFilter(parameters.ac_compensation_enabled != 0));
  return ok;
}

int Gen4_QlevFilter::GetParameters(ZYNQlevParametersChannel& parameters) {
  if (!EnsurePresent())
    return -8;
  bool equalizer = false, reflection = false, ac = false;
  if (int rc = GetEnableEqualizer(equalizer)) {
    QLEV_FAILED("GetEnableEqualizer(enable)", rc);
    return rc;
  }
  if (int rc = GetEnableReflectionFilter(reflection)) {
    QLEV_FAILED("GetEnableReflectionFilter(enable)", rc);
    return rc;
  }
  if (int rc = GetEnableAcCompensationFilter(ac)) {
    QLEV_FAILED("GetEnableAcCompensationFilter(enable)", rc);
    return rc;
  }
  // The flags are stored after all three reads have succeeded, so an error among them does not
  // leave a mix of old and new flags.
  parameters.equalizer_enabled = equalizer ? 1 : 0;
  parameters.reflection_filter_enabled = reflection ? 1 : 0;
  parameters.ac_compensation_enabled = ac ? 1 : 0;
  // Values are read whether or not their stage is enabled, so a disabled stage shows what its
  // registers hold. Fields not assigned in this method keep the caller's values.
  GEN4_LOG_CALL(GetEqualizerCoefficients(parameters.equalizer));
  GEN4_LOG_CALL(GetReflectionFilterCoefficients(parameters.reflection_filter));
  int delay = 0;
  if (int rc = GetReflectionDelay(delay)) {
    QLEV_FAILED("GetReflectionDelay(parameters.reflection_delay)", rc);
    return rc;
  }
  parameters.reflection_delay = delay;
  // Zero and pole are returned as rounded to their register formats, so they can differ slightly
  // from what was set.
  GEN4_LOG_CALL(GetAcCompensationFilterZero(parameters.ac_compensation_filter_zero));
  GEN4_LOG_CALL(LoadAcCompensationFilterPole(parameters.ac_compensation_filter_pole));
  GEN4_LOG_CALL(GetPulseYLim(parameters.ac_compensation_pulse_level));
  GEN4_LOG_CALL(GetPulseYLimD(parameters.ac_compensation_pulse_steepness));
  return int(sizeof(ZYNQlevParametersChannel));
}

// One channel's threshold filter of the averaging IP: a short FIR filter
// with a baseline, a threshold level and a polarity, which the firmware can
// bypass. Its coefficients follow the FIR filter's fixed-point rules.
#include "gen4/ips/Gen4_Coefficients.h"
#include "gen4/ips/Gen4_LogCall.h"
#include "gen4/ips/Gen4_Mvr.h"

#include "LogHelpers.h"
#include "ZYNTraceLogger.h"

#include <cstring>

using namespace mvr;

namespace {
// Level and baseline registers are 32 bits wide.
constexpr int kMaxAccumulatedBits = 32;
} // namespace

// Reads the tap count from page 0, so one count serves the whole IP. Zero or a negative value is
// refused with -9, because InitializeParameters uses the count minus one as an array index. The
// count is not limited to kThresholdCapacity here; callers pass that capacity along beside it. On
// failure n keeps its old value.
int Gen4_Mvr::GetNofThresholdFilterCoefficients(int& n) {
  if (!EnsureEnumerated())
    return -8;
  int value = 0;
  if (int rc = ReadInt(0, Page0::THRESHOLD_NOF_COEFFICIENTS, value))
    return rc;
  if (value <= 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Internal error: Number of threshold filter coefficients (%d) is not a positive number.\n",
                        value);
    return -9;
  }
  n = value;
  return 0;
}

// One page 0 register describes the fixed-point format shared by the coefficients of all channels.
// Both outputs are written together after the checks, so a failed call never leaves one new and
// one old value.
int Gen4_Mvr::GetThresholdFilterCoefficientsFormat(int& bits, int& fractional_bits) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, Page0::THRESHOLD_COEFFICIENT_FORMAT, v))
    return rc;
  // The total width sits in the low 16 bits and the fraction in the high 16 bits. A register value
  // of 0x00100012 gives w = 18 and f = 16.
  const int w = static_cast<int>(v & 0xFFFF), f = static_cast<int>(v >> 16);
  // Past the zero fields the IP marks as invalid, a width or fraction the
  // 32-bit conversion cannot hold is refused the same way.
  if (w <= 0 || f <= 0 || !Gen4_Coefficients::FormatSupported(w, f)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Internal error: Invalid threshold coefficient format, %d bits and %d fractional bits.\n", w,
                        f);
    return -9;
  }
  bits = w;
  fractional_bits = f;
  return 0;
}

// Stores the low 32 bits of the value in two's complement, so -5 is written as 0xFFFFFFFB. There
// is no range check here; ValidateThresholdFilterParameters holds the limits that depend on the
// sample width.
int Gen4_Mvr::SetThresholdFilterBaseline(int channel, long baseline) {
  int page = 0;
  GEN4_LOG_CALL(ValidateChannel(channel, page));
  GEN4_LOG_CALL(WriteRegister(page, PageN::THRESHOLD_BASELINE, 0u, static_cast<unsigned>(baseline)));
  return 0;
}

int Gen4_Mvr::GetThresholdFilterBaseline(int channel, long& baseline) {
  int page = 0;
  GEN4_LOG_CALL(ValidateChannel(channel, page));
  unsigned value = 0;
  GEN4_LOG_CALL(ReadRegister(page, PageN::THRESHOLD_BASELINE, value));
  // The step through int32_t restores the sign: 0xFFFFFFFB becomes -5. Assigned straight to a
  // 64-bit long, it would read as 4294967291.
  baseline = static_cast<int32_t>(value);
  return 0;
}

// The level is encoded like the baseline: the mask of 0 keeps no old bits, and the low 32 bits of
// the value fill the register.
int Gen4_Mvr::SetThresholdFilterLevel(int channel, long level) {
  int page = 0;
  GEN4_LOG_CALL(ValidateChannel(channel, page));
  GEN4_LOG_CALL(WriteRegister(page, PageN::THRESHOLD_VALUE, 0u, static_cast<unsigned>(level)));
  return 0;
}

int Gen4_Mvr::GetThresholdFilterLevel(int channel, long& level) {
  int page = 0;
  GEN4_LOG_CALL(ValidateChannel(channel, page));
  unsigned value = 0;
  GEN4_LOG_CALL(ReadRegister(page, PageN::THRESHOLD_VALUE, value));
  // Sign-extends as in GetThresholdFilterBaseline, so negative levels survive the round trip on
  // platforms with a 64-bit long.
  level = static_cast<int32_t>(value);
  return 0;
}

// The hardware bit means bypass, so the sense is inverted: 0 sets the bit and any other value
// clears it. The mask keeps the remaining bits, since the polarity lives in the same register.
int Gen4_Mvr::SetThresholdFilterEnable(int channel, int enabled) {
  int page = 0;
  GEN4_LOG_CALL(ValidateChannel(channel, page));
  if (enabled == 0)
    GEN4_LOG_CALL(WriteRegister(page, PageN::THRESHOLD_CONTROL, ~THRESHOLD_CONTROL::BYPASS_MASK,
                                1u << THRESHOLD_CONTROL::BYPASS_POS));
  else
    GEN4_LOG_CALL(WriteRegister(page, PageN::THRESHOLD_CONTROL, ~THRESHOLD_CONTROL::BYPASS_MASK, 0u));
  return 0;
}

int Gen4_Mvr::GetThresholdFilterEnable(int channel, int& enabled) {
  int page = 0;
  GEN4_LOG_CALL(ValidateChannel(channel, page));
  unsigned value = 0;
  GEN4_LOG_CALL(ReadRegister(page, PageN::THRESHOLD_CONTROL, value));
  // Inverts the bypass bit back and normalises the answer to 0 or 1, so a filter enabled with 5
  // reads back as 1.
  enabled = (value & THRESHOLD_CONTROL::BYPASS_MASK) ? 0 : 1;
  return 0;
}

// A set bit stands for negative polarity and a clear bit for positive. The masked write leaves the
// bypass bit alone, so polarity and enable can be changed independently.
int Gen4_Mvr::SetThresholdFilterPolarity(int channel, ZYNPolarity polarity) {
  int page = 0;
  GEN4_LOG_CALL(ValidateChannel(channel, page));
  if (polarity == ZYN_POLARITY_NEGATIVE)
    GEN4_LOG_CALL(WriteRegister(page, PageN::THRESHOLD_CONTROL, ~THRESHOLD_CONTROL::POLARITY_MASK,
                                1u << THRESHOLD_CONTROL::POLARITY_POS));
  else if (polarity == ZYN_POLARITY_POSITIVE)
    GEN4_LOG_CALL(WriteRegister(page, PageN::THRESHOLD_CONTROL, ~THRESHOLD_CONTROL::POLARITY_MASK, 0u));
  else {
    // Any other enum value is refused before the register is touched, so the previous polarity
    // stays in force.
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid threshold filter polarity (%d)", static_cast<int>(polarity));
    return -1;
  }
  return 0;
}

int Gen4_Mvr::GetThresholdFilterPolarity(int channel, ZYNPolarity& polarity) {
  int page = 0;
  GEN4_LOG_CALL(ValidateChannel(channel, page));
  unsigned value = 0;
  GEN4_LOG_CALL(ReadRegister(page, PageN::THRESHOLD_CONTROL, value));
  // A single bit can only yield the two valid polarities, so the result can be handed back to
  // SetThresholdFilterPolarity unchanged.
  polarity = (value & THRESHOLD_CONTROL::POLARITY_MASK) ? ZYN_POLARITY_NEGATIVE : ZYN_POLARITY_POSITIVE;
  return 0;
}

int Gen4_Mvr::RoundCoefficient(double value, int fractional_bits, ZYNRoundingMethod method, int& result) {
  return Gen4_Coefficients::Round(m_logger, value, fractional_bits, method, result);
}

// Passes both the count reported by the IP and the array capacity, because the hardware count is
// not bounded by the size of the structure's array. The message text must keep its argument order:
// index, value, lower limit, upper limit.
int Gen4_Mvr::ValidateCoefficientsDouble(const double (&coefficients)[kThresholdCapacity], int count, int bits,
                                         int fractional_bits, ZYNRoundingMethod method) {
  return Gen4_Coefficients::ValidateDouble(m_logger, coefficients, count, kThresholdCapacity, bits, fractional_bits,
                                           method,
                                           "Coefficient %d (%.8f) is outside the representable range [%.8f, %.8f].\n");
}

int Gen4_Mvr::ValidateCoefficientsFixedPoint(const int (&coefficients)[kThresholdCapacity], int count, int bits,
                                             int fractional_bits) {
  return Gen4_Coefficients::ValidateFixedPoint(m_logger, coefficients, count, kThresholdCapacity, bits,
                                               fractional_bits);
}

// Resolves the channel to its page first, then hands over the write target: this IP, the channel,
// its page and the offset of the first coefficient. The caller supplies the fraction from
// GetThresholdFilterCoefficientsFormat, which fixes the scale of the conversion.
int Gen4_Mvr::SetCoefficientsDouble(int channel, const double (&coefficients)[kThresholdCapacity], int count,
                                    int fractional_bits, ZYNRoundingMethod method) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  return Gen4_Coefficients::WriteDouble(m_logger, {*this, channel, page, PageN::THRESHOLD_COEFFICIENT0}, coefficients,
                                        count, kThresholdCapacity, fractional_bits, method);
}

// Takes integers that are already scaled, so unlike the double variant it needs neither a fraction
// nor a rounding method.
int Gen4_Mvr::SetCoefficientsFixedPoint(int channel, const int (&coefficients)[kThresholdCapacity], int count) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  return Gen4_Coefficients::WriteFixedPoint(m_logger, {*this, channel, page, PageN::THRESHOLD_COEFFICIENT0},
                                            coefficients, count, kThresholdCapacity);
}

// Fills the constant description of the filter. Success returns the structure size, a positive
// number, so callers must test for a negative code and not for nonzero.
int Gen4_Mvr::InitializeParameters(ZYNConstantParametersMvr& parameters) {
  // Clearing comes before the enumeration check, so even a -8 return leaves a fully zeroed
  // structure and no stale data.
  std::memset(&parameters, 0, sizeof(parameters));
  if (!IsEnumerated())
    return -8;
  int nof_coefficients = 0, nof_bits = 0, nof_fractional_bits = 0;
  GEN4_LOG_CALL(GetNofThresholdFilterCoefficients(nof_coefficients));
  parameters.threshold_filter.nof_coefficients = nof_coefficients;
  GEN4_LOG_CALL(GetThresholdFilterCoefficientsFormat(nof_bits, nof_fractional_bits));
  parameters.threshold_filter.coefficient_bits = nof_bits;
  parameters.threshold_filter.coefficient_fractional_bits = nof_fractional_bits;
  return sizeof(parameters);
}

// Sets one element in each coefficient array and leaves everything else as the caller passed it.
// The result is the identity filter only if the other coefficients were zero beforehand.
int Gen4_Mvr::InitializeParameters(ZYNMvrParametersChannel& parameters) {
  int nof_coefficients = 0, nof_bits = 0, nof_fractional_bits = 0;
  GEN4_LOG_CALL(GetNofThresholdFilterCoefficients(nof_coefficients));
  GEN4_LOG_CALL(GetThresholdFilterCoefficientsFormat(nof_bits, nof_fractional_bits));
  // The identity filter, at the last coefficient the structures hold.
  const int last = Gen4_Coefficients::Capped(nof_coefficients, kThresholdCapacity) - 1;
  // Both representations get the same gain of one, so either coefficient format can be selected
  // later. With 5 coefficients that fit the capacity the index is 4, and with 16 fractional bits
  // the fixed-point one is 65536.
  parameters.threshold_filter.coefficient[last] = 1.0;
  parameters.threshold_filter.coefficient_fixed_point[last] = static_cast<int32_t>(1u << nof_fractional_bits);
  return kChannelSize;
}

// Checks one channel's settings against the limits read from the hardware. A disabled filter
// passes at once, whatever its other fields hold. Success is kChannelSize, not 0.
int Gen4_Mvr::ValidateThresholdFilterParameters(int channel, const ZYNMvrParametersChannelThresholdFilter& parameters) {
  if (parameters.enabled == 0)
    return kChannelSize;
  int b = 0;
  GEN4_LOG_CALL(GetNofBitsPerSample(channel, b));
  // The shift below needs a width of at least 1, and the registers hold no more than 32 bits. A
  // value outside this range comes from the hardware side, hence -9 instead of the -1 used for bad
  // user parameters.
  if (b < 1 || b > kMaxAccumulatedBits) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Internal error: Invalid number of bits per accumulated sample (%d) for channel %d.\n", b,
                        channel);
    return -9;
  }
  // L is the magnitude of the most negative signed sample. For b = 16 it is 32768, so level and
  // baseline must lie within [-32768, 32767].
  const long L = 1L << (b - 1);
  if (parameters.level < -L || parameters.level > L - 1) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "MVR: Invalid threshold level %ld.Valid range [%ld, %ld].\n",
                        static_cast<long>(parameters.level), -L, L - 1);
    return -1;
  }
  if (parameters.baseline < -L || parameters.baseline > L - 1) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "MVR: Invalid threshold baseline %ld.Valid range [%ld, %ld].\n",
                        static_cast<long>(parameters.baseline), -L, L - 1);
    return -1;
  }
  int nof_coefficients = 0, nof_coefficient_bits = 0, nof_coefficient_fractional_bits = 0;
  GEN4_LOG_CALL(GetNofThresholdFilterCoefficients(nof_coefficients));
  GEN4_LOG_CALL(GetThresholdFilterCoefficientsFormat(nof_coefficient_bits, nof_coefficient_fractional_bits));
  // Only the array selected by the format is checked; the contents of the other one are ignored.
  // The rounding method matters for doubles alone.
  switch (parameters.format) {
  case ZYN_COEFFICIENT_FORMAT_DOUBLE:
    GEN4_LOG_CALL(ValidateCoefficientsDouble(parameters.coefficient, nof_coefficients, nof_coefficient_bits,
                                             nof_coefficient_fractional_bits, parameters.rounding_method));
    break;
  case ZYN_COEFFICIENT_FORMAT_FIXED_POINT:
    GEN4_LOG_CALL(ValidateCoefficientsFixedPoint(parameters.coefficient_fixed_point, nof_coefficients,
                                                 nof_coefficient_bits, nof_coefficient_fractional_bits));
    break;
  default:
    m_logger.LogMessage(
        ZYN_TRACE_LEVEL_ERROR, "MVR: Invalid threshold filter coefficient format %d.Supported formats are: %s and %s\n",
        static_cast<int>(parameters.format), LogHelpers::Stringify(ZYN_COEFFICIENT_FORMAT_DOUBLE).c_str(),
        LogHelpers::Stringify(ZYN_COEFFICIENT_FORMAT_FIXED_POINT).c_str());
    return -1;
  }
  if (parameters.polarity != ZYN_POLARITY_NEGATIVE && parameters.polarity != ZYN_POLARITY_POSITIVE) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "MVR: Invalid threshold polarity %d.Valid values are: %s and %s\n",
                        static_cast<int>(parameters.polarity), LogHelpers::Stringify(ZYN_POLARITY_NEGATIVE).c_str(),
                        LogHelpers::Stringify(ZYN_POLARITY_POSITIVE).c_str());
    return -1;
  }
  return kChannelSize;
}

// SetParameters does not repeat the level and baseline range checks made here, so a caller should
// validate a structure before applying it.
int Gen4_Mvr::ValidateParameters(int channel, const ZYNMvrParametersChannel& parameters) {
  if (!EnsureEnumerated())
    return -8;
  return ValidateThresholdFilterParameters(channel, parameters.threshold_filter);
}

// Writes the coefficients, then baseline, level, enable and polarity. Coefficients, baseline and
// level are written for a disabled filter too.
int Gen4_Mvr::SetParameters(int channel, const ZYNMvrParametersChannel& parameters) {
  if (!EnsureEnumerated())
    return -8;
  const ZYNMvrParametersChannelThresholdFilter& filter = parameters.threshold_filter;
  int page = 0;
  GEN4_LOG_CALL(ValidateChannel(channel, page));
  int nof_coefficients = 0, nof_bits = 0, nof_fractional_bits = 0;
  GEN4_LOG_CALL(GetNofThresholdFilterCoefficients(nof_coefficients));
  GEN4_LOG_CALL(GetThresholdFilterCoefficientsFormat(nof_bits, nof_fractional_bits));
  // A coefficient failure does not stop the channel's other registers.
  int noted = 0;
  switch (filter.format) {
  case ZYN_COEFFICIENT_FORMAT_DOUBLE:
    noted = SetCoefficientsDouble(channel, filter.coefficient, nof_coefficients, nof_fractional_bits,
                                  filter.rounding_method);
    break;
  case ZYN_COEFFICIENT_FORMAT_FIXED_POINT:
    noted = SetCoefficientsFixedPoint(channel, filter.coefficient_fixed_point, nof_coefficients);
    break;
  default:
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid coefficient format '%d' (internal error).\n",
                        static_cast<int>(filter.format));
    // An unknown format writes no coefficients but is only noted, like a failed coefficient write,
    // so the channel's remaining registers are still updated.
    noted = -9;
  }
  GEN4_LOG_CALL(SetThresholdFilterBaseline(channel, parameters.threshold_filter.baseline));
  GEN4_LOG_CALL(SetThresholdFilterLevel(channel, parameters.threshold_filter.level));
  GEN4_LOG_CALL(SetThresholdFilterEnable(channel, parameters.threshold_filter.enabled));
  // Validation skips the polarity of a disabled filter, so the field may hold an invalid value
  // that the setter would reject. The hardware then keeps its earlier polarity.
  if (filter.enabled != 0)
    GEN4_LOG_CALL(SetThresholdFilterPolarity(channel, parameters.threshold_filter.polarity));
  // The noted coefficient error surfaces only now, so a negative return can still mean that the
  // other settings took effect.
  return noted != 0 ? noted : kChannelSize;
}

// Rebuilds the structure from the registers, filling the fixed-point and the double array alike.
// The format and rounding method fields are not assigned, as they describe the caller's input and
// not a hardware state.
int Gen4_Mvr::GetParameters(int channel, ZYNMvrParametersChannel& parameters) {
  if (!EnsureEnumerated())
    return -8;
  ZYNMvrParametersChannelThresholdFilter& filter = parameters.threshold_filter;
  long baseline = 0, level = 0;
  GEN4_LOG_CALL(GetThresholdFilterBaseline(channel, baseline));
  GEN4_LOG_CALL(GetThresholdFilterLevel(channel, level));
  GEN4_LOG_CALL(GetThresholdFilterEnable(channel, filter.enabled));
  GEN4_LOG_CALL(GetThresholdFilterPolarity(channel, filter.polarity));
  filter.baseline = baseline;
  filter.level = level;
  int nof_coefficients = 0, nof_bits = 0, nof_fractional_bits = 0;
  GEN4_LOG_CALL(GetNofThresholdFilterCoefficients(nof_coefficients));
  GEN4_LOG_CALL(GetThresholdFilterCoefficientsFormat(nof_bits, nof_fractional_bits));
  // The page is channel + 1 because page 0 holds the common registers. The getters above have
  // already validated the channel.
  if (int rc = Gen4_Coefficients::ReadBack(m_logger, {*this, channel, channel + 1, PageN::THRESHOLD_COEFFICIENT0},
                                           nof_coefficients, kThresholdCapacity, nof_fractional_bits,
                                           filter.coefficient_fixed_point, filter.coefficient))
    return rc;
  return kChannelSize;
}

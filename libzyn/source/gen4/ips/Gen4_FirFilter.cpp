/*
 * Reads the format of each channel's FIR filter and moves coefficients between the public
 * parameter structures and the device. A channel number is checked and turned into a page, the
 * page's registers give the coefficient count and fixed-point format, and Gen4_Coefficients does
 * the rounding, checking and transfer. Setting a whole parameter set validates all of it before
 * the first write, and getting one starts from the defaults and overwrites the coefficients. The
 * parameter methods return the size of their structure on success, whereas the other methods
 * return 0, so callers compare against the size and not against zero.
 */
#include "gen4/ips/Gen4_FirFilter.h"
#include "json/ParameterSetChecks.h"

#include "LogHelpers.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_Coefficients.h"
#include "gen4/ips/Gen4_SetChannels.h"

#include <climits>
#include <cstring>

namespace {
constexpr unsigned kChannels = 0x28;
constexpr unsigned kRemoved = 0x08, kOrder = 0x0C, kNofCoefficients = 0x10, kBits = 0x14, kFractionalBits = 0x18;
constexpr unsigned kControl = 0x20, kResetBit = 1, kCoefficients = 0x24;

// Caps a register value at INT_MAX, so a reading such as 0xFFFFFFFF becomes a large count and not
// a negative one that would slip under upper-bound checks.
int ToInt(unsigned v) { return v > unsigned(INT_MAX) ? INT_MAX : int(v); }
} // namespace

Gen4_FirFilter::Gen4_FirFilter(HWIF& hwif, ZYNTraceLogger& logger)
    : Gen4_IpChannels(hwif, logger, kChannels, "%s: failed to read the number of channels.\n") {}

const std::string& Gen4_FirFilter::GetModuleName() const {
  static const std::string name = "FirFilter";
  return name;
}

int Gen4_FirFilter::Enumerate(unsigned base_address) {
  if (int rc = CheckVersion(base_address, 1, 0, 1, 0))
    return rc;
  // The two lists are the page 0 registers and those of the channel pages. The control and
  // coefficient registers are not listed, as they are written during operation.
  return CacheRegisters({kChannels}, {0x00, 0x04, kRemoved, kOrder, kNofCoefficients, kBits, kFractionalBits});
}

// Common path of the getters below: check the channel, read its page, and log on failure. The
// failure text is used as a format string and must take the module name (%s) and then the channel
// (%d), in that order.
int Gen4_FirFilter::ReadChannelRegister(int channel, unsigned offset, const char* failure, unsigned& value) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  if (int rc = ReadRegister(page, offset, value)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, failure, GetModuleName().c_str(), channel);
    return rc;
  }
  return 0;
}

int Gen4_FirFilter::IsFilterRemoved(int channel, bool& removed) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  if (int rc = ReadChannelRegister(channel, kRemoved,
                                   "%s: failed to read whether or not the filter is present for channel %d.\n", v))
    return rc;
  removed = v != 0;
  return 0;
}

int Gen4_FirFilter::GetOrder(int channel, int& order) {
  unsigned v = 0;
  if (int rc = ReadChannelRegister(channel, kOrder, "%s: failed to read the filter order for channel %d.\n", v))
    return rc;
  order = ToInt(v);
  return 0;
}

int Gen4_FirFilter::GetNofCoefficients(int channel, int& n) {
  unsigned v = 0;
  if (int rc = ReadChannelRegister(channel, kNofCoefficients,
                                   "%s: failed to read the number of coefficients for channel %d.\n", v))
    return rc;
  n = ToInt(v);
  return 0;
}

int Gen4_FirFilter::GetCoefficientFormat(int channel, int& bits, int& fractional_bits) {
  unsigned w = 0, f = 0;
  if (int rc =
          ReadChannelRegister(channel, kBits, "%s: failed to read the number of coefficient bits for channel %d.\n", w))
    return rc;
  if (int rc = ReadChannelRegister(channel, kFractionalBits,
                                   "%s: failed to read the number of coefficient fractional bits for channel %d.\n", f))
    return rc;
  // The raw values are capped before the check, and the outputs are assigned after it, so a caller
  // never receives a format that FormatSupported turned down. The message prints the uncapped
  // register values.
  if (!Gen4_Coefficients::FormatSupported(ToInt(w), ToInt(f))) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "%s: unsupported coefficient format for channel %d, %u bits and %u fractional bits (internal "
                        "error).\n",
                        GetModuleName().c_str(), channel, w, f);
    return -9;
  }
  bits = int(w);
  fractional_bits = int(f);
  return 0;
}

int Gen4_FirFilter::Reset(int channel) {
  if (!EnsureEnumerated())
    return -8;
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  // The leading false gives the bit a known low level, so the true that follows is a change from 0
  // to 1 even if the bit was left set. The last write releases it again.
  for (bool value : {false, true, false})
    if (int rc = WriteBit(page, kControl, kResetBit, value))
      return rc;
  return 0;
}

int Gen4_FirFilter::RoundCoefficient(double value, int fractional_bits, ZYNRoundingMethod method, int& result) {
  return Gen4_Coefficients::Round(m_logger, value, fractional_bits, method, result);
}

// The array reference fixes the length at kCapacity at compile time. The count is the device's
// number of coefficients, a separate figure, so both are handed on.
int Gen4_FirFilter::ValidateCoefficientsDouble(const double (&coefficients)[kCapacity], int count, int bits,
                                               int fractional_bits, ZYNRoundingMethod method) {
  return Gen4_Coefficients::ValidateDouble(m_logger, coefficients, count, kCapacity, bits, fractional_bits, method,
                                           "Coefficient %d (%.8f) is outside the representable range [%f, %f].\n");
}

int Gen4_FirFilter::ValidateCoefficientsFixedPoint(const int (&coefficients)[kCapacity], int count, int bits,
                                                   int fractional_bits) {
  return Gen4_Coefficients::ValidateFixedPoint(m_logger, coefficients, count, kCapacity, bits, fractional_bits);
}

int Gen4_FirFilter::SetCoefficientsDouble(int channel, const double (&coefficients)[kCapacity], int count,
                                          int fractional_bits, ZYNRoundingMethod method) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  // The braces bundle the IP, the channel, its page and the coefficient register into the target
  // that the shared writer works on.
  return Gen4_Coefficients::WriteDouble(m_logger, {*this, channel, page, kCoefficients}, coefficients, count, kCapacity,
                                        fractional_bits, method);
}

int Gen4_FirFilter::SetCoefficientsFixedPoint(int channel, const int (&coefficients)[kCapacity], int count) {
  int page = 0;
  if (int rc = ValidateChannel(channel, page))
    return rc;
  return Gen4_Coefficients::WriteFixedPoint(m_logger, {*this, channel, page, kCoefficients}, coefficients, count,
                                            kCapacity);
}

// Fills the read-only description of one channel's filter. The record is zeroed first and filled
// after all reads have succeeded, so on an error it holds zeros and not a mix of values.
int Gen4_FirFilter::InitializeParameters(int channel, ZYNConstantParametersFirFilter& record) {
  std::memset(&record, 0, sizeof(record));
  if (!IsEnumerated())
    return -8;
  int n = 0;
  if (int rc = GetNofChannels(n)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to initialize the FIR filter constant parameters (could not read the number of "
                        "channels).\n");
    return rc;
  }
  // A channel outside the range ends here with -8 and no message, before ValidateChannel is
  // reached through the getters.
  if (channel < 0 || channel >= n)
    return -8;
  bool removed = false;
  int order = 0, coefficients = 0, bits = 0, fractional_bits = 0;
  int rc;
  if ((rc = IsFilterRemoved(channel, removed)) != 0 || (rc = GetOrder(channel, order)) != 0 ||
      (rc = GetNofCoefficients(channel, coefficients)) != 0 ||
      (rc = GetCoefficientFormat(channel, bits, fractional_bits)) != 0)
    return rc;
  // The register says whether the filter was removed, so its sense is inverted for the record.
  record.is_present = removed ? 0 : 1;
  record.order = order;
  record.nof_coefficients = coefficients;
  record.coefficient_bits = bits;
  record.coefficient_fractional_bits = fractional_bits;
  return sizeof(record);
}

// These values are constants of the device, so reading them and initializing them are the same
// operation.
int Gen4_FirFilter::GetParameters(int channel, ZYNConstantParametersFirFilter& record) {
  return InitializeParameters(channel, record);
}

// Methods that index the channel array of a set take their loop bound from here, so that
// CheckSetChannels has passed the count before the first record is touched.
int Gen4_FirFilter::GetNofChannelsForSet(int& n) {
  if (int rc = GetNofChannels(n))
    return rc;
  return zyn::CheckSetChannels(m_logger, n);
}

int Gen4_FirFilter::InitializeParameters(ZYNFirFilterParameters& parameters) {
  std::memset(&parameters, 0, sizeof(parameters));
  // The id and magic are filled in before the device is read, and ValidateParameters later
  // requires both. An error further down leaves them set but the channels incomplete.
  parameters.id = ZYN_PARAMETER_ID_FIR_FILTER;
  parameters.magic = zyn::kParameterMagic;
  int n = 0;
  if (int rc = GetNofChannelsForSet(n))
    return rc;
  for (int c = 0; c < n; ++c) {
    ZYNFirFilterParametersChannel& channel = parameters.channel[c];
    int m = 0, bits = 0, fractional_bits = 0;
    if (int rc = GetNofCoefficients(c, m))
      return rc;
    if (int rc = GetCoefficientFormat(c, bits, fractional_bits))
      return rc;
    // The identity filter: a single tap of 1.0 at the last coefficient the
    // structures hold.
    const int taps = Gen4_Coefficients::Capped(m, kCapacity);
    // With no coefficients there is no last tap, and the index taps - 1 would be -1. The arrays
    // then stay zero from the memset.
    if (taps > 0) {
      channel.coefficient[taps - 1] = 1.0;
      // 1.0 in fixed point is one shifted left by the fractional bits, so 14 fractional bits give
      // 16384. Both arrays describe the same filter, so the caller may switch the format without
      // changing the coefficients.
      channel.coefficient_fixed_point[taps - 1] = static_cast<int32_t>(1u << fractional_bits);
    }
    channel.format = ZYN_COEFFICIENT_FORMAT_DOUBLE;
    channel.rounding_method = ZYN_ROUNDING_METHOD_TIE_AWAY_FROM_ZERO;
  }
  return sizeof(parameters);
}

// Checks the array that the format selects and ignores the other one. The coefficient count and
// format are read from the device, so the same parameters can pass on one channel and fail on
// another.
int Gen4_FirFilter::ValidateParameters(int channel, const ZYNFirFilterParametersChannel& parameters) {
  int m = 0, bits = 0, fractional_bits = 0;
  if (int rc = GetNofCoefficients(channel, m))
    return rc;
  if (int rc = GetCoefficientFormat(channel, bits, fractional_bits))
    return rc;
  int rc = 0;
  switch (parameters.format) {
  case ZYN_COEFFICIENT_FORMAT_DOUBLE:
    rc = ValidateCoefficientsDouble(parameters.coefficient, m, bits, fractional_bits, parameters.rounding_method);
    break;
  case ZYN_COEFFICIENT_FORMAT_FIXED_POINT:
    rc = ValidateCoefficientsFixedPoint(parameters.coefficient_fixed_point, m, bits, fractional_bits);
    break;
  default:
    m_logger.LogMessage(
        ZYN_TRACE_LEVEL_ERROR, "Invalid coefficient format '%d'. Supported formats are '%s' and '%s'.\n",
        static_cast<int>(parameters.format), LogHelpers::Stringify(ZYN_COEFFICIENT_FORMAT_DOUBLE).c_str(),
        LogHelpers::Stringify(ZYN_COEFFICIENT_FORMAT_FIXED_POINT).c_str());
    return -1;
  }
  // Zero from the checks becomes the structure size, which is what the whole-set method compares
  // against.
  return rc != 0 ? rc : int(sizeof(parameters));
}

int Gen4_FirFilter::ValidateParameters(const ZYNFirFilterParameters& parameters) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = zyn::CheckSetId(m_logger, parameters.id, ZYN_PARAMETER_ID_FIR_FILTER, "FIR filter parameters"))
    return rc;
  if (int rc = zyn::CheckSetMagic(m_logger, parameters.magic, "FIR filter"))
    return rc;
  int n = 0;
  if (int rc = GetNofChannelsForSet(n))
    return rc;
  int result = sizeof(parameters);
  // Goes on after a bad channel so that the problems of the later ones are logged too. The last
  // failure wins: -1 from channel 0 and -9 from channel 2 return -9.
  for (int c = 0; c < n; ++c) {
    const int rc = ValidateParameters(c, parameters.channel[c]);
    if (rc != int(sizeof(parameters.channel[c])))
      result = rc;
  }
  return result;
}

// Writes one channel without calling ValidateParameters; the whole-set method does that before its
// loop, and a direct caller has to do it separately.
int Gen4_FirFilter::SetParameters(int channel, const ZYNFirFilterParametersChannel& parameters) {
  if (!IsEnumerated())
    return -8;
  int m = 0, bits = 0, fractional_bits = 0;
  if (int rc = GetNofCoefficients(channel, m))
    return rc;
  if (int rc = GetCoefficientFormat(channel, bits, fractional_bits))
    return rc;
  int rc = 0;
  switch (parameters.format) {
  case ZYN_COEFFICIENT_FORMAT_FIXED_POINT:
    rc = SetCoefficientsFixedPoint(channel, parameters.coefficient_fixed_point, m);
    break;
  case ZYN_COEFFICIENT_FORMAT_DOUBLE:
    rc = SetCoefficientsDouble(channel, parameters.coefficient, m, fractional_bits, parameters.rounding_method);
    break;
  // Reported as an internal error with -9, because ValidateParameters already turns down an
  // unknown format with -1.
  default:
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid coefficient format '%d' (internal error).\n",
                        static_cast<int>(parameters.format));
    return -9;
  }
  return rc != 0 ? rc : int(sizeof(parameters));
}

int Gen4_FirFilter::SetParameters(const ZYNFirFilterParameters& parameters) {
  if (!EnsureEnumerated())
    return -8;
  // The complete set is checked before anything is written, so a mistake in the last channel
  // leaves the coefficients of the first unchanged.
  const int valid = ValidateParameters(parameters);
  if (valid != int(sizeof(parameters)))
    return valid;
  int n = 0;
  if (int rc = GetNofChannelsForSet(n))
    return rc;
  for (int c = 0; c < n; ++c) {
    const int rc = SetParameters(c, parameters.channel[c]);
    // Unlike validation, writing stops at the first failure. Channels before the failing one keep
    // their new coefficients.
    if (rc != int(sizeof(parameters.channel[c])))
      return rc;
  }
  return sizeof(parameters);
}

// Fills both coefficient arrays from the device but leaves the format and rounding method as the
// caller passed them, since neither is read back.
int Gen4_FirFilter::GetParameters(int channel, ZYNFirFilterParametersChannel& parameters) {
  if (!IsEnumerated())
    return -8;
  int m = 0, bits = 0, fractional_bits = 0;
  if (int rc = GetNofCoefficients(channel, m))
    return rc;
  if (int rc = GetCoefficientFormat(channel, bits, fractional_bits))
    return rc;
  // The page is worked out directly, channel 0 being page 1. GetNofCoefficients has already run
  // the channel number through ValidateChannel.
  if (int rc = Gen4_Coefficients::ReadBack(m_logger, {*this, channel, channel + 1, kCoefficients}, m, kCapacity,
                                           fractional_bits, parameters.coefficient_fixed_point, parameters.coefficient))
    return rc;
  return sizeof(parameters);
}

int Gen4_FirFilter::GetParameters(ZYNFirFilterParameters& parameters) {
  if (!EnsureEnumerated())
    return -8;
  // Supplies the id, the magic and each channel's format and rounding method, which the read-back
  // below does not set. The identity filter it also writes is then replaced by the device's
  // coefficients.
  const int initialized = InitializeParameters(parameters);
  if (initialized != int(sizeof(parameters)))
    return initialized;
  int n = 0;
  if (int rc = GetNofChannelsForSet(n))
    return rc;
  for (int c = 0; c < n; ++c) {
    const int rc = GetParameters(c, parameters.channel[c]);
    if (rc != int(sizeof(parameters.channel[c])))
      return rc;
  }
  return sizeof(parameters);
}

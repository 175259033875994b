/*
 * Converts filter coefficients between doubles and the fixed-point words in a bank of registers,
 * and checks them against the format's range. The Validate functions look at every coefficient and
 * log each bad one, whereas the Write functions and ReadBack stop at the first failure. Writing
 * does not repeat the check against the w-bit range, so validation belongs before it. Every loop
 * is limited by Capped, which keeps a count reported too large from running past the arrays and
 * turns a negative one into no work.
 */
#include "gen4/ips/Gen4_Coefficients.h"

#include "LogHelpers.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_IpPaged.h"

#include <cmath>
#include <cstdint>

namespace {

int LogUnsupportedFormat(ZYNTraceLogger& logger, int bits, int fractional_bits) {
  logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                    "Unsupported coefficient format, %d bits and %d fractional bits (internal error).\n", bits,
                    fractional_bits);
  return -9;
}

// Registers are four bytes apart, so coefficient 3 sits at first + 12. The cast keeps the
// two's-complement pattern over the whole word: -1 is written as 0xFFFFFFFF, not masked to the
// coefficient width.
int WriteOne(ZYNTraceLogger& logger, const Gen4_Coefficients::Bank& bank, int k, int value) {
  const int rc = bank.ip.WriteRegister(bank.page, bank.first + 4u * unsigned(k), 0, static_cast<unsigned>(value));
  if (rc != 0)
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to write FIR filter coefficient %d to channel %d, status %d.", k,
                      bank.channel, rc);
  return rc;
}

} // namespace

int Gen4_Coefficients::Round(ZYNTraceLogger& logger, double value, int fractional_bits, ZYNRoundingMethod method,
                             int& result) {
  // Has to come before Unit, whose shift is defined only for a limited range of bit counts.
  if (fractional_bits < 0 || fractional_bits > 30)
    return LogUnsupportedFormat(logger, 32, fractional_bits);
  // The unsigned cast lets one comparison catch negative values as well as those above 2.
  if (static_cast<unsigned>(method) > 2u) {
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid rounding method '%d' (internal error).",
                      static_cast<int>(method));
    return -9;
  }
  const double x = value * Unit(fractional_bits);
  if (!std::isfinite(x)) {
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Coefficient %.8f has no fixed point representation (internal error).\n",
                      value);
    return -9;
  }
  // Only an exact half is a tie; x - trunc(x) is exact, so no x + 0.5 step
  // can carry a value just below a half over to the next integer.
  const double t = std::trunc(x);
  // std::round takes halves away from zero, so r is already right for every value that is not a
  // tie, and for a tie r and t are the two candidates.
  double r = std::round(x);
  // With x = 2.5, t is 2 and r is 3: away from zero gives 3, the other two methods give 2. With x
  // = 3.5, t is odd and tie-to-even gives 4. For -3.5 fmod yields -1, which is why odd is tested
  // as nonzero rather than as 1.
  if (std::fabs(x - t) == 0.5) {
    const bool odd = std::fmod(t, 2.0) != 0.0;
    const bool away =
        method == ZYN_ROUNDING_METHOD_TIE_AWAY_FROM_ZERO || (method == ZYN_ROUNDING_METHOD_TIE_TO_EVEN && odd);
    r = away ? r : t;
  }
  // Compared as doubles before the cast, because converting an out-of-range double to int is
  // undefined. With 30 fractional bits 1.0 becomes 2^30 and fits, while 2.0 becomes 2^31 and is
  // refused.
  if (r < static_cast<double>(INT32_MIN) || r > static_cast<double>(INT32_MAX)) {
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Coefficient %.8f has no fixed point representation (internal error).\n",
                      value);
    return -9;
  }
  result = static_cast<int>(r);
  return 0;
}

int Gen4_Coefficients::ValidateDouble(ZYNTraceLogger& logger, const double* coefficients, int count, int capacity,
                                      int bits, int fractional_bits, ZYNRoundingMethod method,
                                      const char* range_message) {
  int result = 0;
  if (static_cast<unsigned>(method) > 2u) {
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Invalid rounding method '%d'. Supported methods are '%s', '%s' and '%s'.\n",
                      static_cast<int>(method), LogHelpers::Stringify(ZYN_ROUNDING_METHOD_TIE_AWAY_FROM_ZERO).c_str(),
                      LogHelpers::Stringify(ZYN_ROUNDING_METHOD_TIE_TO_EVEN).c_str(),
                      LogHelpers::Stringify(ZYN_ROUNDING_METHOD_TIE_TOWARDS_ZERO).c_str());
    // Recorded rather than returned, so that range errors in the coefficients are logged in the
    // same call.
    result = -1;
  }
  if (!FormatSupported(bits, fractional_bits))
    return LogUnsupportedFormat(logger, bits, fractional_bits);
  const double unit = Unit(fractional_bits);
  const double half = std::ldexp(1.0, bits - 1);
  // For 16 bits with 14 fractional bits, half is 32768 and unit 16384, which gives -2 to
  // 32767/16384, about 1.99994. The upper end is one step short because two's complement has no
  // positive counterpart to its lowest value.
  const double lower = -half / unit, upper = (half - 1.0) / unit;
  for (int k = 0; k < Capped(count, capacity); ++k) {
    const double c = coefficients[k];
    // Written so that NaN fails too.
    if (!(c >= lower && c <= upper)) {
      // range_message is used as the format string, so its conversions must match an int followed
      // by three doubles.
      logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, range_message, k, c, lower, upper);
      result = -1;
    }
  }
  return result;
}

int Gen4_Coefficients::ValidateFixedPoint(ZYNTraceLogger& logger, const int* coefficients, int count, int capacity,
                                          int bits, int fractional_bits) {
  if (!FormatSupported(bits, fractional_bits))
    return LogUnsupportedFormat(logger, bits, fractional_bits);
  // 64 bits wide because a 32-bit format gives 2^31, which an int cannot hold; the limits derived
  // from it fit again.
  const int64_t half = int64_t(1) << (bits - 1);
  const int lower = static_cast<int>(-half), upper = static_cast<int>(half - 1);
  int result = 0;
  for (int k = 0; k < Capped(count, capacity); ++k) {
    const int c = coefficients[k];
    if (c < lower || c > upper) {
      logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Coefficient %d (%d) is outside the representable range [%d, %d]. %d-bit 2's complement "
                        "representation with %d fractional bits.\n",
                        k, c, lower, upper, bits, fractional_bits);
      result = -1;
    }
  }
  return result;
}

// Converts and writes one coefficient at a time, so a failure at index k leaves the new values in
// registers 0 to k-1 and the old ones after them.
int Gen4_Coefficients::WriteDouble(ZYNTraceLogger& logger, const Bank& bank, const double* coefficients, int count,
                                   int capacity, int fractional_bits, ZYNRoundingMethod method) {
  for (int k = 0; k < Capped(count, capacity); ++k) {
    int value = 0;
    if (Round(logger, coefficients[k], fractional_bits, method, value) != 0) {
      logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to convert FIR filter coefficient %d (%.8f) to its fixed point representation "
                        "(internal error).",
                        k, coefficients[k]);
      return -9;
    }
    if (int rc = WriteOne(logger, bank, k, value))
      return rc;
  }
  return 0;
}

int Gen4_Coefficients::WriteFixedPoint(ZYNTraceLogger& logger, const Bank& bank, const int* coefficients, int count,
                                       int capacity) {
  for (int k = 0; k < Capped(count, capacity); ++k)
    if (int rc = WriteOne(logger, bank, k, coefficients[k]))
      return rc;
  return 0;
}

int Gen4_Coefficients::ReadBack(ZYNTraceLogger& logger, const Bank& bank, int count, int capacity, int fractional_bits,
                                int32_t* fixed_point, double* coefficients) {
  const double unit = Unit(fractional_bits);
  for (int k = 0; k < Capped(count, capacity); ++k) {
    unsigned v = 0;
    if (int rc = bank.ip.ReadRegister(bank.page, bank.first + 4u * unsigned(k), v)) {
      logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read coefficient %d from FIR filter (channel %d).", k,
                        bank.channel);
      return rc;
    }
    fixed_point[k] = static_cast<int32_t>(v);
    // The signed cast must come before the division, or negative coefficients would come out as
    // large positive numbers: 0xFFFFC000 is -16384, which with 14 fractional bits is -1.0.
    coefficients[k] = static_cast<int32_t>(v) / unit;
  }
  return 0;
}

/*
 * Derives a high and a low sample limit from a DC offset and a polarity, and keeps them with an
 * enable bit in two registers. SetParameters runs the whole path: validate, calculate the limits,
 * write them, then switch the stage. GetParameters goes the other way and infers the polarity from
 * which limit sits at its extreme. The sample width reported by the IP sets the valid range, so
 * most of the arithmetic starts by reading it. The parameter methods return the size of the
 * parameter struct on success and a negative code when the IP is absent or a value is refused.
 */
#include "gen4/ips/Gen4_QlevCombine.h"

#include "LogHelpers.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_LogCall.h"
#include "gen4/ips/Gen4_QlevFixedPoint.h"

#include <climits>

// The call text is pasted in front of the format string, so it has to be a string literal without
// percent signs. The macro uses m_logger and therefore works only inside members.
#define QLEV_FAILED(call, rc) \
  m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, call " failed with code %d\n", rc)

namespace {

namespace Page0 {
constexpr unsigned LIMIT_HIGH = 0x2C;
constexpr unsigned LIMIT_LOW = 0x30;
} // namespace Page0
namespace LIMIT_HIGH {
// The high-limit register also carries the enable bit, which is why writes to either field must
// keep the other one.
constexpr unsigned LIMIT_HIGH_MASK = 0xFFFF;
constexpr unsigned ENABLE_POS = 24;
constexpr unsigned ENABLE_MASK = 1u << ENABLE_POS;
} // namespace LIMIT_HIGH
namespace LIMIT_LOW {
constexpr unsigned LIMIT_LOW_MASK = 0xFFFF;
}

// The limit fields are 16 bits wide.
constexpr int kMaxBitsPerSample = 16;
constexpr double kOffsetFactor = 0.875;
constexpr double kExtremeFactor = 0.11875;

// Truncated toward zero; a value beyond int saturates, so that it still
// fails the limit check instead of converting out of range.
int Truncate(double value) {
  // The lower cut-off is one below INT_MIN because a value such as -2147483648.5 still truncates
  // to INT_MIN, which an int can hold.
  if (value >= 2147483648.0)
    return INT_MAX;
  if (value <= -2147483649.0)
    return INT_MIN;
  return static_cast<int>(value);
}

} // namespace

Gen4_QlevCombine::Gen4_QlevCombine(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_QlevStage(hwif, logger) {}

const std::string& Gen4_QlevCombine::GetModuleName() const {
  static const std::string name = "QlevCombine";
  return name;
}

bool Gen4_QlevCombine::IsOutputChannel(int channel) {
  if (!EnsureEnumerated())
    return false;
  // The mask is 8 bits wide: no other channel can be an output channel.
  if (channel < 0 || channel > 7)
    return false;
  unsigned v = 0;
  if (ReadFeatures(v) != 0)
    return true;
  // The output mask sits in bits 16 to 23 of the feature word, so channel 3 is answered by bit 19.
  return (v >> (16 + channel)) & 1u;
}

int Gen4_QlevCombine::GetBitsPerSample(int& bits) {
  unsigned v = 0;
  if (int rc = ReadFeatures(v))
    return rc;
  bits = int((v >> 8) & 0xFF);
  return 0;
}

int Gen4_QlevCombine::LimitWidth(int& bits) {
  if (int rc = GetBitsPerSample(bits))
    return rc;
  return CheckBitsPerSample(bits, kMaxBitsPerSample);
}

int Gen4_QlevCombine::GetLimitExtremeValues(int& limit_max, int& limit_min) {
  int bits = 0;
  if (int rc = LimitWidth(bits))
    return rc;
  // A width of 14 bits gives 8191 and -8192.
  limit_max = (1 << (bits - 1)) - 1;
  limit_min = -(1 << (bits - 1));
  return 0;
}

int Gen4_QlevCombine::Enable(bool enable) {
  // The third argument names the bits to keep, so switching the stage leaves the high limit in the
  // same register untouched.
  if (int rc = WriteRegister(0, Page0::LIMIT_HIGH, ~LIMIT_HIGH::ENABLE_MASK, enable ? LIMIT_HIGH::ENABLE_MASK : 0u)) {
    QLEV_FAILED("WriteRegister(0, Page0::LIMIT_HIGH, ~LIMIT_HIGH::ENABLE_MASK, value)", rc);
    return rc;
  }
  return 0;
}

int Gen4_QlevCombine::GetEnable(bool& enable) {
  if (!EnsurePresent())
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, Page0::LIMIT_HIGH, v)) {
    QLEV_FAILED("ReadRegister(0, Page0::LIMIT_HIGH, value)", rc);
    return rc;
  }
  enable = (v & LIMIT_HIGH::ENABLE_MASK) != 0;
  return 0;
}

int Gen4_QlevCombine::SetLimit(int limit_high, int limit_low) {
  // Going through unsigned keeps the two's complement pattern: -8192 is stored as 0xE000. No range
  // check happens here; SetParameters relies on ValidateLimit for that.
  const unsigned value_limit_high = unsigned(limit_high) & LIMIT_HIGH::LIMIT_HIGH_MASK;
  const unsigned value_limit_low = unsigned(limit_low) & LIMIT_LOW::LIMIT_LOW_MASK;
  GEN4_LOG_CALL(WriteRegister(0, Page0::LIMIT_HIGH, ~LIMIT_HIGH::LIMIT_HIGH_MASK, value_limit_high));
  GEN4_LOG_CALL(WriteRegister(0, Page0::LIMIT_LOW, ~LIMIT_LOW::LIMIT_LOW_MASK, value_limit_low));
  return 0;
}

int Gen4_QlevCombine::GetLimit(int& limit_high, int& limit_low) {
  int bits = 0;
  if (int rc = LimitWidth(bits))
    return rc;
  unsigned high = 0, low = 0;
  if (int rc = ReadRegister(0, Page0::LIMIT_HIGH, high)) {
    QLEV_FAILED("ReadRegister(0, Page0::LIMIT_HIGH, value)", rc);
    return rc;
  }
  if (int rc = ReadRegister(0, Page0::LIMIT_LOW, low)) {
    QLEV_FAILED("ReadRegister(0, Page0::LIMIT_LOW, value)", rc);
    return rc;
  }
  // Each field holds its limit sign-extended to 16 bits; the limit itself
  // is its low Bc bits.
  limit_high = int(Gen4_QlevFixedPoint::SignExtend(high & LIMIT_HIGH::LIMIT_HIGH_MASK, bits));
  // With 14 bits, a field of 0xE000 has the low bits 0x2000, whose top bit is set, and reads back
  // as -8192.
  limit_low = int(Gen4_QlevFixedPoint::SignExtend(low & LIMIT_LOW::LIMIT_LOW_MASK, bits));
  return 0;
}

// Both limits are a fixed fraction of the extreme values, shifted by a fraction of the offset.
// With 16 bits and an offset of 1000, the shift is 875, so high is 3891.08 + 875, cut to 4766, and
// low is -3891.2 + 875, cut to -3016. A positive or negative polarity then opens one side fully by
// using the extreme value there.
int Gen4_QlevCombine::CalculateLimit(long dc_offset, ZYNPolarity polarity, int& limit_high, int& limit_low) {
  int limit_max = 0, limit_min = 0;
  GEN4_LOG_CALL(GetLimitExtremeValues(limit_max, limit_min));
  const double x = kOffsetFactor * double(dc_offset);
  const int high = Truncate(kExtremeFactor * limit_max + x);
  const int low = Truncate(kExtremeFactor * limit_min + x);
  switch (polarity) {
  case ZYN_POLARITY_POSITIVE:
    limit_high = high;
    limit_low = limit_min;
    break;
  case ZYN_POLARITY_NEGATIVE:
    limit_high = limit_max;
    limit_low = low;
    break;
  default:
    limit_high = high;
    limit_low = low;
    break;
  }
  return 0;
}

int Gen4_QlevCombine::ValidateLimit(int limit_high, int limit_low) {
  int limit_max = 0, limit_min = 0;
  GEN4_LOG_CALL(GetLimitExtremeValues(limit_max, limit_min));
  if (limit_high < limit_min || limit_high > limit_max) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid QLEV high limit: %d. Valid range [%d, %d].\n", limit_high,
                        limit_min, limit_max);
    return -1;
  }
  if (limit_low < limit_min || limit_low > limit_max) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid QLEV low limit: %d. Valid range [%d, %d].\n", limit_low,
                        limit_min, limit_max);
    return -1;
  }
  return 0;
}

int Gen4_QlevCombine::ValidateParameters(const ZYNQlevParametersChannel& parameters) {
  if (!EnsurePresent())
    return -8;
  if (!parameters.enabled)
    return int(sizeof(ZYNQlevParametersChannel));
  int limit_high = 0, limit_low = 0;
  if (int rc = CalculateLimit(parameters.dc_offset, parameters.polarity, limit_high, limit_low))
    return rc;
  int result = ValidateLimit(limit_high, limit_low);
  // An unknown polarity has already passed through the default case of CalculateLimit, so it must
  // be refused here. The unsigned comparison also catches negative enum values.
  if (unsigned(parameters.polarity) > unsigned(ZYN_POLARITY_POSITIVE)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid QLEV polarity: %s (%d).\n",
                        LogHelpers::Stringify(parameters.polarity).c_str(), int(parameters.polarity));
    result = -1;
  }
  return result != 0 ? result : int(sizeof(ZYNQlevParametersChannel));
}

int Gen4_QlevCombine::SetParameters(const ZYNQlevParametersChannel& parameters) {
  const int ok = int(sizeof(ZYNQlevParametersChannel));
  const int valid = ValidateParameters(parameters);
  if (valid != ok)
    return valid;
  if (parameters.enabled) {
    int limit_high = 0, limit_low = 0;
    if (int rc = CalculateLimit(parameters.dc_offset, parameters.polarity, limit_high, limit_low))
      return rc;
    // Limits are written before the enable bit, so a stage that was off comes up with the new
    // ones. When disabling, the old limits stay in the registers.
    GEN4_LOG_CALL(SetLimit(limit_high, limit_low));
  }
  GEN4_LOG_CALL(Enable(parameters.enabled != 0));
  return ok;
}

int Gen4_QlevCombine::GetParameters(ZYNQlevParametersChannel& parameters) {
  if (!EnsurePresent())
    return -8;
  bool enabled = false;
  if (int rc = GetEnable(enabled)) {
    QLEV_FAILED("GetEnable(enable)", rc);
    return rc;
  }
  if (!enabled) {
    parameters.enabled = 0;
    return int(sizeof(ZYNQlevParametersChannel));
  }
  parameters.enabled = 1;
  int limit_high = 0, limit_low = 0, limit_max = 0, limit_min = 0;
  GEN4_LOG_CALL(GetLimit(limit_high, limit_low));
  GEN4_LOG_CALL(GetLimitExtremeValues(limit_max, limit_min));
  // CalculateLimit leaves one side at its extreme for a single polarity, and that side identifies
  // it. If both sides are at their extremes, the negative polarity wins because it is tested
  // first. The offset is not recovered, so dc_offset keeps the caller's value.
  if (limit_high == limit_max)
    parameters.polarity = ZYN_POLARITY_NEGATIVE;
  else if (limit_low == limit_min)
    parameters.polarity = ZYN_POLARITY_POSITIVE;
  else
    parameters.polarity = ZYN_POLARITY_INVALID;
  return int(sizeof(ZYNQlevParametersChannel));
}

#include "gen4/ips/Gen4_QlevGain.h"

#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_LogCall.h"
#include "gen4/ips/Gen4_QlevFixedPoint.h"

#include <cmath>

using namespace Gen4_QlevFixedPoint;

#define QLEV_FAILED(call, rc) \
  m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, call " failed with code %d\n", rc)

namespace {

namespace Page0 {
constexpr unsigned GAIN = 0x2C;
constexpr unsigned OFFSET = 0x30;
} // namespace Page0
namespace GAIN {
constexpr unsigned GAIN_POS = 0;
constexpr unsigned GAIN_MASK = 0xFFFFF;
constexpr unsigned GAIN_OUT_POS = 20;
constexpr unsigned GAIN_OUT_MASK = 0xFFFu << GAIN_OUT_POS;
} // namespace GAIN
namespace OFFSET {
constexpr unsigned POS = 0;
constexpr unsigned MASK = 0xFFFF;
} // namespace OFFSET

// gain x 2^12 and output gain x 2^6; the widths are bounded by their fields.
constexpr int kGainFractionalBits = 12;
constexpr int kGainOutFractionalBits = 6;
constexpr int kMaxGainWidth = 20;
constexpr int kMaxGainOutWidth = 12;
constexpr int kMaxBitsPerSample = 16;

} // namespace

Gen4_QlevGain::Gen4_QlevGain(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_QlevStage(hwif, logger) {}

const std::string& Gen4_QlevGain::GetModuleName() const {
  static const std::string name = "QlevGain";
  return name;
}

int Gen4_QlevGain::GetGainWidth(int& gain_width, int& gain_out_width) {
  unsigned v = 0;
  if (int rc = ReadFeatures(v))
    return rc;
  gain_width = int((v >> 8) & 0xFF);
  gain_out_width = int((v >> 16) & 0xFF);
  return 0;
}

int Gen4_QlevGain::GetWidths(int& gain_width, int& gain_out_width) {
  if (int rc = GetGainWidth(gain_width, gain_out_width))
    return rc;
  if (gain_width < 1 || gain_width > kMaxGainWidth || gain_out_width < 1 || gain_out_width > kMaxGainOutWidth) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unsupported gain widths %d and %d reported by device (internal error).\n", gain_width,
                        gain_out_width);
    return -9;
  }
  return 0;
}

int Gen4_QlevGain::GetBitsPerSample(int& bits) {
  unsigned v = 0;
  if (int rc = ReadFeatures(v))
    return rc;
  bits = int((v >> 24) & 0xFF);
  return 0;
}

int Gen4_QlevGain::SetGain(double gain, double gain_out) {
  int width = 0, out_width = 0;
  if (int rc = GetWidths(width, out_width))
    return rc;
  int32_t g = 0, o = 0;
  if (!ToInt32(Scaled(gain, kGainFractionalBits), g) || !ToInt32(Scaled(gain_out, kGainOutFractionalBits), o)) {
    const int rc = ValidateGain(gain, gain_out);
    return rc != 0 ? rc : -1;
  }
  const unsigned value = (LowBits(uint32_t(g), width) & GAIN::GAIN_MASK) |
                         ((LowBits(uint32_t(o), out_width) << GAIN::GAIN_OUT_POS) & GAIN::GAIN_OUT_MASK);
  GEN4_LOG_CALL(WriteRegister(0, Page0::GAIN, ~(GAIN::GAIN_MASK | GAIN::GAIN_OUT_MASK), value));
  return 0;
}

int Gen4_QlevGain::GetGain(double& gain, double& gain_out) {
  int width = 0, out_width = 0;
  if (int rc = GetWidths(width, out_width))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(0, Page0::GAIN, v)) {
    QLEV_FAILED("ReadRegister(0, Page0::GAIN, value)", rc);
    return rc;
  }
  gain = std::ldexp(double(SignExtend((v & GAIN::GAIN_MASK) >> GAIN::GAIN_POS, width)), -kGainFractionalBits);
  gain_out = std::ldexp(double(SignExtend((v & GAIN::GAIN_OUT_MASK) >> GAIN::GAIN_OUT_POS, out_width)),
                        -kGainOutFractionalBits);
  return 0;
}

int Gen4_QlevGain::GetGainLimits(double& gain_max, double& gain_min, double& gain_out_max, double& gain_out_min) {
  int width = 0, out_width = 0;
  if (int rc = GetWidths(width, out_width))
    return rc;
  gain_max = std::ldexp(std::ldexp(1.0, width - 1) - 1.0, -kGainFractionalBits);
  gain_min = -std::ldexp(1.0, width - 1 - kGainFractionalBits);
  gain_out_max = std::ldexp(std::ldexp(1.0, out_width - 1) - 1.0, -kGainOutFractionalBits);
  gain_out_min = -std::ldexp(1.0, out_width - 1 - kGainOutFractionalBits);
  return 0;
}

int Gen4_QlevGain::ValidateGain(double gain, double gain_out) {
  double gain_max = 0, gain_min = 0, gain_out_max = 0, gain_out_min = 0;
  GEN4_LOG_CALL(GetGainLimits(gain_max, gain_min, gain_out_max, gain_out_min));
  // Written so that NaN fails.
  if (!(gain >= gain_min && gain <= gain_max)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid QLEV gain: %f. Supported range [%f, %f]\n", gain, gain_min,
                        gain_max);
    return -1;
  }
  if (!(gain_out >= gain_out_min && gain_out <= gain_out_max)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid QLEV gain_out: %f. Supported range [%f, %f]\n", gain_out,
                        gain_out_min, gain_out_max);
    return -1;
  }
  return 0;
}

int Gen4_QlevGain::SetOffset(long offset) {
  if (int rc = WriteRegister(0, Page0::OFFSET, ~OFFSET::MASK, (unsigned(offset) << OFFSET::POS) & OFFSET::MASK)) {
    QLEV_FAILED("WriteRegister(0, Page0::OFFSET, ~OFFSET::MASK, value)", rc);
    return rc;
  }
  return 0;
}

int Gen4_QlevGain::OffsetWidth(int& bits) {
  if (int rc = GetBitsPerSample(bits))
    return rc;
  return CheckBitsPerSample(bits, kMaxBitsPerSample);
}

int Gen4_QlevGain::GetOffset(long& offset) {
  int bits = 0;
  if (int rc = OffsetWidth(bits))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(0, Page0::OFFSET, v)) {
    QLEV_FAILED("ReadRegister(0, Page0::OFFSET, value)", rc);
    return rc;
  }
  // The field holds the value sign-extended to 16 bits; the offset itself
  // is its low Bg bits.
  offset = long(SignExtend((v & OFFSET::MASK) >> OFFSET::POS, bits));
  return 0;
}

int Gen4_QlevGain::ValidateOffset(long offset) {
  int bits = 0;
  if (int rc = OffsetWidth(bits))
    return rc;
  const long lower = -(1L << (bits - 1)), upper = (1L << (bits - 1)) - 1;
  if (offset >= lower && offset <= upper)
    return 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid QLEV offset %ld. Valid range [%ld, %ld].\n", offset, lower,
                      upper);
  return -1;
}

int Gen4_QlevGain::ValidateParameters(const ZYNQlevParametersChannel& parameters) {
  if (!EnsurePresent())
    return -8;
  if (!parameters.enabled)
    return int(sizeof(ZYNQlevParametersChannel));
  const int gain = ValidateGain(parameters.gain, RANGE_SCALING);
  const int offset = ValidateOffset(parameters.dc_offset);
  if (offset != 0)
    return offset;
  if (gain != 0)
    return gain;
  return int(sizeof(ZYNQlevParametersChannel));
}

int Gen4_QlevGain::SetParameters(const ZYNQlevParametersChannel& parameters) {
  const int ok = int(sizeof(ZYNQlevParametersChannel));
  const int valid = ValidateParameters(parameters);
  if (valid != ok)
    return valid;
  if (parameters.enabled) {
    GEN4_LOG_CALL(SetGain(parameters.gain, RANGE_SCALING));
    // Validated to lie within the 16-bit offset range.
    GEN4_LOG_CALL(SetOffset(static_cast<int32_t>(parameters.dc_offset)));
    return ok;
  }
  GEN4_LOG_CALL(SetGain(1.0, 1.0));
  GEN4_LOG_CALL(SetOffset(0));
  return ok;
}

int Gen4_QlevGain::GetParameters(ZYNQlevParametersChannel& parameters) {
  if (!EnsurePresent())
    return -8;
  double gain = 0, gain_out = 0;
  GEN4_LOG_CALL(GetGain(gain, gain_out));
  long offset = 0;
  GEN4_LOG_CALL(GetOffset(offset));
  parameters.gain = gain;
  parameters.dc_offset = offset;
  return int(sizeof(ZYNQlevParametersChannel));
}

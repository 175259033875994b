/*
 * Gives word and block access to the user register windows and loads the FIR filter in area 1.
 * SetUserLogicFilter reads the filter's length and number format from the device, converts each
 * coefficient, and passes it to LoadCoefficient, which sets up the shared registers and strobes
 * the word in. A last strobe follows once all coefficients are written. One channel-select bit in
 * the control register serves every filter operation, so each sequence selects its channel first
 * and two sequences must not be interleaved. SetParameters has to supply the channel count
 * beforehand, or the filter methods refuse every channel.
 */
#include "ZYN5Modules/ZYN5_UserLogic.h"

#include <cmath>

using zyn56::kAbsent;

// Registers are named by row here, and the offsets have a gap: row 2 is 0x10, not 0x08. The
// constants below depend on this order.
const unsigned int ZYN5_UserLogicArea::m_rf_addr[5][2] = {
    {0x00, kAbsent}, {0x04, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent}};

namespace {
constexpr unsigned int kFilterControl = 2, kCoefficient = 3, kFilterConfig = 4;
// Limit on start plus word count for block transfers with option 1. From start 0x3FFFFE one word
// is accepted and two are refused.
constexpr unsigned int kBlockOption1Last = 0x3FFFFF;
const char* const kRoundingNames[3] = {"symmetric rounding, tie away from zero", "symmetric rounding, tie towards zero",
                                       "symmetric rounding, tie to even"};

float RoundAway(float x) { return x >= 0.0f ? std::floor(x + 0.5f) : std::ceil(x - 0.5f); }
float RoundToward(float x) { return x >= 0.0f ? std::ceil(x - 0.5f) : std::floor(x + 0.5f); }
float RoundCoefficient(float x, unsigned int rounding) {
  if (rounding == 0)
    return RoundAway(x);
  if (rounding == 1)
    return RoundToward(x);
  // Picks the even neighbour of a half: 2.5 has an even whole part and goes toward zero to 2,
  // while 3.5 has an odd one and goes away to 4. Any method other than 0 or 1 lands here, so
  // callers check the range first.
  return std::fmod(std::trunc(x), 2.0f) == 0.0f ? RoundToward(x) : RoundAway(x);
}
} // namespace

ZYN5_UserLogicArea::ZYN5_UserLogicArea(GenMod_Register* reg, ZYNTraceLogger* logger, const genmod::FrameInfo& info,
                                       unsigned int last_index)
    : ZYN56_Module(reg, logger, info, m_rf_addr, 5), m_last_index(last_index) {}

int ZYN5_UserLogicArea::SetParameters(unsigned int channels, unsigned int value) {
  m_nof_channels = channels;
  m_value = value;
  return 1;
}

unsigned int ZYN5_UserLogicArea::UserAddress(unsigned long long index) const {
  // A refused version keeps its base but not its layout.
  if (m_base_address == zyn::kModuleAbsent || m_rf_layout != 0)
    return zyn::kModuleAbsent;
  // The index counts 32-bit words, so index 3 is 12 bytes past the base. The sum is made in 64
  // bits so that a large index cannot wrap to a low address; it becomes the absent address
  // instead.
  const unsigned long long address = m_base_address + 4ull * index;
  return address >= zyn::kModuleAbsent ? zyn::kModuleAbsent : unsigned(address);
}

int ZYN5_UserLogicArea::WriteUserRegister(unsigned int index, unsigned int mask, unsigned int data,
                                          unsigned int* read_back) {
  GENMOD_BOUND_OR_FAIL("WriteUserRegister");
  if (index > m_last_index)
    return 0;
  if (!m_reg->Write(UserAddress(index), mask, data))
    return 0;
  // A null read_back means write only. Otherwise the register is read again after the write, and a
  // failed read fails the call.
  return read_back ? m_reg->Read(UserAddress(index), read_back) : 1;
}

int ZYN5_UserLogicArea::ReadUserRegister(unsigned int index, unsigned int* value) {
  GENMOD_BOUND_OR_FAIL("ReadUserRegister");
  if (index > m_last_index || !value)
    return 0;
  return m_reg->Read(UserAddress(index), value);
}

int ZYN5_UserLogicArea::WriteBlockUserRegister(unsigned int start, unsigned int* data, unsigned int bytes,
                                               unsigned int options) {
  // The byte count is turned into words, and the sum is made in 64 bits so that a start near the
  // top of the range cannot wrap past the test.
  if (options == 1 && start + (unsigned long long)(bytes / 4) > kBlockOption1Last) {
    ZYN56_ERROR("WriteBlockUserRegister", "Bad address range for options == 0x1.\n");
    return 0;
  }
  const unsigned int address = UserAddress(start);
  // The block adaptor does not know the absent address.
  return address == zyn::kModuleAbsent ? 0 : m_reg->BlockWrite(address, data, bytes, options);
}

int ZYN5_UserLogicArea::ReadBlockUserRegister(unsigned int start, unsigned int* data, unsigned int bytes,
                                              unsigned int options) {
  if (options == 1 && start + (unsigned long long)(bytes / 4) > kBlockOption1Last) {
    ZYN56_ERROR("ReadBlockUserRegister", "Bad address range for options == 0x1.\n");
    return 0;
  }
  const unsigned int address = UserAddress(start);
  // The block adaptor does not know the absent address.
  return address == zyn::kModuleAbsent ? 0 : m_reg->BlockRead(address, data, bytes, options);
}

// The last index is inclusive: 0x3FFF gives 16384 words, or 64 KiB.
ZYN5_UserLogic1::ZYN5_UserLogic1(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN5_UserLogicArea(reg, logger, zyn56::kZYN5UserLogic1, 0x3FFF) {}

// 0x1FFFFF gives 2097152 words, or 8 MiB.
ZYN5_UserLogic2::ZYN5_UserLogic2(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN5_UserLogicArea(reg, logger, zyn56::kZYN5UserLogic2, 0x1FFFFF) {}

// Below version 1.1 there is no filter, and 1.1 itself implies one. From 1.2 on, bit 24 of the
// configuration register decides. A failed read counts as no filter.
int ZYN5_UserLogic1::HasUserLogicFilter() {
  if (!IsInitialized() || !VersionGreaterOrEqual(1, 1))
    return 0;
  if (!VersionGreaterOrEqual(1, 2))
    return 1;
  unsigned int v = 0;
  if (!Read(kFilterConfig, &v)) {
    ZYN56_ERROR("HasUserLogicFilter", "Failed to read filter configuration.\n");
    return 0;
  }
  return (v >> 24) & 1u;
}

// Bit 3 loads one coefficient, and bit 2 follows changes to the enable and reset bits.
// SetUserLogicFilter strobes bit 4 itself after a full set.
int ZYN5_UserLogic1::StrobeCoefficientWriteEnable() { return Strobe(kFilterControl, 3); }
int ZYN5_UserLogic1::StrobeControl() { return Strobe(kFilterControl, 2); }

// Channel, word and index must all be in place before the strobe, which comes last. Channels 1 and
// 2 map to 0 and 1 in a single select bit, and the index field has five bits, for 0 to 31.
int ZYN5_UserLogic1::LoadCoefficient(unsigned int channel, unsigned int word, unsigned int index) {
  return WriteField(kFilterControl, 5, 5, channel - 1) && WriteField(kCoefficient, 0, 15, word & 0xFFFF) &&
         WriteField(kFilterControl, 8, 12, index) && StrobeCoefficientWriteEnable();
}

int ZYN5_UserLogic1::SetUserLogicFilter(unsigned int channel, void* coefficients, unsigned int length,
                                        unsigned int format, unsigned int rounding) {
  static const char* const fn = "SetUserLogicFilter";
  if (!HasUserLogicFilter()) {
    ZYN56_ERROR(fn, "Firmware does not support the configurable user logic filter.\n");
    return 0;
  }
  unsigned int config = 0;
  if (!Read(kFilterConfig, &config)) {
    ZYN56_ERROR(fn, "Failed to read filter configuration.\n");
    return 0;
  }
  // A configuration of 0x01100E20 means 32 coefficients, 14 fractional bits and a width of 16,
  // with the filter present.
  const unsigned int n = config & 0xFF, f = (config >> 8) & 0xFF, w = (config >> 16) & 0xFF;
  if (length != n) {
    ZYN56_ERROR(fn, "The specified length (%u) is not equal to the length reported by the filter (%u).\n", length, n);
    return 0;
  }
  if (channel > m_nof_channels) {
    ZYN56_ERROR(fn, "Channel ID %u out of range.\n", channel);
    return 0;
  }
  // Rounding matters only for floating-point input. It is checked here because it also indexes
  // kRoundingNames below, before any coefficient is converted.
  if (format == 1 && rounding > 2) {
    ZYN56_ERROR(fn, "Invalid rounding method '%u', valid set is {0,1,2}.\n", rounding);
    return 0;
  }
  ZYN56_INFO(fn, "Configuring filter in UL1.\n");
  ZYN56_INFO(fn, "\t* Number of coefficients:       %u\n", length);
  ZYN56_INFO(fn, "\t* Coefficient width:            %u bits\n", w);
  ZYN56_INFO(fn, "\t* Coefficient fractional width: %u bits\n", f);
  if (format > 1) {
    ZYN56_ERROR(fn, "Invalid format specified '%u', valid set is {0,1}.\n", format);
    return 0;
  }
  if (!coefficients && n != 0) {
    ZYN56_ERROR(fn, "Invalid pointer to data.\n");
    return 0;
  }
  if (format == 1)
    ZYN56_INFO(fn, "Writing coefficients interpreted as floating point numbers. Rounding method is: %s.\n",
               kRoundingNames[rounding]);
  else
    ZYN56_INFO(fn, "Writing coefficients interpreted as fixed point numbers.\n");
  // The format decides how the untyped array is read, as float or as unsigned int, and it must
  // hold n entries. A failure ends the loop with earlier coefficients already loaded and the final
  // strobe not issued.
  for (unsigned int i = 0; i < n; ++i) {
    const int ok = format == 1
                       ? WriteCoefficientFloat(channel, static_cast<float*>(coefficients)[i], i, w, f, rounding)
                       : WriteCoefficientFixedPoint(channel, static_cast<unsigned int*>(coefficients)[i], i, w, f);
    if (!ok)
      return 0;
  }
  // The channel is selected again so that the closing strobe applies to it even when the loop ran
  // zero times.
  return WriteField(kFilterControl, 5, 5, channel - 1) && Strobe(kFilterControl, 4);
}

int ZYN5_UserLogic1::WriteCoefficientFloat(unsigned int channel, float value, unsigned int index, unsigned int width,
                                           unsigned int fraction, unsigned int rounding) {
  static const char* const fn = "WriteCoefficientFloat";
  if (channel < 1 || channel > m_nof_channels) {
    ZYN56_ERROR(fn, "Invalid channel index %u specified.\n", channel);
    return 0;
  }
  if (width > 32 || fraction > 32) {
    ZYN56_ERROR(fn, "Unsupported coefficient format Q%u.%u.\n", width, fraction);
    return 0;
  }
  // With width 16 and 14 fractional bits the scale is 16384 and the accepted range is -2.0 to
  // 32767/16384, just under 2. Doubles hold these limits exactly, even for a width of 32.
  const double scale = std::ldexp(1.0, int(fraction));
  const double half_range = width == 0 ? 0.5 : std::ldexp(1.0, int(width) - 1);
  // Written as a negated in-range test so that NaN, which fails every comparison, is refused too.
  if (!(value <= (half_range - 1.0) / scale && value >= -half_range / scale)) {
    ZYN56_ERROR(fn, "Coefficient value %.8f is outside the represenable range.\n", double(value));
    return 0;
  }
  if (rounding > 2) {
    ZYN56_ERROR(fn, "Invalid rounding method '%u', valid set is {0,1,2}.\n", rounding);
    return 0;
  }
  // The limits above are whole numbers once scaled, so rounding an accepted value cannot push it
  // out of range. For the 16384 scale, 0.5 becomes 8192.
  const float x = RoundCoefficient(value * float(scale), rounding);
  ZYN56_INFO(fn, "\tCoefficient %2u: % f\n", index, double(x) / scale);
  // Going through a signed 64-bit integer keeps negative values in two's complement: -16384
  // becomes 0xC000.
  return LoadCoefficient(channel, unsigned((long long)x & 0xFFFF), index);
}

int ZYN5_UserLogic1::WriteCoefficientFixedPoint(unsigned int channel, unsigned int value, unsigned int index,
                                                unsigned int width, unsigned int fraction) {
  static const char* const fn = "WriteCoefficientFixedPoint";
  if (channel < 1 || channel > m_nof_channels) {
    ZYN56_ERROR(fn, "Invalid channel index %u specified.\n", channel);
    return 0;
  }
  // A 32-bit width is handled apart because shifting a 32-bit value by 32 is undefined. Negative
  // coefficients must come already cut to the width: for 16 bits, -1 is 0xFFFF, and 0xFFFFFFFF is
  // refused.
  const unsigned int max = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  if (value > max) {
    ZYN56_ERROR(fn,
                "Coefficient value out of range. Accepted range is [0, %u]. %u-bit 2's complement representation "
                "with %u fractional bits.\n",
                max, width, fraction);
    return 0;
  }
  return LoadCoefficient(channel, value, index);
}

// Common gate for enable and reset. The filter is looked for first, so firmware without one gives
// that message even for a bad channel.
bool ZYN5_UserLogic1::FilterUsable(const char* function, int line, unsigned int channel) {
  if (!HasUserLogicFilter()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line,
                               "Firmware does not support the configurable user logic filter.\n");
    return false;
  }
  if (channel < 1 || channel > m_nof_channels) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "Invalid channel index %u specified.\n", channel);
    return false;
  }
  return true;
}

int ZYN5_UserLogic1::EnableUserLogicFilter(unsigned int channel, unsigned int enable) {
  if (!FilterUsable("EnableUserLogicFilter", __LINE__, channel))
    return 0;
  // The select bit comes first so that the enable bit and its strobe reach the intended channel.
  return WriteField(kFilterControl, 5, 5, channel - 1) && WriteBit(kFilterControl, 0, enable != 0) && StrobeControl();
}

int ZYN5_UserLogic1::ResetUserLogicFilter(unsigned int channel) {
  if (!FilterUsable("ResetUserLogicFilter", __LINE__, channel))
    return 0;
  // The reset bit is raised and strobed, then cleared and strobed. Without the second half the
  // filter would be left with its reset request still set.
  return WriteField(kFilterControl, 5, 5, channel - 1) && WriteBit(kFilterControl, 1, true) && StrobeControl() &&
         WriteBit(kFilterControl, 1, false) && StrobeControl();
}

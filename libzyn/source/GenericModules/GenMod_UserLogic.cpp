#include "GenericModules/GenMod_UserLogic.h"

#include "ZYNTraceLogger.h"

#include <cmath>
#include <cstdint>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
const unsigned int kUserLogicMap[6][2] = {{0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent},
                                          {0x18, kAbsent}, {0x1C, kAbsent}, {0x08, kAbsent}};
// Filter control bits.
constexpr unsigned int kFilterEnable = 0, kFilterReset = 1, kWriteStrobe = 2, kCommitStrobe = 3;
// Update strobes.
constexpr unsigned int kTakeControl = 0, kTakeChannel = 1;
constexpr unsigned int kLevelTrigLegacyEnable = 2, kUL1Reset = 16;
} // namespace

bool userlogic::RoundCoefficient(double x, unsigned int method, double& rounded) {
  const bool tie = std::fabs(x - std::trunc(x)) == 0.5;
  switch (method) {
  case 0:
    rounded = std::round(x);
    return true;
  case 1:
    rounded = tie ? std::trunc(x) : std::round(x);
    return true;
  case 2:
    rounded = tie ? 2.0 * std::round(x / 2.0) : std::round(x);
    return true;
  default:
    return false;
  }
}

UserLogicModule::UserLogicModule(GenMod_Register* reg, ZYNTraceLogger* logger, userlogic::FamilyId family)
    : GenMod_MappedFrame(reg, logger, userlogic::kFamilies[family].frame, kUserLogicMap, 6),
      m_family(userlogic::kFamilies[family]) {}

int UserLogicModule::SetParameters(unsigned int nof_channels, unsigned int parallel_samples) {
  m_nof_channels = nof_channels;
  m_parallel_samples = parallel_samples;
  return 1;
}

int UserLogicModule::Strobe(unsigned int reg, unsigned int bit) {
  return WriteBit(reg, bit, false) && WriteBit(reg, bit, true) && WriteBit(reg, bit, false);
}

int UserLogicModule::WriteUserRegister(unsigned int index, unsigned int keep_mask, unsigned int data,
                                       unsigned int* read_back) {
  GENMOD_BOUND_OR_FAIL("WriteUserRegister");
  if (index > m_family.last_index)
    return 0;
  const unsigned int address = m_base_address + 4 * index;
  if (!m_reg->Write(address, keep_mask, data))
    return 0;
  return read_back ? m_reg->Read(address, read_back) : 1;
}

int UserLogicModule::ReadUserRegister(unsigned int index, unsigned int* value) {
  GENMOD_BOUND_OR_FAIL("ReadUserRegister");
  if (index > m_family.last_index || value == nullptr)
    return 0;
  return m_reg->Read(m_base_address + 4 * index, value);
}

bool UserLogicModule::BlockRangeOk(const char* function, int line, unsigned int start_index, unsigned int num_bytes,
                                   unsigned int options) {
  if (options == 1 && uint64_t(start_index) + num_bytes / 4 > userlogic::kBlockLastIndex) {
    Error(function, line, "Bad address range for options == 0x1.\n");
    return false;
  }
  return true;
}

int UserLogicModule::WriteBlockUserRegister(unsigned int start_index, unsigned int* data, unsigned int num_bytes,
                                            unsigned int options) {
  GENMOD_BOUND_OR_FAIL("WriteBlockUserRegister");
  if (!BlockRangeOk("WriteBlockUserRegister", __LINE__, start_index, num_bytes, options))
    return 0;
  return m_reg->BlockWrite(m_base_address + 4 * start_index, data, num_bytes, options);
}

int UserLogicModule::ReadBlockUserRegister(unsigned int start_index, unsigned int* data, unsigned int num_bytes,
                                           unsigned int options) {
  GENMOD_BOUND_OR_FAIL("ReadBlockUserRegister");
  if (!BlockRangeOk("ReadBlockUserRegister", __LINE__, start_index, num_bytes, options))
    return 0;
  return m_reg->BlockRead(m_base_address + 4 * start_index, data, num_bytes, options);
}

bool UserLogic1Module::FilterSupported(const char* function, int line) {
  if (VersionGreaterOrEqual(m_family.filter_major, m_family.filter_minor))
    return true;
  Error(function, line, m_family.filter_too_old);
  return false;
}

int UserLogic1Module::ValidateChannel(unsigned int channel) {
  if (channel >= 1 && channel <= m_nof_channels)
    return 1;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "ValidateChannel", __LINE__, "Invalid target channel %u.\n",
                             channel);
  return 0;
}

int UserLogic1Module::TargetFilter(unsigned int channel) {
  GENMOD_BOUND_OR_FAIL("TargetFilter");
  if (!ValidateChannel(channel))
    return 0;
  return WriteField(kFilterControl, 4, 7, channel - 1) && Strobe(kUpdate, kTakeChannel);
}

int UserLogic1Module::EnableUserLogicFilter(unsigned int channel, unsigned int enable) {
  GENMOD_BOUND_OR_FAIL("EnableUserLogicFilter");
  if (!FilterSupported("EnableUserLogicFilter", __LINE__) || !ValidateChannel(channel))
    return 0;
  return TargetFilter(channel) && WriteBit(kFilterControl, kFilterEnable, enable != 0) && Strobe(kUpdate, kTakeControl);
}

int UserLogic1Module::ResetUserLogicFilter(unsigned int channel) {
  GENMOD_BOUND_OR_FAIL("ResetUserLogicFilter");
  if (!FilterSupported("ResetUserLogicFilter", __LINE__) || !ValidateChannel(channel))
    return 0;
  return TargetFilter(channel) && WriteBit(kFilterControl, kFilterReset, true) && Strobe(kUpdate, kTakeControl) &&
         WriteBit(kFilterControl, kFilterReset, false) && Strobe(kUpdate, kTakeControl);
}

int UserLogic1Module::WriteCoefficientWord(unsigned int channel, unsigned int word, unsigned int index) {
  return TargetFilter(channel) && Write(kCoefficient, 0xFFFF0000, word & 0xFFFF) &&
         WriteField(kFilterControl, 8, 11, index) && Strobe(kFilterControl, kWriteStrobe);
}

int UserLogic1Module::WriteCoefficientFloat(unsigned int channel, float value, unsigned int index, unsigned int width,
                                            unsigned int fraction, unsigned int rounding) {
  GENMOD_BOUND_OR_FAIL("WriteCoefficientFloat");
  if (!ValidateChannel(channel))
    return 0;
  if (width > 32 || fraction > 32) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteCoefficientFloat", __LINE__,
                               "Unsupported coefficient format Q%u.%u.\n", width, fraction);
    return 0;
  }
  const double m = std::ldexp(1.0, int(width) - 1);
  const double s = std::ldexp(1.0, int(fraction));
  // Written so that a NaN is outside too.
  if (!(double(value) <= (m - 1) / s && double(value) >= -m / s)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteCoefficientFloat", __LINE__,
                               "Coefficient value %.8f is outside the represenable range.\n", double(value));
    return 0;
  }
  double rounded = 0;
  if (!userlogic::RoundCoefficient(double(value) * s, rounding, rounded)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteCoefficientFloat", __LINE__,
                               "Invalid rounding method '%u', valid set is {0,1,2}.\n", rounding);
    return 0;
  }
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "WriteCoefficientFloat", __LINE__, "\tCoefficient %2u: % f\n", index,
                             rounded / s);
  return WriteCoefficientWord(channel, unsigned(int64_t(rounded)), index);
}

int UserLogic1Module::WriteCoefficientFixedPoint(unsigned int channel, unsigned int value, unsigned int index,
                                                 unsigned int width, unsigned int fraction) {
  GENMOD_BOUND_OR_FAIL("WriteCoefficientFixedPoint");
  if (!ValidateChannel(channel))
    return 0;
  const uint64_t top = width >= 64 ? UINT64_MAX : (uint64_t(1) << width) - 1;
  if (value > top) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteCoefficientFixedPoint", __LINE__,
                               "Coefficient value out of range. Accepted range is [0, %u]. %u-bit 2's complement "
                               "representation with %u fractional bits.\n",
                               unsigned(top), width, fraction);
    return 0;
  }
  return WriteCoefficientWord(channel, value, index);
}

int UserLogic1Module::SetUserLogicFilter(unsigned int channel, void* coefficients, unsigned int n, unsigned int format,
                                         unsigned int rounding) {
  GENMOD_BOUND_OR_FAIL("SetUserLogicFilter");
  if (!FilterSupported("SetUserLogicFilter", __LINE__))
    return 0;
  unsigned int config = 0;
  if (!Read(kFilterConfig, &config)) {
    Error("SetUserLogicFilter", __LINE__, "Failed to read filter configuration.\n");
    return 0;
  }
  const unsigned int length = config & 0xFF;
  if (n != length) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetUserLogicFilter", __LINE__,
                               "The specified length (%u) is not equal to the length reported by the filter (%u).\n", n,
                               length);
    return 0;
  }
  // A longer filter would wrap the index field and overwrite the first taps.
  if (length > userlogic::kMaxFilterCoefficients) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetUserLogicFilter", __LINE__,
                               "The filter reports %u coefficients, more than the %u it can address.\n", length,
                               userlogic::kMaxFilterCoefficients);
    return 0;
  }
  if (!ValidateChannel(channel))
    return 0;
  const unsigned int width = (config >> 16) & 0xFF;
  const unsigned int fraction = (config >> 8) & 0xFF;
  if (format == 1 && rounding >= userlogic::kNofRoundings) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetUserLogicFilter", __LINE__,
                               "Invalid rounding method '%u', valid set is {0,1,2}.\n", rounding);
    return 0;
  }
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "SetUserLogicFilter", __LINE__, "Configuring filter in UL1.\n");
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "SetUserLogicFilter", __LINE__,
                             "\t* Number of coefficients:       %u\n", n);
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "SetUserLogicFilter", __LINE__,
                             "\t* Coefficient width:            %u bits\n", width);
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "SetUserLogicFilter", __LINE__,
                             "\t* Coefficient fractional width: %u bits\n", fraction);
  if (format == 1) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "SetUserLogicFilter", __LINE__,
                               "Writing coefficients interpreted as floating point numbers. Rounding method is: %s.\n",
                               userlogic::kRoundings[rounding].name);
  } else if (format == 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "SetUserLogicFilter", __LINE__,
                               "Writing coefficients interpreted as fixed point numbers.\n");
  } else {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetUserLogicFilter", __LINE__,
                               "Invalid format specified '%u', valid set is {0,1}.\n", format);
    return 0;
  }
  if (n > 0 && coefficients == nullptr)
    return 0;
  bool ok = true;
  for (unsigned int i = 0; i < n && ok; ++i)
    ok = format == 1 ? WriteCoefficientFloat(channel, static_cast<const float*>(coefficients)[i], i, width, fraction,
                                             rounding) != 0
                     : WriteCoefficientFixedPoint(channel, static_cast<const unsigned int*>(coefficients)[i], i, width,
                                                  fraction) != 0;
  if (!ok)
    return 0;
  return TargetFilter(channel) && Strobe(kFilterControl, kCommitStrobe);
}

int ZYNGen7_UserLogic1::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  return WriteBit(kControl, kUL1Reset, true) && WriteBit(kControl, kUL1Reset, false);
}

int ZYNGen7_UserLogic1::EnableLevelTrig(unsigned int channel, bool enable) {
  GENMOD_BOUND_OR_FAIL("EnableLevelTrig");
  if (!VersionGreaterOrEqual(1, 1))
    return WriteBit(kControl, kLevelTrigLegacyEnable, enable);
  // Each channel's enable bit sits below the source fields.
  if (channel < 1 || channel > kLevelTrigChannels)
    return 0;
  const unsigned int bit = 1u << (channel + 3);
  return Write(kControl, ~(bit | 1u << kLevelTrigLegacyEnable), enable ? bit : 0);
}

int ZYNGen7_UserLogic1::GetEnableLevelTrig(unsigned int channel, bool& enabled) {
  GENMOD_BOUND_OR_FAIL("GetEnableLevelTrig");
  const bool per_channel = VersionGreaterOrEqual(1, 1);
  if (per_channel && (channel < 1 || channel > kLevelTrigChannels))
    return 0;
  unsigned int v = 0;
  if (!Read(kControl, &v))
    return 0;
  enabled = ((v >> (per_channel ? channel + 3 : kLevelTrigLegacyEnable)) & 1) != 0;
  return 1;
}

int ZYNGen7_UserLogic1::SetChannelTrigSource(unsigned int channel, unsigned int mask) {
  GENMOD_BOUND_OR_FAIL("SetChannelTrigSource");
  if (channel < 1 || channel > kLevelTrigChannels)
    return 0;
  int ok = 0;
  if (VersionGreaterOrEqual(1, 0)) {
    if (mask != 1 && mask != 2 && mask != 3 && mask != 4 && mask != 8 && mask != 12 && mask != 15) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetChannelTrigSource", __LINE__,
                                 "Invalid level trigger channel mask (0x%02X). Supported (1,2,3,4,8,12,15)\n", mask);
      return 0;
    }
    ok = WriteField(kControl, 4 * channel + 4, 4 * channel + 7, mask);
  } else {
    unsigned int code = 0;
    switch (mask) {
    case 1:
      code = 0;
      break;
    case 2:
      code = 1;
      break;
    case 4:
      code = 2;
      break;
    case 8:
      code = 3;
      break;
    default:
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetChannelTrigSource", __LINE__,
                                 "Invalid level trigger channel mask (0x%02X). Supported (1,2,4,8)\n", mask);
      return 0;
    }
    ok = WriteField(kControl, 2 * channel + 6, 2 * channel + 7, code);
  }
  if (ok)
    m_trig_mask[channel - 1] = mask;
  return ok;
}

int ZYNGen7_UserLogic1::GetChannelTrigSource(unsigned int channel, unsigned int* mask) const {
  // The stored masks cover the four level-trigger channels only.
  if (channel < 1 || channel > m_nof_channels || channel > kLevelTrigChannels)
    return 0;
  if (mask)
    *mask = m_trig_mask[channel - 1];
  return 1;
}

int ZYNGen7_UserLogic2::Init(unsigned int base_address) {
  if (!GenMod_KrvFrame::Init(base_address))
    return 0;
  unsigned int v = 0;
  m_forced_16_bits = Read(kUL2Control, &v) && (v & 1) != 0;
  return 1;
}

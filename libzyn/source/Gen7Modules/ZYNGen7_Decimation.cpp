#include "Gen7Modules/ZYNGen7_Decimation.h"

#include "ZYNTraceLogger.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
// Control, the load registers of pairs 1 to 4, the registers of channels 1 to 8.
const unsigned int kDecimationMap[13][2] = {{0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent}, {0x18, kAbsent},
                                            {0x1C, kAbsent}, {0x20, kAbsent}, {0x28, kAbsent}, {0x30, kAbsent},
                                            {0x38, kAbsent}, {0x40, kAbsent}, {0x48, kAbsent}, {0x50, kAbsent},
                                            {0x58, kAbsent}};
constexpr unsigned int kControl = 0;
unsigned int LoadRegister(unsigned int pair) { return 1 + pair - 1; }
unsigned int ChannelRegister(unsigned int channel) { return 5 + channel - 1; }
constexpr unsigned int kChannelReset = 0, kOutputFormat = 16, kBypass = 17, kWriteStrobe = 30, kCommit = 31;
} // namespace

ZYNGen7_Decimation::ZYNGen7_Decimation(GenMod_Register* reg, ZYNTraceLogger* logger)
    : GenMod_MappedFrame(reg, logger, gen7::kFrame_ZYNGen7_Decimation, kDecimationMap, 13) {}

int ZYNGen7_Decimation::Init(unsigned int base_address) {
  if (!GenMod_KrvFrame::Init(base_address))
    return 0;
  unsigned int v = 0;
  const int rc = Read(kControl, &v);
  m_taps = rc ? v >> 24 : 0;
  return rc;
}

int ZYNGen7_Decimation::SetParameters(unsigned int nof_channels, unsigned int parallel_samples) {
  m_nof_channels = nof_channels;
  m_parallel_samples = parallel_samples;
  return 1;
}

unsigned int ZYNGen7_Decimation::DecimationWord(unsigned int a, unsigned int parallel_samples) {
  const unsigned int d = parallel_samples == 8 ? 4 : parallel_samples == 4 ? 3 : 2;
  if (a == 0)
    return 0;
  if (a < d)
    return 0x10000 + (a + 3 - d) * 0x1000;
  if (a == d)
    return 0x12100;
  return 0x12200 + (a - d - 1);
}

unsigned int ZYNGen7_Decimation::CoefficientWord(float v) {
  return v >= 0 ? unsigned(65536.0f * v + 0.5f) : unsigned(65536.0f * v + 262144.0f + 0.5f);
}

bool ZYNGen7_Decimation::ValidChannel(const char* function, int line, unsigned int channel) {
  // One register and one stored exponent per channel, eight of each.
  if (channel >= 1 && channel <= std::min(m_nof_channels, kMaxChannels))
    return true;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "Invalid channel %u.\n", channel);
  return false;
}

int ZYNGen7_Decimation::SetDecimation(unsigned int channel, unsigned int exponent) {
  GENMOD_BOUND_OR_FAIL("SetDecimation");
  if (!ValidChannel("SetDecimation", __LINE__, channel))
    return 0;
  if (!WriteField(ChannelRegister(channel), 0, 16, DecimationWord(exponent, m_parallel_samples)))
    return 0;
  m_exponent[channel - 1] = exponent;
  return 1;
}

int ZYNGen7_Decimation::GetDecimation(unsigned int channel, uint32_t* exponent) {
  if (!ValidChannel("GetDecimation", __LINE__, channel))
    return 0;
  if (exponent)
    *exponent = m_exponent[channel - 1];
  return 1;
}

int ZYNGen7_Decimation::SetOutputFormat(unsigned int format) {
  GENMOD_BOUND_OR_FAIL("SetOutputFormat");
  return WriteBit(kControl, kOutputFormat, (format & 1) != 0);
}

int ZYNGen7_Decimation::ResetChannels() {
  GENMOD_BOUND_OR_FAIL("ResetChannels");
  return Pulse(kControl, kChannelReset);
}

int ZYNGen7_Decimation::BypassEQ(unsigned int pair, bool bypass) {
  GENMOD_BOUND_OR_FAIL("BypassEQ");
  // Another pair number would address registers outside the module's channels.
  if (pair < 1 || pair > kMaxPairs)
    return 0;
  return WriteBit(ChannelRegister(2 * pair - 1), kBypass, bypass) &&
         WriteBit(ChannelRegister(2 * pair), kBypass, bypass);
}

int ZYNGen7_Decimation::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  for (unsigned int pair = 1; pair <= std::min(m_nof_channels, kMaxChannels) / 2; ++pair)
    if (!BypassEQ(pair, true))
      return 0;
  return 1;
}

int ZYNGen7_Decimation::SetEQFilter(unsigned int pair, unsigned int filter, const float* coefficients) {
  GENMOD_BOUND_OR_FAIL("SetEQFilter");
  if (pair < 1 || pair > kMaxPairs || m_nof_channels < 2 * pair - 1) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetEQFilter", __LINE__, "Invalid IQ channel nummber: %d\n",
                               int(pair));
    return 0;
  }
  if (filter < 1 || filter > 4) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetEQFilter", __LINE__,
                               "Invalid filter number: %d, only 1 to 4 allowed.\n", int(filter));
    return 0;
  }
  if (m_taps == 0) {
    Error("SetEQFilter", __LINE__, "Current firmware does not contain an equalizer.\n");
    return 0;
  }
  // More taps would wrap the index field onto the first ones.
  if (m_taps > kMaxTaps) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetEQFilter", __LINE__,
                               "The equalizer reports %u taps, more than the %u it can address.\n", m_taps, kMaxTaps);
    return 0;
  }
  // Outside [-2, 2) the word does not fit its 18 bits and spills into the tap index.
  for (unsigned int i = 0; coefficients != nullptr && i < m_taps; ++i)
    if (!(coefficients[i] >= -2.0f && coefficients[i] < 2.0f)) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetEQFilter", __LINE__,
                                 "Equalizer coefficient %u (%f) is outside [-2, 2).\n", i, double(coefficients[i]));
      return 0;
    }
  const unsigned int load = LoadRegister(pair);
  if (!Write(load, 0, (filter - 1) * 0x10000000))
    return 0;
  for (unsigned int i = 0; i < m_taps; ++i) {
    const unsigned int k = CoefficientWord(coefficients ? coefficients[i] : 0.0f);
    if (!Write(load, 0xFF800000, k + i * 0x40000) || !WriteBit(load, kWriteStrobe, true) ||
        !WriteBit(load, kWriteStrobe, false))
      return 0;
  }
  return WriteBit(load, kCommit, true) && Write(load, 0, 0);
}

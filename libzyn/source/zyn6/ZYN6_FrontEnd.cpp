// The analog front end of the ZYN6: digital gain and offset per ADC core,
// bias and offset-compensation DACs per channel, and the input range with
// its attenuator relays.
#include "zyn6/ZYN6.h"

#include "ZYNTraceLogger.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {
// Turns the requested gain, offset, bias and input range into values for the digital gain stage,
// the DACs and the attenuator relays, using the calibration blocks from the EEPROM. Gains are
// integers in which 1024 means one. User gain and range gain are stored per core and multiplied,
// so setting one brings in the stored value of the other. SetInputRange writes the range gain,
// switches the relays and then reapplies the stored bias, because the bias code depends on both
// gains. Channels count from 1 and are mapped to physical channels before a DAC output is chosen.
constexpr unsigned int kRawFlag = 0x80;
constexpr unsigned int kRangeGainFlag = 0x40;
// The low six bits of the flags hold the core number, counted from 1. So 0x41 is the range gain of
// core 1 and 0x81 is a raw write to core 1; the raw flag is tested first and wins if both are set.
constexpr unsigned int kCoreMask = 0x3F;
constexpr int kUnity = 1024;
constexpr float kMinInputRangeMvpp = 200.0f;
constexpr float kSmallestSlope = 1.192093e-7f;
constexpr char kNoSuchChannel[] = "Trying to index non-existent channel.\n";
} // namespace

// Board 0 is the main board and 1 the daughter board; another number gives false. The option
// matches anywhere in the board's option string.
bool ZYN6::HasBoardOption(const char* option, unsigned int board) const {
  const EEBlock_BASIC* block = board == 0 ? m_ee_main.get() : board == 1 ? m_ee_daughter.get() : nullptr;
  const char* options = block != nullptr ? block->GetBoardOptions() : nullptr;
  return option != nullptr && options != nullptr && std::strstr(options, option) != nullptr;
}

// Yields two numbers that differ on boards with fewer channels: the physical channel picks the DAC
// and its output, the index picks the calibration entry and the attenuator. Channel 2 gives 3 and
// 2 on a four-channel board, but 6 and 3 on a two-channel one. Either pointer may be null, and on
// failure neither target is written.
int ZYN6::CalculatePhysicalChannelNumber(unsigned int channel, unsigned int* physical, unsigned int* index) {
  static const unsigned int kFourChannels[] = {1, 3, 6, 8};
  static const unsigned int kTwoChannels[][2] = {{1, 1}, {6, 3}};
  unsigned int p = 0, i = 0;
  if (m_nof_channels == 8 && channel >= 1 && channel <= 8) {
    p = i = channel;
  } else if (m_nof_channels == 4 && channel >= 1 && channel <= 4) {
    p = kFourChannels[channel - 1];
    i = channel;
  } else if (m_nof_channels == 2 && channel >= 1 && channel <= 2) {
    p = kTwoChannels[channel - 1][0];
    i = kTwoChannels[channel - 1][1];
  } else {
    // Other channel counts have no physical channel: a failure, not channel 0.
    return 0;
  }
  if (physical != nullptr)
    *physical = p;
  if (index != nullptr)
    *index = i;
  return 1;
}

bool ZYN6::ChannelInRange(unsigned int channel, const char* function, int line) {
  if (channel >= 1 && channel <= m_nof_channels)
    return true;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, kNoSuchChannel);
  return false;
}

// Physical channels 1 to 4 sit on the first DAC, 5 to 8 on the second.
HWMod_DACx0508* ZYN6::FrontEndDac(unsigned int physical) { return m_dac[physical <= 4 ? 0 : 1].get(); }

// Bias uses the odd outputs in falling order: physical channels 1, 2, 3, 4 give 7, 5, 3, 1, and
// channel 5 starts again at 7 on the second DAC.
unsigned int ZYN6::BiasOutput(unsigned int physical) { return 7 - 2 * ((physical - 1) % 4); }

// Offset compensation uses the even outputs: physical channels 1, 2, 3, 4 give 6, 4, 2, 0. It
// therefore never shares an output with a bias.
unsigned int ZYN6::OffsetOutput(unsigned int physical) { return 2 * ((4 - physical % 4) % 4); }

int ZYN6::SetGainAndOffset(unsigned char flags, int gain, int offset) {
  const unsigned int core = flags & kCoreMask;
  if (core < 1 || core > kMaxCores) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetGainAndOffset", __LINE__,
                               "ADC core number %d is not valid (valid numbers are 1 to %d).\n", int(core),
                               int(kMaxCores));
    return 0;
  }
  int h = 1, l = 0;
  const int calibrated = m_ee_gainoffs->GetGain(core - 1, &h) && m_ee_gainoffs->GetOffset(core - 1, &l) ? 1 : 0;
  // 64 bits: gains from the caller times calibration gains overflow 32.
  int64_t e = 0, d = 0, g = 0;
  // A raw write replaces the calibration values with the caller's and leaves the stored user and
  // range settings untouched, so a later normal write restores the calibrated product.
  if (flags & kRawFlag) {
    e = d = kUnity;
    h = gain;
    l = offset;
  } else if (flags & kRangeGainFlag) {
    // Only the gain is taken from the caller here; the offset argument plays no part, and the user
    // gain and offset stored earlier are applied again.
    m_range_gain[core - 1] = gain;
    d = gain;
    e = m_user_gain[core - 1];
    g = m_user_offset[core - 1];
  } else {
    m_user_gain[core - 1] = gain;
    m_user_offset[core - 1] = offset;
    e = gain;
    g = offset;
    d = m_range_gain[core - 1];
  }
  // With user gain 2048, range gain 1024, calibration gain 1024, calibration offset 10 and user
  // offset 5, m is 20, the module gain is 2.0 and the module offset is -25. The integer divisions
  // truncate at each step, so regrouping the factors can change the result.
  const int64_t m = d * (e * l / kUnity) / kUnity;
  const float module_gain = float(e * (d * h / kUnity) / kUnity) / float(kUnity);
  m_gain_and_offset->SetGain(core, module_gain);
  m_gain_and_offset->SetOffset(core, int(-m - g));
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetGainAndOffset(%d, %d, %d) -> %d\n", int(flags), gain, offset,
                       calibrated);
  return calibrated;
}

// Without a flag this reports the stored user settings, and with the range flag the stored range
// gain and a zero offset. Only the raw flag reports what the module holds, yet the return value
// follows the module read in each mode.
int ZYN6::GetGainAndOffset(unsigned char flags, int* gain, int* offset) {
  // The core is read as the set does: bit 6 is the range-gain flag.
  const unsigned int core = flags & kCoreMask;
  if (core < 1 || core > kMaxCores) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetGainAndOffset", __LINE__,
                               "ADC core number %d is not valid (valid numbers are 1 to %d).\n", int(core),
                               int(kMaxCores));
    return 0;
  }
  float g = 1.0f;
  int o = 0;
  const int read = m_gain_and_offset->GetGain(core, &g) && m_gain_and_offset->GetOffset(core, &o) ? 1 : 0;
  int out_gain = m_user_gain[core - 1], out_offset = m_user_offset[core - 1];
  if (flags & kRawFlag) {
    // Brings the module's gain back to the 1024 scale, with the half added so that a positive gain
    // rounds to nearest: 0.75 gives 768.
    out_gain = int(float(kUnity) * g + 0.5f);
    out_offset = o;
  } else if (flags & kRangeGainFlag) {
    out_gain = m_range_gain[core - 1];
    out_offset = 0;
  }
  if (gain != nullptr)
    *gain = out_gain;
  if (offset != nullptr)
    *offset = out_offset;
  return read;
}

int ZYN6::GetAdjustableBias(unsigned int channel, int* bias) {
  if (channel < 1 || channel > m_nof_channels) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid channel index %u, valid range is [1, %u].\n", channel,
                         m_nof_channels);
    return 0;
  }
  if (bias != nullptr)
    *bias = m_bias[channel - 1];
  return 1;
}

// Converts the bias to a DAC code through the channel's calibrated slope and zero code, then
// undoes the digital gains. The code is valid for the gains in force at the call, so a later gain
// change needs this method again, as SetInputRange does.
int ZYN6::SetAdjustableBias(unsigned int channel, int bias) {
  if (!ChannelInRange(channel, "SetAdjustableBias", __LINE__))
    return 0;
  unsigned int p = 0, i = 0;
  if (!CalculatePhysicalChannelNumber(channel, &p, &i))
    return 0;
  if (!m_ee_adjbias->IsPresent()) {
    m_logger->LogMessageAtLine(
        ZYN_TRACE_LEVEL_ERROR, "SetAdjustableBias", __LINE__,
        "SetAdjustableBias could not be run since no valid EEPROM adjustable bias calibration was found.\n");
    return 0;
  }
  const float s = m_ee_adjbias->GetSlope(int(i));
  const int z = m_ee_adjbias->GetZCode(int(i));
  // A slope this close to zero cannot be divided by, so a step of 1.0 is used instead.
  float v = std::fabs(s) > kSmallestSlope ? float(bias) / s : 1.0f;
  // The channel's own first core: with several cores per channel, core
  // `channel` would belong to another channel and the bias would not follow
  // this one's gains.
  const unsigned int core = (channel - 1) * m_subchannel_factor + 1;
  const int user_gain = m_user_gain[core - 1];
  // Dividing by the gains keeps the bias the same after digital scaling; a gain of zero is left
  // out of the division. For bias 100, slope 0.5, zero code 32768, user gain 2048 and range gain
  // 1024, v goes from 200 to 100 and the code is 32868.
  if (user_gain != 0)
    v /= float(user_gain) / float(kUnity);
  const int range_gain = m_range_gain[core - 1];
  const float code = range_gain != 0 ? float(z) + v / (float(range_gain) / float(kUnity)) : float(z) + v;
  const int result = FrontEndDac(p)->SetCode16b(BiasOutput(p), unsigned(int(code))) ? 1 : 0;
  // Remembered only once the DAC took the code, since SetInputRange writes this value again.
  if (result)
    m_bias[channel - 1] = bias;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetAdjustableBias(%d, %d) -> %d\n", int(channel), bias, result);
  return result;
}

// Drives the same output as SetAdjustableBias but without calibration, and does not update the
// stored bias. The next successful SetInputRange therefore replaces the percentage with the stored
// bias.
int ZYN6::SetBiasDACPercentage(unsigned int channel, float percent) {
  unsigned int p = 0;
  if (!ChannelInRange(channel, "SetBiasDACPercentage", __LINE__) ||
      !CalculatePhysicalChannelNumber(channel, &p, nullptr))
    return 0;
  return FrontEndDac(p)->SetPercentage(BiasOutput(p), percent) ? 1 : 0;
}

int ZYN6::SetOffsetCompensationDAC(unsigned int channel, unsigned int code) {
  unsigned int p = 0;
  if (!ChannelInRange(channel, "SetOffsetCompensationDAC", __LINE__) ||
      !CalculatePhysicalChannelNumber(channel, &p, nullptr))
    return 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "Dac %d, out %d, dac value %d.\n", int((p - 1) / 4), int(OffsetOutput(p)),
                       int(code));
  return FrontEndDac(p)->SetCode16b(OffsetOutput(p), code) ? 1 : 0;
}

int ZYN6::HasAdjustableInputRange() {
  std::string name;
  if (m_general_io->GetFirmwareName(name) && name == "ZYN6-8A")
    return 1;
  return HasBoardOption("-VG", 0) ? 1 : 0;
}

int ZYN6::SetInputRange(unsigned int channel, float mvpp, float* result) {
  if (!HasAdjustableInputRange()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetInputRange", __LINE__,
                               "This digitizer hardware does not support variable input range.\n");
    return 0;
  }
  if (!m_ee_inprang2->IsPresent()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetInputRange", __LINE__,
                               "SetInputRange could not be run since no valid EEPROM input range calibration was "
                               "found.\n");
    return 0;
  }
  // Written as a negated comparison so that a NaN is refused as well.
  if (!(mvpp >= kMinInputRangeMvpp)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetInputRange", __LINE__,
                               "Desired input range is too low (%.3f mVpp).\n", double(mvpp));
    return 0;
  }
  unsigned int i = 0;
  // Also serves as the channel check: the arrays below are indexed with channel - 1 only when this
  // succeeded.
  bool ok = CalculatePhysicalChannelNumber(channel, nullptr, &i) != 0;
  float actual = 0;
  unsigned int relays = 0;
  int range_gain = kUnity;
  ok = ok && m_ee_inprang2->FindBestMatch(int(i), int(m_impedance_mode[channel - 1]), mvpp, nullptr, &actual, nullptr,
                                          nullptr, &relays, &range_gain);
  // Gives the same range gain to each core of the channel: with two cores per channel, channel 2
  // covers cores 3 and 4.
  for (unsigned int n = 1; ok && n <= m_subchannel_factor; ++n)
    ok = SetGainAndOffset(static_cast<unsigned char>(kRangeGainFlag | ((channel - 1) * m_subchannel_factor + n)),
                          range_gain, 0) != 0;
  // Bit 0 of relays is the 6 dB attenuator and bit 1 the 14 dB one, so 3 engages both for 20 dB.
  // The bias comes last because its code is divided by the range gain just written.
  ok = ok && m_relay_control && m_relay_control->Enable6dBAttenuator(i, relays & 1) &&
       m_relay_control->Enable14dBAttenuator(i, (relays & 2) != 0) && SetAdjustableBias(channel, m_bias[channel - 1]);
  // What is stored and returned is the range the calibration could offer, which may differ from
  // the one requested.
  if (ok) {
    m_input_range[channel - 1] = actual;
    if (result != nullptr)
      *result = actual;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetInputRange(%d, %.3f, ptr) -> %d\n", int(channel), double(mvpp),
                       ok ? 1 : 0);
  return ok ? 1 : 0;
}

int ZYN6::GetInputRange(unsigned int channel, float* range) {
  // Refused outside the board's channels: the stored ranges hold eight.
  if (channel < 1 || channel > m_nof_channels) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid channel index %u, valid range is [1, %u].\n", channel,
                         m_nof_channels);
    return 0;
  }
  if (range != nullptr)
    *range = m_input_range[channel - 1];
  return 1;
}

bool ZYN6::ImpedanceChannelInRange(unsigned int channel) {
  if (channel >= 1 && channel <= m_nof_channels)
    return true;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported channel: %u. Channel should be in the range [1, %u]\n",
                       channel, m_nof_channels);
  return false;
}

int ZYN6::SetInputImpedance(unsigned int channel, unsigned int mode) {
  if (!ImpedanceChannelInRange(channel))
    return 0;
  if (mode > 1) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported input impedance mode: %u. Valid modes are: 0, 1\n", mode);
    return 0;
  }
  // Must be stored before SetInputRange runs, which looks up its calibration by this mode.
  m_impedance_mode[channel - 1] = mode;
  int result = 0;
  // The order differs by direction: the 1 MOhm input is switched off before the range is set for
  // mode 0, and switched on after the range is set for mode 1.
  if (mode == 0)
    result = m_relay_control && m_relay_control->Enable1MOhmInput(channel, false) &&
             SetInputRange(channel, m_input_range[channel - 1], nullptr);
  else
    result = SetInputRange(channel, m_input_range[channel - 1], nullptr) && m_relay_control &&
             m_relay_control->Enable1MOhmInput(channel, true);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetInputImpedance(%d, %u) -> %d\n", int(channel), mode, result ? 1 : 0);
  return result ? 1 : 0;
}

int ZYN6::GetInputImpedance(unsigned int channel, unsigned int* mode) {
  if (!ImpedanceChannelInRange(channel))
    return 0;
  if (mode != nullptr)
    *mode = m_impedance_mode[channel - 1];
  return 1;
}

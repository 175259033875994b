// The ZYN5 analog front end: digital gain and offset per ADC core from the
// EEPROM calibration, the bias DACs, the input common-mode voltage, relays
// and switches, fixed shift, and the interleaving-correction IP commands.
#include "zyn5/ZYN5.h"

#include "GenericModules/GenMod_Result.h"
#include "ZYNTraceLogger.h"

#include <cmath>

namespace {
// The flags byte holds the ADC core, from 1, in its low seven bits and the raw mode in its top
// bit: 0x82 means core 2 without calibration.
constexpr unsigned char kRawGain = 0x80;
constexpr unsigned char kCoreMask = 0x7F;
constexpr float kMinSlope = 1.192093e-7f;
// The wanted voltage is a straight line over the DAC value, so SetVcmDac inverts it. DAC values 0
// to 2.5 correspond to about 1.181 V to 1.536 V.
constexpr double kVcmOffset = 1.18131, kVcmSlope = 0.141783, kVcmMaxDac = 2.5;
constexpr unsigned int kDbsCommandIp = 1;
} // namespace

// Must pass before core - 1 is used as an index. The caller hands in its own name and line so that
// the log points there.
bool ZYN5::CheckAdcCore(const char* operation, int line, unsigned int core) {
  if (core >= 1 && core <= kAdcCores)
    return true;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, operation, line,
                             "ADC core number %d is not valid (valid numbers are 1 to %d).\n", int(core),
                             int(kAdcCores));
  return false;
}

// Gains are integers with 1024 as unity. Gain 1024 and offset 5, with calibration gain 1030 and
// offset 10, give a base of -10, a module gain of 1030 / 1024, about 1.006, and a module offset of
// -15. In raw mode the calibration is neutral, so the module gets gain / 1024 and -offset.
int ZYN5::SetGainAndOffset(unsigned char flags, int gain, int offset) {
  const unsigned int core = flags & kCoreMask;
  if (!CheckAdcCore("SetGainAndOffset", __LINE__, core))
    return 0;
  // 64-bit products: a caller's gain times a calibration may pass 2^31.
  int64_t calibration = 1024, base = 0;
  if (!(flags & kRawGain)) {
    calibration = m_ee_prcal->GetGain(int(core));
    const int64_t calibration_offset = m_ee_prcal->GetOffset(int(core));
    // Only calibrated calls store the user values. GetGainAndOffset returns them and
    // SetAdjustableBias divides by the gain, so a raw call leaves both unaffected.
    m_user_gain[core - 1] = gain;
    m_user_offset[core - 1] = offset;
    base = -calibration_offset * gain / 1024;
  }
  float module_gain = float(double(int64_t(gain) * calibration / 1024) / 1024.0);
  // This board type takes the gain with its sign flipped; GetGainAndOffset flips it back.
  if (m_wb_board)
    module_gain = -module_gain;
  const int64_t module_offset = base - offset;
  m_gain_and_offset->SetGain(core, module_gain);
  m_gain_and_offset->SetOffset(core, int(module_offset));
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetGainAndOffset(%d, %d, %d) -> %d\n", int(flags), gain, offset, 1);
  return 1;
}

// Raw mode converts what the module holds, while the other mode returns the values last passed in.
// The module is read in both modes, and its result decides the return value.
int ZYN5::GetGainAndOffset(unsigned char flags, int* gain, int* offset) {
  const unsigned int core = flags & kCoreMask;
  if (!CheckAdcCore("GetGainAndOffset", __LINE__, core))
    return 0;
  float g = 1.0f;
  int o = 0;
  bool ok = m_gain_and_offset->GetGain(core, &g) != 0;
  if (!ok)
    g = 1.0f;
  if (m_wb_board)
    g = -g;
  ok = ok && m_gain_and_offset->GetOffset(core, &o);
  if (flags & kRawGain) {
    // The bound keeps the conversion to int defined: below 1e6 the product stays under about
    // 1.03e9. A gain of 1.5 reads as 1536, and NaN or infinity as 0.
    if (gain != nullptr)
      *gain = std::isfinite(g) && std::fabs(g) < 1e6f ? int(g * 1024 + 0.5f) : 0;
    // Undoes the negation made on writing, where a raw offset is stored as 0 - offset.
    if (offset != nullptr)
      *offset = -o;
  } else {
    if (gain != nullptr)
      *gain = m_user_gain[core - 1];
    if (offset != nullptr)
      *offset = m_user_offset[core - 1];
  }
  return ok ? 1 : 0;
}

// Returns the bias last requested, not a DAC reading. At most two channels have one.
int ZYN5::GetAdjustableBias(unsigned int channel, int* bias) {
  if (channel < 1 || channel > m_nof_channels || channel > 2) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid channel index %u, valid range is [1, %u].\n", channel,
                         m_nof_channels);
    return 0;
  }
  if (bias != nullptr)
    *bias = m_bias[channel - 1];
  return 1;
}

// Turns a bias in ADC codes into a DAC code using the EEPROM's slope and zero point. Bias 1000 at
// slope 0.5 is 2000 DAC codes; a user gain of 2048 halves that to 1000, and a zero code of 32768
// makes it 33768.
int ZYN5::SetAdjustableBias(unsigned int channel, int bias) {
  if (channel == 0 || channel > m_nof_channels || channel > 2) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetAdjustableBias", __LINE__,
                               "Trying to index non-existent channel.\n");
    return 0;
  }
  float slope[2] = {0, 0};
  int zero[2] = {0, 0};
  // The two calibration sources count differently: this one from 0, the other from 1.
  if (m_ee_adjbias2->IsPresent()) {
    for (int k = 0; k < 2; ++k) {
      m_ee_adjbias2->GetAdcCodesPerDacCode(k, slope[k]);
      m_ee_adjbias2->GetZeroOffsetDacCode(k, zero[k]);
    }
  } else {
    slope[0] = m_ee_adjbias->GetSlope(1);
    zero[0] = m_ee_adjbias->GetZCode(1);
    // A one-channel device has both DACs driven from the first entry.
    slope[1] = m_nof_channels == 2 ? m_ee_adjbias->GetSlope(2) : slope[0];
    zero[1] = m_nof_channels == 2 ? m_ee_adjbias->GetZCode(2) : zero[0];
  }
  unsigned int code[2];
  const int user_gain = m_user_gain[channel - 1];
  for (int k = 0; k < 2; ++k) {
    double v = std::fabs(slope[k]) > kMinSlope ? bias / double(slope[k]) : 1.0;
    // Divides out the digital gain, skipping a gain of 0. SetGainAndOffset does not rewrite the
    // DACs, so the bias has to be set again after a gain change.
    if (user_gain != 0)
      v /= user_gain / 1024.0;
    const double c = zero[k] + v;
    // The DACs take 16 bits; a code outside them is clipped, not wrapped.
    code[k] = std::isfinite(c) ? unsigned(std::fmin(std::fmax(std::trunc(c), 0.0), 65535.0)) : 0;
  }
  m_bias[channel - 1] = bias;
  // On a one-channel device both DACs carry the bias and are written together.
  const bool both = m_nof_channels == 1;
  // The DAC outputs depend on the hardware: index 0 and 1 go to outputs 3 and 0 of the one chip,
  // or 1 and 2 of the other.
  auto write = [&](int k) {
    if (m_eco4710_hardware)
      return m_dacx0508->SetCode16b(k == 0 ? 3 : 0, code[k]) != 0;
    return m_dac[0]->SetCode(k == 0 ? 1 : 2, code[k]) != 0;
  };
  bool ok = true;
  if (both)
    ok = write(0) && write(1);
  else
    ok = write(int(channel) - 1);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetAdjustableBias(%d, %d) -> %d\n", both ? 3 : int(channel), bias,
                       ok ? 1 : 0);
  return ok ? 1 : 0;
}

// Writes the DAC directly, without calibration, and leaves m_bias alone, so GetAdjustableBias
// still gives the earlier value.
int ZYN5::SetBiasDACPercentage(unsigned int channel, float percent) {
  if (channel != 1 && channel != 2) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetBiasDACPercentage", __LINE__,
                               "Trying to index non-existent channel.\n");
    return 0;
  }
  if (m_eco4710_hardware)
    return m_dacx0508->SetPercentage(channel == 1 ? 3 : 0, percent);
  return m_dac[0]->SetPercentage(channel, percent);
}

int ZYN5::SetVcmDac(float volts) {
  if (m_wb_board || !m_eco4710_hardware)
    return 0;
  const double value = (double(volts) - kVcmOffset) / kVcmSlope;
  // Written as a negated range test so that NaN fails as well. As an example, 1.3 V gives (1.3 -
  // 1.18131) / 0.141783, about 0.837, which passes.
  if (!(value >= 0 && value <= kVcmMaxDac)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetVcmDac", __LINE__,
                               "VCM of %.3f resulted in DAC value %.3f, outside range 0-2.5V.\n", double(volts), value);
    return 0;
  }
  // Firmware kind 1 needs output 2 only; the other kinds also set output 1 to the same value.
  if (m_firmware_kind == 1)
    return m_dacx0508->SetDACVoltage(2, value);
  return m_dacx0508->SetDACVoltage(2, value) && m_dacx0508->SetDACVoltage(1, value) ? 1 : 0;
}

int ZYN5::SetFrontendRelays(bool on) {
  if (m_eco4710_hardware)
    return m_gpio_expander->SelectInput(on ? ZYN5_GPIOExpander::INPUT_1 : ZYN5_GPIOExpander::INPUT_0);
  // The two relays are always asked for opposite states, and firmware kind 1 reverses the sense:
  // on means relay 1 off and relay 2 on.
  const bool relay1 = m_firmware_kind == 1 ? !on : on;
  return zyn::ModuleSucceeded(m_general_io->SetFrontendRelay(1, relay1)) &&
                 zyn::ModuleSucceeded(m_general_io->SetFrontendRelay(2, !relay1))
             ? 1
             : 0;
}

int ZYN5::SetAfeSwitch(unsigned int mode) {
  if (mode > 1) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Non-supported AFE mode selected %d\n", int(mode));
    return 0;
  }
  return SetFrontendRelays(mode == 1);
}

int ZYN5::SetClockInputImpedance(unsigned int input, unsigned int impedance) {
  if (input != 1) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetClockInputImpedance", __LINE__,
                               "Unrecognized clock input number.\n");
    return 0;
  }
  return m_general_io->SetClockInputImpedance(impedance);
}

// Only the value 1 enables the shift; any other value disables it.
int ZYN5::EnableFixedShift(unsigned int channel, unsigned int value) {
  return m_barrel_shifter->FixedShiftEnable(channel, value == 1);
}

int ZYN5::SetFixedShiftValue(unsigned int channel, unsigned int value) {
  return m_barrel_shifter->SetFixedShiftValue(channel, value);
}

int ZYN5::ResetInterleavingIP(unsigned char instance) { return m_kqp->ResetInstance(instance); }

int ZYN5::SetInterleavingIPBypassMode(unsigned char instance, unsigned int bypass) {
  if (!m_kqp->IsInitialized()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetInterleavingIPBypassMode", __LINE__,
                               "KQP is not present in this firmware.");
    return 0;
  }
  return m_kqp->SetBypass(instance, bypass);
}

int ZYN5::GetInterleavingIPBypassMode(unsigned char instance, unsigned int* bypass) {
  if (!m_kqp->IsInitialized()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetInterleavingIPBypassMode", __LINE__,
                               "KQP is not present in this firmware.");
    return 0;
  }
  // The local lets the caller pass null. After a failed read the caller gets whatever it holds, 0
  // unless the module wrote to it.
  uint32_t value = 0;
  const int ok = m_kqp->GetBypass(instance, &value);
  if (bypass != nullptr)
    *bypass = value;
  return ok;
}

// Bits 16 to 23 of a choose the receiver. With a = 0x00010005 the DBS module gets command 5; with
// another value in those bits, the interleaving IP gets a unchanged.
int ZYN5::SendIPCommand(unsigned int a, unsigned int b, unsigned int c, unsigned int d, unsigned int* result) {
  if (((a >> 16) & 0xFF) == kDbsCommandIp)
    return m_dbs->Command(a & 0xFFFF, b, c, d, result);
  uint32_t value = 0;
  const int ok = m_kqp->SendIPCommand(a, b, c, d, &value);
  if (result != nullptr)
    *result = value;
  return ok;
}

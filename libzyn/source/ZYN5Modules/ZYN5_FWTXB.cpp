/*
 * Controls the FWTXB module's digital down-converters (DDCs): decimation, mixer frequency and
 * phase, crosspoint and equalizer. Init has to come first, as it reads how many DDCs and equalizer
 * taps the firmware has, which Reset, BypassEQ and SetEQFilter rely on. SetParameters supplies the
 * sample rate that SetFrequency divides by. Each DDC has its own block of five registers, picked
 * by DdcRegister, while resets and the crosspoint share registers.
 */
#include "ZYN5Modules/ZYN5_FWTXB.h"

#include <cmath>
#include <cstdint>

using zyn56::kAbsent;

// Rows are indexed by the register numbers below, so their order matters. Four common registers
// come first, then five for each DDC, and the capabilities in row 24.
const unsigned int ZYN5_FWTXB::m_rf_addr[25][2] = {
    {0x00, kAbsent}, {0x04, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent}, {0x14, kAbsent},
    {0x18, kAbsent}, {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent}, {0x2C, kAbsent},
    {0x30, kAbsent}, {0x34, kAbsent}, {0x38, kAbsent}, {0x3C, kAbsent}, {0x44, kAbsent},
    {0x48, kAbsent}, {0x4C, kAbsent}, {0x50, kAbsent}, {0x54, kAbsent}, {0x5C, kAbsent},
    {0x60, kAbsent}, {0x64, kAbsent}, {0x68, kAbsent}, {0x6C, kAbsent}, {0x74, kAbsent}};

namespace {
constexpr unsigned int kGlobal = 2, kXPoint = 3, kCapabilities = 24;
enum DdcRegister { kDdcControl = 0, kFrequency = 1, kPhase = 2, kEqualizer = 3, kDecimation = 4 };
// The DDC's block; numbers other than 2 to 4 address DDC 1.
constexpr unsigned int DdcRegister(unsigned int ddc, unsigned int reg) {
  return 4 + 5 * ((ddc >= 2 && ddc <= 4 ? ddc : 1) - 1) + reg;
}
constexpr double kTwo32 = 4294967296.0;
constexpr float kEqMin = -2.0f, kEqMax = 2.0f - 1.0f / 65536.0f;
} // namespace

ZYN5_FWTXB::ZYN5_FWTXB(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN5FWTXB, m_rf_addr, 25) {}

int ZYN5_FWTXB::Init(unsigned int base) {
  if (!InitAndCheckVersion(base, 0, 0, 2, 0)) {
    ZYN56_ERROR("Init", "Module version check failed.\n");
    return 0;
  }
  m_rf_layout = 0;
  unsigned int v = 0;
  // From version 1.0 on a capabilities register gives both counts: taps in bits 0 to 4 and DDCs in
  // bits 5 to 8. Older firmware has two DDCs and the tap count in the top five bits of the global
  // register.
  if (VersionGreaterOrEqual(1, 0)) {
    if (!Read(kCapabilities, &v))
      return 0;
    m_eq_taps = v & 0x1F;
    m_nof_ddcs = (v >> 5) & 0xF;
  } else {
    if (!Read(kGlobal, &v))
      return 0;
    m_nof_ddcs = 2;
    m_eq_taps = v >> 27;
  }
  // The module has register blocks for four DDCs.
  if (m_nof_ddcs > kMaxDDCs) {
    ZYN56_WARN("Init", "The module reports %u DDCs, only %u are used.\n", m_nof_ddcs, kMaxDDCs);
    m_nof_ddcs = kMaxDDCs;
  }
  return 1;
}

int ZYN5_FWTXB::SetParameters(unsigned int channels, unsigned int* parallel_samples, double sample_rate_mhz) {
  m_nof_channels = channels;
  // Only the pointer is kept, so the caller's array must stay alive as long as it is used here.
  m_parallel_samples = parallel_samples;
  m_sample_rate_mhz = sample_rate_mhz;
  return 1;
}

int ZYN5_FWTXB::GetDecimation(unsigned int ddc, unsigned int* setting) const {
  if (ddc < 1 || ddc > kMaxDDCs)
    return 0;
  // Returns the setting last stored by SetDecimation without reading the module.
  if (setting)
    *setting = m_decimation[ddc - 1];
  return 1;
}

int ZYN5_FWTXB::SetDecimation(unsigned int ddc, unsigned int setting) {
  GENMOD_BOUND_OR_FAIL("SetDecimation");
  if (ddc < 1 || ddc > kMaxDDCs)
    return 0;
  // Bit 16 is set for each non-zero setting, and the ranges fill different digits: 2 gives
  // 0x11000, 5 gives 0x12200 and 8 gives 0x12302. The field ends at bit 16, below the equalizer
  // bypass in bit 17.
  unsigned int code = 0;
  if (setting == 0)
    code = 0;
  else if (setting <= 2)
    code = 0x10000 | ((setting - 1) << 12);
  else if (setting <= 5)
    code = 0x12000 | ((setting - 3) << 8);
  else
    code = 0x12300 | (setting - 6);
  if (!WriteField(DdcRegister(ddc, kDecimation), 0, 16, code))
    return 0;
  m_decimation[ddc - 1] = setting;
  return 1;
}

int ZYN5_FWTXB::ResetDecimation() {
  GENMOD_BOUND_OR_FAIL("ResetDecimation");
  return Pulse(kGlobal, 0);
}

int ZYN5_FWTXB::ResetMixer(bool reset) {
  GENMOD_BOUND_OR_FAIL("ResetMixer");
  // The reset is a level, so it stays until a second call with false, as Reset does.
  return WriteBit(kGlobal, 2, reset);
}

int ZYN5_FWTXB::ResyncMixer() {
  if (!IsInitialized())
    return 0;
  return Pulse(kGlobal, 1);
}

int ZYN5_FWTXB::SetFrequency(unsigned int ddc, double frequency_hz) {
  if (!IsInitialized())
    return 0;
  const double fs = m_sample_rate_mhz;
  long long word = 0;
  if (std::fabs(fs) > 1.192093e-7) {
    // One NCO turn per sample is fs; beyond half of it the word has no
    // meaning.
    const double half = std::fabs(fs) * 1e6 / 2.0;
    // Written as a negated comparison so that NaN is refused too.
    if (!(std::fabs(frequency_hz) <= half)) {
      ZYN56_ERROR("SetFrequency", "Frequency %.3f Hz is outside the range [-%.3f, %.3f] Hz of the sample rate.\n",
                  frequency_hz, half, half);
      return 0;
    }
    // The word is the fraction of a turn per sample times 2^32. At 500 MHz, 125 MHz gives
    // 0x40000000, and -125 MHz gives 0xC0000000 once cut to 32 bits. Without a sample rate the
    // word stays 0.
    word = (long long)((frequency_hz / 1000000.0) / fs * kTwo32);
  }
  const unsigned int reg = DdcRegister(ddc, kDdcControl);
  // The word is written before bit 0 of the control register is pulsed.
  return Write(DdcRegister(ddc, kFrequency), 0, unsigned(word & 0xFFFFFFFF)) && WriteBit(reg, 0, true) &&
         WriteBit(reg, 0, false) && WriteBit(reg, 1, false);
}

int ZYN5_FWTXB::SetPhase(unsigned int ddc, double phase_rad) {
  if (!IsInitialized())
    return 0;
  if (!std::isfinite(phase_rad)) {
    ZYN56_ERROR("SetPhase", "Invalid phase %f.\n", phase_rad);
    return 0;
  }
  // Whole turns drop out; reduced before the conversion so no phase
  // overflows it.
  const double word = std::fmod(std::trunc(phase_rad / M_PI * kTwo32), kTwo32);
  return Write(DdcRegister(ddc, kPhase), 0, unsigned((long long)word & 0xFFFFFFFF));
}

int ZYN5_FWTXB::SetXPoint(unsigned int ddc, unsigned int mode) {
  if (!IsInitialized())
    return 0;
  static const unsigned int kCodes[4] = {0x00, 0x01, 0x22, 0x23};
  if (mode > 3) {
    ZYN56_ERROR("SetXPoint", "Unknown FWTXB crosspoint mode: %d\n", int(mode));
    return 0;
  }
  // Each DDC has one byte of the shared register, so DDC 3 uses bits 16 to 23.
  const unsigned int first = (8 * (ddc - 1)) % 32;
  return WriteField(kXPoint, first, first + 7, kCodes[mode]);
}

int ZYN5_FWTXB::BypassEQ(unsigned int ddc, bool bypass) {
  // Bypassing is allowed without an equalizer, which lets Reset call this on any firmware.
  if (m_eq_taps == 0 && !bypass) {
    ZYN56_ERROR("BypassEQ", "Current firmware does not contain an equalizer.\n");
    return 0;
  }
  return WriteBit(DdcRegister(ddc, kDecimation), 17, bypass);
}

// Loads one of four filters tap by tap. The coefficients must hold m_eq_taps values; a null
// pointer loads zeros instead. NaN fails the range check as well.
int ZYN5_FWTXB::SetEQFilter(unsigned int ddc, unsigned int filter, float* coefficients) {
  static const char* const fn = "SetEQFilter";
  if (ddc < 1 || ddc > kMaxDDCs) {
    ZYN56_ERROR(fn, "Invalid IQ channel nummber: %d\n", int(ddc));
    return 0;
  }
  if (filter < 1 || filter > 4) {
    ZYN56_ERROR(fn, "Invalid filter number: %d, only 1 to 4 allowed.\n", int(filter));
    return 0;
  }
  if (m_eq_taps == 0) {
    ZYN56_ERROR(fn, "Current firmware does not contain an equalizer.\n");
    return 0;
  }
  // The 18-bit field holds [-2, 2 - 2^-16]; a set with a value beyond it is
  // refused before any tap is loaded.
  for (unsigned int i = 0; coefficients && i < m_eq_taps; ++i)
    if (!(coefficients[i] >= kEqMin && coefficients[i] <= kEqMax)) {
      ZYN56_ERROR(fn, "Equalizer coefficient %u (%f) is outside the range [-2, 2 - 2^-16].\n", i,
                  double(coefficients[i]));
      return 0;
    }
  const unsigned int port = DdcRegister(ddc, kEqualizer);
  // Selects the filter and clears the load bits before the first tap.
  if (!Write(port, 0, (filter - 1) << 28))
    return 0;
  for (unsigned int i = 0; i < m_eq_taps; ++i) {
    unsigned int c = 0;
    if (coefficients) {
      const float v = coefficients[i];
      // Coefficients are scaled by 2^16, and negative ones get 2^18 added for two's complement:
      // 1.0 becomes 0x10000 and -0.5 becomes 0x38000.
      c = v < 0.0f ? unsigned(int(65536.0f * v + 262144.0f + 0.5f)) : unsigned(int(65536.0f * v + 0.5f));
    }
    // Coefficient and tap number share the field, with the number from bit 18 up. Both must be in
    // place before bit 30 is pulsed.
    if (!WriteField(port, 0, 22, c | (i << 18)) || !WriteBit(port, 30, true) || !WriteBit(port, 30, false))
      return 0;
  }
  return WriteBit(port, 31, true) && Write(port, 0, 0);
}

int ZYN5_FWTXB::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  ResetDecimation();
  ResetMixer(true);
  ResetMixer(false);
  // Puts each DDC that Init found at zero frequency and phase, with the equalizer bypassed and
  // crosspoint mode 2.
  for (unsigned int ddc = 1; ddc <= m_nof_ddcs; ++ddc) {
    SetFrequency(ddc, 0.0);
    SetPhase(ddc, 0.0);
    BypassEQ(ddc, true);
    SetXPoint(ddc, 2);
  }
  return 1;
}

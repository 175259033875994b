// ZYN9000 analog settings: the external-trigger threshold DAC, the input
// bias DAC with its EEPROM calibration and safe levels, and the per-core
// gain, offset and saturation codes.
#include "gen56/Gen5Log.h"
#include "gen6/ZYN9000.h"

#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// A gain of 1024 means a factor of 1, and 2048 a factor of 2.
constexpr int kUnity = 1024;
// Flag added to a core number to leave out the factory values: 0x81 is core 1 with raw register
// codes.
constexpr unsigned char kRaw = 0x80;
constexpr unsigned char kThresholdDac = 11;
constexpr unsigned char kBiasDac = 12;
constexpr unsigned kMaxThresholdCode = 0x3FFF; // the word carries code << 2
constexpr unsigned kMaxBiasCode = 4095;
char kMapRevision[] = "0001";
constexpr char kAdjBiasTag[] = "ADJBIAS ";
constexpr char kSafeLevelTag[] = "ADS5474 ";
constexpr unsigned kAdjBiasBytes = 32;
constexpr unsigned kSafeLevelBytes = 147;

struct CoreRegisters {
  char const* gain;
  char const* offset;
  char const* max_code;
  char const* min_code;
};
// Indexed by core number minus 1, as CoreIndex returns it, so the order A to D must stay.
constexpr CoreRegisters kCore[4] = {
    {"GAIN_CONTROL_A_ADDR", "OFFSET_CONTROL_A_ADDR", "MAX_CODE_CONTROL_A_ADDR", "MIN_CODE_CONTROL_A_ADDR"},
    {"GAIN_CONTROL_B_ADDR", "OFFSET_CONTROL_B_ADDR", "MAX_CODE_CONTROL_B_ADDR", "MIN_CODE_CONTROL_B_ADDR"},
    {"GAIN_CONTROL_C_ADDR", "OFFSET_CONTROL_C_ADDR", "MAX_CODE_CONTROL_C_ADDR", "MIN_CODE_CONTROL_C_ADDR"},
    {"GAIN_CONTROL_D_ADDR", "OFFSET_CONTROL_D_ADDR", "MAX_CODE_CONTROL_D_ADDR", "MIN_CODE_CONTROL_D_ADDR"},
};

bool Fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

} // namespace

// ---- DACs ----

int ZYN9000::SetExtTrigThreshold(unsigned int trigger, double volts) {
  if (trigger != 2 || !HasVariableTrigThreshold(2)) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  // NaN would pass the range tests below and has no defined conversion to an integer, so nothing
  // is sent for it.
  if (!std::isfinite(volts))
    return 0;
  // Example with 0.5 V, the start value: x is 0.17625, scaled is about 438.03, the code is 438 and
  // the word 1752, sent as bytes 0x06 and 0xD8. Voltages below about 0.036 V give a negative x and
  // code 0.
  const double x = volts * 0.38 - 0.01375;
  // Clamped before the conversion: a larger code would lose its high bits.
  const double scaled = x < 0 ? 0 : x * 4096 / 1.65 + 0.5;
  const unsigned code = scaled >= kMaxThresholdCode ? kMaxThresholdCode : unsigned(scaled);
  const unsigned word = code << 2;
  const char bytes[2] = {char(word >> 8 & 0xFF), char(word & 0xFF)};
  SpiSend(kThresholdDac, bytes, 2, 1, nullptr);
  return m_last_command_failed ? 0 : 1;
}

int ZYN9000::SetBiasDACPercentage(unsigned int channel, float percent) {
  if (channel != 1 || !HasAdjustableBias() || !std::isfinite(percent))
    return 0;
  // The 0.5 rounds to the nearest code: 50 percent gives 2048, sent as 0x20 and 0x00, and 100
  // percent gives 4095.
  const double x = double(percent) * 4095 / 100 + 0.5;
  const unsigned code = x > -1 && x < kMaxBiasCode + 1 ? unsigned(long(x)) : kMaxBiasCode;
  const unsigned word = code * 4;
  const char bytes[2] = {char(word >> 8 & 0xFF), char(word & 0xFF)};
  SpiSend(kBiasDac, bytes, 2, 1, nullptr);
  return m_last_command_failed ? 0 : 1;
}

// ---- Bias calibration ----

int ZYN9000::ReadAdjustableBiasCalibration() {
  // Starts from the defaults so that values from an earlier open do not survive a failed read;
  // after a return of 0 m_bias is still usable.
  m_bias = BiasCalibration();
  uint8_t block[kAdjBiasBytes] = {};
  const unsigned n = CopyEEPROMBlock(kAdjBiasTag, kMapRevision, kAdjBiasBytes, block, m_db_eeprom_address);
  const bool version2 = n > zyn::eeprom::kRevisionAt + 3 && block[zyn::eeprom::kRevisionAt + 3] == '2';
  // The minimum is the end of the last field: 24 + 2 bytes in the older layout, 28 + 4 in version
  // 2.
  if (n < (version2 ? 32u : 26u)) {
    G56_LOG(kLogWarning,
            "Could not find ADJBIAS block in EEPROM. Using default values for adjustable bias calibration.\n");
    return 0;
  }
  using zyn::eeprom::LoadF32;
  using zyn::eeprom::LoadU16;
  // Version 2 moves the three shared fields up by two bytes and adds the mode count and the
  // temperature coefficient, which keep their defaults in the older layout.
  if (version2) {
    m_bias.mode_count = float(block[19]);
    m_bias.zero_offset_code = LoadU16(block + 20);
    m_bias.adc_codes_per_dac_code = LoadF32(block + 22);
    m_bias.default_code = LoadU16(block + 26);
    m_bias.temperature_coefficient = zyn::eeprom::LoadU32(block + 28);
  } else {
    m_bias.zero_offset_code = LoadU16(block + 18);
    m_bias.adc_codes_per_dac_code = LoadF32(block + 20);
    m_bias.default_code = LoadU16(block + 24);
  }
  return 1;
}

int ZYN9000::ReadADS5474Calibration() {
  // Zero levels makes SetAdjustableBias skip the snapping. The count is set again only after the
  // whole table has been copied.
  m_safe_level_count = 0;
  uint8_t block[kSafeLevelBytes] = {};
  const unsigned n = CopyEEPROMBlock(kSafeLevelTag, kMapRevision, kSafeLevelBytes, block, m_db_eeprom_address);
  const unsigned count = n > zyn::eeprom::kDataAt ? block[zyn::eeprom::kDataAt] : 0;
  // A count the table or the bytes read cannot hold is no table at all.
  if (n <= zyn::eeprom::kDataAt || count > kMaxSafeLevels || zyn::eeprom::kDataAt + 1 + 2 * count > n) {
    G56_LOG(kLogWarning,
            "Could not find ADS5474 block in EEPROM. Allowing all bias levels since safe levels are unknown.\n");
    return 0;
  }
  // The levels are stored as 16-bit two's complement: 0xFC18 is -1000.
  for (unsigned k = 0; k < count; ++k)
    m_safe_levels[k] = int16_t(zyn::eeprom::LoadU16(block + zyn::eeprom::kDataAt + 1 + 2 * k));
  m_safe_level_count = count;
  return 1;
}

int ZYN9000::SetAdjustableBias(unsigned int channel, int target) {
  if (channel == 0 || channel > unsigned(GetNofChannels())) {
    G56_LOG(kLogError, "Trying to index non-existent channel.\n");
    return 0;
  }
  int gain = 0, offset = 0;
  // The values read back have the factory part removed. A gain of 0 is refused because the next
  // step divides by it.
  if (!GetGainAndOffset(static_cast<unsigned char>(channel), &gain, &offset) || gain == 0)
    return 0;
  // Works back from the wanted output to the level ahead of the digital stage: target 1000 with
  // offset 100 and gain 2048 gives 450.
  const float x_raw = float(double(target) - offset) / (float(gain) / kUnity);
  if (!std::isfinite(x_raw))
    return 0;
  const float x = x_raw < -32768.0f ? -32768.0f : x_raw > 32767.0f ? 32767.0f : x_raw;
  float level = x;
  if (m_safe_level_count > 0) {
    const int wanted = int(x);
    unsigned first = m_safe_level_count;
    // The search for the first level at or above the wanted one relies on the table being in
    // ascending order. With levels -1000, 0 and 1000 and a wanted value of 300, a is 0 and b is
    // 1000; for target 300 the distances are 300 and 700, so 0 is used.
    for (unsigned k = 0; k < m_safe_level_count; ++k)
      if (m_safe_levels[k] >= wanted) {
        first = k;
        break;
      }
    int a = 0, b = 0;
    // Above the whole table the last two levels are compared, or the single one with itself.
    if (first == m_safe_level_count) {
      a = m_safe_level_count > 1 ? m_safe_levels[m_safe_level_count - 2] : m_safe_levels[0];
      b = m_safe_levels[m_safe_level_count - 1];
    } else if (first == 0 || m_safe_level_count == 1) {
      a = b = m_safe_levels[first];
    } else {
      a = m_safe_levels[first - 1];
      b = m_safe_levels[first];
    }
    // The nearer to the caller's value wins; on a tie the later one.
    level = float(std::llabs(int64_t(a) - target) < std::llabs(int64_t(b) - target) ? a : b);
  }
  const double per_code = m_bias.adc_codes_per_dac_code;
  if (!std::isfinite(per_code) || per_code == 0)
    return 0;
  // With the default calibration, level 0 gives DAC code 2048, about 50.01 percent, and level 2030
  // gives 2148, about 52.45 percent. SetBiasDACPercentage turns the percentage back into the code.
  const double percent = (double(level) / per_code + m_bias.zero_offset_code) / 4095 * 100;
  if (!std::isfinite(percent))
    return 0;
  return SetBiasDACPercentage(channel, float(percent));
}

// ---- Gain, offset and saturation ----

bool ZYN9000::CoreIndex(unsigned char core, unsigned* n) {
  *n = core & 0x7Fu;
  // Tested before the subtraction, since 0 would wrap to a huge unsigned index. When this returns
  // false *n is not a valid index, so callers must stop.
  if (*n < 1 || *n > 4) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return false;
  }
  *n -= 1;
  return true;
}

// The register gain is the user gain scaled by the factory gain: 1000 with factory 1100 gives
// 1100000 / 1024 = 1074. The offset is written negated: user 100 and factory 20 give -120.
int ZYN9000::SetGainAndOffset(unsigned char core, int gain, int offset) {
  unsigned n = 0;
  if (!CoreIndex(core, &n))
    return 0;
  const bool raw = (core & kRaw) != 0;
  const int g = raw ? kUnity : m_factory_gain0[n];
  const int o = raw ? 0 : m_factory_offset0[n];
  const int64_t gain_code = int64_t(gain) * g / kUnity;
  const int64_t offset_code = -int64_t(o) - offset;
  // A code the register word cannot hold would program another gain.
  if (!Fits32(gain_code) || !Fits32(offset_code))
    return 0;
  if (!WriteNamed(kCore[n].gain, 0, unsigned(int32_t(gain_code))) ||
      !WriteNamed(kCore[n].offset, 0, unsigned(int32_t(offset_code))))
    return 0;
  // The user values are stored after both writes have succeeded, for raw calls as well.
  m_user_gain[n] = gain;
  m_user_offset[n] = offset;
  return 1;
}

// Inverse of SetGainAndOffset, reading the registers and not the stored user values. Integer
// division can lose a step: code 1074 with factory 1100 comes back as 999, not 1000. The outputs
// are written only on success.
int ZYN9000::GetGainAndOffset(unsigned char core, int* gain, int* offset) {
  if (gain == nullptr || offset == nullptr)
    return 0;
  unsigned n = 0;
  if (!CoreIndex(core, &n))
    return 0;
  const bool raw = (core & kRaw) != 0;
  const int g = raw ? kUnity : m_factory_gain0[n];
  // An empty factory gain cannot be divided out.
  if (g == 0)
    return 0;
  const int64_t gain_code = int32_t(unsigned(ReadNamed(kCore[n].gain)));
  if (m_last_command_failed)
    return 0;
  const int64_t v = int32_t(unsigned(ReadNamed(kCore[n].offset)));
  if (m_last_command_failed)
    return 0;
  // Undoes the negation and accepts the code both as a 16-bit pattern and sign-extended: 65416 and
  // -120 both give 120, less a factory offset of 20 makes 100.
  const int64_t o_reg = v <= 32767 ? -v : -(v - 65536);
  const int64_t out_gain = raw ? gain_code : gain_code * kUnity / g;
  const int64_t out_offset = raw ? o_reg : o_reg - m_factory_offset0[n];
  if (!Fits32(out_gain) || !Fits32(out_offset))
    return 0;
  *gain = int(out_gain);
  *offset = int(out_offset);
  return 1;
}

int ZYN9000::SetMinAndMaxSaturation(unsigned char core, int max, int min) {
  unsigned n = 0;
  if (!CoreIndex(core, &n))
    return 0;
  // The minimum is written only if the maximum was accepted. Negative limits go out as 32-bit
  // two's complement, and nothing checks that min is below max.
  return WriteNamed(kCore[n].max_code, 0, unsigned(max)) && WriteNamed(kCore[n].min_code, 0, unsigned(min)) ? 1 : 0;
}

// ZYN721 analog front end: the daughter board's calibration blocks, input
// ranges by attenuator step or digital gain, the bias DACs, the attenuator
// board and the DC variant's calibration commands.
#include "gen56/Gen5Log.h"
#include "gen6/ZYN721.h"

#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {
using zyn::eeprom::LoadF32;
using zyn::eeprom::LoadU16;
using zyn::eeprom::LoadU32;

char kBlockRevision[] = "0001";
// The character at this offset tells the layout of a block: '4' is required for INPRANGE, and '2'
// marks the longer form of ADJBIAS. The data starts right after it, at byte 18.
constexpr unsigned kRevisionDigitAt = 17;

// The limits follow from the layouts: 36 + 256 * 25 = 6436 bytes for INPRANGE, 20 + 4 * 12 = 68
// for ADJBIAS, and 18 + 16 + 16 + 8 = 58 for 721DCCAL.
constexpr unsigned kRangeBlockMax = 6436;
constexpr unsigned kRangeStepsAt = 36;
constexpr unsigned kRangeStepBytes = 25;
constexpr unsigned kBiasBlockMax = 68;
constexpr unsigned kDcBlockBytes = 58;

// Attenuator board on the daughter-board I2C bus.
constexpr unsigned kAttSwitch = 216, kAttCodes = 217, kBiasDac = 219;
constexpr unsigned kDcCalibrate = 214, kDcOffsetCalibrate = 215, kDcLoopCalibrate = 218, kDcReset = 220;
constexpr unsigned kAttControl = 0x22, kAttOffsetAdc = 0x4D, kAttDacs = 0x0F;
constexpr unsigned kAttReady = 8;

constexpr char const* kSignalGainCoefficient[4] = {"SIGNAL_GAIN_TCOEFF_A_ADDR", "SIGNAL_GAIN_TCOEFF_B_ADDR",
                                                   "SIGNAL_GAIN_TCOEFF_C_ADDR", "SIGNAL_GAIN_TCOEFF_D_ADDR"};
constexpr char const* kUserBias[4] = {"USER_BIAS_A_ADDR", "USER_BIAS_B_ADDR", "USER_BIAS_C_ADDR",
                                      "USER_BIAS_D_ADDR"};
constexpr char const* kLoopGain[4] = {"LOOP_GAIN_A_ADDR", "LOOP_GAIN_B_ADDR", "LOOP_GAIN_C_ADDR",
                                      "LOOP_GAIN_D_ADDR"};
constexpr char const* kOffsetCoefficient[4] = {"INPUT_OFFSET_TCOEFF_A_ADDR", "INPUT_OFFSET_TCOEFF_B_ADDR",
                                               "INPUT_OFFSET_TCOEFF_C_ADDR", "INPUT_OFFSET_TCOEFF_D_ADDR"};

// 1<->2, 3<->4 (also A<->B, C<->D as indices 0-3).
unsigned Partner(unsigned n) { return ((n - 1) ^ 1) + 1; }

// trunc(v + 0.5) into a register word, when the value has one.
bool RegisterWord(double v, unsigned* word) {
  // The limits admit both signed and unsigned 32-bit values. Going through int64_t turns a
  // negative result into its two's complement word, where a direct conversion to unsigned would be
  // undefined. NaN, infinity and values out of range return false and leave *word untouched.
  const double r = std::trunc(v + 0.5);
  if (!std::isfinite(r) || r < -2147483648.0 || r > 4294967295.0)
    return false;
  *word = unsigned(uint32_t(int64_t(r)));
  return true;
}
} // namespace

// Success is taken from m_last_command_failed, which has to be read before another command can
// change it.
bool ZYN721::Command(unsigned command, unsigned a, unsigned b, unsigned c) {
  SendProcessorCommand(command, a, b, c);
  return !m_last_command_failed;
}

bool ZYN721::UnusedChannel(unsigned channel) const {
  // Channels are one-based here: mode 1 leaves 1 and 3 in use, mode 2 leaves 2 and 4.
  return (m_interleaving_mode == 1 && (channel == 2 || channel == 4)) ||
         (m_interleaving_mode == 2 && (channel == 1 || channel == 3));
}

// The block's bytes, never more than its own length says.
bool ZYN721::BlockBytes(char const* tag, unsigned max, uint8_t* block, unsigned& bytes, char const* missing,
                        unsigned level) {
  const unsigned n = CopyEEPROMBlock(tag, kBlockRevision, max, block, m_db_eeprom_address);
  if (n == 0) {
    G56_LOG(level, "%s", missing);
    return false;
  }
  // A block that claims 100 bytes when 68 were copied yields 68, and one that claims 40 yields 40.
  // Fewer than four bytes yield a length of 0 but still return true, so callers must compare bytes
  // with their layout before reading fields.
  const uint32_t length = n >= 4 ? LoadU32(block) : 0;
  bytes = length < n ? unsigned(length) : n;
  return true;
}

// ---- Calibration blocks ----

int ZYN721::ReadInputRangeCalibration() {
  // The defaults are set before the block is looked for, so an early return leaves a defined
  // state. With no steps loaded, SetInputRange can still amplify but refuses ranges that need
  // attenuation.
  for (unsigned p = 0; p < 4; ++p) {
    m_disconnect[p] = 0;
    m_att_state[p] = 0xFF;
    m_native_range[p] = 190.0f;
  }
  m_nof_steps = 0;
  m_range_temperature = 50.0f;
  std::vector<uint8_t> image(kRangeBlockMax, 0);
  uint8_t* block = image.data();
  unsigned bytes = 0;
  if (!BlockBytes("INPRANGE", kRangeBlockMax, block, bytes,
                  "Could not find INPRANGE block in EEPROM. Using default uncalibrated values for input range.\n",
                  kLogWarning))
    return 0;
  if (bytes <= kRevisionDigitAt || block[kRevisionDigitAt] != '4') {
    G56_LOG(kLogError, "Outdated input range calibration block (block version < 3), please recalibrate unit.\n");
    return 0;
  }
  // The length the block claims must be there and hold whole step records.
  const uint32_t claimed = LoadU32(block);
  // The lower limit is tested first because the unsigned subtraction after it would wrap for a
  // shorter claim. The step count is bounded here since the loop below fills the step arrays
  // without another check.
  if (claimed < kRangeStepsAt || claimed > bytes || (claimed - kRangeStepsAt) / kRangeStepBytes > kMaxSteps) {
    G56_LOG(kLogError, "INPRANGE block of %u bytes does not fit its layout. Using default uncalibrated values for "
                       "input range.\n",
            unsigned(claimed));
    return 0;
  }
  // The temperature is stored in 1/256 steps: 12800 is read as 50.0, the same as the default.
  m_range_temperature = float(LoadU16(block + 18)) / 256.0f;
  for (unsigned p = 0; p < 4; ++p)
    m_native_range[p] = LoadF32(block + 20 + 4 * p);
  m_nof_steps = (claimed - kRangeStepsAt) / kRangeStepBytes;
  for (unsigned k = 0; k < m_nof_steps; ++k) {
    // A step record is one attenuator code followed by four groups of six bytes, one per board
    // position. A group holds gain, impedance and temperature coefficient as 16-bit numbers.
    const uint8_t* step = block + kRangeStepsAt + kRangeStepBytes * k;
    m_step_code[k] = step[0];
    for (unsigned p = 0; p < 4; ++p) {
      const uint8_t* f = step + 1 + 6 * p;
      const unsigned gain = LoadU16(f);
      // The gain is a fraction of 65536, so 32768 means 0.5. A full gain of 1.0 would need 65536,
      // which does not fit into 16 bits, and is stored as 0.
      m_step_gain[p][k] = gain == 0 ? 1.0f : float(gain) / 65536.0f;
      m_step_impedance[p][k] = float(LoadU16(f + 2)) / 256.0f;
      m_step_tcoeff[p][k] = float(LoadU16(f + 4)) / 262144.0f;
    }
  }
  return 1;
}

int ZYN721::ReadAdjustableBiasCalibration() {
  for (unsigned p = 0; p < 4; ++p) {
    m_bias_mid[p] = 2048;
    m_bias_slope[p] = -1.33f;
    m_bias_default[p] = 0;
    m_bias_tcoeff[p] = 0;
  }
  m_bias_temperature = 50.0f;
  uint8_t block[kBiasBlockMax] = {};
  unsigned bytes = 0;
  if (!BlockBytes("ADJBIAS ", kBiasBlockMax, block, bytes,
                  "Could not find ADJBIAS block in EEPROM. Using default values for adjustable bias calibration.\n",
                  kLogWarning))
    return 0;
  // Version 2 adds a temperature ahead of the records and a 32-bit coefficient to each, so it
  // needs 68 bytes where the older layout needs 50. A block without the '2' is read in the older
  // layout.
  const bool v2 = bytes > kRevisionDigitAt && block[kRevisionDigitAt] == '2';
  const unsigned first = v2 ? 20 : 18, record = v2 ? 12 : 8;
  if (bytes < first + 4 * record) {
    G56_LOG(kLogError, "ADJBIAS block of %u bytes is too short. Using default values for adjustable bias "
                       "calibration.\n",
            bytes);
    return 0;
  }
  if (v2)
    m_bias_temperature = float(LoadU16(block + 18)) / 256.0f;
  for (unsigned p = 0; p < 4; ++p) {
    const uint8_t* r = block + first + record * p;
    m_bias_mid[p] = LoadU16(r);
    m_bias_slope[p] = LoadF32(r + 2);
    m_bias_default[p] = LoadU16(r + 6);
    if (v2)
      m_bias_tcoeff[p] = LoadU32(r + 8);
  }
  for (auto& bias : m_user_bias)
    bias = 0;
  return 1;
}

int ZYN721::ReadZYN721DCCalibration() {
  for (unsigned p = 0; p < 4; ++p)
    m_loop_gain[p] = m_offset_tcoeff[p] = 0.0f;
  uint8_t block[kDcBlockBytes] = {};
  unsigned bytes = 0;
  if (!BlockBytes("721DCCAL", kDcBlockBytes, block, bytes, "Could not find 721DCCAL block in EEPROM.\n",
                  kLogWarning))
    return 0;
  if (bytes < kDcBlockBytes) {
    G56_LOG(kLogError, "721DCCAL block of %u bytes is too short.\n", bytes);
    return 0;
  }
  // Every value converts before any is kept or written.
  unsigned gain_word[4], coefficient_word[4];
  // The loop gain register counts in 1/65536, so a gain of 0.5 becomes 32768; the offset
  // coefficient is written unscaled. One value that does not convert rejects the whole block with
  // the gains and coefficients still at zero.
  for (unsigned p = 0; p < 4; ++p)
    if (!RegisterWord(65536.0 * double(LoadF32(block + 18 + 4 * p)), &gain_word[p]) ||
        !RegisterWord(double(LoadF32(block + 34 + 4 * p)), &coefficient_word[p])) {
      G56_LOG(kLogError, "721DCCAL block holds a value no register takes.\n");
      return 0;
    }
  for (unsigned p = 0; p < 4; ++p) {
    m_loop_gain[p] = LoadF32(block + 18 + 4 * p);
    m_offset_tcoeff[p] = LoadF32(block + 34 + 4 * p);
    m_odac_code[p] = LoadU16(block + 50 + 2 * p);
  }
  // The members already hold the new calibration at this point. The first write that fails ends
  // the sequence, and registers written before it keep their new values.
  for (unsigned p = 0; p < 4; ++p)
    if (!WriteNamed(kLoopGain[p], 0, gain_word[p]))
      return 0;
  for (unsigned p = 0; p < 4; ++p)
    if (!WriteNamed(kOffsetCoefficient[p], 0, coefficient_word[p]))
      return 0;
  for (unsigned n = 1; n <= 4; ++n)
    if (!SetOffsetCompensationDAC(n, m_odac_code[n - 1]))
      return 0;
  return 1;
}

// ---- Input range ----

int ZYN721::SetInputRange(unsigned int channel, float range, float* actual) {
  if (UnusedChannel(channel)) {
    G56_LOG(kLogError, "Attempted to set inputrange for unused channel. Aborted");
    return 0;
  }
  if (!HasAdjustableInputRange()) {
    G56_LOG(kLogError, "This hardware does not support adjustment of the analog input range.\n");
    return 0;
  }
  // Written so that NaN fails too.
  if (!(range >= 100.0f && range <= 5500.0f)) {
    G56_LOG(kLogError, "Input range %.1f mVpp is outside the allowed range (100 to 5500).\n", double(range));
    return 0;
  }
  if (channel < 1 || channel > 4) {
    G56_LOG(kLogError, "Only channel number 1 through 4 are allowed.\n");
    return 0;
  }
  // Two numberings are in use from here on: calibration tables and attenuator state go by board
  // position p, while digital gain and the reported range go by the caller's channel number.
  const unsigned p = Physical(channel) - 1;
  const float native = m_native_range[p];
  // A ratio above 1 means a range smaller than the native one, reached by digital gain. Otherwise
  // the signal has to be attenuated. With a native range of 190, a range of 100 gives 1.9 and a
  // range of 380 gives 0.5.
  const float ratio = native / range;
  // The native range is a calibration float: it must give a ratio to work with.
  if (!(std::isfinite(ratio) && ratio > 0.0f)) {
    G56_LOG(kLogError, "The calibrated native input range of channel %u is not usable.\n", channel);
    return 0;
  }
  // In interleaved mode the partner channel receives the same digital gain and coefficient,
  // because both contribute samples to one signal.
  const bool paired = Interleaved();
  const unsigned partner = Partner(channel), partner_p = Partner(p + 1) - 1;
  float d = 1.0f;
  bool coefficient_ok = true;
  auto coefficient = [&](unsigned step) {
    // The factor undoes the division made when the block was loaded, so the register gets the
    // 16-bit number stored in the EEPROM. Boards without active gain compensation skip the write,
    // and that does not count as a failure.
    const unsigned word = unsigned(262144.0f * m_step_tcoeff[p][step]);
    if (!HasActiveGainCompensation())
      return;
    coefficient_ok = WriteNamed(kSignalGainCoefficient[p], 0, word) != 0;
    if (coefficient_ok && paired)
      coefficient_ok = WriteNamed(kSignalGainCoefficient[partner_p], 0, word) != 0;
  };
  if (ratio > 1.0f) {
    // Clamped before it is narrowed: a calibrated native range can be any float.
    const double wanted = std::trunc(double(ratio) * 1024.0 + 0.5);
    // A gain of 1024 stands for 1.0, and the limits are 0.5 and 2.0. A ratio of 1.9 gives 1946, so
    // the range actually reached is 190 * 1024 / 1946, about 99.98 mVpp.
    const int gain = wanted < 512.0 ? 512 : wanted > 2048.0 ? 2048 : int(wanted);
    m_att_state[p] = 0;
    m_att_step[p] = 0;
    SetGainAndOffset(uint8_t(channel), gain, 0);
    m_digital_gain[channel - 1] = gain;
    if (paired) {
      SetGainAndOffset(uint8_t(partner), gain, 0);
      m_digital_gain[partner - 1] = gain;
    }
    coefficient(0);
    d = float(gain) / 1024.0f;
  } else {
    if (m_nof_steps == 0) {
      G56_LOG(kLogError, "No input range calibration: input range %.1f mVpp needs attenuation.\n", double(range));
      return 0;
    }
    const unsigned n = m_nof_steps;
    unsigned k = 0;
    if (n > 1) {
      k = n - 1;
      // The first step whose gain does not exceed the ratio is taken, which relies on gains that
      // fall as the index rises. If none is low enough, the last step stays selected.
      for (unsigned i = 0; i < n; ++i)
        if (m_step_gain[p][i] <= ratio) {
          k = i;
          break;
        }
      // The neighbour with the higher gain wins when it is closer as a ratio. With gains 1.0, 0.5
      // and 0.25 and a wanted ratio of 0.4, the search stops at 0.25, but 0.5 / 0.4 = 1.25 is less
      // than 0.4 / 0.25 = 1.6, so 0.5 is used.
      if (k > 1 && m_step_gain[p][k - 1] / ratio < ratio / m_step_gain[p][k])
        --k;
    }
    m_att_state[p] = m_step_code[k];
    m_att_step[p] = k;
    d = m_step_gain[p][k];
    coefficient(k);
    SetGainAndOffset(uint8_t(channel | 0x80), 1024, 0);
    m_digital_gain[channel - 1] = 1024;
    if (paired) {
      SetGainAndOffset(uint8_t(partner), 1024, 0);
      m_digital_gain[partner - 1] = 1024;
    }
  }
  if (actual != nullptr)
    *actual = native / d;
  // A failed coefficient write is reported only now. The gains are already set and *actual is
  // filled in, but the stored range stays as it was and the attenuator board is not updated.
  if (!coefficient_ok)
    return 0;
  m_actual_range[channel - 1] = native / d;
  return WriteZYNATTState();
}

// A board without the feature has no range or bias to report: it refuses
// as the other Gen5/6 models do rather than answer 0 as a value.
int ZYN721::GetInputRange(unsigned int channel, float* range) {
  if (!HasAdjustableInputRange())
    return ZYNV6::GetInputRange(channel, range);
  if (channel < 1 || channel > 4) {
    G56_LOG(kLogError, "GetInputRange called with unknown channel %d.", int(channel));
    return 0;
  }
  if (range != nullptr)
    *range = m_actual_range[channel - 1];
  return 1;
}

int ZYN721::GetCalibratedInputImpedance(unsigned int channel, float* ohms) {
  if (channel < 1 || channel > 4) {
    G56_LOG(kLogError, "GetInputImpedance called with unknown channel %d.", int(channel));
    return 0;
  }
  if (ohms == nullptr)
    return 0;
  *ohms = m_step_impedance[channel - 1][m_att_step[channel - 1]];
  return 1;
}

// ---- Bias ----

int ZYN721::SetAdjustableBias(unsigned int channel, int bias) {
  if (channel == 0 || channel > unsigned(GetNofChannels())) {
    G56_LOG(kLogError, "Trying to index non-existent channel.\n");
    return 0;
  }
  if (UnusedChannel(channel)) {
    G56_LOG(kLogError, "Attempted to set bias for unused channel. Aborted");
    return 0;
  }
  const unsigned p = Physical(channel) - 1;
  const float slope = m_bias_slope[p];
  // The slope is a divisor below, so zero, NaN and infinity are refused before anything is stored
  // or written.
  if (!(std::isfinite(slope) && slope != 0.0f)) {
    G56_LOG(kLogError, "The bias calibration of channel %u has no usable slope.\n", channel);
    return 0;
  }
  m_user_bias[channel - 1] = bias;
  const float gain = float(m_digital_gain[channel - 1]) / 1024.0f;
  // The bias is divided by the digital gain, so the DAC setting holds for the gain in force at
  // this call. With the default mid of 2048 and slope of -1.33, a bias of 133 at gain 1.0 moves
  // the code by -100 to 1948, about 47.6 percent.
  const float percent = (float(m_bias_mid[p]) + float(bias) / gain / slope) / 4095.0f * 100.0f;
  if (!SetBiasDACPercentage(channel, percent))
    return 0;
  int ok = WriteNamed(kUserBias[p], 0, unsigned(bias));
  if (Interleaved())
    ok = WriteNamed(kUserBias[Partner(p + 1) - 1], 0, unsigned(bias));
  return ok;
}

int ZYN721::GetAdjustableBias(unsigned int channel, int* bias) {
  if (!HasAdjustableBias())
    return ZYNV6::GetAdjustableBias(channel, bias);
  if (channel < 1 || channel > 4) {
    G56_LOG(kLogError, "GetAdjustableBias called with unknown channel %d.", int(channel));
    return 0;
  }
  if (bias != nullptr)
    *bias = m_user_bias[channel - 1];
  return 1;
}

int ZYN721::SetBiasDACPercentage(unsigned int channel, float percent) {
  const int adjustable = HasAdjustableBias();
  if (adjustable == 0)
    return adjustable;
  if (channel < 1 || channel > 4 || std::isnan(percent))
    return 0;
  unsigned code = 0;
  // A negative percentage leaves the code at 0, and values above 100 are held at 4095 before the
  // conversion to unsigned. The 12-bit code sits in the upper bits of a 16-bit word: 50 percent
  // gives 2048, sent as 0x8000.
  if (percent >= 0.0f) {
    const double c = std::trunc(double(percent) * 4095.0 / 100.0 + 0.5);
    code = (c > 4095.0 ? 4095u : unsigned(c)) << 4;
  }
  Command(kBiasDac, Physical(channel), code, 0);
  return 1;
}

// ---- Attenuator board ----

int ZYN721::WriteZYNATTState() {
  // Each position gets one byte of codes from its low six state bits and four switch bits. Bit 6
  // of the state chooses between switch values 1 and 2, bit 7 between 4 and 8, so state 0xFF gives
  // 5 and state 0 gives 10. A disconnected position has none of its four switch bits set.
  unsigned switches = 0, codes = 0;
  for (unsigned c = 0; c < 4; ++c) {
    codes |= unsigned(m_att_state[c] & 0x3F) << (8 * c);
    if (m_disconnect[c])
      continue;
    const bool b6 = (m_att_state[c] & 0x40) != 0, b7 = (m_att_state[c] & 0x80) != 0;
    switches |= (b6 ? 1u : 2u) << (4 * c);
    switches |= (b7 ? 4u : 8u) << (4 * c);
  }
  if (!Command(kAttSwitch, switches, 0, 0))
    return 0;
  return Command(kAttCodes, codes, 0, 0) ? 1 : 0;
}

int ZYN721::WriteZYNATTStateManual(unsigned int channel, unsigned int f7, unsigned int f6, unsigned int f5,
                                   unsigned int f4, unsigned int f3, unsigned int f2, unsigned int f1,
                                   unsigned int f0) {
  if (channel < 1 || channel > 4) {
    G56_LOG(kLogError, "WriteZYNATTStateManual called with unknown channel %d.", int(channel));
    return 0;
  }
  // The flags are listed from f0 upward so that the array index is the bit number; only the lowest
  // bit of each argument counts. The step index and the stored range keep the values left by
  // SetInputRange.
  const unsigned flags[8] = {f0, f1, f2, f3, f4, f5, f6, f7};
  unsigned state = 0;
  for (unsigned b = 0; b < 8; ++b)
    state |= (flags[b] & 1u) << b;
  m_att_state[Physical(channel) - 1] = uint8_t(state);
  WriteZYNATTState();
  return 1;
}

int ZYN721::DisconnectInputs(unsigned int mask) {
  // Bit 0 of the mask stands for the first input, which is position 3 when the USB flag is set. A
  // zero bit connects its input again, so the mask must name all inputs that are to stay
  // disconnected.
  for (unsigned i = 0; i < 4; ++i)
    m_disconnect[m_usb_flag ? 3 - i : i] = mask >> i & 1;
  return WriteZYNATTState();
}

int ZYN721::InitZYNATT() {
  auto write = [this](unsigned address, unsigned count, unsigned data) {
    WriteDBI2C(address, count, data);
    return !m_last_command_failed;
  };
  // The chain stops at the first write that fails, but the status is read regardless, and success
  // needs both. The switch word 0x5555 is what WriteZYNATTState sends for four connected positions
  // in state 0xFF.
  const bool ok = write(0x20, 2, 0) && write(0x21, 2, 0) && Command(kAttSwitch, 0x5555, 0, 0) &&
                  write(kAttDacs, 3, 0x010038) && write(0x23, 2, 0x8000) && write(kAttControl, 2, 0x0800) &&
                  write(kAttControl, 1, 0);
  if (unsigned(ReadDBI2C(kAttControl, 1)) != kAttReady) {
    G56_LOG(kLogError, "Failed to initialize ZYNATT sub-daughterboard.\n");
    return 0;
  }
  return ok ? 1 : 0;
}

// ---- DC variant ----

int ZYN721::ResetCalibrationStateZYN721DC() { return Command(kDcReset, 0, 0, 0) ? 1 : 0; }

int ZYN721::SetCalibrationModeZYN721DC(unsigned int mode) {
  // Leaving calibration mode resets the calibration state before the control register is cleared.
  // Mode 1 sets bit 0, and other modes are refused without touching the hardware.
  if (mode == 0) {
    ResetCalibrationStateZYN721DC();
    return WriteNamed("ZYN721DC_CAL_CTRL_ADDR", 0, 0);
  }
  return mode == 1 ? SetBit("ZYN721DC_CAL_CTRL_ADDR", 0) : 0;
}

int ZYN721::RunCalibrationZYN721DC(unsigned int type) {
  switch (type) {
  case 0:
    return Command(kDcCalibrate, 0, 0, 0) ? 1 : 0;
  case 1:
    return Command(kDcLoopCalibrate, 0, 0, 0) ? 1 : 0;
  case 2:
  case 3:
  case 4:
    // Types 2, 3 and 4 share one command and reach it as arguments 1, 2 and 3.
    return Command(kDcOffsetCalibrate, type - 1, 0, 0) ? 1 : 0;
  default:
    return 0;
  }
}

int ZYN721::MeasureInputOffset(unsigned int channel, int* offset) {
  if (channel < 1 || channel > 4) {
    G56_LOG(kLogError, "MeasureInputOffset called with unknown channel %d.", int(channel));
    return 0;
  }
  if (offset == nullptr)
    return 0;
  const unsigned i = Physical(channel) - 1;
  // The input number goes into the high byte, so position 2 writes 0x0209. The pause has to come
  // between this selection and the ADC read. The outcome is saved at once because the next
  // transfer overwrites m_last_command_failed.
  WriteDBI2C(kAttControl, 2, i * 256 + 9);
  const bool selected = !m_last_command_failed;
  Pause(50);
  const unsigned raw = unsigned(ReadDBI2C(kAttOffsetAdc, 2)) & 0xFFFF;
  bool done = false;
  if (selected) {
    WriteDBI2C(kAttControl, 1, 9);
    done = !m_last_command_failed;
  }
  const unsigned status = unsigned(ReadDBI2C(kAttControl, 1));
  // The ADC word arrives with its bytes swapped, and the sign comes separately in bit 3 of the
  // status. A raw 0x3412 becomes 0x1234, so the offset is 4660, or -4660 with the bit set. The
  // offset is stored even after a failed write, so the return value decides whether it counts.
  const int value = int(((raw & 0xFF) << 8) | (raw >> 8));
  *offset = (status & 8) ? -value : value;
  return selected && done ? 1 : 0;
}

int ZYN721::SetOffsetCompensationDAC(unsigned int dac, unsigned int code) {
  if (dac < 1 || dac > 4) {
    G56_LOG(kLogError, "SetOffsetCompensationDAC called with unknown channel %d.", int(dac));
    return 0;
  }
  const unsigned d = Physical(dac);
  // The four code registers follow each other from this address, so the board position serves as
  // the offset. A negative address means that the name could not be resolved, and nothing is
  // written.
  const int first = ra("ODAC_CODE_T0_A_ADDR");
  if (first < 0)
    return 0;
  WriteRegister(unsigned(first) + d - 1, 0, code);
  if (m_last_command_failed)
    return 0;
  // The 12-bit code is split: its low four bits go to bits 20 to 23, its upper eight to bits 8 to
  // 15, and the low byte selects the DAC. Code 0xABC for position 2 gives 0xC0AB19.
  WriteDBI2C(kAttDacs, 3, ((code & 0xF) << 20) | (((code >> 4) & 0xFF) << 8) | 0x18 | (d - 1));
  return m_last_command_failed ? 0 : 1;
}

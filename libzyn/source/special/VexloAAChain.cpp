// The VexloAA's processing chain, trigger, pulse generator, DACs, ADC gain
// and GPIO, and the register defaults of its bring-up.
#include "special/VexloAA.h"

#include "ZYNClock.h"
#include "gen56/Gen5Log.h"

#include <cmath>

namespace {
// The count word that means an endless run. Finite words therefore end at 0xFFFFFE.
constexpr unsigned int kContinuousWord = 0xFFFFFF;
constexpr unsigned int kDacSet = 155;
// A rise of 1 V takes about ten steps of 0.1, so roughly 20 ms with the pause below.
constexpr float kRampStep = 0.1f;
constexpr unsigned int kRampPauseMs = 2;

bool BoardType2or3(unsigned int type) { return type == 2 || type == 3; }

// A level's DAC code; the callers keep the level inside the DAC's range.
unsigned int DacCode(float volts) {
  // Full scale is 5 V at code 4095, and fractions are cut off: 2.5 V gives 2047.5 and is sent as
  // 2047.
  const float code = volts / 5.0f * 4095.0f;
  return code <= 0 ? 0u : code >= 4095.0f ? 4095u : unsigned(code);
}
} // namespace

// ---- Batch geometry ----

int VexloAA::SetWordsPerBatch(unsigned int n) {
  if (n < 64 || n > 10240)
    return 0;
  SetBufferSize(n);
  // The register holds the count plus 512, so 512 words are written as 1024. The upper limit of
  // 10240 becomes 10752, which still fits the 16-bit field.
  return WriteField("ALG_CTRL2_ADDR", 0, 16, n + 512);
}

int VexloAA::SetSendLength(unsigned int n) {
  if (n <= 64)
    return 0;
  // Summed in 64 bits so that a huge start or length cannot wrap to a small count that
  // SetWordsPerBatch would accept.
  const uint64_t words = uint64_t(unsigned(GetSendStart())) + n;
  const int r = words <= 0xFFFFFFFFull ? SetWordsPerBatch(unsigned(words)) : 0;
  m_send_length = n;
  if (!r)
    return 0;
  // The field holds the length minus one: 512 is written as 511.
  return WriteField("ALG_CTRL7_ADDR", 0, 16, n - 1) != 0 ? 1 : 0;
}

int VexloAA::SetSendStart(unsigned int s) {
  if (s == 0)
    return 0;
  const uint64_t words = uint64_t(s) + unsigned(GetSendLength());
  const int c = words <= 0xFFFFFFFFull ? SetWordsPerBatch(unsigned(words)) : 0;
  m_send_start = s;
  // The single & evaluates both sides, so the start field is written even when the word count was
  // refused; the answer is then 0.
  return c & WriteField("ALG_CTRL7_ADDR", 16, 16, s);
}

int VexloAA::SetCountFlag(unsigned int v, unsigned int& field, char const* name, unsigned bit) {
  int r = 0;
  // The field has to change before the count is written again, because SetNofBatches picks its
  // formula by m_mode and m_output_type. A value above 1 changes neither field nor bit, yet the
  // count is still rewritten.
  if (v <= 1) {
    field = v;
    r = PutBit(name, bit, v != 0);
  }
  SetNofBatches(unsigned(GetNofBatches())); // the count word depends on the flag
  return r;
}

int VexloAA::SetMode(unsigned int m) { return SetCountFlag(m, m_mode, "ALG_CTRL4_ADDR", 31); }

int VexloAA::SetOutputType(unsigned int t) { return SetCountFlag(t, m_output_type, "ALG_CTRL7_ADDR", 31); }

int VexloAA::SetNofBatches(unsigned int n) {
  // Read back from the register on each call, which is why SetCICDecimationFactor calls this
  // method after its write.
  const unsigned int c = unsigned(GetCICDecimationFactor());
  // The count word depends on mode and output type. For n = 4 and c = 1 it is 5 * 2 = 10 in mode
  // 0, 3 in mode 1 with type 0, and 4 * 2 - 1 = 7 in mode 1 with type 1. In mode 1 an n of 0 wraps
  // to 0xFFFFFFFF and so becomes a continuous run.
  uint64_t a = 0;
  if (m_mode == 0)
    a = (uint64_t(n) + 1) * (uint64_t(c) + 1); // 64 bits: a large count is continuous, not a wrapped small one
  else if (m_output_type == 0)
    a = uint32_t(n - 1);
  else
    a = uint32_t(n * (c + 1) - 1);
  // A zero word is refused and the earlier count kept. It arises for one batch in mode 1 with type
  // 0, or with type 1 and a CIC factor of 0.
  if (a == 0)
    return 0;
  if (a <= kContinuousWord - 1) {
    m_nof_batches = n;
    return WriteNamed("ALG_CTRL3_ADDR", 0, unsigned(a));
  }
  // Stores kContinuous in place of n. ArmTrigger, GetData and SendData2Proc recognise an endless
  // run by this value.
  m_nof_batches = kContinuous;
  return WriteNamed("ALG_CTRL3_ADDR", 0, kContinuousWord);
}

// ---- Decimation, CIC, filter, normalisation ----

int VexloAA::SetDecimationFactor(int f) {
  if (f < 1 || f > 32 || (f == 1 && m_board_type == 2))
    return 0;
  // Finds the exponent of the largest power of two not above f: 2 and 3 give 1, 32 gives 5. The
  // getter still reports f itself, so after 3 it says 3 while the register holds 1.
  unsigned int e = 0;
  while (e < 29 && (2u << e) <= unsigned(f))
    ++e;
  const int r = WriteField("ALG_CTRL1_ADDR", 8, 3, e);
  m_decimation = unsigned(f);
  return r;
}

int VexloAA::SetCICDecimationFactor(int f) {
  // The cast turns a negative factor into a huge number, so one comparison refuses both ends.
  const int r = unsigned(f) <= 99 ? WriteField("ALG_CTRL12_ADDR", 0, 8, unsigned(f)) : 0;
  SetNofBatches(unsigned(GetNofBatches()));
  return r;
}

int VexloAA::GetCICDecimationFactor() { return ReadNamed("ALG_CTRL12_ADDR") & 0xFF; }

int VexloAA::SetCICScaleFactor(long long s) {
  if (s > 0x40000)
    return 0;
  return WriteField("ALG_CTRL13_ADDR", 0, 18, unsigned(s));
}

int VexloAA::SetPostDecimationFactor(int f) {
  if (f != 1 && f != 2 && !(f == 4 && m_board_type < 2))
    return 0;
  // Factor 1 clears bits 30 and 28, 2 sets bit 30 alone, and 4 sets both. Factor 4 exists only on
  // board types 0 and 1.
  const int a = PutBit("ALG_CTRL7_ADDR", 30, f != 1);
  const int b = PutBit("ALG_CTRL7_ADDR", 28, f == 4);
  m_post_decimation = unsigned(f);
  return a | b;
}

int VexloAA::PostDec(bool enable) {
  // The on/off switch is for board types 2 and up. It moves bit 30 alone, between factors 1 and 2.
  if (m_board_type < 2)
    return 0;
  m_post_decimation = enable ? 2 : 1;
  return PutBit("ALG_CTRL7_ADDR", 30, enable);
}

int VexloAA::SetNormalizationFactor(unsigned int which, unsigned int value) {
  if (m_board_type > 1 || which > 2)
    return 0;
  // Factors 0 and 1 are the two halves of ALG_CTRL15, and factor 2 is the low half of ALG_CTRL16.
  // The upper half of ALG_CTRL16 belongs to SetDPhiFilterFactors.
  return which == 2 ? WriteField("ALG_CTRL16_ADDR", 0, 16, value)
                    : WriteField("ALG_CTRL15_ADDR", 16 * which, 16, value);
}

int VexloAA::SetNormalizationReferenceLevel(int level) {
  return WriteField("ALG_CTRL20_ADDR", 0, 14, unsigned(level)) & 1;
}

int VexloAA::SetNormalizationMode(unsigned int mode, unsigned int b, unsigned int c, unsigned int d) {
  m_normalization_mode = mode;
  // Only the lowest bit of mode reaches the register, while the getter returns the whole value.
  // All four fields are written even if one fails; the result is 1 only when each write answered
  // 1.
  const int r1 = WriteField("ALG_CTRL22_ADDR", 0, 1, mode & 1);
  const int r2 = WriteField("ALG_CTRL22_ADDR", 1, 20, b);
  const int r3 = WriteField("ALG_CTRL21_ADDR", 0, 16, c);
  const int r4 = WriteField("ALG_CTRL21_ADDR", 16, 16, d & 0xFFFF);
  return r1 & r2 & r3 & r4;
}

int VexloAA::GetLiveNFactors(unsigned short* out) {
  if (out == nullptr)
    return 0;
  char const* const names[3] = {"NORMALIZATION_FACTOR_1_ADDR", "NORMALIZATION_FACTOR_2_ADDR",
                                "NORMALIZATION_FACTOR_3_ADDR"};
  // The caller must provide room for three values.
  for (unsigned int i = 0; i < 3; ++i)
    out[i] = (unsigned short)(ReadNamed(names[i]) & 0xFFFF);
  return 1;
}

// ---- Phase path ----

int VexloAA::SetReflev(unsigned int type, int level) {
  if (type > 2)
    return 0;
  m_reflev[type] = level;
  // ALG_CTRL4 is shared: level 1 in bits 0 to 13, the offset length in 14 and 15, level 0 in 16 to
  // 29, then the normalisation and mode flags. Level 2 sits in ALG_CTRL5 above the integration
  // coefficient and its reset bit.
  if (type == 0)
    return WriteField("ALG_CTRL4_ADDR", 16, 14, unsigned(level));
  if (type == 1)
    return WriteField("ALG_CTRL4_ADDR", 0, 14, unsigned(level));
  return WriteField("ALG_CTRL5_ADDR", 18, 14, unsigned(level));
}

int VexloAA::SetOffsetLength(unsigned int length) {
  m_offset_length = length;
  unsigned int code = 0;
  // The code is the power of two above 16, so 128 = 16 * 8 gives 3. Other lengths write nothing to
  // the register.
  switch (length) {
  case 16:
    code = 0;
    break;
  case 32:
    code = 1;
    break;
  case 64:
    code = 2;
    break;
  case 128:
    code = 3;
    break;
  default:
    return 0;
  }
  return WriteField("ALG_CTRL4_ADDR", 14, 2, code) != 0 ? 1 : 0;
}

int VexloAA::SetOffsetRange(unsigned int type, int first, int second) {
  if (first < -65536 || first > 65535 || second < -65536 || second > 65535)
    return 0; // refused: nothing written
  if (type > 2)
    return 0;
  char const* const registers[3] = {"ALG_CTRL8_ADDR", "ALG_CTRL9_ADDR", "ALG_CTRL10_ADDR"};
  // The bounds are 17-bit signed numbers. Their low 16 bits go to the type's own register and bit
  // 16 goes to ALG_CTRL12: bits 30 and 31 for type 0, 28 and 29 for type 1, 26 and 27 for type 2.
  // A first of -2 is stored as 0xFFFE with its sign bit set.
  const unsigned int sign_a = 30 - 2 * type, sign_b = sign_a + 1;
  int r = WriteField(registers[type], 0, 16, unsigned(first) & 0xFFFF);
  if (r)
    r = WriteField(registers[type], 16, 16, unsigned(second) & 0xFFFF);
  if (r)
    r = PutBit("ALG_CTRL12_ADDR", sign_a, (unsigned(first) >> 16) & 1);
  if (r)
    r = PutBit("ALG_CTRL12_ADDR", sign_b, (unsigned(second) >> 16) & 1);
  m_offset_range[type][0] = first;
  m_offset_range[type][1] = second;
  return r;
}

int VexloAA::SetDeltaphiRange(int low, int high) {
  if (low < -32768 || low > 32767 || high < -32768 || high > 32767)
    return 0;
  m_dphi_low = low;
  m_dphi_high = high;
  return WriteField("ALG_CTRL11_ADDR", 0, 16, unsigned(low)) && WriteField("ALG_CTRL11_ADDR", 16, 16, unsigned(high))
             ? 1
             : 0;
}

int VexloAA::GetDeltaphiDenominator() {
  // The whole status word is kept because GetDeltaphiDenominatorZ takes its bits from it without
  // reading again. Call this first, so that both values come from one sample.
  m_dphi_status = unsigned(ReadNamed("ALG_STATUS2_ADDR"));
  return int(m_dphi_status >> 17);
}

int VexloAA::SetDPhiFilterFactors(unsigned int which, unsigned int value) {
  if (m_board_type > 1 || which > 4)
    return 0;
  // Factors 0 and 1 fill the low and high halves of ALG_CTRL17, 2 and 3 those of ALG_CTRL18, and 4
  // the upper half of ALG_CTRL16.
  if (which == 4)
    return WriteField("ALG_CTRL16_ADDR", 16, 16, value);
  return WriteField(which < 2 ? "ALG_CTRL17_ADDR" : "ALG_CTRL18_ADDR", 16 * (which & 1), 16, value);
}

int VexloAA::SetChannelDelay(unsigned int channel, unsigned int delay) {
  if (delay > 64 || channel < 1 || channel > 3)
    return 0;
  // Channels count from 1 and take seven bits each, so channel 3 starts at bit 14. The largest
  // delay, 64, needs all seven.
  return WriteField("ALG_CTRL23_ADDR", 7 * (channel - 1), 7, delay);
}

int VexloAA::SetDiffAmplifyFactor(unsigned int factor) {
  return m_board_type <= 1 ? WriteField("ALG_CTRL14_ADDR", 28, 4, factor) : 0;
}

int VexloAA::SetZ(unsigned int z) {
  if (z < 1 || z > 5)
    return 0;
  m_z = z;
  // ALG_CTRL6 is shared with the phase gain in bits 26 to 28, the PCIe debug flag in bit 18 and
  // the trigger rate divider in bits 0 to 17, so each setter writes just its own field.
  return WriteField("ALG_CTRL6_ADDR", 29, 3, z);
}

int VexloAA::SetPhiGain(unsigned int gain) {
  if (gain > 5)
    return 0;
  m_phi_gain = gain;
  return WriteField("ALG_CTRL6_ADDR", 26, 3, gain);
}

int VexloAA::SetIntegrationCoeff(unsigned int k) {
  m_integration = k;
  return WriteField("ALG_CTRL5_ADDR", 0, 17, k);
}

int VexloAA::SetOutputControlTestPattern(unsigned int pattern) {
  return m_board_type <= 1 ? PutBit("ALG_CTRL12_ADDR", 8, pattern != 0) : 0;
}

// ---- Trigger ----

int VexloAA::SetTriggerMode(int mode) {
  if (mode < 1 || mode > 3 || (mode == 2 && (m_board_type < 2 || m_board_type > 5)))
    return 0;
  // One bit per mode: modes 1, 2 and 3 are written as 1, 2 and 4. Mode 2 is taken only on board
  // types 2 to 5.
  const int r = WriteField("ALG_CTRL1_ADDR", 4, 3, 1u << (mode - 1));
  m_trigger_mode = mode;
  return r;
}

int VexloAA::SWTrig() {
  if (!SetBit("ALG_CTRL1_ADDR", 1))
    return 0;
  return ClearBit("ALG_CTRL1_ADDR", 1) != 0 ? 1 : 0;
}

int VexloAA::SetPreTrigSamples(unsigned int samples) {
  if (samples > 96)
    return 0;
  m_pretrigger = samples;
  // The field counts down from 96: no pre-trigger samples are written as 96, and 96 samples as 0.
  return WriteField("ALG_CTRL2_ADDR", 16, 7, 96 - samples);
}

int VexloAA::SetTrigRateDivider(int d) {
  if (d < 2 || d > 200000)
    return 0;
  // Written as the divider minus one. The largest, 200000, becomes 199999 and fits the 18 bits.
  const int r = WriteField("ALG_CTRL6_ADDR", 0, 18, unsigned(d - 1));
  m_trig_rate_divider = unsigned(d);
  return r;
}

int VexloAA::SetTrigSync(unsigned int v) { return v <= 15 ? WriteNamed("TRIG_SYNC_SETTING_ADDR", 0, v) : 0; }

int VexloAA::SetTrigSyncRiseFall(unsigned int v) {
  return v <= 0xFFFFF ? WriteField("TRIG_SYNC_TRF_ADDR", 0, 20, v) : 0;
}

int VexloAA::SetTrigSyncDelay(unsigned int v) {
  return v <= 0xFFFFF ? WriteField("TRIG_SYNC_DELAY_ADDR", 0, 20, v) : 0;
}

int VexloAA::GetTrigSyncDetect() {
  // Read before bit 3 is pulsed, so the answer is the state from before the pulse. If the pulse
  // fails the answer is 0, whatever was read.
  const unsigned int status = unsigned(ReadNamed("TRIG_SYNC_STATUS_ADDR"));
  return SetBit("TRIG_SYNC_SETTING_ADDR", 3) && ClearBit("TRIG_SYNC_SETTING_ADDR", 3) ? int(status & 1) : 0;
}

int VexloAA::SetTriginDirection(int d) {
  if (m_board_type < 2 || unsigned(d) > 1)
    return 0; // this board's trigger input has no direction to set
  const int r = PutBit("CTRL_O_ADDR", 9, d != 0);
  m_trigin_direction = unsigned(d);
  return r;
}

int VexloAA::SetRefclkDirection(int d) {
  if (m_board_type < 2 || unsigned(d) > 1)
    return 0;
  // Bits 1 and 4 carry the same direction; the second is written only if the first write
  // succeeded.
  int r = PutBit("CTRL_O_ADDR", 1, d != 0);
  if (r)
    r = PutBit("CTRL_O_ADDR", 4, d != 0);
  m_refclk_direction = unsigned(d);
  return r;
}

// ---- Status ----

unsigned int VexloAA::Status1() { return unsigned(ReadNamed("ALG_STATUS1_ADDR")); }

int VexloAA::GetType() {
  const unsigned int variant = unsigned(ReadNamed("ALG_STATUS3_ADDR")) & 1;
  // A board type of 0 is reported as 6 or 7, depending on the lowest status bit. Any other type is
  // returned as it is.
  return m_board_type != 0 ? int(m_board_type) : int(6 + variant);
}

// ---- Pulse generator, DACs, ADC gain, GPIO ----

int VexloAA::SetDAC(unsigned int channel, unsigned int code) {
  if (channel > 3 || code > 4095 || BoardType2or3(m_board_type))
    return 0;
  return SendProcessorCommand(kDacSet, channel, 0, code);
}

int VexloAA::SetAnalogOut(unsigned int output, float volts) {
  if ((output != 1 && output != 2) || BoardType2or3(m_board_type))
    return 0;
  const float code = volts / 5.0f * 4095.0f;
  // Checked before the conversion, because turning a non-finite or out-of-range float into an
  // unsigned integer is undefined in C++.
  if (!std::isfinite(code) || code < 0 || code > 4095.0f)
    return 0; // outside the DAC's codes
  // Outputs 1 and 2 are DAC channels 2 and 3; channels 0 and 1 carry the pulse levels. The code is
  // sent twice, and the second answer is the one returned.
  SetDAC(output + 1, unsigned(code));
  return SetDAC(output + 1, unsigned(code));
}

void VexloAA::SendLevel(unsigned int dac, float volts, float offset) {
  // The offset is taken off before conversion. RampLevel passes 1, so a compensated level of 2 V
  // is sent as 1 V, code 819.
  const unsigned int code = DacCode(volts - offset);
  SetDAC(dac, code);
  SetDAC(dac, code);
}

void VexloAA::RampLevel(unsigned int dac, float target, float& stored) {
  // Only rises are stepped: from 1.2 to 1.45 the DAC gets 1.3, 1.4 and then 1.45. A lower target
  // skips the loop and is sent at once.
  while (target - stored > kRampStep) {
    stored += kRampStep;
    SendLevel(dac, stored, 1.0f);
    zyn::clock().SleepMs(kRampPauseMs);
  }
  // Storing the exact target keeps rounding from the float steps out of the next ramp's starting
  // point.
  stored = target;
  SendLevel(dac, stored, 1.0f);
}

float VexloAA::TempCompPulse(float level, float duty) {
  if (m_board_type >= 2)
    return 0;
  const float t = float(GetTemperature(1));
  const float x = ((level - 1.0f) / 1000.0f - duty * level * 5.4e-6f - 7e-5f) / 2.3e-15f;
  // The logarithm needs a positive argument. At zero duty that takes a level above about 1.07;
  // below it no correction is added.
  if (!(x > 0))
    return 0;
  return 0.025f * std::log(x) - (t / 256.0f - 25.0f) * 0.002f + level / 50.0f;
}

int VexloAA::ConfigurePulseGenerator(char enable, unsigned int period, unsigned int width1, float level1,
                                     unsigned int width2, float level2, unsigned int last) {
  // A zero period is refused here because both duty ratios below divide by it.
  if (m_board_type == 2 || period == 0 || !std::isfinite(level1) || !std::isfinite(level2))
    return 0;
  if (m_temp_comp) {
    if (level1 < 1 || level1 > 4 || level2 < 1 || level2 > 4)
      return 0;
    // Both corrections are worked out and checked before either DAC moves, so a refusal leaves the
    // two levels as they were.
    const float k1 = TempCompPulse(level1, float(width1) / float(period));
    const float k2 = TempCompPulse(level2, float(width2) / float(period));
    if (k1 < 0 || k2 < 0)
      return 0;
    RampLevel(0, level1 + k1, m_pulse_level1);
    RampLevel(1, level2 + k2, m_pulse_level2);
  } else {
    if (!(level1 > 1 && level1 < 5 && level2 > 1 && level2 < 5))
      return 0;
    SendLevel(0, level1, 0);
    SendLevel(1, level2, 0);
  }
  WriteNamed("USER_REG_PULSE_PERIOD_O", 0, period);
  // Bit 31 is the enable, bits 16 to 23 hold last, 8 to 15 width2 and 0 to 7 width1. Enabled with
  // last 3, width2 2 and width1 5 this is 0x80030205.
  const unsigned int settings =
      (unsigned(enable != 0) << 31) | ((last << 16) & 0xFFFFFF) | (((width2 << 8) | (width1 & 0xFF)) & 0xFFFF);
  WriteNamed("USER_REG_PULSE_SETTINGS_O", 0, settings);
  return 1;
}

int VexloAA::SetAdcGain(unsigned int gain) {
  if (gain > 63 || m_board_type == 2)
    return 0;
  WriteField("USER_REG_ADC_CTRL_O", 0, 6, gain);
  return 1;
}

int VexloAA::SetGpioDir(unsigned int d) {
  return BoardType2or3(m_board_type) ? 0 : WriteField("USER_REG_CUST_GPIO_DIR_O", 0, 4, d);
}

int VexloAA::SetGpioVal(unsigned int v) {
  return BoardType2or3(m_board_type) ? 0 : WriteField("USER_REG_CUST_GPIO_O", 0, 16, v);
}

int VexloAA::GetGpioVal(unsigned int* out) {
  if (out == nullptr || BoardType2or3(m_board_type))
    return 0;
  *out = unsigned(ReadNamed("USER_REG_CUST_GPIO_I")) & 0xFFFF;
  return 1;
}

// ---- Register defaults ----

int VexloAA::InitializeRegisters() {
  m_status = 0;
  m_send_start = m_send_length = 0;
  m_normalization_mode = 0;
  m_overflow = 0;
  m_timeout = 1000;
  m_max_batches = 0x7FFFFFFF;
  const unsigned int first = unsigned(ra("ALG_CTRL1_ADDR")), last = unsigned(ra("ALG_CTRL7_ADDR"));
  // Clears the registers from ALG_CTRL1 to ALG_CTRL7 by address before the setters fill in their
  // fields. The distance test stops the loop from sweeping a long range if the two addresses lie
  // far apart.
  for (unsigned int address = first; address <= last && last - first < 16; ++address)
    WriteRegister(address, 0, 0);
  SetNoBits(32);
  SetTriggerMode(1);
  SetWordsPerBatch(512);
  SetNofBatches(0);
  SetPreTrigSamples(0);
  // Runs SetNofBatches again, so the count word written just above is redone for mode 0;
  // SetOutputType below does the same.
  SetMode(0);
  NormEnable();
  for (unsigned int type = 0; type < 3; ++type)
    SetReflev(type, 0);
  SetOffsetLength(16);
  ResetIntegration();
  SetIntegrationCoeff(0);
  SetOutputType(1);
  // Gives m_post_decimation a nonzero value. While it is 0, GetSendLength and HostBatchBytes
  // answer 0 and GetData reads nothing.
  SetPostDecimationFactor(1);
  FilterEnable();
  SetZ(5);
  // Factor 2 is accepted on every board type, while 1 is refused on type 2.
  SetDecimationFactor(2);
  SetSendLength(512);
  SetSendStart(0);
  SetPhiGain(0);
  SetNormGain(0x100000);
  return 1;
}

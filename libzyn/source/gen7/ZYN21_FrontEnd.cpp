// ZYN21 analog side: the six dual-output board DACs, the digital gain and
// offset of the ADC cores against the EEPROM calibration, and the board's
// current, offset, temperature and fan sensors.
#include "gen7/ZYN21.h"

#include "ZYNClock.h"

#include <cmath>

namespace {

// Drives the board DACs over SPI, scales the ADC cores' digital gain and offset, and reads the
// sensors. Bias, nulling, overvoltage and trigger levels are all turned into a percentage and end
// in SetDACPercentage, which checks the range and builds the frame. Gain and bias share stored
// state: SetGainAndOffset records the user and second gains, and SetAdjustableBias divides by
// them. SetGainAndOffset itself leaves the bias DAC alone, so a bias set earlier is not rescaled
// by it.
constexpr unsigned int kOvervoltageChip = 4, kBiasChipAdc1 = 7, kBiasChipAdc2 = 8, kTriggerChip = 9;
constexpr unsigned int kFirstDacChip = 4, kLastDacChip = 9, kBothDacOutputs = 3;
constexpr unsigned int kMaxDacCode = 4095;
constexpr float kDacFullScaleVolts = 2.5f;
constexpr unsigned int kSensorBus = 0;
constexpr unsigned int kFanAddress = 27, kFanRegister = 6;
constexpr unsigned int kCalSenseAddress = 77;
// Gains are integers in steps of 1/1024, so 1536 stands for a factor of 1.5.
constexpr unsigned int kUnity = 1024;

} // namespace

int ZYN21Common::SetDACPercentage(unsigned int chip, unsigned int output, float percent) {
  // A chip select without a DAC, or a level below zero (which the code
  // would take as full scale), would set something else than asked. Not a
  // number fails the range test too.
  if (chip < kFirstDacChip || chip > kLastDacChip || output < 1 || output > kBothDacOutputs ||
      !(percent >= 0.0f && percent <= 100.0f)) {
    Error("SetDACPercentage(%u, %u, %f): out of range (chips %u to %u, outputs 1 to %u, 0 to 100 %%).\n", chip,
          output, double(percent), kFirstDacChip, kLastDacChip, kBothDacOutputs);
    return 0;
  }
  // Adding 0.5 rounds to the nearest code: 50 % gives 2047.5 + 0.5 = 2048. At 100 % the sum is
  // 4095.5, which the next line holds at 4095.
  const double scaled = double(percent) * kMaxDacCode / 100.0 + 0.5;
  const unsigned int code = scaled > kMaxDacCode ? kMaxDacCode : unsigned(scaled);
  // The 12-bit code sits left-aligned in the last two bytes: 2048 (0x800) is sent as 0x80 0x00,
  // and 4095 as 0xFF 0xF0.
  const char frame[3] = {char(output == 2   ? 0x19
                              : output == 3 ? 0x1F
                                            : 0x18),
                         char(code >> 4), char((code & 0xF) << 4)};
  m_spi->Send(chip, frame, 3, 0, 1, 0, nullptr);
  return 1;
}

int ZYN21Common::SetDACVoltage(unsigned int chip, unsigned int output, float volts) {
  // 1 V becomes 40 %. A negative voltage or one above 2.5 V falls outside 0 to 100 % and is
  // refused there.
  return SetDACPercentage(chip, output, volts * 100.0f / kDacFullScaleVolts);
}

int ZYN21Common::SetDACDefaults() {
  static constexpr unsigned int kOrder[] = {7, 8, 5, 6, 9, 4};
  static constexpr char kFrames[2][3] = {{0x3F, 0x00, 0x01}, {0x02, 0x00, 0x03}};
  // The frame loop is the outer one, so all six chips get the first frame before any gets the
  // second.
  for (const auto& frame : kFrames)
    for (unsigned int chip : kOrder)
      if (!m_spi->Send(chip, frame, 3, 0, 1, 0, nullptr))
        return 0;
  // Puts both outputs of the bias chips (7, 8) and the nulling chips (5, 6) at mid-scale, code
  // 2048.
  for (unsigned int chip : {7u, 8u, 5u, 6u})
    if (!SetDACPercentage(chip, 3, 50))
      return 0;
  if (!SetOvervoltageProtection(1) || !SetExtTrigThreshold(1, 0.5))
    return 0;
  return SetDACPercentage(kTriggerChip, 2, 50);
}

// Returning 0 can mean failure because no DAC has that chip select; callers must test for it
// before using the result. The channel is checked before the EEPROM lookup, and an ADC number
// other than 1 or 2 ends in the same error.
unsigned int ZYN21Common::BiasChip(unsigned int channel) {
  if (channel >= 1 && int(channel) <= AnalogChannels()) {
    const unsigned int adc = m_ee_main->GetADC(int(channel));
    if (adc == 1)
      return kBiasChipAdc1;
    if (adc == 2)
      return kBiasChipAdc2;
  }
  Error("Trying to index non-existent channel.\n");
  return 0;
}

int ZYN21Common::SetBiasDACPercentage(unsigned int channel, float percent) {
  const unsigned int chip = BiasChip(channel);
  return chip ? SetDACPercentage(chip, m_ee_main->GetBiasDACOutput(int(channel)), percent) : 0;
}

int ZYN21::SetAdjustableBias(unsigned int channel, int code) {
  int result = 0;
  const unsigned int chip = BiasChip(channel);
  if (chip != 0 && channel <= m_bias_code.size()) {
    const float s = m_ee_main->GetBiasSlope(int(channel));
    const float z = float(m_ee_main->GetBiasZCode(int(channel)));
    const unsigned int a = m_ee_main->GetADC(int(channel));
    const bool interleaved = m_ee_main->GetADCCore(int(channel)) == 3;
    // Dividing by the slope turns the wanted code into DAC steps around the zero code z. A slope
    // of practically zero would blow up the division, so one step is used instead.
    float h = std::fabs(s) > 1.192093e-7f ? float(code) / s : 1.0f;
    const unsigned int index = channel - 1;
    // An interleaved channel runs on both cores of its ADC.
    auto gain = [&](const std::array<int, 4>& gains) {
      // Cores 1 and 2 belong to the first ADC, 3 and 4 to the second. For a = 2 the mean is taken
      // of entries 2 and 3, so gains of 1000 and 1048 give 1024.
      if (!interleaved || a < 1 || a > 2)
        return float(gains[index]);
      return (float(gains[2 * a - 2]) + float(gains[2 * a - 1])) / 2.0f;
    };
    const float gu = gain(m_user_gain), g2 = gain(m_second_gain);
    // A larger digital gain needs a smaller analog shift for the same code: h = 200 with a user
    // gain of 2048 becomes 100. Zero gains are skipped to avoid dividing by zero.
    if (m_user_gain[index] != 0 && gu != 0)
      h /= gu / kUnity;
    if (m_second_gain[index] != 0 && g2 != 0)
      h /= g2 / kUnity;
    // Stored before the DAC write, so GetAdjustableBias reports the code last asked for and not a
    // DAC reading.
    m_bias_code[index] = code;
    // With z = 2048 and h = 100 this is 2148 / 4095, about 52.5 %. A sum outside 0 to 4095 is
    // refused by SetDACPercentage and the result is 0.
    result = SetDACPercentage(chip, m_ee_main->GetBiasDACOutput(int(channel)), (z + h) / kMaxDacCode * 100.0f);
  }
  Trace("SetAdjustableBias(%d, %d) -> %d\n", int(channel), code, result);
  return result;
}

int ZYN21Common::GetAdjustableBias(unsigned int channel, int* code) {
  // BiasChip has already refused channel 0, so channel - 1 below cannot wrap.
  if (BiasChip(channel) == 0 || channel > m_bias_code.size())
    return 0;
  if (code)
    *code = m_bias_code[channel - 1];
  return 1;
}

int ZYN21Common::SetOffsetCompensationDAC(unsigned int channel, unsigned int code) {
  if (channel < 1 || channel > 4) {
    Error("Invalid channel number.\n");
    return 0;
  }
  if (!m_ee_main->IsDCCoupled(int(channel))) {
    Error("Offset compensation cannot be performed on AC-coupled channels.\n");
    return 0;
  }
  const unsigned int front_end = m_ee_main->GetNullingDACNum(int(channel));
  if (front_end < 1 || front_end > 4) {
    Error("Invalid nulling DAC number.\n");
    return 0;
  }
  // Front ends 1 and 2 are on chip 5, 3 and 4 on chip 6, odd ones on output 1: front end 3 is chip
  // 6, output 1. A code above 4095 exceeds 100 % and is refused.
  return SetDACPercentage(front_end <= 2 ? 5 : 6, front_end % 2 == 1 ? 1 : 2, float(code) / kMaxDacCode * 100.0f);
}

int ZYN21Common::MeasureInputOffset(unsigned int channel, int* offset) {
  if (channel < 1 || int(channel) > GetNofChannels()) {
    m_ee_main->IsDCCoupled(int(channel)); // the reader names the channel
    return 0;
  }
  if (!m_ee_main->IsDCCoupled(int(channel))) {
    Error("Input offset cannot be measured on AC-coupled channels.\n");
    if (offset)
      *offset = 0;
    return 0;
  }
  const unsigned int front_end = m_ee_main->GetFrontendNum(int(channel));
  if (front_end < 1 || front_end > 4)
    return 0;
  static constexpr unsigned int kMux[] = {1, 2, 3, 0};
  const bool muxed = m_general_io->SetCalSenseMux(kMux[front_end - 1]) != 0;
  // Gives the newly selected sense input time to settle before it is read.
  zyn::clock().SleepMs(10);
  unsigned int word = 0;
  m_i2c->Read(kSensorBus, kCalSenseAddress, 2, word, 0);
  // The two bytes arrive swapped: 0x3412 becomes 0x1234. The value is never negative here; the
  // sign comes from the polarity bit below.
  const int v = int(((word & 0xFF) << 8) | ((word >> 8) & 0xFF));
  int value = v, result = 0;
  if (muxed) {
    unsigned int polarity = 0;
    result = m_general_io->ReadCalSensePolarity(&polarity) ? 1 : 0;
    value = polarity ? -v : v;
  }
  // The offset is written even when the mux or polarity step failed, so only a result of 1 makes
  // it meaningful.
  if (offset)
    *offset = value;
  return result;
}

int ZYN21Common::SetOvervoltageProtection(unsigned int on) {
  auto volts = [&](int channel) {
    if (m_ee_main->IsDCCoupled(channel))
      return on ? 1.0f : 2.5f;
    return on ? 1.73f : 0.0f;
  };
  // Output 2 serves channel 1 and output 1 the last channel, each with the level for its own
  // coupling. The second is written only on boards with two ADCs and after the first succeeded.
  int result = SetDACVoltage(kOvervoltageChip, 2, volts(1));
  if (result && TwoAdcs())
    result = SetDACVoltage(kOvervoltageChip, 1, volts(AnalogChannels()));
  Trace("SetOvervoltageProtection(%d) -> %d\n", int(on), result);
  return result;
}

int ZYN21Common::SetExtTrigThreshold(unsigned int input, double volts) {
  if (input != 1)
    return 0;
  // The factors make 0.868 together: a 0.5 V threshold needs 0.434 V at the DAC, about 17.4 %.
  // Negative thresholds are refused by the percentage check.
  return SetDACVoltage(kTriggerChip, 1, float(volts) * 0.31f * 2.8f);
}

int ZYN21::SetTriggerThreshold(unsigned int input, double volts) {
  // Inputs 1 and 2 share one DAC output, so the later call sets the level for both.
  return SetExtTrigThreshold(input == 1 || input == 2 ? 1 : input, volts);
}

int ZYN21::ApplyGainAndOffset(unsigned int core, int g, int f, int u, int s, int o) {
  // Each product is divided by 1024 at once to stay in scale, truncating toward zero. With g =
  // 1100, u = 2048 and s = 1024 the gain is 2200, about 2.15. For f = 10 and o = 5 the offset
  // below is -20 - 5 = -25.
  const int gain = (((g * s) / int(kUnity)) * u) / int(kUnity);
  const int offset = -(((f * u) / int(kUnity)) * s) / int(kUnity) - o;
  const bool gain_ok = m_gain_and_offset->SetGain(core, float(gain) / float(kUnity)) != 0;
  // SetOffset stands first so that the offset is written even if the gain failed; 1 needs both.
  return m_gain_and_offset->SetOffset(core, offset) && gain_ok ? 1 : 0;
}

int ZYN21::SetGainAndOffset(unsigned char code, int gain, int offset) {
  // The low six bits are the core and the top two choose the mode: 0x42 sets the second gain of
  // core 2, 0x82 writes core 2 directly.
  const unsigned int core = code & 0x3F;
  const unsigned int cores = m_ee_main->GetNofADCCores();
  int result = 0;
  if (core < 1 || core > cores || core > m_user_gain.size()) {
    Error("ADC core number %d is not valid (valid numbers are 1 to %d).\n", int(core), int(cores));
  } else {
    const unsigned int i = core - 1;
    if (code & 0x80) {
      // Bypasses calibration and stored settings; the offset reaches the module negated. Nothing
      // is stored, so the next call without 0x80 for this core replaces these values.
      result = ApplyGainAndOffset(core, gain, offset, int(kUnity), int(kUnity), 0);
    } else {
      if (code & 0x40) {
        m_second_gain[i] = gain;
      } else {
        m_user_gain[i] = gain;
        m_user_offset[i] = offset;
      }
      result = ApplyGainAndOffset(core, m_ee_main->GetGain(int(core)), m_ee_main->GetOffset(int(core)), m_user_gain[i],
                                  m_second_gain[i], m_user_offset[i]);
    }
  }
  Trace("SetGainAndOffset(%d, %d, %d) -> %d\n", int(code), gain, offset, result);
  return result;
}

int ZYN21Common::ReportGainAndOffset(unsigned int core, bool raw, int* gain, int* offset) {
  const unsigned int cores = m_ee_main->GetNofADCCores();
  if (core < 1 || core > cores || core > m_user_gain.size()) {
    Error("ADC core number %d is not valid (valid numbers are 1 to %d).\n", int(core), int(cores));
    return -1;
  }
  float module_gain = 1.0f;
  int module_offset = 0;
  const bool ok = m_gain_and_offset->GetGain(core, &module_gain) && m_gain_and_offset->GetOffset(core, &module_offset);
  // The raw gain is rounded to 1/1024 steps: 1.5 gives 1536. Stored values are returned even when
  // the module reads fail, with 0 as the result.
  if (gain)
    *gain = raw ? int(double(kUnity) * module_gain + 0.5) : m_user_gain[core - 1];
  if (offset)
    *offset = raw ? module_offset : m_user_offset[core - 1];
  return ok ? 1 : 0;
}

int ZYN21::GetGainAndOffset(unsigned char code, int* gain, int* offset) {
  const unsigned int core = code & 0x3F;
  const bool raw = (code & 0x80) != 0;
  const int result = ReportGainAndOffset(core, raw, gain, offset);
  // A negative result means an invalid core, so leave before core - 1 is used as an index.
  if (result < 0)
    return 0;
  // 0x80 wins over 0x40. The second gain has no offset of its own, hence the 0.
  if (!raw && (code & 0x40)) {
    if (gain)
      *gain = m_second_gain[core - 1];
    if (offset)
      *offset = 0;
  }
  return result;
}

int ZYN21Common::WriteI2c(unsigned int bus, unsigned int address, unsigned int count, unsigned int data) {
  return m_i2c->Write(bus, address, count, data);
}

int ZYN21Common::SetFanControl(unsigned int mode) {
  // The register number is the low byte and the mode the high one: mode 0x20 gives 0x2006. Mode
  // bits above the low eight are dropped.
  return WriteI2c(kSensorBus, kFanAddress, 2, kFanRegister | (mode & 0xFF) << 8) ? 1 : 0;
}

int ZYN21Common::MeasureCurrent(unsigned int sensor, float* amperes) {
  if (sensor > 3)
    return 0;
  // Sensors 0 and 1 are at address 76, 2 and 3 at 24; the even one of each pair uses register 13,
  // the odd one 15.
  const unsigned int address = sensor < 2 ? 76 : 24;
  const unsigned int reg = sensor % 2 == 0 ? 13 : 15;
  unsigned int b1 = 0, b2 = 0;
  if (!WriteI2c(kSensorBus, address, 1, reg) || !m_i2c->Read(kSensorBus, address, 1, b1, 0) ||
      !m_i2c->Read(kSensorBus, address, 1, b2, 0))
    return 0;
  // The first byte holds the upper eight bits of a 12-bit reading and the second the lower four,
  // in its top half. 2047 counts are 8 A, so bytes 0x40 and 0x80 give 1032 counts, about 4.03 A.
  if (amperes)
    *amperes = float(((b1 & 0xFF) * 16 + ((b2 & 0xFF) >> 4)) * 8) / 2047.0f;
  return 1;
}

int ZYN21Common::GetTemperatureFloat(unsigned int sensor, float* celsius) {
  return m_microblaze->GetTemperature(sensor, celsius);
}

int ZYN21Common::GetTemperature(unsigned int sensor) {
  float celsius = 0;
  GetTemperatureFloat(sensor, &celsius);
  // The unit is 1/256 degree: 25.5 degrees returns 6528. A failed read that stores nothing returns
  // 0, the same as a true 0 degrees.
  return int(256.0f * celsius);
}

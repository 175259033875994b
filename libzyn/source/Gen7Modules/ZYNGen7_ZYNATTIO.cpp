/*
 * Turns a requested input range into an attenuator setting per channel plus a digital gain in the
 * device. Init decides whether the board has variable gain and sets up the expanders;
 * InitInputRangeCalibration then supplies the ranges and the starting settings. The setters keep
 * their choice in a per-channel array, and SetRelays sends that array to the expanders as one
 * 16-bit word. Channels count from 1 in the interface and from 0 in the arrays.
 */
#include "Gen7Modules/ZYNGen7_ZYNATTIO.h"

#include "gen7/ZYNGen7.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned int kExpanderBus = 1;
constexpr unsigned int kExpanderLow = 0x20;
constexpr unsigned int kExpanderHigh = 0x21;
constexpr unsigned int kExpanderGpio = 0x22;
constexpr unsigned int kExpanderDirection = 0x00;
constexpr unsigned int kExpanderOutput = 0x09;
constexpr int kUnityGain = 1024;
constexpr float kLowestRangeMvpp = 100.0f;
constexpr float kNearEnoughMvpp = 50.0f;
constexpr float kGainHeadroom = 1.03f;

// The register number goes in the low byte and the value in the next: 0x09 with 0xAB gives 0xAB09.
// Higher value bits are cut off, which SetRelays relies on for the low half of its word.
unsigned int Frame(unsigned int reg, unsigned int value) { return reg | (value & 0xFF) << 8; }

} // namespace

// Text beyond 255 characters is cut. The finished text is logged through %s so that percent signs
// in it are not read as formats.
void ZYNGen7_ZYNATTIO::Error(const char* function, int line, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_device->GetTraceLogger()->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line, "%s", text);
}

int ZYNGen7_ZYNATTIO::Init(HWMod_EEPROM* eeprom, ZYNGen7_EECalibration* calibration) {
  m_eeprom = eeprom;
  m_calibration = calibration;
  const char* options = calibration ? calibration->GetBoardOptions() : nullptr;
  // Only the -GPIO marker rules out variable gain; without a calibration or an options string the
  // hardware is taken to be present.
  m_variable_gain = options == nullptr || std::strstr(options, "-GPIO") == nullptr;
  m_gpio = true;
  GenMod_I2C& i2c = m_device->I2cBus();
  const unsigned int off = Frame(kExpanderDirection, 0);
  // Each write keeps its own result, so a failing expander does not stop the others from being set
  // up.
  const bool a = i2c.Write(kExpanderBus, kExpanderLow, 2, off) != 0;
  const bool b = i2c.Write(kExpanderBus, kExpanderHigh, 2, off) != 0;
  const bool c = i2c.Write(kExpanderBus, kExpanderGpio, 2, off) != 0;
  m_initialized = a && b && c;
  return m_initialized ? 1 : 0;
}

bool ZYNGen7_ZYNATTIO::HasVariableGain(const char* function) {
  if (m_variable_gain)
    return true;
  Error(function, __LINE__, "This ZYNATTIO daughterboard does not have variable gain hardware.\n");
  return false;
}

unsigned int ZYNGen7_ZYNATTIO::HardwareChannels() {
  const int n = m_device->GetNofHwChannels();
  return n < 0 ? 0u : unsigned(n);
}

bool ZYNGen7_ZYNATTIO::ChannelOk(const char* function, unsigned int channel) {
  unsigned int n = HardwareChannels();
  if (n > kChannels)
    n = kChannels;
  if (channel >= 1 && channel <= n)
    return true;
  Error(function, __LINE__, "Invalid channel number %u (valid range is 1-%u).\n", channel, n);
  return false;
}

// On core 3, ADC number 1 gives codes 65 and 66, and number 2 gives 67 and 68. On another core, or
// without a calibration, channel 2 gives 66.
unsigned int ZYNGen7_ZYNATTIO::GainCodes(unsigned int channel, unsigned char codes[2]) {
  if (m_calibration != nullptr && m_calibration->GetADCCore(int(channel)) == 3) {
    const unsigned int adc = m_calibration->GetADC(int(channel));
    codes[0] = (unsigned char)(2 * adc + 63);
    codes[1] = (unsigned char)(2 * adc + 64);
    return 2;
  }
  codes[0] = (unsigned char)(64 + channel);
  return 1;
}

int ZYNGen7_ZYNATTIO::SetChannelAttenuators(unsigned int channel, unsigned int setting, bool apply) {
  if (!HasVariableGain("SetChannelAttenuators") || !ChannelOk("SetChannelAttenuators", channel))
    return 0;
  // Stored even when not applied, so several channels can be prepared and then sent by one
  // SetRelays call.
  m_setting[channel - 1] = setting & 0xF;
  return apply ? SetRelays() : 1;
}

int ZYNGen7_ZYNATTIO::GetChannelAttenuators(unsigned int channel, unsigned int* setting) {
  if (!HasVariableGain("GetChannelAttenuators") || !ChannelOk("GetChannelAttenuators", channel))
    return 0;
  if (setting)
    *setting = m_setting[channel - 1];
  return 1;
}

int ZYNGen7_ZYNATTIO::SetRelays() {
  if (!HasVariableGain("SetRelays"))
    return 0;
  const unsigned int n = HardwareChannels();
  // Setting bit j of channel index i lands on word bit step * i + 4 * j. Two channels at 15 give
  // 0x5555, inverted to 0xAAAA; four channels at 15 give 0xFFFF, inverted to 0.
  const unsigned int step = n == 4 ? 1 : 2;
  unsigned int word = 0;
  for (unsigned int i = 0; i < n && i < kChannels; ++i)
    for (unsigned int j = 0; j < 4; ++j)
      if ((m_setting[i] >> j) & 1)
        word |= 1u << (step * i + 4 * j);
  word = ~word & 0xFFFF;
  GenMod_I2C& i2c = m_device->I2cBus();
  return i2c.Write(kExpanderBus, kExpanderLow, 2, Frame(kExpanderOutput, word)) &&
                 i2c.Write(kExpanderBus, kExpanderHigh, 2, Frame(kExpanderOutput, word >> 8))
             ? 1
             : 0;
}

int ZYNGen7_ZYNATTIO::InitInputRangeCalibration(typeInputRangeCalibrationZYN5* calibration) {
  // Without ranges, or with more than the record holds, there is nothing
  // to choose from.
  if (calibration != nullptr && (calibration->NofInputRanges == 0 || calibration->NofInputRanges > kZYNInputRangesMax))
    calibration = nullptr;
  // Only the pointer is kept, so the record must stay alive while ranges are set or read.
  m_input_range = calibration;
  // Init has to run before this, since the flag starts out false and the starting settings would
  // be skipped.
  if (!m_variable_gain)
    return 1;
  unsigned int n = unsigned(m_device->GetNofChannels() < 0 ? 0 : m_device->GetNofChannels());
  if (n > HardwareChannels())
    n = HardwareChannels();
  for (unsigned int c = 1; c <= n && c <= kChannels; ++c) {
    // The last listed range is the starting point, or setting 15 without a calibration. Nothing is
    // applied inside the loop; the relays switch once after it.
    if (m_input_range != nullptr)
      SetInputRange(c, m_input_range->ActualInputRange_mVpp[c - 1][m_input_range->NofInputRanges - 1], false);
    else
      SetChannelAttenuators(c, 15, false);
  }
  SetRelays();
  return 1;
}

int ZYNGen7_ZYNATTIO::SetInputRange(unsigned int channel, float mvpp, bool apply) {
  if (m_input_range == nullptr) {
    Error("SetInputRange", __LINE__, "SetInputRange could not be run since no valid EEPROM input range calibration was found.\n");
    return 0;
  }
  if (mvpp < kLowestRangeMvpp) {
    Error("SetInputRange", __LINE__, "Desired input range is too low (%.3f mVpp).\n", double(mvpp));
    return 0;
  }
  if (!HasVariableGain("SetInputRange") || !ChannelOk("SetInputRange", channel))
    return 0;
  const float* ranges = m_input_range->ActualInputRange_mVpp[channel - 1];
  const unsigned int n = m_input_range->NofInputRanges;
  unsigned int k = 0;
  bool below_all = true;
  for (unsigned int i = 0; i < n; ++i) {
    // Only a strictly nearer range replaces the choice, so the first of two equally near ones is
    // kept.
    if (std::fabs(mvpp - ranges[i]) < std::fabs(mvpp - ranges[k]))
      k = i;
    if (mvpp > ranges[i])
      below_all = false;
  }
  int gain = kUnityGain;
  // Digital gain helps out only below every listed range and more than 50 mVpp from the nearest.
  // With ranges of 250 and 500, a request of 150 gives 250 / (1.03 * 150) * 1024, cut to 1656,
  // while 220 stays at 1024.
  if (below_all && std::fabs(mvpp - ranges[k]) > kNearEnoughMvpp)
    gain = int(ranges[k] / (kGainHeadroom * mvpp) * float(kUnityGain));
  m_range_index[channel - 1] = k;
  m_setting[channel - 1] = m_input_range->AttenuatorSetting[k] & 0xF;
  unsigned char codes[2];
  const unsigned int nof_codes = GainCodes(channel, codes);
  // The gain goes to the device here even when apply is false and the relays are left for later.
  for (unsigned int i = 0; i < nof_codes; ++i)
    m_device->SetGainAndOffset(codes[i], gain, 0);
  return apply ? SetRelays() : 1;
}

int ZYNGen7_ZYNATTIO::GetInputRange(unsigned int channel, float* mvpp) {
  if (m_input_range == nullptr) {
    Error("GetInputRange", __LINE__, "GetInputRange could not be run since no valid EEPROM input range calibration was found.\n");
    return 0;
  }
  if (!HasVariableGain("GetInputRange") || !ChannelOk("GetInputRange", channel))
    return 0;
  unsigned char codes[2];
  GainCodes(channel, codes);
  int gain = 0, offset = 0;
  m_device->GetGainAndOffset(codes[0], &gain, &offset);
  // The attenuator's range is divided by the gain: 250 with a gain of 1656 reads back as about
  // 154.6. A gain of 0 leaves the output untouched.
  if (mvpp != nullptr && gain != 0)
    *mvpp = m_input_range->ActualInputRange_mVpp[channel - 1][m_range_index[channel - 1]] /
            (float(gain) / float(kUnityGain));
  return 1;
}

// Hands out the calibration record's own array rather than a copy, so writing through the pointer
// changes the calibration.
int ZYNGen7_ZYNATTIO::GetInputRangeList(unsigned int channel, float** values, unsigned int* count) {
  if (values == nullptr || count == nullptr || channel < 1 || channel > HardwareChannels() || channel > kChannels)
    return 0;
  if (!HasVariableGain("GetInputRangeList"))
    return 0;
  if (m_input_range == nullptr) {
    Error("GetInputRangeList", __LINE__, "GetInputRangeList could not be run since no valid EEPROM input range calibration was found.\n");
    return 0;
  }
  *count = m_input_range->NofInputRanges;
  *values = m_input_range->ActualInputRange_mVpp[channel - 1];
  return 1;
}

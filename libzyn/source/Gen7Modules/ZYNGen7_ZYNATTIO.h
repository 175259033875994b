// The analog front-end daughter board of the Gen7 digitizers: a step
// attenuator per channel behind two I2C GPIO expanders (the "-GPIO" variant
// has the expanders only). Settings come from the board's input-range
// calibration; the device's digital gain makes up the rest of a requested
// range. Reached through the device that owns it, bound by its bring-up.
#pragma once

#include <array>

class HWMod_EEPROM;
class ZYNGen7;
class ZYNGen7_EECalibration;
struct typeInputRangeCalibrationZYN5;

class ZYNGen7_ZYNATTIO {
public:
  static constexpr unsigned int kChannels = 4;

  explicit ZYNGen7_ZYNATTIO(ZYNGen7* device) : m_device(device) {}
  ZYNGen7_ZYNATTIO(const ZYNGen7_ZYNATTIO&) = delete;
  ZYNGen7_ZYNATTIO& operator=(const ZYNGen7_ZYNATTIO&) = delete;

  int Init(HWMod_EEPROM* eeprom, ZYNGen7_EECalibration* calibration);
  int Reset() { return 1; }
  bool IsInitialized() const { return m_initialized; }
  bool HasGPIOHardware() const { return m_gpio; }
  bool HasVGHardware() const { return m_variable_gain; }

  int SetChannelAttenuators(unsigned int channel, unsigned int setting, bool apply);
  int GetChannelAttenuators(unsigned int channel, unsigned int* setting);
  int SetRelays();
  // A calibration without ranges counts as none.
  int InitInputRangeCalibration(typeInputRangeCalibrationZYN5* calibration);
  int SetInputRange(unsigned int channel, float mvpp, bool apply);
  int GetInputRange(unsigned int channel, float* mvpp);
  int GetInputRangeList(unsigned int channel, float** values, unsigned int* count);

private:
  bool HasVariableGain(const char* function);
  // Channel 1 to the hardware channels the tables hold.
  bool ChannelOk(const char* function, unsigned int channel);
  unsigned int HardwareChannels();
  // The gain-and-offset codes of a channel: one, or two for a core-3
  // channel (the first is read back).
  unsigned int GainCodes(unsigned int channel, unsigned char codes[2]);
  void Error(const char* function, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));

  ZYNGen7* m_device;
  bool m_gpio = false;
  bool m_variable_gain = false;
  bool m_initialized = false;
  HWMod_EEPROM* m_eeprom = nullptr;
  ZYNGen7_EECalibration* m_calibration = nullptr;
  typeInputRangeCalibrationZYN5* m_input_range = nullptr;
  std::array<unsigned int, kChannels> m_setting{{15, 15, 15, 15}};
  std::array<unsigned int, kChannels> m_range_index{};
};

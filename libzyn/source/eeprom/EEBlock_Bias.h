// The bias DAC calibration: the older ADJBIAS block (one channel
// configuration) and ADJBIAS2 (grouped by channel mode), which can also be
// filled from an ADJBIAS block.
#pragma once

#include <vector>

class HWMod_EEPROM;
class ZYNTraceLogger;

class EEBlock_ADJBIAS {
public:
  static constexpr int kChannels = 8;
  explicit EEBlock_ADJBIAS(ZYNTraceLogger* logger);
  int Parse(HWMod_EEPROM* eeprom);
  bool IsPresent() const { return m_present; }
  float GetCalTemperature() const { return m_cal_temp; }
  // Channels 1 to 8; beyond the block's channels the defaults. Another
  // number is logged and gives the default.
  int GetZCode(int channel);
  float GetSlope(int channel);
  int GetDefault(int channel);
  float GetTempCo(int channel);
  // 1 with the value of a channel the block holds, else 0.
  int GetZCode(int channel, int& value);
  int GetSlope(int channel, float& value);
  int GetDefault(int channel, int& value);
  int GetTempCo(int channel, float& value);

private:
  bool Held(int channel, const char* function, int line);
  bool InTable(int channel, const char* function, int line);
  void Reset();

  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  float m_cal_temp = 25.0f;
  int m_count = 0;
  int m_zcode[kChannels];
  float m_slope[kChannels];
  int m_default[kChannels];
  float m_tempco[kChannels];
  bool m_present = false;
};

class EEBlock_ADJBIAS2 {
public:
  explicit EEBlock_ADJBIAS2(ZYNTraceLogger* logger) : m_logger(logger) {}
  int Parse(HWMod_EEPROM* eeprom);
  int ParseFromAdjbiasBlock(HWMod_EEPROM* eeprom);
  bool IsPresent() const { return m_present; }
  int GetCalTemperature(float& value) const;
  int FindModeIndex(int mode_id, int& index) const;
  int SelectMode(int mode_id);
  // Channels are 0-based within the chosen mode; 0 without a message when
  // there is no such value.
  int GetZeroOffsetDacCode(int channel, int& value) const;
  int GetAdcCodesPerDacCode(int channel, float& value) const;
  int GetDefaultOffset(int channel, int& value) const;
  int GetTemperatureCoeff(int channel, float& value) const;
  void __ZYN43EarlyUnitCompatibility();

private:
  struct Channel {
    int zero_code;
    float codes_per_dac_code;
    int default_offset;
    float tempco;
  };
  struct Mode {
    int id;
    std::vector<Channel> channels;
  };
  const Channel* Find(int channel) const;

  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  int m_mode_id = -1;
  float m_cal_temp = 0;
  std::vector<Mode> m_modes;
  bool m_present = false;
};

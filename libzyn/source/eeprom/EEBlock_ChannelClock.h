// The blocks of channel configuration and clock calibration: CHANNELS,
// CLOCKSYS, DELAYLIN, TRIGDEL and REFCAL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class HWMod_EEPROM;
class ZYNTraceLogger;

// The coupling code of a channel as the EEPROM stores it.
enum ee_channels_acdc : unsigned char {};

class EEBlock_CHANNELS {
public:
  explicit EEBlock_CHANNELS(ZYNTraceLogger* logger) : m_logger(logger) {}
  int Parse(HWMod_EEPROM* eeprom);
  bool IsPresent() const { return m_present; }
  bool HasMode(int mode_id) const { return ModeIndex(mode_id) >= 0; }
  int SelectMode(int mode_id);
  int GetNofChannels(int& count);
  // Channels are 1-based within the chosen mode.
  int GetACDCCoupling(int channel, ee_channels_acdc& coupling);
  int IsInverted(int channel, bool& inverted);
  int IsOutput(int channel, bool& output);
  int GetSampleRateLimit(int channel, int& limit);
  int GetDefaultSampleRate(int channel, int& rate);
  int GetInterleavingFactor(int channel, int& factor);
  int GetAfeChannel(int channel, int& afe);
  void __ZYN43EarlyUnitCompatibility();

private:
  struct Channel {
    ee_channels_acdc coupling;
    bool inverted;
    bool output;
    int sample_rate_limit;
    int default_sample_rate;
    int interleaving;
    int afe_channel;
  };
  struct Mode {
    int id;
    std::vector<Channel> channels;
  };
  int ModeIndex(int mode_id) const;
  const Channel* Find(int channel, const char* function, int line);

  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  int m_revision = -1;
  std::vector<Mode> m_modes;
  size_t m_chosen = 0;
  bool m_present = false;
};

class EEBlock_CLOCKSYS {
public:
  explicit EEBlock_CLOCKSYS(ZYNTraceLogger* logger) : m_logger(logger) {}
  int Parse(HWMod_EEPROM* eeprom);
  bool Exists() const { return m_exists; }
  float GetPll1VcxoFrequency() const { return m_vcxo; }
  float GetInternalReferenceFrequency() const { return m_reference; }

private:
  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  float m_vcxo = 0;
  float m_reference = 0;
  bool m_exists = false;
};

class EEBlock_DELAYLIN {
public:
  explicit EEBlock_DELAYLIN(ZYNTraceLogger* logger) : m_logger(logger) {}
  int Parse(HWMod_EEPROM* eeprom);
  bool IsPresent() const { return m_present; }
  int GetNofDelayLines(int& count) const {
    count = 1;
    return 1;
  }
  int GetDefaultDacValue(int line, int& value) const;
  // The DAC value that moves the line's delay by delay_change ps from the
  // delay at current_dac; 1 / 0.
  int CalculateRelativeDACValue(int line, float delay_change, int current_dac, int* new_dac);

private:
  struct Line {
    int default_dac;
    std::vector<int> dac;
    std::vector<float> delay;
  };
  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  std::vector<Line> m_lines;
  bool m_present = false;
};

class EEBlock_TRIGDEL {
public:
  explicit EEBlock_TRIGDEL(ZYNTraceLogger* logger) : m_logger(logger) {}
  int Parse(HWMod_EEPROM* eeprom);
  // 1-based position of the first entry with the id, -1 when none.
  int FindTriggerID(int id) const;
  // Positions 1 to T, rates 0 to S - 1, taps 0 to P - 1. The value forms
  // log an entry that does not exist and give 0; the checked forms give 1
  // with the value, else 0.
  int GetTrigID(int position);
  int NofTaps(int position);
  int NofSampleRates(int position);
  float GetSampleRate(int position, int rate);
  float GetDelayValue(int position, int rate, int tap);
  int GetTrigID(int position, int& id);
  int NofTaps(int position, int& taps);
  int NofSampleRates(int position, int& rates);
  int GetSampleRate(int position, int rate, float& value);
  int GetDelayValue(int position, int rate, int tap, float& value);
  int FindClosestSampleRate(int position, float sample_rate);
  int InterpolateIdelays(int trigger_id, float sample_rate);
  int GetInterpolatedDelayValue(int tap, float& value) const;
  void LogInfo();

private:
  struct Entry {
    int id;
    int taps;
    std::vector<float> rates;
    std::vector<float> delays; // tap + rate * taps
  };
  const Entry* At(int position, const char* function, int line);

  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  std::vector<Entry> m_entries;
  std::vector<float> m_interpolated;
  bool m_interpolated_valid = false;
};

class EEBlock_REFCAL {
public:
  explicit EEBlock_REFCAL(ZYNTraceLogger* logger) : m_logger(logger) {}
  int Parse(HWMod_EEPROM* eeprom);
  bool Exists() const { return m_exists; }
  unsigned short GetReferenceDacValue() const { return m_value; }

private:
  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  unsigned short m_value = 0x8000;
  bool m_exists = false;
};

// The amplitude calibration blocks: GAINOFFS (ADC gain and offset, with a
// writer), INPRANG2 and INPRANGE (input ranges), ADCRANGE (ADC full-scale
// settings) and DCAFECAL (DC front-end calibration).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class HWMod_EEPROM;
class ZYNTraceLogger;

// Holds one gain and one offset per ADC and mode; the getters and setters act on the mode chosen
// with SelectMode. Values changed here reach a block only through EncodeBlock.
class EEBlock_GAINOFFS {
public:
  explicit EEBlock_GAINOFFS(ZYNTraceLogger* logger);
  int Parse(HWMod_EEPROM* eeprom);
  bool IsPresent() const { return m_present; }
  int GetNofADCs(unsigned int* count) const;
  int GetNofModes(unsigned int* count) const;
  int GetSelectedMode(unsigned int* mode) const;
  int SelectMode(unsigned int mode);
  int GetGain(unsigned int adc, int* value);
  int GetOffset(unsigned int adc, int* value);
  int SetGain(unsigned int adc, int value);
  int SetOffset(unsigned int adc, int value);
  // Bytes written, or -1 when the buffer is too small.
  int EncodeBlock(char* buffer, unsigned int size);
  void __ZYN43EarlyUnitCompatibility();

private:
  // Entry of adc in the chosen mode, or -1.
  long Entry(unsigned int adc) const;

  ZYNTraceLogger* m_logger;
  // Set by Parse and not owned: the class never frees it.
  HWMod_EEPROM* m_eeprom = nullptr;
  uint32_t m_length = 0; // of the parsed block
  // Four digits without a terminating NUL, so it must not be used as a C string.
  char m_revision_chars[4] = {'0', '0', '0', '0'};
  unsigned int m_adcs = 8;
  unsigned int m_modes = 1;
  // Counts from 0 and survives a new Parse.
  unsigned int m_mode = 0;
  // Both tables are indexed by adc + mode * m_adcs and must always have the same size.
  std::vector<int> m_gains;
  std::vector<int> m_offsets;
  bool m_present = false;
};

// A three-level table of input ranges, by channel, setting and range, kept as one flat vector. It
// can be read by exact position or searched for the nominal range nearest to a wanted one.
class EEBlock_INPRANG2 {
public:
  explicit EEBlock_INPRANG2(ZYNTraceLogger* logger) : m_logger(logger) {}
  int Parse(HWMod_EEPROM* eeprom);
  bool IsPresent() const { return m_present; }
  // 0 until a Parse succeeds, so check IsPresent before relying on it.
  float CalTemp() const { return m_cal_temp; }
  int GetNofInputRanges() const { return m_ranges; }
  // Ranges vary fastest, then settings, then channels. With 2 settings and 10 ranges, channel 2,
  // setting 1, range 3 gives 3 + (1 + 1 * 2) * 10 = 33. No bounds are checked here, so the
  // arguments must already be valid.
  int idx(int channel, int setting, int range) const {
    return range + (setting + (channel - 1) * m_settings) * m_ranges;
  }
  // Channel 1 to C, setting 0 to F - 1, range 0 to R - 1. The value forms
  // log a record that does not exist and give 0; the checked forms 1 / 0.
  float GetNominalInputRange(int channel, int setting, int range);
  float GetActualInputRange(int channel, int setting, int range);
  float GetInputImpedance(int channel, int setting, int range);
  float GetTempCo(int channel, int setting, int range);
  int GetAttenuatorSetting(int channel, int setting, int range);
  int GetDigitalGain(int channel, int setting, int range);
  int GetNominalInputRange(int channel, int setting, int range, float& value);
  int GetActualInputRange(int channel, int setting, int range, float& value);
  int GetInputImpedance(int channel, int setting, int range, float& value);
  int GetTempCo(int channel, int setting, int range, float& value);
  int GetAttenuatorSetting(int channel, int setting, int range, int& value);
  int GetDigitalGain(int channel, int setting, int range, int& value);
  // Gives an index over all records, as idx does. The second form copies the fields of that record
  // instead.
  int FindBestMatch(int channel, int setting, float range, int& record);
  int FindBestMatch(int channel, int setting, float range, float* nominal, float* actual, float* impedance,
                    float* tempco, unsigned int* attenuator, int* digital_gain);

private:
  // One calibrated range, already converted from its stored form; extra is 0 unless the block has
  // revision 2.
  struct Record {
    float nominal, actual, impedance, tempco;
    int attenuator, digital_gain;
    float extra;
  };
  const Record* At(int channel, int setting, int range, const char* function, int line);

  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  float m_cal_temp = 0;
  // m_records holds exactly the product of these three counts, so they may only change together
  // with it.
  int m_channels = 0, m_settings = 0, m_ranges = 0;
  std::vector<Record> m_records;
  bool m_present = false;
};

// Range, impedance and temperature coefficient per input and attenuator setting. Inputs and
// settings both count from 0, and the setting count is worked out from the block length.
class EEBlock_INPRANGE {
public:
  explicit EEBlock_INPRANGE(ZYNTraceLogger* logger) : m_logger(logger) {}
  // inputs must lie within 1 to inprange::kMaxInputs; any other number makes Parse fail.
  int Parse(HWMod_EEPROM* eeprom, int inputs);
  bool IsPresent() const { return m_present; }
  float CalTemp() const { return m_cal_temp; }
  int NofAttenuatorSettings() const { return m_settings; }
  int GetNofAttWords() const { return m_settings; }
  // The value forms log an entry that does not exist and give 0.
  float GetInputRange(int input, int setting);
  float GetInputImp(int input, int setting);
  float GetTempCo(int input, int setting);
  int GetAttWord(int row, int column);
  int GetInputRange(int input, int setting, float& value);
  int GetInputImp(int input, int setting, float& value);
  int GetTempCo(int input, int setting, float& value);
  int GetAttWord(int row, int column, int& value);
  int FindAttenuatorSetting(int, float) const { return 0; }

private:
  long Entry(int input, int setting, const char* function, int line);

  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  int m_inputs = 0;
  int m_settings = 0;
  float m_cal_temp = 0;
  // One per input; Parse divides them by the gain words to fill m_range.
  std::vector<float> m_references;
  // One attenuator word per setting, shared by all inputs.
  std::vector<int> m_words;
  std::vector<float> m_range, m_impedance, m_tempco; // setting + input * N
  bool m_present = false;
};

// Unscaled 16-bit range values by ADC core and channel. After a successful Parse all cores hold
// the same number of values.
class EEBlock_ADCRANGE {
public:
  explicit EEBlock_ADCRANGE(ZYNTraceLogger* logger) : m_logger(logger) {}
  int Parse(HWMod_EEPROM* eeprom);
  bool IsPresent() const { return m_present; }
  int GetFullScaleRange(unsigned int core, unsigned int channel, unsigned short& value);
  void LogInfo();

private:
  ZYNTraceLogger* m_logger;
  bool m_present = false;
  std::vector<std::vector<unsigned short>> m_ranges; // per core
};

// Per-channel DC calibration in fixed arrays, so lookups of channels 1 to 8 succeed with defaults
// even without a parsed block.
class EEBlock_DCAFECAL {
public:
  static constexpr int kChannels = 8;
  explicit EEBlock_DCAFECAL(ZYNTraceLogger* logger);
  int Parse(HWMod_EEPROM* eeprom);
  bool IsPresent() const { return m_present; }
  // Channels 1 to 8. The value forms log another number and give the default.
  float GetLoopGain(int channel);
  float GetTempCo(int channel);
  int GetDefault(int channel);
  int GetLoopGain(int channel, float& value);
  int GetTempCo(int channel, float& value);
  int GetDefault(int channel, int& value);
  void LogInfo();

private:
  bool Valid(int channel, const char* function, int line);

  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  float m_loop_gain[kChannels];
  float m_tempco[kChannels];
  int m_default[kChannels];
  // Channels read by the last successful Parse, 0 to 8. It limits LogInfo but not the getters.
  int m_count = 0;
  bool m_present = false;
};

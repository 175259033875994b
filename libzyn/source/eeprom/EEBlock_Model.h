// Blocks of one board family each: ZYN5 and ZYN6 board data, and the
// preamplifier calibration ZYNPRCAL.
#pragma once

#include <cstdint>
#include <vector>

class HWMod_EEPROM;
class ZYNTraceLogger;

// Until Parse succeeds the getters give the defaults below: both modes supported, DC coupled and
// internal reference. There is no IsPresent here, so the result of Parse is the only sign of real
// data.
class EEBlock_ZYN5 {
public:
  explicit EEBlock_ZYN5(ZYNTraceLogger* logger) : m_logger(logger) {}
  int Parse(HWMod_EEPROM* eeprom);
  bool Supports1chMode() const { return m_1ch; }
  bool Supports2chMode() const { return m_2ch; }
  bool IsDCCoupled() const { return m_dc; }
  bool IsZYN5WB() const { return m_wb; }
  bool HasExternalADCReference() const { return m_external_reference; }
  float GetVCTCXOFrequency() const { return m_vctcxo; }
  unsigned short GetVCTCXODACCal() const { return m_dac_cal; }
  // Clock inputs 1 to 4: set 1 for mode number 1, else set 2. Another input
  // is logged and gives 0.
  unsigned char GetClockDelay(unsigned int input, unsigned int mode);
  unsigned char GetClockFineDelay(unsigned int input, unsigned int mode);
  // These forms return 1 and set value, or return 0 and leave it alone.
  int GetClockDelay(unsigned int input, unsigned int mode, unsigned char& value);
  int GetClockFineDelay(unsigned int input, unsigned int mode, unsigned char& value);

private:
  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  // A positive default keeps the rule that Parse enforces for stored frequencies.
  float m_vctcxo = 10.0f;
  unsigned short m_dac_cal = 0x8000;
  // The index is the input number less 1, and the digit in the name is the delay set: m_fine2[0]
  // is for input 1 in any mode but 1.
  unsigned char m_coarse1[4] = {}, m_fine1[4] = {}, m_coarse2[4] = {}, m_fine2[4] = {};
  // Filled from revision-2 blocks only.
  uint32_t m_word1 = 0, m_word2 = 0;
  bool m_1ch = true, m_2ch = true, m_dc = true, m_wb = false, m_external_reference = false;
};

class EEBlock_ZYN6 {
public:
  explicit EEBlock_ZYN6(ZYNTraceLogger* logger);
  int Parse(HWMod_EEPROM* eeprom);
  bool IsPresent() const { return m_present; }
  float GetVCTCXOFrequency() const { return m_vctcxo; }
  unsigned short GetVCTCXODACCal() const { return m_dac_cal; }
  unsigned char GetConnectors() const { return m_connectors; }
  // Takes ADC 1 or 2 and gives 0 for another number, without a log entry.
  unsigned char GetADCTrimRegister(int adc) const;
  // ADC 1 or 2, core 0 to 3, set below N; 0 otherwise.
  int GetADCGain(int adc, int core, unsigned int set) const;
  int GetADCOffset(int adc, int core, unsigned int set) const;
  int GetADCPhase(int adc, int core, unsigned int set) const;
  unsigned short GetExtrefDelayDACValue() const { return m_extref_delay; }
  unsigned short GetBackplaneDelayDACValue() const { return m_backplane_delay; }
  // Either argument may be null when only the other array is wanted. Both arrays have kPoints
  // entries and belong to this object.
  int GetDelayDACTransferFunction(unsigned int** dac, float** delays);
  // Returns 1 on success, and new_dac may be null to test only whether the change is possible. On
  // 0 new_dac is not written. Before a successful Parse the codes are all zero, so no segment is
  // found and the result is 0.
  int CalculateRelativeDACValue(float delay_change, unsigned int current_dac, unsigned int* new_dac);

  static constexpr unsigned int kPoints = 16;

private:
  // The order is that of the three values stored per core, because Parse fills the tables by plain
  // index. Reordering the names would swap the meaning of the data.
  enum Table { kGain, kOffset, kPhase };
  int Value(Table table, int adc, int core, unsigned int set) const;

  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  float m_vctcxo = 10.0f;
  unsigned short m_dac_cal = 0x8000;
  unsigned char m_connectors = 0;
  // Upper limit for the set argument of the getters; 1 fits the tables built by the constructor.
  unsigned int m_sets = 1;
  unsigned char m_trim[2] = {};
  std::vector<int> m_tables[2][3]; // [ADC][gain, offset, phase], core + 4 * set
  unsigned short m_extref_delay = 0, m_backplane_delay = 0;
  unsigned int m_dac[kPoints] = {};
  float m_delay[kPoints] = {};
  // Set at the end of a successful Parse and not cleared by a later failed one, which also keeps
  // the older values.
  bool m_present = false;
};

class EEBlock_ZYNPRCAL {
public:
  explicit EEBlock_ZYNPRCAL(ZYNTraceLogger* logger) : m_logger(logger) {}
  int Parse(HWMod_EEPROM* eeprom);
  // Channels 1 to 4; another number is logged and gives 0.
  int GetGainAC(int channel) { return Get(kGainAC, channel, "GetGainAC", __LINE__); }
  int GetOffsetAC(int channel) { return Get(kOffsetAC, channel, "GetOffsetAC", __LINE__); }
  int GetGainDC(int channel) { return Get(kGainDC, channel, "GetGainDC", __LINE__); }
  int GetOffsetDC(int channel) { return Get(kOffsetDC, channel, "GetOffsetDC", __LINE__); }
  // The short names mean the AC values; the DC ones have to be asked for by name.
  int GetGain(int channel) { return GetGainAC(channel); }
  int GetOffset(int channel) { return GetOffsetAC(channel); }
  // 1 with the value, 0 for another channel number.
  int GetGainAC(int channel, int& value) { return Get(kGainAC, channel, value, "GetGainAC", __LINE__); }
  int GetOffsetAC(int channel, int& value) { return Get(kOffsetAC, channel, value, "GetOffsetAC", __LINE__); }
  int GetGainDC(int channel, int& value) { return Get(kGainDC, channel, value, "GetGainDC", __LINE__); }
  int GetOffsetDC(int channel, int& value) { return Get(kOffsetDC, channel, value, "GetOffsetDC", __LINE__); }

private:
  // Same order as the four values in a channel record, since Parse uses the position as the table
  // index.
  enum Table { kGainAC, kOffsetAC, kGainDC, kOffsetDC };
  int Get(Table table, int channel, int& value, const char* function, int line);
  // Wraps the checked lookup for callers that want a plain number, so a 0 may be a stored value or
  // a refused channel.
  int Get(Table table, int channel, const char* function, int line) {
    int value = 0;
    return Get(table, channel, value, function, line) ? value : 0;
  }

  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  // Stored as signed 16-bit values, so negative entries are kept; all zero until Parse succeeds.
  int m_values[4][4] = {}; // [table][channel - 1]
};

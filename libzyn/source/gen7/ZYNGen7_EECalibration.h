// The calibration and identity blocks a Gen7 board keeps in its EEPROM,
// decoded once at bring-up; every value has a default, so a board with a
// missing or damaged block still configures (uncalibrated).
#pragma once

#include "eeprom/EepromLayout.h"

#include <cstdint>

class HWMod_EEPROM;
class ZYNTraceLogger;

class EEBlockReader;

constexpr unsigned kZYNInputRangesMax = 16;

struct typeInputRangeCalibrationZYN5 {
  uint32_t NofInputRanges;
  uint8_t AttenuatorSetting[kZYNInputRangesMax];
  float ActualInputRange_mVpp[4][kZYNInputRangesMax];
  float InputImpedance[4][kZYNInputRangesMax];
  float TemperatureCoefficient[4][kZYNInputRangesMax];
  float CalibrationTemperature;
};

class ZYNGen7_EECalibration {
public:
  struct ChannelMapEntry {
    uint32_t adc;
    uint32_t adc_core;
    uint32_t interleaved;
    uint32_t dc_coupled;
    uint32_t bias_dac_output;
    uint32_t frontend;
  };

  explicit ZYNGen7_EECalibration(ZYNTraceLogger* logger);
  int Init(HWMod_EEPROM* eeprom);

  int ReadBasicBlock();
  int ReadGainAndOffsetBlock();
  int ReadZYN21Block();
  int ReadAdjBiasBlock();
  int ReadDCAFECalBlock();
  int ReadEthernetBlock();
  int ReadInpRangeBlock();

  const char* GetProductName() const { return m_product_name; }
  const char* GetBoardSerialNumber() const { return m_serial_number; }
  const char* GetBoardOptions() const { return m_options; }
  const char* GetFPGAType() const { return m_fpga_type; }
  const char* GetPCBNum() const { return m_pcb_num; }
  const char* GetPCBANum() const { return m_pcba_num; }
  const char* GetHWANum() const { return m_hwa_num; }
  const char* GetHWSANum() const { return m_hwsa_num; }
  char GetFPGATempGrade() const { return m_fpga_temp_grade; }
  unsigned int GetFPGASpeedGrade() const { return m_fpga_speed_grade; }
  unsigned int GetNofChannels() const { return m_nof_channels; }
  unsigned int GetNofADCs() const { return m_nof_adcs; }
  unsigned int GetNofADCCores() const { return 2 * m_nof_adcs; }
  unsigned int GetKCLKOffset() const { return m_kclk_offset; }
  float GetVCTCXOFreq() const { return m_vctcxo_freq; }
  bool IsMTCA() const { return m_mtca != 0; }
  bool IsEthernet() const { return m_ethernet != 0; }
  typeInputRangeCalibrationZYN5* GetInputRangeCal() { return &m_input_range; }
  unsigned int GetNofParallelSamples() const;

  float GetChannelCLKDelay(int channel);
  unsigned int IsInterleaved(int channel);
  unsigned int IsDCCoupled(int channel);
  unsigned int GetADC(int channel);
  unsigned int GetADCCore(int channel);
  unsigned int GetBiasDACOutput(int channel);
  float GetBiasSlope(int channel);
  unsigned int GetBiasZCode(int channel);
  unsigned int GetInputOffsetDefault(int channel);
  int GetGain(int core);
  int GetOffset(int core);
  unsigned int GetFrontendNum(int channel);
  unsigned int GetNullingDACNum(int channel) { return GetFrontendNum(channel); }

  // Decoded Ethernet identity, one byte per entry.
  const uint32_t* GetFPGAMac() const { return m_mac; }
  const uint32_t* GetFPGAIp() const { return m_ip; }
  const uint32_t* GetStdGateway() const { return m_gateway; }
  const uint32_t* GetSubnetMask() const { return m_subnet; }
  const uint32_t* GetPorts() const { return m_ports; }
  float GetBiasTemperatureCoefficient(int channel) const;
  float GetBiasCalibrationTemperature() const { return m_bias_cal_temperature; }
  unsigned int GetBiasDefaultCode(int channel) const;
  float GetFrontendLoopGain(int frontend) const;
  float GetFrontendTemperatureCoefficient(int frontend) const;

private:
  enum class Block { Basic, GainOffset, Zyn21, AdjBias, DcAfeCal, Ethernet, InpRange };
  // The block's reader when it is present with an accepted revision; else
  // the block's failure lines are logged and false returned.
  bool Open(Block block, EEBlockReader& reader, unsigned int& revision);
  void LogFailed(Block block, int line);
  bool ChannelOk(int channel, unsigned int count, int line);

  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  float m_vctcxo_freq = 0;
  float m_clk_delay[4] = {};
  uint32_t m_nof_channels = 0;
  uint32_t m_nof_adcs = 0;
  ChannelMapEntry m_channel_map[4] = {};
  int32_t m_gain[4];
  int32_t m_offset[4];
  uint32_t m_bias_default[4] = {};
  uint32_t m_bias_zero[4];
  float m_bias_slope[4];
  float m_bias_tempco[4] = {};
  float m_bias_cal_temperature = 50.0f;
  float m_fe_loop_gain[4];
  uint32_t m_fe_offset_dac[4];
  float m_fe_tempco[4] = {};
#define ZYN_GEN7_BASIC_MEMBER(name, offset, width) char m_##name[width] = {};
  ZYN_EE_BASIC_STRINGS(ZYN_GEN7_BASIC_MEMBER)
#undef ZYN_GEN7_BASIC_MEMBER
  char m_fpga_temp_grade = 0;
  uint32_t m_fpga_speed_grade = 0;
  uint32_t m_kclk_offset = 0;
  uint32_t m_mac[6] = {};
  uint32_t m_ip[8] = {};
  uint32_t m_gateway[4] = {};
  uint32_t m_subnet[4] = {};
  uint32_t m_ports[4] = {};
  uint8_t m_mtca = 0;
  uint8_t m_ethernet = 0;
  typeInputRangeCalibrationZYN5 m_input_range{};
};

// The VexloAA: a Gen6 board whose firmware runs a processing chain (phase,
// normalisation, integration, CIC and post-decimation, filters) instead of
// the acquisition engine, and moves its output as fixed-length batches to
// host memory or straight to another device. A daughter board adds two
// supply regulators, an external PLL, a two-level pulse generator on DACs
// and three LVDS banks whose input delays are trained at bring-up.
#pragma once

#include "gen56/ZYNV6.h"

#include <cstdint>

// The board's register bank (every row without a default write).
extern const regdef register_bank2[];

class VexloAA : public ZYNV6 {
public:
  static constexpr unsigned int kProductId = 17;
  static constexpr unsigned int kContinuous = 0x1000000;

  explicit VexloAA(HWIF* hwif);
  ~VexloAA() override;

  // ---- Overridden operations ----
  void* GetPtrData(unsigned int channel) override;
  int SetDataFormat(unsigned int) override { return 4096; }
  int GetZYNType() override { return 4096; }
  // The model's type number, not a channel count: base callers bound their
  // own per-channel tables.
  int GetNofChannels() override { return 4096; }
  int GetProductID() override { return int(kProductId); }
  int InitTransfer() override;
  int SetSendLength(unsigned int words) override;
  int GetSendLength() override;
  int GetPhysicalAddress() override;
  int SetupDBS(unsigned char, unsigned int, int, int, int) override;
  using ZYNGen5_6::ReadEEPROM;
  using ZYNGen5_6::WriteEEPROM;
  int ReadEEPROM(unsigned int address) override;
  int ReadEEPROMDB(unsigned int address) override;
  int WriteEEPROM(unsigned int address, unsigned int data, unsigned int guard) override;
  int WriteEEPROMDB(unsigned int address, unsigned int data, unsigned int guard) override;
  int SetClockSource(int source) override { return ZYNGen5_6::SetClockSource(source); }
  int SetPll(int, int, int, int) override { return 4096; }
  int SetTriggerMode(int mode) override;
  int SetPreTrigSamples(unsigned int samples) override;
  int SetBufferSize(unsigned int size) override;
  int ArmTrigger() override;
  int DisarmTrigger() override;
  int SWTrig() override;
  int GetTriggerMode() override { return m_trigger_mode; }
  int GetBufferSize() override { return int(m_batch_words); }
  int GetBcdDevice() override { return int(m_com_fpga_revision); }
  int GetOverflow() override { return m_overflow; }
  int Open() override;
  int ParseSampleData(unsigned int, unsigned int, unsigned int, unsigned int) override { return 4096; }
  int ConfigureDeviceDefault() override;

  // ---- Register access ----
  using ZYNGen5_6::ReadI2C;
  using ZYNGen5_6::ReadRegister;
  // 0 for a null out; else the read (0 when the command failed) and 1.
  int ReadRegister(unsigned int address, unsigned int* out);
  int ReadI2C(unsigned int a, unsigned int b, unsigned int c, unsigned int d);
  int SendMessage(const unsigned char* packet);

  // ---- Bring-up ----
  int GetDBHWrev(char* buffer, unsigned int length);
  int SetPllDefaults();
  // Three clock-chip commands: the register, the update, the register again.
  int PllReg(unsigned int reg, unsigned char value, unsigned char mask);
  int PllEnableADCClk(unsigned int n) { return PllAdcClock(n, 8); }
  int PllDisableADCClk(unsigned int n) { return PllAdcClock(n, 10); }
  int CalibratePll();
  int ResetDataCatcher();
  int SetIdelays();
  int WriteTAPRegisterDelay(const uint8_t* entry, char const* tap, char const* control);

  // ---- Data path ----
  int GetData();
  int SendData2Proc(unsigned long long bus_address);
  int ReceiveFromDataEP(unsigned int length, unsigned int& count, unsigned int& received);
  int GetRawData(unsigned int length, unsigned int* count, unsigned int* received);
  int SendRawData2Proc(unsigned long long bus_address, unsigned int* length, unsigned int* count);
  int GetMaxXferLength();
  int SetTimeout(int ms);
  int SetMaxNofBatchesPerGetData(unsigned int n);
  int GetNofBatchesPerGetData() { return int(m_batches_per_transfer); }
  int GetNofBatches() { return int(m_nof_batches); }
  int GetWordsPerBatch() { return GetBufferSize(); }
  unsigned int RemainingBatches() const { return m_remaining; }

  // ---- Bookkeeping ----
  void SetStatus(unsigned int status) { m_status = status; }
  unsigned int GetStatus() const { return m_status; }
  void SetOverflow(unsigned int overflow) { m_overflow = uint8_t(overflow != 0); }
  int SetNoBits(unsigned int bits) {
    m_bit_count = bits;
    return 1;
  }
  int GetNoBits() const { return int(m_bit_count); }
  int CreateMutexes();
  int CMutex() { return 1; }
  int CloseMutexes() { return 1; }

  // ---- Processing chain ----
  int SetWordsPerBatch(unsigned int n);
  int SetSendStart(unsigned int s);
  int GetSendStart() { return int(m_send_start); }
  int SetMode(unsigned int m);
  int GetMode() { return int(m_mode); }
  int SetOutputType(unsigned int t);
  int GetOutputType() { return int(m_output_type); }
  int SetNofBatches(unsigned int n);
  int SetDecimationFactor(int f);
  int GetDecimationFactor() { return int(m_decimation); }
  int SetCICDecimationFactor(int f);
  int GetCICDecimationFactor();
  int SetCICScaleFactor(long long s);
  int SetPostDecimationFactor(int f);
  int PostDecEnable() { return PostDec(true); }
  int PostDecDisable() { return PostDec(false); }
  int FilterEnable() { return SetBit("ALG_CTRL7_ADDR", 29); }
  int FilterDisable() { return ClearBit("ALG_CTRL7_ADDR", 29); }
  int NormEnable() { return SetBit("ALG_CTRL4_ADDR", 30); }
  int NormDisable() { return ClearBit("ALG_CTRL4_ADDR", 30); }
  int SetNormalizationFactor(unsigned int which, unsigned int value);
  int SetNormalizationReferenceLevel(int level);
  int SetNormalizationMode(unsigned int mode, unsigned int b, unsigned int c, unsigned int d);
  int GetNormalizationMode() { return int(m_normalization_mode); }
  int GetLiveNFactors(unsigned short* out);
  int SetNormGain(unsigned int) { return 0; }
  int GetNormGain() { return int(m_norm_gain); }
  int SetReflev(unsigned int type, int level);
  int GetReflev(unsigned int type) { return type < 3 ? m_reflev[type] : 0; }
  int SetOffsetLength(unsigned int length);
  int GetOffsetLength() { return int(m_offset_length); }
  int SetOffsetRange(unsigned int type, int first, int second);
  int GetOffsetRange(unsigned int type, unsigned int which) {
    return type < 3 ? m_offset_range[type][which != 0 ? 1 : 0] : 0;
  }
  int SetDeltaphiRange(int low, int high);
  int GetDeltaphiRange(int which) { return which != 0 ? m_dphi_high : m_dphi_low; }
  int GetDeltaphiDenominator();
  int GetDeltaphiDenominatorZ() { return int((m_dphi_status >> 3) & 0x3FFF); }
  int SetDPhiFilterFactors(unsigned int which, unsigned int value);
  int SetChannelDelay(unsigned int channel, unsigned int delay);
  int SetDiffAmplifyFactor(unsigned int factor);
  int SetZ(unsigned int z);
  int GetZ() { return int(m_z); }
  int SetPhiGain(unsigned int gain);
  int GetPhiGain() { return int(m_phi_gain); }
  int ResetIntegration() { return SetBit("ALG_CTRL5_ADDR", 17); }
  int EnableIntegration() { return ClearBit("ALG_CTRL5_ADDR", 17); }
  int SetIntegrationCoeff(unsigned int k);
  int GetIntegrationCoeff() { return int(m_integration); }
  int SetOutputControlTestPattern(unsigned int pattern);
  int PCIeDebugEnable() { return SetBit("ALG_CTRL6_ADDR", 18); }
  int PCIeDebugDisable() { return ClearBit("ALG_CTRL6_ADDR", 18); }
  int GetPreTrigSamples() { return int(m_pretrigger); }
  int SetTrigRateDivider(int d);
  int GetTrigRateDivider() { return int(m_trig_rate_divider); }
  int SetTrigSync(unsigned int v);
  int SetTrigSyncRiseFall(unsigned int v);
  int SetTrigSyncDelay(unsigned int v);
  int GetTrigSyncDetect();
  int SetTriginDirection(int d);
  int SetRefclkDirection(int d);
  int GetDataReady() { return int(Status1() & 1); }
  int GetFifoOverflow() { return int((Status1() >> 6) & 1); }
  int GetOOR() { return int(Status1() >> 28); }
  int GetType();
  int SetDAC(unsigned int channel, unsigned int code);
  int SetAnalogOut(unsigned int output, float volts);
  int ConfigurePulseGenerator(char enable, unsigned int period, unsigned int width1, float level1, unsigned int width2,
                              float level2, unsigned int last);
  float TempCompPulse(float level, float duty);
  int SetAdcGain(unsigned int gain);
  int SetGpioDir(unsigned int d);
  int SetGpioVal(unsigned int v);
  int GetGpioVal(unsigned int* out);
  int InitializeRegisters();

  // State the tests read.
  unsigned int BoardType() const { return m_board_type; }
  bool TemperatureCompensated() const { return m_temp_comp != 0; }
  float PulseLevel(int which) const { return which == 0 ? m_pulse_level1 : m_pulse_level2; }
  unsigned int PostDecimationFactor() const { return m_post_decimation; }

private:
  int PllAdcClock(unsigned int n, uint8_t value);
  int PostDec(bool enable);
  // Mode and output type: a one-bit flag, then the batch count again.
  int SetCountFlag(unsigned int v, unsigned int& field, char const* name, unsigned bit);
  unsigned int Status1();
  // A bit as told: set when on, cleared otherwise.
  int PutBit(char const* name, unsigned bit, bool on) { return on ? SetBit(name, bit) : ClearBit(name, bit); }
  // Bytes of one batch on the host with the given divisor of the send
  // length (1 for the device-to-device size); 0 when the geometry is unset
  // or the batch exceeds 32 bits.
  uint64_t HostBatchBytes() const;
  unsigned int WordBytes() const;
  // Steps 1-7 of the bring-up: the supplies, the clock, the PLL.
  int PowerUp();
  // One pulse-generator level on a DAC (ramped with compensation).
  void RampLevel(unsigned int dac, float target, float& stored);
  void SendLevel(unsigned int dac, float volts, float offset);

  float m_pulse_level1 = 0;
  float m_pulse_level2 = 0;
  unsigned int m_temp_comp = 0;
  unsigned int m_nof_batches = 0;
  unsigned int m_batches_per_transfer = 0;
  unsigned int m_mode = 0;
  int m_reflev[3] = {};
  int m_dphi_low = 0, m_dphi_high = 0;
  int m_offset_range[3][2] = {};
  unsigned int m_offset_length = 0;
  unsigned int m_z = 0;
  unsigned int m_phi_gain = 0;
  unsigned int m_norm_gain = 0;
  unsigned int m_output_type = 0;
  unsigned int m_send_start = 0;
  unsigned int m_send_length = 0;
  unsigned int m_integration = 0;
  unsigned int m_post_decimation = 0;
  unsigned int m_dphi_status = 0;
  unsigned int m_timeout = 0;
  unsigned int m_max_batches = 0;
  unsigned int m_board_type = 6;
  unsigned int m_trig_rate_divider = 0;
  unsigned int m_trigin_direction = 0, m_refclk_direction = 0;
  unsigned int m_bit_count = 0;
  unsigned int m_decimation = 0;
  unsigned int m_pretrigger = 0;
  void* m_locks[11] = {};
  unsigned int m_remaining = 0;
  uint8_t* m_batch_data = nullptr;
  unsigned int m_normalization_mode = 0;
  unsigned int m_status = 0;
  unsigned int m_batch_words = 0;
};

// The ZYN21 digitizers and their ZYN19 variant: LMK04821 clocking, one or
// two AD9680 behind the FPGA's JESD204B link, the six board DACs of the
// analog front end and the board sensors, over the Gen7 device base.
#pragma once

#include "gen7/ZYNGen7.h"

class ZYN21 : public ZYNGen7 {
public:
  static constexpr unsigned int kProductId = 32;
  static constexpr unsigned int kZyn19ProductId = 39;
  // Where the PCIe and USB 3 transports find the board's DMA engine.
  static constexpr unsigned int kXdmaBase = 0x200000;
  // The bring-up's loops index tables of this many channels.
  static constexpr unsigned int kMaxChannels = 8;

  ZYN21(HWIF* transport, bool zyn19);
  ~ZYN21() override;

  int GetZYNType() override { return m_zyn19 ? 519 : 521; }
  int GetNofChannels() override;
  int GetNofProcessingChannels() override { return int(m_nof_processing_channels); }
  int GetNofHwChannels() override;
  int GetNofAdcCores(unsigned int* out) override;
  int SetGainAndOffset(unsigned char core, int gain, int offset) override;
  int GetGainAndOffset(unsigned char core, int* gain, int* offset) override;
  int EnableClockRefOut(unsigned int on) override;
  int SetExtTrigThreshold(unsigned int input, double volts) override;
  int SetBiasDACPercentage(unsigned int channel, float percent) override;
  int SetAdjustableBias(unsigned int channel, int code) override;
  int GetAdjustableBias(unsigned int channel, int* code) override;
  int SetFanControl(unsigned int mode) override;
  int PowerStandby() override;
  int MeasureInputOffset(unsigned int channel, int* offset) override;
  int SetOffsetCompensationDAC(unsigned int channel, unsigned int code) override;
  int ReadEEPROM(unsigned int address) override;
  int ReadEEPROMDB(unsigned int address) override;
  int ReadEEPROM(unsigned int address, unsigned int) override { return ReadEEPROM(address); }
  int ResetDevice(int level) override;
  int WriteEEPROM(unsigned int address, unsigned int byte, unsigned int guard) override;
  int WriteEEPROMDB(unsigned int address, unsigned int byte, unsigned int guard) override;
  int WriteEEPROM(unsigned int address, unsigned int byte, unsigned int guard, unsigned int) override {
    return WriteEEPROM(address, byte, guard);
  }
  int SetClockSource(int source) override;
  int SetExternalReferenceFrequency(float mhz) override;
  int SetPll(int n, int r, int, int) override;
  int GetClockSource() override { return m_clock_source; }
  char* GetBoardSerialNumber() override;
  int GetTemperature(unsigned int sensor) override;
  int GetTemperatureFloat(unsigned int sensor, float* celsius) override;
  int SetConfigurationTrig(unsigned int mode, unsigned int pulse_length, unsigned int invert) override {
    return SetupTriggerOutput(0, mode, pulse_length, invert);
  }
  int SetupTriggerOutput(int port, unsigned int mode, unsigned int pulse_length, unsigned int invert) override;
  char* GetBoardProductName() override;
  int SetOvervoltageProtection(unsigned int on) override;
  int SetADCClockDelay(unsigned int core, float delay) override;
  int HasFeature(char const* name) override;
  int SetDACPercentage(unsigned int chip, unsigned int output, float percent) override;

  // Forwarders to the firmware modules and the transport.
  int MVRSetupWFA(unsigned int record_length, unsigned int pretrig, unsigned int holdoff, unsigned int accumulations,
                  unsigned int repeats) override;
  int MVRSetupWFAAdvanced(unsigned int a1, unsigned int a2, unsigned int a3, unsigned int a4, unsigned int a5,
                          unsigned int a6, unsigned int a7, unsigned int a8) override;
  int MVRSetupThreshold(unsigned int channel, int threshold, int baseline, unsigned int negative,
                        unsigned int bypass) override;
  int MVRSetThresholdFilter(unsigned int channel, unsigned int* coefficients) override;
  int MVRSetupTestPattern(unsigned int word1, unsigned int word2) override;
  int MVREnableTestPattern(unsigned int enable) override;
  int MVRGetAdjustedRecordLength(unsigned int record_length, int direction) override;
  int MVRGetWFAPartitionBoundaries(unsigned int* lower, unsigned int* upper) override;
  int MVRSetWFAPartitionBoundaries(unsigned int lower, unsigned int upper) override;
  int MVRSetWFAPartitionBoundariesDefault() override;
  int MVRSetWFABufferFormat(MVRWFABufferFormat format) override;
  int MVRGetWFAStatus(unsigned int* progress, unsigned int* records_collected, unsigned int* stream_status,
                      unsigned int* wfa_status) override;
  int MVRStartWFA(void** target_buffers, unsigned char channel_mask, unsigned int blocking) override;
  int MVRStopWFA() override;
  int MVRFlushWFA() override;
  int MVRWaitForWFACompletion() override;
  int MVRWaitForWFABuffer(unsigned int channel, void** buffer, int timeout_ms) override;
  int MVRRegisterWFABuffer(unsigned int channel, void* buffer) override;
  int MVRGetDeviceNofAccumulations(unsigned int accumulations) override;
  int SetupDBS(unsigned char instance, unsigned int bypass, int target, int lower, int upper) override;
  int GetNofDBSInstances(unsigned int* count) override;
  int SetUserLogicFilter(unsigned int channel, void* coefficients, unsigned int count, unsigned int format,
                         unsigned int rounding) override;
  int EnableUserLogicFilter(unsigned int channel, unsigned int enable) override;
  int ResetUserLogicFilter(unsigned int channel) override;
  int SetupDMADev2GPUDGMA(unsigned int n, unsigned long long* addresses, unsigned int* sizes) override;
  int SetupDMADev2GPUDDMA(unsigned int n, unsigned long long* addresses, unsigned int* sizes) override;
  int WaitforGPUMarker(unsigned int* marker, unsigned int ignored, unsigned int expected, unsigned int ms) override;

  // Bit-pattern, DTP and NSA operations of the firmware variants.
  int SetupInternal000(unsigned int id, int a, int b, unsigned int c, unsigned int d, unsigned int pre,
                       unsigned int post) override;
  int ArmInternal001() override;
  int DisarmInternal002() override;
  int WriteInternal003(void* data, unsigned int length) override;
  int SetupInternal004(unsigned int length, unsigned int period, unsigned int source, int blocking) override;
  int SetupInternal005(unsigned int value) override;
  int SetupInternal006(unsigned int value) override;
  int SetupInternal007(unsigned int* entries) override;
  int SetupInternal008(unsigned int count) override;
  int SetupInternal009(unsigned int source) override;
  int SetupInternal010(unsigned int on) override;
  int ReadInternal000(unsigned int* out) override;

  int ConfigureDeviceDefault() override;
  int ConfigureDeviceClosed() override { return 1; }
  int GetClockSystemStatus(ZYNClockSystemStatus& status) override;

  int SetDACDefaults();
  int SetDACVoltage(unsigned int chip, unsigned int output, float volts);
  int SetTriggerThreshold(unsigned int input, double volts);
  int SetExternalReferenceFrequency(double hz);
  int SetTargetSampleRate(int, float mhz);
  int UpdateClocking();
  int ResetAndReconfigureAdcs();
  int ResynchronizeJESD();
  int SetUserLED(bool on);
  int MeasureCurrent(unsigned int sensor, float* amperes);
  static unsigned int max_len(unsigned int a, unsigned int b) { return a > b ? a : b; }

  double ExternalReferenceFrequency() const { return m_external_reference_hz; }

private:
  bool BitPatternReady();
  bool TwoAdcs() { return m_ee_main->GetNofADCs() >= 2; }
  // The bias DAC of a channel; 0 (logged) for a channel without one.
  unsigned int BiasChip(unsigned int channel);
  // Gain and offset of a core from the stored settings and the calibration.
  int ApplyGainAndOffset(unsigned int core, int g, int f, int u, int s, int o);
  bool SelectClockSource(int source);
  void BoardReport();
  int WriteI2c(unsigned int bus, unsigned int address, unsigned int count, unsigned int data);

  uint8_t m_zyn19;
  int m_clock_source = 0;
  uint8_t m_mlvds_output_mask = 0;
  double m_external_reference_hz = 0;
  uint32_t m_pd_word = 0;
};

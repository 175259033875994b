// The ZYN21 digitizers and their ZYN19 variant: LMK04821 clocking, one or
// two AD9680 behind the FPGA's JESD204B link, the six board DACs of the
// analog front end and the board sensors, over the Gen7 device base.
#pragma once

#include "gen7/ZYN21Common.h"

class ZYN21 : public ZYN21Common {
public:
  static constexpr unsigned int kProductId = 32;
  static constexpr unsigned int kZyn19ProductId = 39;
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
  int SetAdjustableBias(unsigned int channel, int code) override;
  int PowerStandby() override;
  int ResetDevice(int level) override;
  int SetClockSource(int source) override;
  using ZYN21Common::SetExternalReferenceFrequency;
  int SetExternalReferenceFrequency(float mhz) override;
  int SetPll(int n, int r, int, int) override;
  int SetConfigurationTrig(unsigned int mode, unsigned int pulse_length, unsigned int invert) override {
    return SetupTriggerOutput(0, mode, pulse_length, invert);
  }
  int SetupTriggerOutput(int port, unsigned int mode, unsigned int pulse_length, unsigned int invert) override;
  int SetADCClockDelay(unsigned int core, float delay) override;
  int HasFeature(char const* name) override;

  // Forwarders to the firmware modules and the transport.
  int MVRGetAdjustedRecordLength(unsigned int record_length, int direction) override;
  int MVRGetWFAPartitionBoundaries(unsigned int* lower, unsigned int* upper) override;
  int MVRSetWFAPartitionBoundaries(unsigned int lower, unsigned int upper) override;
  int MVRSetWFAPartitionBoundariesDefault() override;
  int MVRSetWFABufferFormat(MVRWFABufferFormat format) override;
  int MVRFlushWFA() override;
  int MVRGetDeviceNofAccumulations(unsigned int accumulations) override;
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

  // Pulse detection of the FWQN firmware, generation 2 parts.
  int PDGetGeneration() override;
  int PDSetupHistogram(unsigned int p1, unsigned int p2, unsigned int type, unsigned int channel) override;
  int PDReadHistogram(unsigned int* buffer, unsigned int type, unsigned int channel) override;
  int PDGetHistogramStatus(unsigned int* o1, unsigned int* o2, unsigned int* o3, unsigned int* o4, unsigned int type,
                           unsigned int channel) override;
  int PDClearHistogram(unsigned int type, unsigned int channel) override;
  int PDSetupCharacterization(unsigned int channel, unsigned int mode, unsigned int a, unsigned int b, unsigned int c,
                              unsigned int d, unsigned int e, unsigned int flag, unsigned int trigger_mode,
                              unsigned int aux_trigger_mode) override;
  int PDGetCharacterizationStatus(unsigned int channel, unsigned int* out) override;
  int PDSetDataMux(unsigned int source, unsigned int target) override;
  int PDSetupTriggerCoincidence(unsigned int channel, unsigned int window, unsigned int mask) override;
  int PDSetupTriggerCoincidence2(unsigned int channel, unsigned int core, unsigned int enable) override;
  int PDSetupTriggerCoincidenceCore(unsigned int core, unsigned int window, unsigned char* table,
                                    unsigned int mask) override;
  int PDResetTriggerCoincidence() override;

  int ConfigureDeviceDefault() override;
  int GetClockSystemStatus(ZYNClockSystemStatus& status) override;

  int SetTriggerThreshold(unsigned int input, double volts);
  int SetTargetSampleRate(int, float mhz);
  int UpdateClocking();
  int ResetAndReconfigureAdcs();
  int ResynchronizeJESD();
  static unsigned int max_len(unsigned int a, unsigned int b) { return a > b ? a : b; }

private:
  int AnalogChannels() override { return GetNofHwChannels(); }
  bool BitPatternReady();
  // Gain and offset of a core from the stored settings and the calibration.
  int ApplyGainAndOffset(unsigned int core, int g, int f, int u, int s, int o);
  bool SelectClockSource(int source);
  // Channel 1 to 4 and generation 2, else 0 after the message naming `name`.
  bool PDCommonChecks(const char* name, unsigned int channel);
  bool PDGenerationTwo(const char* name);
  bool PDHistogramOk(const char* name, unsigned int type, unsigned int channel);
  // The window checks of the coincidence set-ups; at_least names 5 g.
  bool PDWindowOk(unsigned int window, unsigned int granularity, const char* at_least);
  // The expression tables of a slot: the caller's table, or one generated
  // from the mask when table is null, then the generated second table.
  int PDWriteExpressionTables(unsigned int slot, unsigned int e, const unsigned char* table, unsigned int mask);

  uint8_t m_zyn19;
  uint8_t m_mlvds_output_mask = 0;
  uint32_t m_pd_word = 0;
};

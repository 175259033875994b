// The single-channel Gen6 digitizer: one input sampled by four interleaved
// ADC cores A-D, each with its own gain, offset and saturation stage in the
// firmware, an AD9520 clock chip, data-capture delay lines, a variable
// external-trigger threshold and (on some boards) an adjustable input bias,
// the firmware's waveform-averaging engine and one KQP interleaving core.
#pragma once

#include "gen56/ZYNV6.h"

#include <cstdint>

extern const regdef rb_zyn9000[];

// One input-delay setting: bus 1-4, lane 1-14, the two delays.
struct T_TAP2 {
  uint8_t bus;
  uint8_t lane;
  uint8_t delay_a;
  uint8_t delay_b;
};

class ZYN9000 : public ZYNV6 {
public:
  static constexpr unsigned int kProductId = 28;
  static constexpr unsigned kDataBufferBytes = 256 * 1024;
  static constexpr unsigned kKqpTableEntries = 1572;
  static constexpr unsigned kMaxSafeLevels = 64;

  explicit ZYN9000(HWIF* hwif);
  ~ZYN9000() override;

  int GetZYNType() override { return 9000; }
  int GetNofChannels() override { return 1; }
  char* GetCardOption() override { return m_option_text; }

  // ---- Bring-up ----
  int Open() override;
  int ConfigureDeviceDefault() override;
  int ReadOptionFromDbEeprom();
  int SetInterleavingMode(char mode) override;
  int ResetOverheat() override;

  // ---- Daughter-board hardware ----
  int HasTrigHardware(unsigned int kind) override;
  int HasTrigoutHardware(unsigned int kind) override;
  int HasVariableTrigThreshold(unsigned int kind) override;
  int HasAdjustableBias() override;

  // ---- Clock and PLL ----
  int SetPllDefaults();
  int CalibratePll();
  int SetPll(int n, int r, int, int) override;
  int SetClockSource(int source) override;
  int PllEnableADCClk();
  int PllDisableADCClk();
  int EnableClockRefOut(unsigned int on) override;
  int SetInternalTriggerFrequency(unsigned int hz) override;

  // ---- Delay lines and input delays ----
  int SetDelayLineValues(int target, unsigned int interpolate) override;
  int SetIdelays();
  int WriteTAPRegisterDelay(T_TAP2 tap, unsigned int tap_register, unsigned int control_register);
  int CalibrateIdelays();
  int ResetDataCatcher();

  // ---- External trigger, bias, gain and offset ----
  int SetExtTrigThreshold(unsigned int trigger, double volts) override;
  int SetBiasDACPercentage(unsigned int channel, float percent) override;
  int ReadAdjustableBiasCalibration();
  int ReadADS5474Calibration();
  int SetAdjustableBias(unsigned int channel, int target) override;
  int SetGainAndOffset(unsigned char core, int gain, int offset) override;
  int GetGainAndOffset(unsigned char core, int* gain, int* offset) override;
  int SetMinAndMaxSaturation(unsigned char core, int max, int min);

  int EnablePXIeTriggers(unsigned int, unsigned int) override;
  int EnablePXIeTrigout(unsigned int, unsigned int) override;
  int PXIeSoftwareTrigger() override;
  int SetPXIeTrigDirection(unsigned int, unsigned int) override;
  int WriteSTARBDelay(unsigned int, unsigned int) override;

  // ---- Data format, unpacking and records ----
  int SetDataFormat(unsigned int format) override;
  void* GetPtrData(unsigned int channel) override;
  int ParseSampleData(unsigned int cycle_offset, unsigned int sub_offset, unsigned int index,
                      unsigned int count) override;
  int MultiRecordGetRecord(int record) override;
  int GetAcquiredRecords() override;
  uint64_t GetTrigTime() override;
  int ParseLevelTriggerVector() override;
  int SendLevelTriggerSetup(int* level, int* edge, int* reset, unsigned int mask) override {
    return SendLevelTriggerLayout(level, edge, reset, mask);
  }
  int GetDBSCyclesPerAcc(unsigned int* cycles) override;

  // ---- Interleaving (KQP) ----
  int SetAlgoStatus(int status) override;
  int SetAlgoNyquistBand(unsigned int band) override;
  int SetInterleavingIPCalibration(unsigned char, unsigned int* table) override;
  int GetInterleavingIPCalibration(unsigned char, unsigned int* table) override;

  // ---- Waveform averaging and block sums ----
  int WaveformAveragingSetup(unsigned int waveforms, unsigned int samples, unsigned int pretrigger,
                             unsigned int holdoff, unsigned int flags) override;
  int WaveformAveragingArm() override;
  int WaveformAveragingDisarm() override;
  int WaveformAveragingStartReadout() override;
  int WaveformAveragingGetStatus(unsigned char* ready, unsigned int* count, unsigned char* busy) override;
  int WaveformAveragingGetWaveform(int* destination) override;
  int WaveformAveragingParseDataStream(unsigned int count, int* source, int** channels) override;
  int WaveformAveragingShutdown() override;
  int SetupBlockSum(unsigned int samples, unsigned int pretrigger, unsigned int holdoff, unsigned int sums);
  int SetupInternal011(unsigned int samples, unsigned int pretrigger, unsigned int holdoff,
                       unsigned int sums) override;

protected:
  struct BiasCalibration {
    unsigned zero_offset_code = 2048;
    float adc_codes_per_dac_code = 20.3f;
    unsigned default_code = 0;
    uint32_t temperature_coefficient = 0;
    float mode_count = 0;
  };

  // Step 3 of Open: the data-path defaults and the buffers (kept when the
  // same object opens again).
  void ResetAcquisitionState();
  // The daughter-board part number ("106-000-076") and revision letter.
  bool BoardPart(char* part, char* revision);
  bool WriteLvdsPolarity();
  bool SendDelayLine(unsigned line, unsigned value);
  bool CoreIndex(unsigned char core, unsigned* n);
  int PllWriteFull(unsigned reg, unsigned value);
  int PllUpdate();
  bool KqpSize(bool* error_answer);
  void ClearAveraging();

  char m_option_text[256] = {};
  uint16_t* m_data = nullptr;
  uint32_t m_wfa_flags = 0;
  uint32_t m_wfa_samples = 0;
  BiasCalibration m_bias;
  unsigned m_safe_level_count = 0;
  int16_t m_safe_levels[kMaxSafeLevels] = {};
};

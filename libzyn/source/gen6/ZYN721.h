// The four-channel 12-bit Gen6 digitizer: two dual-channel ADC chips on
// SPI 1 and 0, an LVDS capture interface, two KQP interleaving cores that
// pair the channels into two at twice the rate, and a USB flag that reverses
// the board's channel order on USB transports.
#pragma once

#include "gen56/ZYNV6.h"

#include <cstdint>

namespace zyn {
namespace gen6 {
struct EyeSearch;
}
} // namespace zyn

// The clock generator's channel-divider layouts (registers 0x190-0x198).
enum Zyn721DividerLayout : uint8_t { kDividersGroupOld, kDividersGroupNew, kDividersCode5, kDividersOtherOld,
                                     kDividersOtherNew };

// The daughter-board options and what each one sets up. Columns with two
// entries hold the value up to firmware revision 5153 and after it.
struct Zyn721Option {
  char const* prefix;        // leading characters of the option text
  unsigned prefix_length;    // how many of them must match
  unsigned code;             // the option code
  unsigned pll_n;            // N of the bring-up's SetPll
  unsigned interleaving;     // the bring-up's interleaving mode (0: none)
  bool external_clock;       // the bring-up selects clock source 2
  uint64_t trigger_base_hz;  // base rate of the internal trigger
  bool group_counters;       // reference divider and counters of codes 1-3
  Zyn721DividerLayout dividers[2];
  uint8_t feedback_shift[2]; // SetPll's N = n >> shift
  uint8_t tap_scale;         // trigger-input taps x1 or x2
  uint8_t external_value, external_mask; // PLL 0x1E1 for the external sample clock
  bool wide_adc;             // ADC word 0x4C bits 1-3 and the wider start taps
};
class ZYN721 : public ZYNV6 {
public:
  static constexpr unsigned int kProductId = 20;
  static constexpr unsigned kWorkBufferBytes = 256 * 1024;
  static constexpr unsigned kKqpTableEntries = 1572;

  explicit ZYN721(HWIF* hwif);
  ~ZYN721() override;

  // The option row the option text selects (the empty prefix last).
  static const Zyn721Option& OptionFor(char const* text);
  // The row of an option code (the empty option's for an unknown code).
  static const Zyn721Option& OptionOf(unsigned code);

  int GetZYNType() override { return 721; }
  int GetNofChannels() override { return 4; }
  char* GetCardOption() override { return m_option_text; }
  int GetLvlTrigChannel() override { return int(m_lt_mask); }
  unsigned int AdaptChannelsMaskToInterleavingMode(unsigned int mask) override;
  int SendLevelTriggerSetup(int* level, int* edge, int* reset, unsigned int mask) override;
  int ParseLevelTriggerVector() override { return DecodeLevelTriggerVector(); }
  int GetDBSCyclesPerAcc(unsigned int* cycles) override;
  int SetTestPatternMode(int mode) override;
  int SetInternalTriggerFrequency(unsigned int hz) override;
  int EnablePXIeTriggers(unsigned int, unsigned int) override;
  int EnablePXIeTrigout(unsigned int, unsigned int) override;
  int PXIeSoftwareTrigger() override;
  int SetPXIeTrigDirection(unsigned int, unsigned int) override;
  int WriteSTARBDelay(unsigned int, unsigned int) override;
  int HasAdjustableBias() override;
  int HasAdjustableInputRange() override;
  int HasActiveGainCompensation();

  int Open() override;
  int ConfigureDeviceDefault() override;
  int ReadOptionFromDbEeprom();

  // ---- ADC chips and the capture interface ----
  int ADCCalibrate() override;
  bool SetupADC(unsigned mode);
  // All 100 entries of the grid take the result.
  bool CalibrateIdelays(bool (&grid)[4][25]);
  int Deskew();
  // 240 calibration words of ADC chip 1 (adc 0) or chip 0 (adc 1).
  int ReadADCCalibration(unsigned char adc, unsigned short* words) override;
  int WriteADCCalibration(unsigned char adc, unsigned short* words) override;

  // ---- Clock generator and clock source ----
  int SetPllDefaults();
  int CalibratePll();
  int PllEnableADCClk();
  int PllDisableADCClk();
  int SetPll(int n, int r, int, int) override;
  int SetClockSource(int source) override;
  int EnableClockRefOut(unsigned int enable) override;

  // ---- Interleaving ----
  int SetInterleavingMode(char mode) override;
  int ResetClockConverterBlocks();
  int ResetDataPathMuxesForIP();
  int SetAlgoStatus(int status) override;
  int SetInterleavingIPCalibration(unsigned char instance, unsigned int* table) override;
  int GetInterleavingIPCalibration(unsigned char instance, unsigned int* table) override;

  // ---- Gain, offset and saturation ----
  int SetGainAndOffset(unsigned char channel, int gain, int offset) override;
  int GetGainAndOffset(unsigned char channel, int* gain, int* offset) override;
  int SetMinAndMaxSaturation(unsigned char channel, int max, int min);
  int SetAlgoNyquistBand(unsigned int band) override;

  // ---- Sample data ----
  int SetDataFormat(unsigned int format) override;
  int GetChannelOrder(unsigned char* order) override;
  void* GetPtrData(unsigned int channel) override;
  int ParseSampleData(unsigned int start_cycle, unsigned int start_position, unsigned int out_index,
                      unsigned int count) override;

  // ---- Record readout ----
  int MultiRecordGetRecord(int record) override;
  int GetAcquiredRecords() override;
  uint64_t GetTrigTime() override;
  int GetPhysicalAddress() override;
  int ReceiveFromDataEP(unsigned int nof_bytes, unsigned int& received, bool wait);

  // ---- Analog front end: calibration blocks, input range, bias ----
  int ReadInputRangeCalibration();
  int ReadAdjustableBiasCalibration();
  int ReadZYN721DCCalibration();
  int SetInputRange(unsigned int channel, float range, float* actual) override;
  int GetInputRange(unsigned int channel, float* range) override;
  int SetAdjustableBias(unsigned int channel, int bias) override;
  int GetAdjustableBias(unsigned int channel, int* bias) override;
  int SetBiasDACPercentage(unsigned int channel, float percent) override;
  int GetCalibratedInputImpedance(unsigned int channel, float* ohms) override;

  // ---- Attenuator board and the DC variant's calibration ----
  int InitZYNATT();
  int WriteZYNATTState();
  int WriteZYNATTStateManual(unsigned int channel, unsigned int f7, unsigned int f6, unsigned int f5,
                             unsigned int f4, unsigned int f3, unsigned int f2, unsigned int f1,
                             unsigned int f0) override;
  int DisconnectInputs(unsigned int mask) override;
  int ResetCalibrationStateZYN721DC() override;
  int SetCalibrationModeZYN721DC(unsigned int mode) override;
  int RunCalibrationZYN721DC(unsigned int type) override;
  int MeasureInputOffset(unsigned int channel, int* offset) override;
  int SetOffsetCompensationDAC(unsigned int dac, unsigned int code) override;

  // ---- Waveform averaging ----
  int WaveformAveragingSetup(unsigned int nof_waveforms, unsigned int nof_samples, unsigned int pretrig_samples,
                             unsigned int holdoff_samples, unsigned int flags) override;
  int WaveformAveragingArm() override;
  int WaveformAveragingDisarm() override;
  int WaveformAveragingStartReadout() override;
  int WaveformAveragingGetStatus(unsigned char* state, unsigned int* count_field,
                                 unsigned char* channel_bits) override;
  int WaveformAveragingShutdown() override;
  int WaveformAveragingGetWaveform(int* target) override;
  int WaveformAveragingParseDataStream(unsigned int nof_samples, int* stream, int** channel_buffers) override;
  int EnableWFATriggerCounter() override;
  int DisableWFATriggerCounter() override;
  int StartWFATriggerCounter() override;
  int SetWFANumberOfTriggers(unsigned int nof_triggers) override;

  // ---- Triggered streaming ----
  int HasTriggeredStreamingFunctionality() override;
  int TriggeredStreamingSetup(unsigned int nof_records, unsigned int samples_per_record, unsigned int pretrig_samples,
                              unsigned int holdoff_samples, unsigned char channel_mask) override;
  int SetTriggeredStreamingTotalNofRecords(unsigned int nof_records) override;
  int SetTriggeredStreamingHeaderRegister(char value) override;
  int SetTriggeredStreamingHeaderSerial(unsigned int value) override;
  int TriggeredStreamingArm() override;
  int TriggeredStreamingDisarm() override;
  int GetTriggeredStreamingHeaderSizeBytes() override { return 16; }
  int GetTriggeredStreamingRecordSizeBytes() override { return int(m_ts_record_bytes); }
  int TriggeredStreamingGetStatus(unsigned int* channels_flagged, unsigned int* bits_11_14,
                                  unsigned int* bits_2_5) override;
  int TriggeredStreamingGetNofRecordsCompleted(unsigned int channel_mask, unsigned int* nof_records) override;
  int ParseTriggeredStreamingHeader(void* header, unsigned long long* timestamp, unsigned int* channel,
                                    unsigned int* bits_4_7, int* bits_8_15, unsigned int* bits_16_31,
                                    unsigned int* word0) override;
  int GetTriggeredStreamingRecords(unsigned int nof_records, void** target_buffers, void* header_buffer,
                                   unsigned int* records_read) override;

protected:
  // Step 3 of the bring-up: this device's acquisition state, and the work
  // buffers (kept when a failed set-up is retried on the same object).
  void ResetAcquisitionState();
  bool Product(char const* name) const;
  bool Interleaved() const { return m_interleaving_mode != 0; }
  // ADC register access on SPI device 1 or 0 (3-byte words).
  bool AdcWrite(unsigned char chip, unsigned reg, unsigned value);
  bool AdcRead(unsigned char chip, unsigned reg, unsigned* value);
  bool AdcWriteBoth(unsigned reg, unsigned value); // chip 1, then chip 0
  bool WriteLvdsWords(const uint32_t (&words)[4]);
  bool CaptureReset();
  // Table mode of a KQP instance: the estimation mode remembered (when
  // asked) and switched off, and the table length confirmed.
  bool KqpEnterTableMode(unsigned char instance, unsigned* estimation, bool remember);
  bool KqpTableLength(unsigned char instance, unsigned command);
  int ADCCalibrationTransfer(unsigned char adc, unsigned short* words, bool write);
  int RealignAfterTransfer(bool transferred, bool write);
  int PllWriteFull(unsigned reg, unsigned value);
  int PllUpdate();
  // Calibrated input delays on all 100 bits and a deskew that succeeds.
  bool Aligned();
  bool Dividers(unsigned n, int r, unsigned* a, unsigned* b, unsigned* mode);
  bool ReferenceClock(int source, unsigned code);
  bool ExternalSampleClock();
  bool ApplyBitslip(unsigned word);
  void SlipPair(unsigned pair, int first, int second);
  bool AlignPair(const int16_t* const (&channels)[4], unsigned pair);
  bool WaitForRecord();
  bool DeskewRecord(bool board_order, const int16_t* (&channels)[4]);
  bool TimestampPasses(bool& restore, unsigned adc1, unsigned adc0);
  void LogEyeSearch(const zyn::gen6::EyeSearch& search);
  static const uint32_t kLvdsDefault[4];
  // Channel n as the board numbers it (5 - n with the USB flag).
  unsigned Physical(unsigned channel) const { return m_usb_flag ? 5 - channel : channel; }
  // A command of the processor protocol whose outcome is whether it was answered.
  bool Command(unsigned command, unsigned a, unsigned b, unsigned c);
  // Interleaving mode 1 uses channels 1 and 3, mode 2 channels 2 and 4.
  bool UnusedChannel(unsigned channel) const;
  bool WfaBit(unsigned bit, bool set);
  bool TrigSetupBit(unsigned bit, bool set);
  bool WfaFail(); // clears the stored averaging set-up
  void SetWfaLimits();
  bool BlockBytes(char const* tag, unsigned max, uint8_t* block, unsigned& bytes, char const* missing,
                  unsigned level);

  // Analog front end, per physical channel.
  static constexpr unsigned kMaxSteps = 256;
  float m_native_range[4] = {190.0f, 190.0f, 190.0f, 190.0f};
  unsigned m_nof_steps = 0;
  uint8_t m_step_code[kMaxSteps] = {};
  float m_step_gain[4][kMaxSteps] = {};
  float m_step_impedance[4][kMaxSteps] = {};
  float m_step_tcoeff[4][kMaxSteps] = {};
  float m_range_temperature = 50.0f;
  uint8_t m_att_state[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  unsigned m_att_step[4] = {};
  unsigned m_disconnect[4] = {};
  unsigned m_bias_mid[4] = {2048, 2048, 2048, 2048};
  float m_bias_slope[4] = {-1.33f, -1.33f, -1.33f, -1.33f};
  unsigned m_bias_default[4] = {};
  unsigned m_bias_tcoeff[4] = {};
  float m_bias_temperature = 50.0f;
  float m_loop_gain[4] = {};
  float m_offset_tcoeff[4] = {};
  uint16_t m_odac_code[4] = {};
  // Per interface channel.
  int m_user_bias[4] = {};
  float m_actual_range[4] = {};

  // Waveform averaging: the stored set-up and the limits of the firmware.
  unsigned m_wfa_flags = 0;
  unsigned m_wfa_length = 0;     // rounded samples per channel
  unsigned m_wfa_copy_bytes = 0; // the averaged record as the set-up sized it
  unsigned m_wfa_max_waveforms = 0x3FFFFFFF;
  unsigned m_wfa_max_cycles = 4096;

  // Triggered streaming.
  unsigned m_ts_header_factor = 1;
  unsigned m_ts_record_bytes = 0;
  unsigned m_ts_mask = 0;

  unsigned int m_option_code = 0;
  char m_option_text[256] = {};
  uint8_t m_adc_core_selector = 3;
  uint8_t* m_work[4] = {};
  int m_digital_gain[4] = {1024, 1024, 1024, 1024};
};

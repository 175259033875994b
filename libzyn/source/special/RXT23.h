// The RXT23 software-radio board: two ADC channels (each from two
// interleaved converter cores), two DACs fed by waveform generators that play
// segments from the DRAM area above the acquisition area, an AD9520 clock
// generator and the LVDS taps between converters and FPGA.
#pragma once

#include "gen56/ZYNV6.h"

#include <cstdint>

extern const regdef rb_rxt23[];

// One LVDS delay entry: port, line, first tap, second tap.
struct T_TAP {
  uint8_t port, line, first, second;
};

// A DAC register list ended by register 0xFF.
struct T_DAC {
  uint8_t reg, value;
};

class RXT23 : public ZYNV6 {
public:
  static constexpr unsigned kProductId = 27;
  static constexpr unsigned kRfProductId = 33;
  static constexpr unsigned kChannelBufferBytes = 0x40000;
  static constexpr unsigned kMaxSegments = 16384;
  static constexpr unsigned kKqpWords = 546;

  RXT23(HWIF* hwif, int variant);
  ~RXT23() override;

  void* GetPtrData(unsigned int channel) override;
  int SetDataFormat(unsigned int mode) override;
  int GetZYNType() override { return 23; }
  int GetNofChannels() override { return 2; }
  int GetDRAMPhysEndAddr(unsigned int* out) override;
  int GetLvlTrigChannel() override { return int(m_lt_mask); }
  int MultiRecordGetRecord(int record) override;
  int SetSampleDecimation(unsigned int factor) override;
  int GetSampleDecimation() override;
  int SetGainAndOffset(unsigned char channel, int gain, int offset) override;
  int GetGainAndOffset(unsigned char channel, int* gain, int* offset) override;
  int SetInterleavingIPCalibration(unsigned char instance, unsigned int* values) override;
  int GetInterleavingIPCalibration(unsigned char instance, unsigned int* values) override;
  char* GetCardOption() override { return m_card_option; }
  int EnableClockRefOut(unsigned int enable) override;
  int SetInternalTriggerFrequency(unsigned int frequency) override;
  int WaveformAveragingSetup(unsigned int nof_waveforms, unsigned int nof_samples, unsigned int nof_pretrig,
                             unsigned int nof_holdoff, unsigned int flags) override;
  int WaveformAveragingArm() override;
  int WaveformAveragingDisarm() override;
  int WaveformAveragingStartReadout() override;
  int WaveformAveragingGetWaveform(int* data) override;
  int WaveformAveragingGetStatus(unsigned char* status_0_1, unsigned int* count_16_31, unsigned char* ready) override;
  int WaveformAveragingShutdown() override;
  int WaveformAveragingParseDataStream(unsigned int nof_samples, int* stream, int** channels) override;
  int ResetOverheat() override;
  int SetDACOffsetVoltage(unsigned char dac, float volts) override;
  int AWGReset(unsigned int dac) override;
  int AWGmalloc(unsigned int dac, unsigned int l1, unsigned int l2, unsigned int l3, unsigned int l4) override;
  int AWGSegmentMalloc(unsigned int dac, unsigned int segment, unsigned int length, unsigned char reallocate) override;
  int AWGWriteSegment(unsigned int dac, unsigned int segment, unsigned int enable, unsigned int nof_laps,
                      unsigned int length, int* data) override;
  int AWGWriteSegments(unsigned int dac, unsigned int count, unsigned int* segments, unsigned int* nof_laps,
                       unsigned int* lengths, short** data) override;
  int AWGWritePlaylist(unsigned int dac, unsigned int count, unsigned int* segment, unsigned int* flags,
                       unsigned int* count_a, unsigned int* value_b, unsigned int* count_c,
                       unsigned int* trigger_choice, unsigned int* trigger_time, unsigned int* bit4_flag,
                       unsigned int* length_e, unsigned int* bit5_flag) override;
  int AWGWritePlaylistItem(unsigned int dac, unsigned int segment, unsigned int flags, unsigned int count_a,
                           unsigned int value_b, unsigned int count_c, unsigned int trigger_choice,
                           unsigned int trigger_time, unsigned int bit4_flag, unsigned int length_e,
                           unsigned int bit5_flag) override;
  int AWGPlaylistMode(unsigned int dac, unsigned int mode) override;
  int AWGEnableSegments(unsigned int dac, unsigned int segments) override;
  int AWGAutoRearm(unsigned int dac, unsigned int on) override;
  int AWGContinuous(unsigned int dac, unsigned int on) override;
  int AWGTrigMode(unsigned int dac, unsigned int mode) override;
  int AWGArm(unsigned int dac) override;
  int AWGDisarm(unsigned int dac) override;
  int AWGTrig(unsigned int which) override;
  int OffsetDACSpiWrite(unsigned char dac, unsigned int code) override;
  int DACSpiWrite(unsigned char dac, unsigned char address, unsigned char data) override;
  int DACSpiRead(unsigned char dac, unsigned char address, unsigned char* data) override;
  int AWGSetupTrigout(unsigned int dac, unsigned int p1, unsigned int p2, unsigned int p3, unsigned int p4) override;
  int AWGTrigoutArm(unsigned int dac) override;
  int AWGTrigoutDisarm(unsigned int dac) override;
  int AWGSetTriggerEnable(unsigned int dac, unsigned int mask) override;
  int AWGSetInterpolationFilter(unsigned int dac, unsigned char mode) override;
  int SetupDBS(unsigned char, unsigned int, int, int, int) override;
  int SetClockSource(int source) override;
  int SetPll(int n, int r, int, int) override;
  int GetAcquiredRecords() override;
  int GetLvlTrigLevel() override { return m_lt_level[0]; }
  int GetLvlTrigEdge() override { return m_lt_edge[0]; }
  uint64_t GetTrigTime() override;
  int GetProductVariant(unsigned int* out) override;
  int WriteToDataEP(unsigned int* data, unsigned int words) override;
  int ConfigureWfaDebugCounter(unsigned int a, unsigned int b, unsigned int c, unsigned int d, int e) override;
  int WfaSetup(unsigned int nof_waveforms, unsigned int nof_samples, unsigned int nof_pretrig, unsigned int nof_holdoff,
               unsigned int readout_wait, unsigned int trigger_mode, unsigned int trigger_edge,
               unsigned int nof_triggers, unsigned int arm_mode, unsigned int readout_mode,
               unsigned int acc_mode) override;
  int WfaArm() override;
  int WfaShutdown() override;
  int WfaGetStatus(unsigned int* status_0_1, unsigned int* status_2_3, unsigned int* overflow, unsigned int* status_8_9,
                   unsigned int* sync_error, unsigned int* count_16_31) override;
  int WfaGetWaveform() override;
  int WfaDisarm() override;
  int SetDACNyquistBand(unsigned int dac, unsigned int band) override;
  int Open() override;
  int ParseSampleData(unsigned int block, unsigned int offset, unsigned int index, unsigned int count) override;
  int ConfigureDeviceDefault() override;
  int ParseLevelTriggerVector() override;
  int SendLevelTriggerSetup(int* level, int* edge, int* reset_level, unsigned int channel) override;

  int ReadOptionFromDbEeprom();
  int ResetDataPathMuxesForIP() { return 1; }
  int Deskew() { return 1; }

  // ---- Clock ----
  int SetPllDefaults();
  int CalibratePll();
  int PllEnableADCClk();
  int PllDisableADCClk();
  int WriteTAPRegisterDelay(T_TAP entry, char const* tap_register, char const* control_register);
  int SetIdelays();
  int SetOdelays();
  int CalibrateIdelays();

  // ---- DACs ----
  void SetupDAC(unsigned char dac, const T_DAC* list);
  int ResetDAC(unsigned char dac);
  int SetupDACs();
  int SetupOffsetDACs();

  int SetMinAndMaxSaturation(unsigned char channel, int max, int min);

  // ---- Waveform averaging ----
  int WfaAccMode(unsigned int mode);
  int WfaSetTriggerMode(unsigned int mode);
  int WfaSetTriggerEdge(unsigned int edge);
  int WfaSetNumberOfTriggers(unsigned int n);
  int WfaSetArmMode(unsigned int mode);
  int WfaSetReadoutMode(unsigned int mode);
  int WfaSetReadoutWaitCycles(unsigned int n);
  unsigned int WfaFlags() const { return m_wfa_flags; }
  unsigned int WfaLength() const { return m_wfa_length; }

  // State the tests read.
  unsigned int AwgBase() const { return m_awg_base; }
  unsigned int AwgEnd() const { return m_awg_end; }
  unsigned int DramStart() const { return m_dram_start; }
  unsigned int DramEnd() const { return m_dram_end; }
  unsigned int SegmentStart(unsigned dac, unsigned segment) const { return m_segment_start[dac - 1][segment - 1]; }
  unsigned int SegmentEnd(unsigned dac, unsigned segment) const { return m_segment_end[dac - 1][segment - 1]; }
  unsigned int Variant() const { return m_variant; }

private:
  unsigned Revision() const { return m_com_fpga_revision; }
  void ReadOverrideFile();
  int ConfigureSteps();
  bool DacOk(unsigned dac) const { return dac == 1 || dac == 2; }
  // The generator register `name` (DAC 1's name) of a DAC.
  int AwgWrite(unsigned dac, char const* name, unsigned keep, unsigned value, unsigned offset = 0);
  int AwgBit(unsigned dac, unsigned bit, bool on);
  bool UsbRefusal();
  unsigned SegmentLimit() const;
  int PlaylistItem(unsigned dac, const unsigned* v, bool& sent);
  int PllWrite(unsigned reg, unsigned value) { return PllReg(reg, uint8_t(value), 0xFF); }
  int PllUpdate() { return PllWrite(0x232, 1); }
  int TriggerTapWord(unsigned word);
  int DacPoll(unsigned dac, unsigned reg);
  // Firmware from this revision on has the current averaging interface.
  bool WfaCurrent() const { return Revision() >= 25118; }
  int LegacyWfaSetup(unsigned int nof_waveforms, unsigned int nof_samples, unsigned int nof_pretrig,
                     unsigned int nof_holdoff, unsigned int flags);
  int LegacyWfaArm();
  int LegacyWfaGetWaveform(int* data);
  int WfaKeep(bool ok, unsigned int flags, unsigned int samples);
  int KqpAnnounceAndSize(unsigned char instance, unsigned int* saved, bool upload);
  char const* Name() const { return m_variant == 3 ? "RXT23TX" : "RXT23"; }

  uint8_t* m_channel_buffer[2] = {};
  char m_card_option[256] = {};
  unsigned int m_option_read = 0;
  unsigned int m_is_usb = 0;
  unsigned int m_wfa_flags = 0;
  unsigned int m_wfa_length = 0;
  unsigned int m_variant = 0;
  unsigned int m_segment_start[2][kMaxSegments] = {};
  unsigned int m_segment_end[2][kMaxSegments] = {};
  unsigned int m_awg_base = 0;
  unsigned int m_awg_end = 0;
  bool m_retry = false;
  bool m_configured = false;
  unsigned int m_decimation = 1;
  int m_triggered_channel = 0;
  unsigned int m_configured_dram_end = 0;
  unsigned int m_ip_timeout_override = 0;
};

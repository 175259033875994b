// The ZYN305 and ZYN504: one board design with two ADC chips behind an FPGA,
// 64 LVDS data bits, an AD9520 clock generator and SPI DACs and delay lines
// behind the board processor. The ZYN305 runs one channel (normal and AC
// variant); the ZYN504 two channels or, interleaved, one. What differs
// between them is a row of TwinModel; the procedures are shared.
#pragma once

#include "gen56/ZYNV6.h"

#include <cstdint>
#include <initializer_list>

extern const regdef rb_zyn305[];
extern const regdef rb_zyn504[];

struct TwinModel {
  int type;                      // GetZYNType
  char const* name;              // product name and message prefix
  char const* delay_tag;         // EEPROM tag of the delay-line table
  unsigned record_buffers;       // 0x20000 bytes each
  unsigned tap2_reset;           // LVDS_TAP_2_O_ADDR in the idelay reset chain
  bool compare_bit32;            // idelay pull compares bit 32 with bit 31
  unsigned records_revision;     // above it RECORDS_COLLECTED_ADDR counts records
  double trigger_clock_hz;       // internal trigger period base
  unsigned ext_tap_default;      // EXT_TRIG_TAP_O_ADDR of SetPllDefaults
  unsigned strobe_keep;          // keep mask of the EXT_TRIG_TAP strobe bits
  unsigned tap_scale[3];         // SetPll tap fields: round(scale / n)
  unsigned pll_attempts;
  unsigned adc_calibrate_pause_ms;
  unsigned adc1_register1;       // ADCInit register 1 of chip 1
  unsigned sync_attempts;        // ResetAndSyncADCs
};

class Gen6Twin : public ZYNV6 {
public:
  static constexpr unsigned kRecordBufferBytes = 0x20000;
  static constexpr unsigned kHeaderBytes = 32;

  Gen6Twin(const TwinModel& model, regdef const* bank, HWIF* hwif);
  ~Gen6Twin() override;

  const TwinModel& Model() const { return m_model; }

  int GetZYNType() override { return m_model.type; }
  void* GetPtrData(unsigned int channel) override;
  int EnableClockRefOut(unsigned int enable) override;
  int GetPPTStatus() override;
  int InitPPT() override;
  int SetPPTActive(unsigned int on) override;
  int SetPPTInitOffset(unsigned int offset) override;
  int SetPPTPeriod(unsigned int period) override;
  int SetPPTBurstMode(unsigned int on) override;
  int SetInternalTriggerFrequency(unsigned int hz) override;
  int ResetOverheat() override;
  int ADCCalibrate() override;
  int WriteSTARBDelay(unsigned int, unsigned int) override;
  int EnablePXIeTriggers(unsigned int, unsigned int) override;
  int EnablePXIeTrigout(unsigned int, unsigned int) override;
  int PXIeSoftwareTrigger() override;
  int SetPXIeTrigDirection(unsigned int, unsigned int) override;
  int SetupDBS(unsigned char, unsigned int, int, int, int) override;
  int SetClockFrequencyMode(int) override;
  int ADCReg(unsigned char reg, unsigned char chip, unsigned int value) override;
  int SetDelayLineValues(int target, unsigned int interpolate) override;
  int SetDelayLineValuesDirect(unsigned int a, unsigned int b) override;
  int SetClockSource(int source) override;
  int SetPll(int n, int r, int, int) override;
  int GetAcquiredRecords() override;
  uint64_t GetTrigTime() override;
  int SendLevelTriggerSetup(int* level, int* edge, int* reset, unsigned int mask) override;
  int Open() override;

  // ---- Capture interface ----
  bool CalibrateIdelays(bool (*grid)[32]);

  // ---- Clock, ADCs and the link check ----
  int ADCInit();
  int ADCTestPattern(int chip, unsigned char on);
  int ADCPowerDown(int down);
  int SetPllDefaults();
  int PllEnableADCClk();
  int PllDisableADCClk();
  int CalibratePll();
  int SetClockSource_internal(int source);
  int GetEQCoefficients(unsigned int address);
  virtual int LVDSSanityCheck() = 0;
  virtual int ResetAndSyncADCs(int calibrate_pll) = 0;
  virtual int SwitchDataFormat(unsigned char format) = 0;

  // The delay values of the EEPROM table for a target (false: no usable table).
  bool DelayTableValues(int target, bool interpolate, unsigned* a, unsigned* b);

  // The record buffer of a channel (1-based), null outside the model's.
  uint8_t* RecordBuffer(unsigned channel) const;

protected:
  // Open's step 4: this model's base state and record buffers (kept when
  // the same object is set up again).
  virtual void ResetAcquisitionState();
  // The model's ConfigureDeviceDefault steps after the bring-up checks.
  bool ReadyForOpen();
  bool ClockAndConverters(int pll_n);
  bool DelayLine(unsigned line, unsigned value);
  bool SpiBytes(unsigned char device, std::initializer_list<unsigned> bytes);
  bool StrobeExtTrigTap();
  bool WriteExtTrigTaps(unsigned value);
  int PllWrite(unsigned reg, unsigned value) { return PllReg(reg, uint8_t(value), 0xFF); }
  int PllUpdate() { return PllWrite(0x232, 1); }
  bool IsProduct(char const* name) const;
  // The start-up chain shared by both models' ResetAndSyncADCs.
  bool StartConverters(int calibrate_pll);
  int CalibratedBits();
  // The link check's test record has come (false: recorded).
  bool TestRecord(bool all);
  // The record-status check of a record read: multi-record mode and the record acquired.
  bool RecordAcquired(int record);
  // The test record of the link check against pattern E from `start` on;
  // 0 without a boundary, -1 on a mismatch, 1 when it matches.
  int MatchPattern(const uint8_t* data, unsigned bytes, bool inverted) const;
  void Fail(unsigned code, int line, char const* function);
  void NotSupported(char const* function, int line);

  const TwinModel& m_model;
  uint8_t* m_records[2] = {};
  bool m_configured = false;
};

class ZYN305 : public Gen6Twin {
public:
  static constexpr unsigned int kProductId = 14;
  explicit ZYN305(HWIF* hwif);
  ~ZYN305() override { EndReads(); }

  int GetNofChannels() override { return 1; }
  int SetDataFormat(unsigned int format) override;
  int MultiRecordGetRecord(int record) override;
  int HasTrigHardware(unsigned int type) override;
  int HasVariableTrigThreshold(unsigned int type) override;
  int HasAdjustableBias() override;
  int SetExtTrigThreshold(unsigned int trigger, double volts) override;
  int SetBiasDACPercentage(unsigned int channel, float percent) override;
  int SetAdjustableBias(unsigned int channel, int bias) override;
  int ParseSampleData(unsigned int cycle, unsigned int offset, unsigned int dest, unsigned int n) override;
  int ConfigureDeviceDefault() override;
  int ParseLevelTriggerVector() override { return DecodeLevelTriggerVector(); }
  int LVDSSanityCheck() override;
  int ResetAndSyncADCs(int calibrate_pll) override;
  int SwitchDataFormat(unsigned char format) override { return format != 0 ? 0 : 1; }

  int SetClockInputDelayLine(unsigned int value);
  int ReadAdjustableBiasCalibration();
  bool IsAC() const { return IsProduct("ZYN305AC"); }
  int BiasOffset() const { return m_bias_offset; }
  float BiasGain() const { return m_bias_gain; }

private:
  int m_bias_offset = 2035;
  float m_bias_gain = -0.077f;
};

class ZYN504 : public Gen6Twin {
public:
  static constexpr unsigned int kProductId = 30;
  explicit ZYN504(HWIF* hwif);
  ~ZYN504() override { EndReads(); }

  int GetNofChannels() override { return m_words_per_cycle == 8 ? 1 : 2; }
  int SetDataFormat(unsigned int format) override;
  int GetLvlTrigChannel() override { return int(m_lt_mask); }
  int MultiRecordGetRecord(int record) override;
  int SetInterleavingMode(char mode) override;
  char* GetCardOption() override { return m_card_option; }
  int HasTrigHardware(unsigned int type) override;
  int SetTestPatternMode(int mode) override;
  int MultiRecordGetRecordInternal(int record, unsigned int offset, unsigned char restart, unsigned int,
                                   unsigned int* delivered) override;
  int ParseSampleData(unsigned int cycle, unsigned int offset, unsigned int dest, unsigned int n) override;
  int ConfigureDeviceDefault() override;
  unsigned int AdaptChannelsMaskToInterleavingMode(unsigned int mask) override { return mask; }
  int LVDSSanityCheck() override;
  int ResetAndSyncADCs(int calibrate_pll) override;
  int SwitchDataFormat(unsigned char format) override;

  int SetCommonDelayLineValue(unsigned int value);
  int SetBarrelShiftDelay(unsigned int a, unsigned int b);
  int SetInterleavingModeInternal(bool interleave, bool relay);
  int ReadOptionFromDbEeprom();
  bool DOption() const { return m_d_option != 0; }
  unsigned InterleaveFactor() const { return m_words_per_cycle; }

protected:
  void ResetAcquisitionState() override;

private:
  // The trigger bits of a header and the position they give (false: none).
  bool TriggerPosition(const uint32_t (&w)[8], unsigned* sub, unsigned* sample_offset);

  int m_d_option = 0;
  char m_card_option[256] = {};
};

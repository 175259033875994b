// The four-channel 12-bit Gen6 digitizer: two dual-channel ADC chips on
// SPI 1 and 0, an LVDS capture interface, two KQP interleaving cores that
// pair the channels into two at twice the rate, and a USB flag that reverses
// the board's channel order on USB transports.
#pragma once

#include "gen5/ZYNV6.h"

#include <cstdint>

namespace zyn {
namespace gen6 {
struct EyeSearch;
}
} // namespace zyn

// The daughter-board options and what each one sets up.
struct Zyn721Option {
  char const* prefix;        // leading characters of the option text
  unsigned prefix_length;    // how many of them must match
  unsigned code;             // the option code
  unsigned pll_n;            // N of the bring-up's SetPll
  unsigned interleaving;     // the bring-up's interleaving mode (0: none)
  bool external_clock;       // the bring-up selects clock source 2
  uint64_t trigger_base_hz;  // base rate of the internal trigger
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

  unsigned int m_option_code = 0;
  char m_option_text[256] = {};
  uint8_t m_adc_core_selector = 3;
  uint8_t* m_work[4] = {};
  int m_digital_gain[4] = {1024, 1024, 1024, 1024};
};

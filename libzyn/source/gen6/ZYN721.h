// The four-channel 12-bit Gen6 digitizer: two dual-channel ADC chips on
// SPI 1 and 0, an LVDS capture interface, two KQP interleaving cores that
// pair the channels into two at twice the rate, and a USB flag that reverses
// the board's channel order on USB transports.
#pragma once

#include "gen5/ZYNV6.h"

#include <cstdint>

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

  int ReadOptionFromDbEeprom();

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

  unsigned int m_option_code = 0;
  char m_option_text[256] = {};
  uint8_t m_adc_core_selector = 3;
  uint8_t* m_work[4] = {};
  int m_digital_gain[4] = {1024, 1024, 1024, 1024};
};

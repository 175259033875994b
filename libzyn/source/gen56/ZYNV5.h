// The generation base of the Gen5 digitizers: a communication FPGA and an
// algorithm FPGA, the board EEPROM at 0x50.
#pragma once

#include "gen56/ZYNGen5_6.h"

class ZYNV5 : public ZYNGen5_6 {
public:
  ZYNV5(regdef const* bank, HWIF* hwif);

  int GetNofFPGAs() override;
  int GetProductFamily(unsigned int* family) override;
  int GetDRAMPhysEndAddr(unsigned int* end) override;
  int WriteAlgoRegister(unsigned int address, unsigned int keep_mask, unsigned int value) override;
  int ReadAlgoRegister(unsigned int address) override;

  // Booting between the bootloader (flash address 0) and the application.
  int IsBootloader() override;
  int BootZynFromFlash(unsigned int address) override;
  int ReBootZYNFromFlash(unsigned int image) override;
  int BootZynFromBootloader();

  // Identity and status.
  int GetFPGATempGrade(unsigned int fpga, char* grade) override;
  int GetFPGASpeedGrade(unsigned int fpga, unsigned int* grade) override;
  int GetFPGApart(unsigned int fpga, char* part) override;
  int GetOverflow() override;
  int GetPllFreqDivider() override;
  void* GetMultiRecordHeader() override;
  int GetExternalClockReferenceStatus(unsigned int* present) override;
  int GetTriggerInformation() override;
  int GetAcquiredRecords() override;
  int USBReConnect() override;
  int SetFanControl(unsigned int value) override;
  int SetTestPatternMode(int mode) override;
  int SetTestPatternConstant(int value) override;
  int SetExternalTriggerDelay(unsigned char delay) override;
  int SendLongProcessorCommand(unsigned int cmd, unsigned int a, unsigned int b, unsigned int c) override;
  int Blink() override;
  int WriteUserRegister(int target, unsigned int reg, unsigned int keep_mask, unsigned int value,
                        unsigned int* readback) override;
  int ReadUserRegister(int target, unsigned int reg, unsigned int* value) override;
  // 1 when the EEPROM's product name starts with the model's name.
  int CheckProductName(char const* name);

  // The clock chip behind registers 23 and 24.
  int SetClockFrequencyMode(int mode) override;
  int SetPllFreqDivider(int divider) override;

  // Averaging and triggered-streaming words into channel buffers.
  int WaveformAveragingParseDataStream(unsigned int count, int* source, int** channels) override;
  int TriggeredStreamingParseDataStream(unsigned int count, int* source, int** channels) override;

  // One page of a record per call (a new record starts at its trigger).
  int MultiRecordGetRecordInternal(int record, unsigned int offset, unsigned char restart, unsigned int,
                                   unsigned int* samples) override;

  // On-board waveform averaging (the ZYN509 adds its own set-up and readout).
  int WaveformAveragingSetup(unsigned int nof_waveforms, unsigned int nof_samples, unsigned int nof_pretrig_samples,
                             unsigned int nof_holdoff_samples, unsigned int flags) override;
  int WaveformAveragingArm() override;
  int WaveformAveragingDisarm() override;
  int WaveformAveragingStartReadout() override;
  int WaveformAveragingGetWaveform(int* sums) override;
  int WaveformAveragingGetStatus(unsigned char* status0, unsigned int* count, unsigned char* status1) override;
  int WaveformAveragingShutdown() override;

  unsigned int AlgRevision() const { return m_alg_fpga_revision; }
  unsigned int WfaFlags() const { return m_wfa_flags; }
  unsigned int WfaValueCount() const { return m_wfa_count; }

protected:
  static unsigned int MirrorBytes(unsigned int address);
  // The models' shared steps. OpenGen5 runs the bring-up after the model
  // allocated its buffers (buffers: they exist).
  int OpenGen5(char const* name, unsigned int words_per_cycle, unsigned int multirecord, bool buffers);
  int Gen5SetDataFormat(unsigned int format);
  int Gen5SetSampleSkip(unsigned int skip);
  int Gen5GetSampleSkip();
  int Gen5SetGainAndOffset(unsigned char channel, int gain, int offset);
  int Gen5GetGainAndOffset(unsigned char channel, int* gain, int* offset);
  bool Is14Bit();
  // Two-channel models: lanes A and B (the copy path for 16-bit samples to
  // 16-bit output), the level-trigger lanes, decimation and the AFE switch.
  int Gen5TwoChannelParse(unsigned int cycle_offset, unsigned int sub, unsigned int done, unsigned int limit,
                          bool copy_path);
  int Gen5SetLvlTrigChannel(int channel, int& stored);
  int Gen5SetSampleDecimation(unsigned int d);
  int Gen5GetSampleDecimation();
  int Gen5SetAfeSwitch(unsigned int afe);
  int Gen5GetAfeSwitch(unsigned char channel, unsigned char* state);
  // The skip code of the model; false for a skip it cannot take.
  bool SkipCode(unsigned int skip, unsigned int& code);
  // The factory gain and offset for a channel (1 or 2) on its current path.
  void FactoryCalibration(unsigned int channel, int& gain, int& offset);

  // Clock-bus transactions; false when a write failed.
  bool ClockBusRead(unsigned int& word);
  bool ClockBusWrite(unsigned int word);
  bool ClockBusClose();
  bool ClockBusPoll(unsigned int& word);
  int ParseStream(unsigned int words, int* source, int** channels);
  // The Gen5 record header at the data pointer: trigger position, time and
  // the page the trigger fell in; false for a page outside the record.
  bool ReadRecordHeader(unsigned int offset, unsigned int& page);

  // Averaging: what differs between the models.
  struct WfaModel {
    unsigned int samples_per_cycle; // 4 on the one-channel models, 2 on the others
    unsigned int pretrig_offset;    // cycles added to the pretrigger
    bool two_channels;              // one-channel flags 0x100/0x200, control bits 6 and 7
    unsigned int wait_long;         // readout wait of flag 0x10
    unsigned int wait_short;        // readout wait of flag 0x04
  };
  WfaModel Wfa();
  unsigned int WfaReadoutWait(unsigned int flags);
  // The value count and transfer bytes of a set-up; false beyond 32 bits.
  bool WfaSizes(uint64_t cycles, bool one_channel, unsigned int& count, unsigned int& bytes);
  int WfaBadSetup();
  // Stores the set-up's outcome (flags and count 0 after a failure).
  int WfaStore(bool ok, unsigned int flags, unsigned int count);
  int WfaBit(unsigned int bit, bool set) { return WriteAlgoRegister(0x2C00, ~(1u << bit), set ? 1u << bit : 0); }
  int TrigSetupBit(unsigned int bit, bool set) {
    return WriteNamed("TRIG_SETUP_ADDR", ~(1u << bit), set ? 1u << bit : 0);
  }
  // Copies the value count of sums from the transfer just received; false
  // when the transfer holds fewer bytes.
  bool WfaCopy(void* sums);
  bool WfaComplete();

  unsigned int m_wfa_flags = 0;
  unsigned int m_wfa_count = 0;
  unsigned int m_alg_fpga_revision = 0;
  float m_base_clock_mhz = 0.0f;
  uint8_t m_clock_index = 0;
};

// What the ZYN21 boards and the EV12AS350 evaluation module share over the
// Gen7 device base: the six board DACs, the I2C sensors and fan, the main-
// and daughter-board EEPROMs with the board identity, the external
// reference record, and forwarders to the DBS and MVR modules. Each board
// says how many channels its analog side has.
#pragma once

#include "gen7/ZYNGen7.h"

class ZYN21Common : public ZYNGen7 {
public:
  // Where the PCIe and USB 3 transports find the board's DMA engine.
  static constexpr unsigned int kXdmaBase = 0x200000;

  int SetDACPercentage(unsigned int chip, unsigned int output, float percent) override;
  int SetExtTrigThreshold(unsigned int input, double volts) override;
  int SetBiasDACPercentage(unsigned int channel, float percent) override;
  int GetAdjustableBias(unsigned int channel, int* code) override;
  int SetFanControl(unsigned int mode) override;
  int MeasureInputOffset(unsigned int channel, int* offset) override;
  int SetOffsetCompensationDAC(unsigned int channel, unsigned int code) override;
  int SetOvervoltageProtection(unsigned int on) override;
  int GetTemperature(unsigned int sensor) override;
  int GetTemperatureFloat(unsigned int sensor, float* celsius) override;
  int ReadEEPROM(unsigned int address) override;
  int ReadEEPROMDB(unsigned int address) override;
  int ReadEEPROM(unsigned int address, unsigned int) override { return ReadEEPROM(address); }
  int WriteEEPROM(unsigned int address, unsigned int byte, unsigned int guard) override;
  int WriteEEPROMDB(unsigned int address, unsigned int byte, unsigned int guard) override;
  int WriteEEPROM(unsigned int address, unsigned int byte, unsigned int guard, unsigned int) override {
    return WriteEEPROM(address, byte, guard);
  }
  int GetClockSource() override { return m_clock_source; }
  char* GetBoardSerialNumber() override;
  char* GetBoardProductName() override;
  int SetupDBS(unsigned char instance, unsigned int bypass, int target, int lower, int upper) override;
  int GetNofDBSInstances(unsigned int* count) override;
  int MVRSetupWFA(unsigned int record_length, unsigned int pretrig, unsigned int holdoff, unsigned int accumulations,
                  unsigned int repeats) override;
  int MVRSetupWFAAdvanced(unsigned int a1, unsigned int a2, unsigned int a3, unsigned int a4, unsigned int a5,
                          unsigned int a6, unsigned int a7, unsigned int a8) override;
  int MVRSetupThreshold(unsigned int channel, int threshold, int baseline, unsigned int negative,
                        unsigned int bypass) override;
  int MVRSetThresholdFilter(unsigned int channel, unsigned int* coefficients) override;
  int MVRSetupTestPattern(unsigned int word1, unsigned int word2) override;
  int MVREnableTestPattern(unsigned int enable) override;
  int MVRGetWFAStatus(unsigned int* progress, unsigned int* records_collected, unsigned int* stream_status,
                      unsigned int* wfa_status) override;
  int MVRStartWFA(void** target_buffers, unsigned char channel_mask, unsigned int blocking) override;
  int MVRStopWFA() override;
  int MVRWaitForWFACompletion() override;
  int MVRWaitForWFABuffer(unsigned int channel, void** buffer, int timeout_ms) override;
  int MVRRegisterWFABuffer(unsigned int channel, void* buffer) override;
  int ConfigureDeviceClosed() override { return 1; }

  using ZYNGen7::SetExternalReferenceFrequency;
  int SetDACDefaults();
  int SetDACVoltage(unsigned int chip, unsigned int output, float volts);
  int SetExternalReferenceFrequency(double hz);
  int SetUserLED(bool on);
  int MeasureCurrent(unsigned int sensor, float* amperes);

  double ExternalReferenceFrequency() const { return m_external_reference_hz; }

protected:
  // Builds the base and sets up both EEPROM objects.
  explicit ZYN21Common(HWIF* transport);

  // The channels of the analog side: the range of the channel checks and
  // the last channel, the one the second ADC serves.
  virtual int AnalogChannels() = 0;
  bool TwoAdcs() { return m_ee_main->GetNofADCs() >= 2; }
  // The bias DAC of a channel; 0 (logged) for a channel without one.
  unsigned int BiasChip(unsigned int channel);
  // The current, voltage and temperature lines that end a bring-up.
  void BoardReport();
  int WriteI2c(unsigned int bus, unsigned int address, unsigned int count, unsigned int data);
  // What a Get reports for a core of the board's ADCs: the gain-and-offset
  // module's values (raw, 1024 = unity) or the stored user gain and offset.
  // -1 with the core-number error for a core outside them; else 1 when both
  // module reads succeed, 0 otherwise.
  int ReportGainAndOffset(unsigned int core, bool raw, int* gain, int* offset);
  // Source, edges and pulser of a trigger output for the modes below
  // nof_modes of the output-mode table, the pulser length as given.
  static constexpr unsigned int kTriggerOutputModes = 10;
  bool ApplyTriggerOutputMode(int port, unsigned int mode, unsigned int pulser_length, unsigned int nof_modes);

  int m_clock_source = 0;
  double m_external_reference_hz = 0;
};

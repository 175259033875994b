// The evaluation module of the EV12AS350 ADC: the ZYN21 board's analog side,
// sensors and EEPROMs, with an EV12AS350 converter clocked by an LMX2592
// synthesizer. Its channel count is the firmware's.
#pragma once

#include "gen7/ZYN21Common.h"

class EV12AS350_EVM : public ZYN21Common {
public:
  static constexpr unsigned int kProductId = 34;
  // The per-channel bias codes and per-core gains hold this many entries.
  static constexpr unsigned int kMaxChannels = 4;
  static constexpr unsigned int kMaxSamplesPerRecord = 65536;

  explicit EV12AS350_EVM(HWIF* transport);
  ~EV12AS350_EVM() override;

  int GetZYNType() override { return 515; }
  int GetNofChannels() override;
  int SetGainAndOffset(unsigned char core, int gain, int offset) override;
  int GetGainAndOffset(unsigned char core, int* gain, int* offset) override;
  int EnableClockRefOut(unsigned int on) override;
  int SendIPCommand(unsigned int ip, unsigned int command, unsigned int a, unsigned int b, unsigned int* out) override;
  int SetAdjustableBias(unsigned int channel, int code) override;
  int SetClockSource(int source) override;
  int SetClockFrequencyMode(int mode) override;
  int WriteRegister(unsigned int address, unsigned int mask, unsigned int data) override;
  int GetMaxNofSamplesFromNofRecords(unsigned int nof_records, unsigned int* out) override;
  int SetConfigurationTrig(unsigned int mode, unsigned int pulse_length, unsigned int invert) override;
  int SpiSend(unsigned char address, char const* data, unsigned char length, unsigned int, unsigned int*) override;
  int HasFeature(char const* name) override;
  int PDSetupTriggerCoincidence(unsigned int channel, unsigned int window, unsigned int mask) override;

  int ConfigureDeviceDefault() override;
  int GetClockSystemStatus(ZYNClockSystemStatus& status) override;

  int UpdateClocking();
  using ZYNGen7::ReadRegister;
  int ReadRegister(unsigned int address, unsigned int* out);

private:
  int AnalogChannels() override { return GetNofChannels(); }
};

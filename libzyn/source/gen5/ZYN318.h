// The ZYN318: one 12-bit channel on two interleaved lanes, with an
// interleaving-correction IP in the algorithm FPGA.
#pragma once

#include "gen56/ZYNV5.h"

class ZYN318 : public ZYNV5 {
public:
  static constexpr unsigned int kProductId = 5;
  static constexpr unsigned int kSampleBufferSamples = 131072;

  explicit ZYN318(HWIF* hwif);
  ~ZYN318() override;

  int Open() override;
  int ConfigureDeviceDefault() override;
  int GetZYNType() override { return 318; }
  int GetNofChannels() override { return 1; }

  void* GetPtrData(unsigned int channel) override;
  int SetDataFormat(unsigned int format) override;
  int ParseSampleData(unsigned int cycle_offset, unsigned int sub, unsigned int done, unsigned int limit) override;
  int MultiRecordGetRecord(int record) override;

  int SetLvlTrigChannel(int channel) override;
  int SetAlgoNyquistBand(unsigned int band) override;
  int SetAlgoStatus(int status) override;
  int SetSampleSkip(unsigned int skip) override;
  int GetSampleSkip() override;
  int SetGainAndOffset(unsigned char channel, int gain, int offset) override;
  int GetGainAndOffset(unsigned char channel, int* gain, int* offset) override;

  using ZYNGen5_6::SendIPCommand;
  int SendIPCommand(unsigned char ip, unsigned char command, unsigned int value1, unsigned int value2,
                    unsigned int* answer) override;
  int SetInterleavingIPEstimationMode(unsigned char ip, unsigned int mode) override;
  int GetInterleavingIPEstimationMode(unsigned char ip, unsigned int* mode) override;
  int SetInterleavingIPBypassMode(unsigned char ip, unsigned int bypass) override;
  int GetInterleavingIPBypassMode(unsigned char ip, unsigned int* bypass) override;
  int SetInterleavingIPCalibration(unsigned char ip, unsigned int* values) override;
  int GetInterleavingIPCalibration(unsigned char ip, unsigned int* values) override;
  int ResetInterleavingIP(unsigned char ip) override;
  int SetInterleavingIPFrequencyCalibrationMode(unsigned char ip, unsigned int mode) override;
  int GetInterleavingIPFrequencyCalibrationMode(unsigned char ip, unsigned int* mode) override;

protected:
  // The default configuration of both one-channel models (the ZYN326
  // applies its user gains and resets its IP before the last steps).
  int ConfigureOneChannel(int reset_value, bool reapply_gain_and_reset);
  // The model's one IP (the ip argument is ignored).
  int Ip(unsigned char command, unsigned int value1, unsigned int value2, unsigned int* answer);
  int TableTransfer(unsigned char ip, unsigned int* values, bool upload);
  bool NewIpCommands() const;
  int32_t* m_samples = nullptr;
};

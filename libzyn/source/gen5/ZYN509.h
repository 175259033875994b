// The ZYN509: two 14-bit channels as on the ZYN517, with 16-bit samples
// copied straight through, synchronised sample skip and a DC-coupled
// ("-DCLN") variant.
#pragma once

#include "gen5/ZYN517.h"

class ZYN509 : public ZYN517 {
public:
  static constexpr unsigned int kProductId = 1;

  explicit ZYN509(HWIF* hwif) : ZYN517(hwif) {}
  ~ZYN509() override { EndReads(); }

  int Open() override;
  int ConfigureDeviceDefault() override;
  int GetZYNType() override { return 509; }
  int ParseSampleData(unsigned int cycle_offset, unsigned int sub, unsigned int done, unsigned int limit) override {
    return Gen5TwoChannelParse(cycle_offset, sub, done, limit, true);
  }
  // Bit 31 asks for the skip to be synchronised on the board.
  int SetSampleSkip(unsigned int skip) override;
  int SetAfeSwitch(unsigned int afe) override;

  // Averaging with the transport's sample steps, and triggered streaming on it.
  int WaveformAveragingSetup(unsigned int nof_waveforms, unsigned int nof_samples, unsigned int nof_pretrig_samples,
                             unsigned int nof_holdoff_samples, unsigned int flags) override;
  int WaveformAveragingGetWaveform(int* sums) override;
  int TriggeredStreamingSetupV5(unsigned int nof_samples, unsigned int nof_pretrig_samples,
                                unsigned int nof_holdoff_samples, unsigned int flags) override;
  int TriggeredStreamingOneChannelSetup(unsigned int nof_samples, unsigned int nof_pretrig_samples,
                                        unsigned int nof_holdoff_samples, unsigned int mode, unsigned int wait_mode,
                                        unsigned int channel) override;
  int TriggeredStreamingArmV5() override { return WaveformAveragingArm(); }
  int TriggeredStreamingDisarmV5() override { return WaveformAveragingDisarm(); }
  int TriggeredStreamingShutdownV5() override { return WaveformAveragingShutdown(); }
  int TriggeredStreamingGetStatusV5(unsigned char* status0, unsigned int* count, unsigned char* status1) override {
    return WaveformAveragingGetStatus(status0, count, status1);
  }
  int TriggeredStreamingGetWaveformV5(short* data) override;
  int PacketStreamingSetup(unsigned int nof_samples, unsigned int nof_pretrig_samples,
                           unsigned int nof_holdoff_samples) override;
  int PacketStreamingArm() override;
  int PacketStreamingDisarm() override;

  // Internal trigger, debug counter, FPGA reboots.
  int GetComFlashEnableBit() override;
  int SetInternalTriggerFrequency(unsigned int frequency) override;
  int EnableInternalTriggerCounts() override;
  int DisableInternalTriggerCounts() override;
  int ClearInternalTriggerCounts() override;
  int SetInternalTriggerCounts(unsigned int counts) override;
  int ConfigureDebugCounter(unsigned int a, unsigned int b, unsigned int c, int d) override;
  int RebootALGFPGAFromPrimaryImage() override;
  int RebootCOMFPGAFromSecondaryImage(unsigned int pci_handle, unsigned int image) override;

private:
  bool PacketStreamingRevision(char const* function);
  // The averaging readout into 32-bit words at sums.
  int Readout(void* sums);
  bool ReconnectUsb(bool first_try, int& result);
  int Configure();
};

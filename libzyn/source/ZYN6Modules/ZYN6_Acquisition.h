// Driver of the ZYN6 acquisition module (the design it shares with the Gen7
// drivers is told with those). Values are 64-bit so that -1 can mean
// infinite.
#pragma once

#include "GenericModules/GenMod_Acquisition.h"

class ZYN6_Acquisition : public AcquisitionModule {
public:
  ZYN6_Acquisition(GenMod_Register* reg, ZYNTraceLogger* logger) : AcquisitionModule(reg, logger, acq::kZYN6) {}
  int SetParameters(unsigned int nof_channels, unsigned int parallel_samples);
  int EnableAutoRearm(unsigned int channel, bool on);
  int EnableInfiniteNumberOfRecords(unsigned int channel, bool on);
  int EnableInfiniteRecordLength(unsigned int channel, bool on);
  int ValidateRecordLength(unsigned int channel, long length, bool multiple);
  int SetRecordLength(unsigned int channel, long length, bool multiple);
  int ValidateNumberOfRecords(unsigned int channel, long records);
  int SetNumberOfRecords(unsigned int channel, long records);
  int ValidateTriggerDelay(unsigned int channel, long delay);
  int SetTriggerDelay(unsigned int channel, long delay);
  int SetPretrigRearmCycles(unsigned int channel, unsigned int cycles);
  int GetAcquiredRecords(unsigned int channel, long& records);
  int GetStatus(unsigned int channel, unsigned int* status);
  int GetDebugEventCounters(unsigned int channel, unsigned int* low, unsigned int* high);
  int GetRecordLength(unsigned int channel, long& length);
  int GetNumberOfRecords(unsigned int channel, long& records);
  int GetTriggerDelay(unsigned int channel, long& delay);
  int Reset();

private:
  bool CheckChannel(const char* function, int line, unsigned int channel);
  // The value register, then its update strobe 0 then 1.
  int Update(int row, unsigned int channel, unsigned int strobe_bit, unsigned int value);
  int Strobe(unsigned int channel, unsigned int bit);

  unsigned int m_parallel = 0;
  std::array<long, zyn::kAcquisitionMaxChannels> m_length{};
  std::array<long, zyn::kAcquisitionMaxChannels> m_nof_records{};
  std::array<long, zyn::kAcquisitionMaxChannels> m_trigger_delay{};
};

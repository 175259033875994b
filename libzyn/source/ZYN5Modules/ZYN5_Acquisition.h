// Driver of the ZYN5 acquisition module (the design it shares with the Gen7
// drivers is told with those).
#pragma once

#include "GenericModules/GenMod_Acquisition.h"

// Adds sample-to-word conversion and firmware version handling to the common acquisition driver.
// The using lines make the base getters part of this class's public interface.
class ZYN5_Acquisition : public AcquisitionModule {
public:
  ZYN5_Acquisition(GenMod_Register* reg, ZYNTraceLogger* logger);
  // Keeps the caller's array, one parallel-sample count per channel.
  int SetParameters(unsigned int nof_channels, const unsigned int* parallel_samples);
  int SetTriggerEdge(unsigned int channel, unsigned int edge);
  int SetTriggerDelay(unsigned int channel, unsigned int delay);
  int EnableInfiniteNumberOfRecords(unsigned int channel, bool on);
  int SetNumberOfRecords(unsigned int channel, unsigned int records);
  int SetVariableLength(unsigned int channel, unsigned int value);
  int SetTriggerCombining(unsigned int channel, unsigned int value);
  int EnableInfiniteRecordLength(unsigned int channel, bool on);
  int SetRecordLength(unsigned int channel, unsigned int length);
  // Call it after SetParameters, which resets the divisors to the full parallel count.
  int SetDataFormat(unsigned int channel, unsigned int format);
  int GetInfiniteRecordLengthEnabled(unsigned int channel, bool& on);
  int GetInfiniteNumberOfRecordsEnabled(unsigned int channel, bool& on);
  using AcquisitionModule::GetAcquiredRecords;
  using AcquisitionModule::GetNumberOfRecords;
  using AcquisitionModule::GetRecordLength;
  using AcquisitionModule::GetTriggerDelay;
  // Answers from the cached value without reading a register; a null pointer is accepted and only
  // the channel is checked.
  int GetVariableLength(unsigned int channel, unsigned int* value);
  int GetEventCounters(unsigned int* a, unsigned int* b, unsigned int* d);
  int Debug();
  int Reset();

private:
  // Borrowed, not copied: SetDataFormat reads it again on each valid call, so the array must
  // outlive its use here.
  const unsigned int* m_parallel = nullptr;
  // Samples per hardware word, at index channel - 1. Zero makes the computed word counts zero.
  std::array<unsigned int, zyn::kAcquisitionMaxChannels> m_divisor{};
  std::array<unsigned int, zyn::kAcquisitionMaxChannels> m_variable_length{};
};

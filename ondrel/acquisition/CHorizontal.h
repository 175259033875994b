// Bag "Horizontal": the time axis of an acquisition. Keeps the record's time
// and sample count consistent with the sampling rate, within the board's
// steps, and limits the record length by the memory that the enabled
// channels and the records share.
#pragma once

#include "CAcqBag.h"
#include "ZYNdescriptor.h"

class CHWDefinition;

class CHorizontal : public CAcqBag {
public:
  CHorizontal(const ZYNdescriptor& descriptor, CHWDefinition* definitions);
  ~CHorizontal() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  void UpdateMemoryLimit();
  void UpdateRateRanges();
  void UpdateDelayRange();
  void UpdateStartStop();

  int m_DelayStep = 0;
  double m_MaxSamplingRate = 0.0;
  SPropertyDbl m_SamplingRate;
  SPropertyDbl m_AcquisitionTime;
  SPropertyInt64 m_NumSamples;
  SPropertyBool m_InfiniteNumRecords;
  SPropertyInt m_NumRecords;
  SPropertyDbl m_Delay;
  SPropertyInt64 m_DataMemory;
  SPropertyDbl m_Start;
  SPropertyDbl m_Stop;
  SPropertyInt m_NumAccumulations;
  int m_ModelCode = 0;
  int m_SampleSteps = 0;
  int m_MinSamples = 0;
  qint64 m_MaxSamples = 0;
  qint64 m_HWMemory = 0;
  bool m_bBusy = false;
  QString m_Firmware;
  bool m_bDownConverter = false;

private:
  bool IsAveragingFirmware() const;
  // One sample period of the current rate; 0 while the rate is 0, so that
  // a board without a rate never divides by it.
  double Period();
};

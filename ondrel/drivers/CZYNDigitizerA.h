// The driver of the digitizers set up through the library's classic
// functions, one call per setting: Setup applies only what changed since
// the last applied setup, block by block, and opens the multirecord
// acquisition; the records of every enabled channel come back in one read.
// Everything runs on the worker thread; Status is the base's.
#pragma once

#include "IZYNDigitizer.h"

#include <cstdint>

class CAcqBag;
class CChannel;
class CShortResult;

class CZYNDigitizerA : public IZYNDigitizer {
public:
  explicit CZYNDigitizerA(CDigitizer* digitizer);
  ~CZYNDigitizerA() override;

  int OnPropertyNotify(ISProperty&, int) override { return 0; }

  void Setup(bool* pbWaitAfterSetup, bool bSoftwareTriggerRequest, bool* pbApplyTriggerPeriod) override;
  void Arm() override;
  void OnTriggerTimeout() override;
  bool WaitForData(int triggerMode, TriggerTimeout* pTimeout, bool bUpdateDue) override;
  void GetMultiRecordDataFromHW() override;

  int TriggerMode() const { return m_TriggerMode; }
  double SamplingRate() const { return m_SamplingRate; }
  bool SoftwareTriggerForced() const { return m_bSoftwareTriggerForced; }
  // The slope of the next simulated record, shared by every classic driver.
  static int SimulatedStep();
  static void SetSimulatedStep(int step);

  // The channels one multirecord read can address (an 8-bit mask).
  static constexpr int kMaxHardwareChannels = 8;

private:
  // Setup's blocks (CZYNDigitizerASetup.cpp).
  void SetupBackplaneTriggerOutput(CAcqBag* trigger, bool outEnable, bool outEnableChanged);
  void SetupTrigOutput(CAcqBag* trigger, bool outEnable, bool outEnableChanged);
  void SetupSyncOutput(CAcqBag* trigger, bool outEnable, bool outEnableChanged);
  void SetupTriggerBlocking(CAcqBag* trigger);
  void SetupInternalTrigger(CAcqBag* trigger, bool* pbApplyTriggerPeriod);
  void SetupExternalTrigger(CAcqBag* trigger);
  void SetupBackplaneTrigger(CAcqBag* trigger);
  void SetupSyncTrigger(CAcqBag* trigger);
  void SetupClock(CAcqBag* clock);
  // False when the delay cannot be placed on the board's step.
  bool SetupHorizontal(CAcqBag* horizontal, int operatingMode, unsigned mask);
  void SetupOvervoltage(CAcqBag* digitizer);
  int FindChannelIndex(const QString& name) const;
  void SetupLevelTrigger(CAcqBag* trigger, bool bChannelChanged);
  void SetupTrigger(CAcqBag* trigger, bool bChannelChanged, bool* pbApplyTriggerPeriod);
  void SetupChannel(CChannel* channel, int ch, bool* pbWait);
  void SetupUserLogicFilter(CAcqBag* filter, int ch);
  void ApplyInternalHighLow(CAcqBag* trigger);
  // Ends every Setup while blocking is configured.
  void RearmTriggerBlocking(CAcqBag* trigger);
  void LogSkipped(const QString& name, const QString& why);
  // The setup failed: the worker sees the error state and error 1.
  void FailSetup();

  // The acquisition's steps (CZYNDigitizerAAcquisition.cpp).
  void FillSimulatedData();
  CChannel* Channel(int ch) const;
  CShortResult* Result(int ch) const;

  // The library is asked only with hardware and a control unit; in
  // simulator mode every call counts as failed (0) and is still logged.
  bool CanCall() const { return m_bHardware && m_pControlUnit != nullptr; }

  double m_SamplingRate = 0.0;
  int32_t m_TriggerMode = 0;
  bool m_bSoftwareTriggerForced = false;
};

// The driver of the digitizers configured through the library's parameter
// interface: a complete copy of the top-level parameter set is filled from
// the setup bags and handed over in one call; records come back through the
// library's record buffers. Setup and the acquisition steps run on the
// worker thread; Status on the GUI thread reads the atomic words only.
#pragma once

#include "IZYNDigitizer.h"

#include "acquisition/CHarkviewClient.h"

#include <ZYNApi.h>

#include <atomic>
#include <memory>
#include <vector>

class CAcqBag;
class CChannel;
class CShortResult;

class CZYNDigitizerB : public IZYNDigitizer {
public:
  explicit CZYNDigitizerB(CDigitizer* digitizer);
  ~CZYNDigitizerB() override;

  int OnPropertyNotify(ISProperty&, int) override { return 0; }

  void Setup(bool* pbWaitAfterSetup, bool bSoftwareTriggerRequest, bool* pbApplyTriggerPeriod) override;
  void Arm() override;
  void OnTriggerTimeout() override;
  bool WaitForData(int triggerMode, TriggerTimeout* pTimeout, bool bUpdateDue) override;
  void GetMultiRecordDataFromHW() override;
  void Stop() override;
  void Status(bool bUpdateDataRate) override;

  // The parameter sets as the driver last filled them.
  const ZYNParameters& Parameters() const { return m_ZynParams; }
  const ZYNClockSystemParameters& ClockParameters() const { return m_ClkSystem; }
  int ChannelState(int channel) const;
  bool SoftwareTriggerForced() const { return m_bSoftwareTriggerForced; }

  // The channels a parameter set can describe.
  static constexpr int kMaxChannels = 8;


private:
  // Setup's steps (CZYNDigitizerBSetup.cpp, CZYNDigitizerBFunctions.cpp).
  int SetupClockSystem();
  int ApplyQlevParameterFiles();
  bool SetupChannel(int ch, bool headersDue);
  void SetupQlevChannel(int ch);
  void SetupUserLogicFilter(int ch, CAcqBag* filter);
  bool SetupEventSources();
  void SetupFunctions();
  void SetupPulseGenerators(ISBag* functions);
  void SetupPatternGenerators(ISBag* functions);
  void SetupTimestampSynchronization(ISBag* functions);
  void SetupPorts();
  void FailSetup();
  // A source as the trigger and generator bags name it.
  static ZYNEventSource EventSourceOf(const QString& text);

  // The acquisition's steps (CZYNDigitizerBAcquisition.cpp).
  void FillSimulatedData();
  CChannel* Channel(int ch) const;
  CShortResult* Result(int ch) const;
  bool AllChannelsComplete() const;
  void ArmTimeout(TriggerTimeout* pTimeout);
  void LogStatus(bool bLog);

  // The library is asked only with hardware and a control unit; simulator
  // mode takes the outcome a successful call would give.
  bool CanCall() const { return m_bHardware && m_pControlUnit != nullptr; }
  void LogField(const char* path, int index, int64_t value);
  void LogFieldDbl(const char* path, int index, double value);

  std::unique_ptr<std::atomic<int>[]> m_ChannelState;
  std::vector<bool> m_InfiniteRecords;
  std::vector<int64_t> m_RecordsReceived;
  bool m_bSoftwareTriggerForced = false;
  bool m_bLastSoftwareTriggerRequest = false;
  bool m_bSingleRecordMode = false;
  ISBag* m_pRoot = nullptr;
  ZYNParameters m_ZynParams{};
  ZYNClockSystemParameters m_ClkSystem{};
  CHarkviewEventTable m_TraceEvents;

  // The slope of the simulated ramps, shared by every driver of the class.
  static int s_SimulatedStep;
};

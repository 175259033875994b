// The acquisition controller, bag "Acquisition": the user's acquisition
// actions, the state machine on a 10 ms tick, the digitizer bags below it
// and the worker thread that makes every library call. It reaches the worker
// only through signals and never waits for a worker that is busy: the
// requests it sends while an acquisition may run are queued, and the two
// blocking ones (interface check, driver rebuild) go only to an idle worker.
#pragma once

#include "AcqTypes.h"
#include "CDeviceInventory.h"
#include "CHWDefinition.h"
#include "CHarkviewClient.h"
#include "ZYNdescriptor.h"

#include <Pellory.h>

#include <QObject>
#include <QTimer>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CDigitizer;
class CZYNWorker;
class QDialog;
class QLabel;
class QThread;

class CAcquisition : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  // Without its own thread the worker stays unconnected in the caller's
  // thread, for a harness that drives it.
  explicit CAcquisition(QObject* parent, bool ownWorkerThread = true);
  ~CAcquisition() override;

  void FindDevice(const QString& path);
  QString HierarchyPath() const { return m_Inventory.HierarchyFile(); }
  CDigitizer* AddDigitizer(const ZYNdescriptor* descriptor, int number, int index, CDigitizer* existing);
  void RemoveDigitizer(CDigitizer* digitizer, bool deleteIt);
  void WireDigitizer(CDigitizer* digitizer, bool attach);
  // Called by the worker at every setup load.
  void GetSetupInfo(bool& repeatSingle, bool& hardwareFound, int& trigMode) const;
  void SetHardwareFound(bool found) { m_bHardwareFound = found; }
  bool HardwareFound() const { return m_bHardwareFound.load(); }

  // Called by the drivers from the worker thread (and by producers in the
  // GUI thread): relays the update to the consumers in the GUI thread. A
  // blocking call returns once they have taken it up, or at once when the
  // controller is closing.
  void PublishResult(ISBag* bag, bool blocking);

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  // Ends the controller's part of a run for good: no more ticks, no more
  // relays, and a worker waiting on one is let go. The destructor starts so;
  // a harness calls it before it joins its own worker thread.
  void Close();
  // For a harness without an event loop: runs the tick the event timer
  // holds, if it holds one; false when the machine rests.
  bool Tick();

  CZYNWorker* Worker() const { return m_Worker; }
  AcqState State() const { return AcqState(m_AcqState.load()); }
  int ErrorCode() const { return m_ErrorCode.load(); }
  TrigMode Mode() const { return TrigMode(m_TrigMode.load()); }
  bool IsWaiting() const { return m_bWaiting; }
  bool IsFinishing() const { return m_bFinishing; }
  bool IsTicking() const { return m_EventTimer.isActive(); }
  int NumDigitizer() { return m_NumDigitizer.Value(); }
  CDigitizer* Digitizer(int i);
  int VersionResult() const { return m_VersionResult; }
  bool IsDetecting() const { return m_bDetectionOpen; }
  CHWDefinition& HWDefinition() { return m_HWDefinition; }
  CDeviceInventory& Inventory() { return m_Inventory; }

  SPropertyInt m_NumDigitizer;
  SPropertyAction m_Stop;
  SPropertyAction m_Start;
  SPropertyAction m_Single;
  SPropertyAction m_Auto;
  SPropertyAction m_FindDevice;
  SPropertyAction m_ResetDevices;
  SPropertyAction m_ResetDevice;
  SPropertyInt m_Status;
  SPropertyInt m_Error;

public slots:
  void OnDeviceDetected(std::vector<ZYNdescriptor> list);
  void OnEvent();
  void OnUpdateStatusPropertyTimeout();
  void OnInputRangeSet(QString channelPath, float usedRange);

signals:
  void SigInitZYNApi(int* iVersionValidate);
  void SigFindDevice();
  void SigCreateZYNHierarchy();
  void SigReleaseDrivers();
  void SigNextState(int iAcqState);
  void SigResetDevice(int iDigiIdx);
  void SigSetInputRange(int zynNumber, int position, float desiredMv, QString channelPath);
  void SigResetDataRateStatus();
  void SigResultUpdatedNonBlocking(ISBag* pBag);
  void SigResultUpdated(ISBag* pBag);
  void SigAutoSaveData(int iTrigMode);
  void SigStreamingTimeStamp();
  void SigStopAcquisition();
  void SigHardwareDetected();
  void SigBagAdded(ISBag* pBag);
  void SigBagBeforeRemove(ISBag* pBag);
  void SigBagRemoved(QString path);
  void SigClearMap();
  void SigFillSetup(ISBag& rBag);

private:
  using Handler = void (CAcquisition::*)();
  struct Relay;

  void SetTrigMode(int mode);
  AcqState GetNextState();
  void Advance();
  void Request(int state);
  void HandleStopped();
  void HandleLoadingSetup();
  void HandleSetupLoaded();
  void HandleArming();
  void HandleArmed();
  void HandleTriggering();
  void HandleStreaming();
  void HandleTriggered();
  void HandleReadingData();
  void HandleDataRead();
  void HandleStopping();
  void HandleError();
  void CheckStepDone();
  void ApplyDigitizerEnables();
  void SetDigitizerStatus(int status, int error);
  void ResetDevices();
  void ResetSelectedDevice();
  void ConnectDetectedDigitizers();
  void ConnectWorker();
  void StartDetection();
  void ApplyDetection(const std::vector<ZYNdescriptor>& list);
  void LogNoHardware(ISBag* bag);
  void SendRangeRequest(ISProperty& scale);
  void ReleaseRelays();
  void EmitResultUpdated(ISBag* bag, bool blocking);

  std::atomic<bool> m_bHardwareFound{false};
  bool m_bFinishing = false;
  std::atomic<bool> m_bRepeatSingle{false};
  bool m_bWaiting = false;
  std::atomic<int> m_TrigMode{0};
  std::atomic<int> m_AcqState{0};
  std::atomic<int> m_ErrorCode{0};
  int64_t m_LastRateUpdate = 0;
  QTimer m_StatusTimer;
  QTimer m_EventTimer;
  QDialog* m_Splash = nullptr;
  QLabel* m_SplashLabel = nullptr;
  CZYNWorker* m_Worker = nullptr;
  QThread* m_WorkerThread = nullptr;
  CHWDefinition m_HWDefinition;
  CDeviceInventory m_Inventory;
  CHarkviewEventTable m_TraceEvents;
  std::array<Handler, kAcqStateCount> m_Handlers{};
  int m_VersionResult = 0;
  // A detection is open from its request until its list is applied; no
  // other starts meanwhile. A list that arrives while the worker is busy
  // waits here for it to be idle.
  bool m_bDetectionOpen = false;
  std::unique_ptr<std::vector<ZYNdescriptor>> m_PendingList;
  QTimer m_DetectionRetry;

  std::mutex m_RelayLock;
  // Set under m_RelayLock, so a relay is either queued before it or refused.
  std::atomic<bool> m_Closing{false};
  std::vector<std::shared_ptr<Relay>> m_Relays;
};

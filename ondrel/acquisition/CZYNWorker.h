// The acquisition worker, bag "ZYNWorker": owns the device library's control
// unit and the digitizer drivers, and makes every library call, all in a
// thread of its own. The controller reaches it through signals only; the
// worker answers discoveries by signal and acquisition steps through the
// drivers' state words.
#pragma once

#include "ConfigMgr.h"
#include "ZYNdescriptor.h"
#include "drivers/IZYNDigitizer.h"

#include <Pellory.h>

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CAcquisition;

class CZYNWorker : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CZYNWorker(CAcquisition* controller);
  ~CZYNWorker() override;

  int GetApiRevision();
  // Lines written while the controller is still being built, outside the
  // program's tree, are held and go to the log ahead of the first line
  // that can reach it.
  void LogEvent(LogType type, const QString& source, const QString& title, const QString& message) override;
  void LogApiCall(int index, const QString& name, int success, int value);
  void LogApiCall(int index, const QString& name, int success, double value);
  void LogApiCall(int index, const QString& name, int success, const QString& value);
  void SetDigitizerStates(int state, bool clearErrors);
  // The position from 0 of the channel among its digitizer's active ones.
  static int GetActiveChannelIndex(ISBag* channel);
  // The device library's trace folder, beside the per-user folders.
  static QString TraceFolder();

  bool IsMultiRecord() const { return m_bMultiRecord.load(); }
  bool IsRunning() const { return m_bRunning.load(); }
  void ClearRunning() { m_bRunning = false; }
  bool IsVerbose() const { return m_bVerbose; }
  void SetVerbose(bool verbose) { m_bVerbose = verbose; }
  void* ControlUnit() const { return m_ControlUnit; }

  // The controller counts each request it sends; the worker is idle while
  // none is queued or running and no poll is pending.
  void BeginRequest() { ++m_Pending; }
  bool IsIdle() const { return m_Pending.load() <= 0 && !m_Polling.load(); }

  // The driver that serves digitizer i, or null.
  IZYNDigitizer* Driver(int i) const;
  int NumDigitizer() const { return m_NumDigitizer; }
  const std::vector<ZYNdescriptor>& Descriptors() const { return m_DescriptorList; }

  // How the next poll pass and the settling pause are scheduled; the
  // defaults use the poll timer and a sleep of the thread.
  void SetPollScheduler(std::function<void()> schedule) { m_SchedulePoll = std::move(schedule); }
  void SetSleeper(std::function<void(int ms)> sleep) { m_Sleep = std::move(sleep); }

public slots:
  void OnInitZYNApi(int* iVersionValidate);
  void OnFindDevice();
  void OnCreateZYNHierarchy();
  void OnReleaseDrivers();
  void OnNextAcqState(int iAcqState);
  void OnIsAcquired();
  void OnResetDevice(int iDigiIdx);
  void OnSetInputRange(int zynNumber, int position, float desiredMv, QString channelPath);
  void OnResetDataRateStatus();

signals:
  void SigDeviceDetected(std::vector<ZYNdescriptor> vecDetectedDigitizer);
  void SigInputRangeSet(QString channelPath, float usedRange);

private:
  struct HeldLine {
    LogType type;
    QString source, title, message;
  };
  static constexpr size_t kMaxHeldLines = 64;
  std::mutex m_HeldLock;
  std::vector<HeldLine> m_HeldLines;
  bool m_LogReached = false; // once a line has reached a log, none is held
  class RequestScope;
  void StepHeader(const char* name);
  void LoadSetup();
  void Arm();
  void StartPolling();
  void GetMultiRecordDataFromHW();
  void Idle();
  void DeleteDrivers();
  // The drivers in digitizer order, without the boards that have none.
  template <class F>
  void ForEachDriver(bool whileRunning, F f);

  bool m_bVerbose = false;
  std::atomic<bool> m_bHardware{false};
  std::atomic<bool> m_bMultiRecord{false};
  std::atomic<bool> m_bRunning{false};
  int m_TrigMode = 0;
  int m_NumDigitizer = 0;
  int64_t m_LastFullPoll = 0;
  void* m_ControlUnit = nullptr;
  QTimer m_PollTimer;
  CAcquisition* m_pController;
  ConfigMgr m_ConfigMgr;
  std::vector<ZYNdescriptor> m_DescriptorList;
  std::vector<DigitizerPollState> m_PollStates;
  std::vector<IZYNDigitizer*> m_Drivers;
  std::atomic<int> m_Pending{0};
  std::atomic<bool> m_Polling{false};
  std::function<void()> m_SchedulePoll;
  std::function<void(int)> m_Sleep;
};

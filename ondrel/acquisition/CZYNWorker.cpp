/*
 * Runs device library calls and acquisition steps for the controller, one slot at a time.
 * OnCreateZYNHierarchy builds the drivers, and OnNextAcqState then takes them through setup,
 * arming, polling, readout and stop. Polling is a chain of short passes through OnIsAcquired, so
 * other queued slots get their turn in between. Two pieces of shared state tell the controller
 * when the worker is idle: the count of pending requests and the m_Polling flag. m_Drivers and
 * m_PollStates are both indexed by digitizer and must keep the same length.
 */
#include "CZYNWorker.h"

#include "CAcquisition.h"
#include "CDigitizer.h"
#include "data/CResult.h"
#include "drivers/DriverRegistry.h"
#include "shell/Flags.h"
#include "shell/UserFolder.h"

#include <ZYNApi.h>

#include <QDir>
#include <QFileInfo>
#include <QThread>

// Ends the request count of the slot it is made in.
class CZYNWorker::RequestScope {
public:
  // Pairs with one BeginRequest by the sender and covers every return path of the slot. A slot run
  // without that call would leave the count at -1, and the next real request would bring it to 0,
  // which IsIdle reads as idle.
  explicit RequestScope(CZYNWorker* worker) : m_Worker(worker) {}
  ~RequestScope() { --m_Worker->m_Pending; }

private:
  CZYNWorker* m_Worker;
};

// The worker has no QObject parent, since Qt refuses to move an object with a parent to another
// thread. The timer is its child and so moves along with it.
CZYNWorker::CZYNWorker(CAcquisition* controller) : QObject(nullptr), m_PollTimer(this), m_pController(controller) {
  SetName(QStringLiteral("ZYNWorker"));
  SetFlag(BagFlag::kService, true);
  m_PollTimer.setSingleShot(true);
  connect(&m_PollTimer, &QTimer::timeout, this, &CZYNWorker::OnIsAcquired);
  // A single shot of 1 ms returns to the event loop between passes, which lets a queued stop or
  // setup request run.
  m_SchedulePoll = [this] { m_PollTimer.start(1); };
  m_Sleep = [](int ms) { QThread::msleep(unsigned(ms)); };
}

CZYNWorker::~CZYNWorker() {
  // Drivers go before the control unit they call.
  DeleteDrivers();
  if (m_ControlUnit)
    DeleteZYNControlUnit(m_ControlUnit);
}

int CZYNWorker::GetApiRevision() {
  const int revision = ZYNAPI_GetRevision();
  LogApiCall(-1, QStringLiteral("ZYNAPI_GetRevision"), 1, revision);
  return revision;
}

void CZYNWorker::LogEvent(LogType type, const QString& source, const QString& title, const QString& message) {
  // Held while the line is passed on, so held lines and new ones keep their order across threads.
  // The mutex is not recursive: nothing reached from SBag::LogEvent may log through this worker on
  // the same thread.
  std::lock_guard<std::mutex> hold(m_HeldLock);
  if (!m_LogReached) {
    // The controller stands alone until the shell inserts it: no log there.
    ISBag* root = Root();
    if (root == nullptr || dynamic_cast<SLog*>(root->GetObject(QStringLiteral("Log"))) == nullptr) {
      // Once 64 lines are held, later ones are dropped and the earliest are kept.
      if (m_HeldLines.size() < kMaxHeldLines)
        m_HeldLines.push_back({type, source, title, message});
      return;
    }
    m_LogReached = true;
    for (const HeldLine& line : m_HeldLines)
      SBag::LogEvent(line.type, line.source, line.title, line.message);
    m_HeldLines.clear();
  }
  SBag::LogEvent(type, source, title, message);
}

namespace {

// A failed call stands out twice, by its error type and by the trailing marks: a reset of device 2
// that fails is logged as "D2.ZYN_ResetDevice" with "Success=0, Value=2 ################".
void LogLine(CZYNWorker* worker, int index, const QString& name, int success, QString message) {
  LogType type = LOG_INFORMATION;
  if (success == 0) {
    message += QStringLiteral(" ################");
    type = LOG_ERROR;
  }
  worker->LogEvent(type, QStringLiteral("ZYN"), QStringLiteral("D%1.").arg(index) + name, message);
}

} // namespace

void CZYNWorker::LogApiCall(int index, const QString& name, int success, int value) {
  LogLine(this, index, name, success, QString::asprintf("Success=%d, Value=%d", success, value));
}

void CZYNWorker::LogApiCall(int index, const QString& name, int success, double value) {
  LogLine(this, index, name, success, QString::asprintf("Success=%d, Value=%g", success, value));
}

void CZYNWorker::LogApiCall(int index, const QString& name, int success, const QString& value) {
  LogLine(this, index, name, success, QString::asprintf("Success=%d, Value=", success) + value);
}

void CZYNWorker::StepHeader(const char* name) {
  if (m_bVerbose)
    LogEvent(LOG_INFORMATION, QStringLiteral("ZYN"), QLatin1String(name), QStringLiteral("-----------------------"));
}

IZYNDigitizer* CZYNWorker::Driver(int i) const {
  return i >= 0 && size_t(i) < m_Drivers.size() ? m_Drivers[size_t(i)] : nullptr;
}

template <class F>
void CZYNWorker::ForEachDriver(bool whileRunning, F f) {
  for (size_t i = 0; i < m_Drivers.size(); ++i) {
    // Checked again before each driver, so ClearRunning from another thread ends the loop after
    // the driver in progress. The index passed to f is the digitizer index, because boards without
    // a driver keep a null slot.
    if (whileRunning && !m_bRunning)
      return;
    if (m_Drivers[i])
      f(*m_Drivers[i], i);
  }
}

void CZYNWorker::SetDigitizerStates(int state, bool clearErrors) {
  ForEachDriver(false, [&](IZYNDigitizer& d, size_t) {
    if (d.IsEnabled())
      d.SetAcqStateWord(state);
    // Errors are cleared on disabled drivers as well, while the state word goes to enabled ones.
    if (clearErrors)
      d.SetErrorStateWord(0);
  });
}

int CZYNWorker::GetActiveChannelIndex(ISBag* channel) {
  ISBag* digitizer = channel ? channel->Parent() : nullptr;
  if (digitizer == nullptr)
    return -1;
  const int n = digitizer->GetInt(QStringLiteral("Num channel"));
  // Counts active channels up to and including the given one, matched by name. With channels
  // active, inactive, active, the third gets 1. A channel without an "Active" property counts as
  // active, and an inactive one gets the index of the active channel before it, or -1.
  int index = -1;
  for (int i = 0; i < n; ++i) {
    ISBag* child = digitizer->GetObject(i);
    if (child == nullptr)
      break;
    if (child->GetProperty(QStringLiteral("Active")) == nullptr || child->GetBool(QStringLiteral("Active")))
      ++index;
    if (child->Name() == channel->Name())
      break;
  }
  return index;
}

QString CZYNWorker::TraceFolder() { return UserFolder() + QStringLiteral("/Logs"); }

void CZYNWorker::OnInitZYNApi(int* iVersionValidate) {
  RequestScope scope(this);
  const int version = ZYNAPI_ValidateVersion(7, 0);
  if (iVersionValidate)
    *iVersionValidate = version;
  // The control unit stays null here, and the discovery, reset and input range slots test for
  // that.
  if (version == -1)
    return;
  m_ControlUnit = CreateZYNControlUnit();
  const unsigned level = m_bVerbose ? 0x80000u : 3u;
  const QString folder = TraceFolder();
  if (!QFileInfo(folder).isDir())
    QDir().mkpath(folder);
  // Looked up anew after mkpath, so that a folder just created is seen; without a writable folder
  // the trace stays off.
  const QFileInfo info(folder);
  if (info.isDir() && info.isWritable()) {
    const int ok = ZYNControlUnit_EnableErrorTrace(m_ControlUnit, level, folder.toLocal8Bit().constData());
    LogApiCall(-1, QStringLiteral("ZYNControlUnit_EnableErrorTrace"), ok, int(level));
  }
}

void CZYNWorker::OnFindDevice() {
  m_ConfigMgr.FindDevices(this, m_ControlUnit, m_DescriptorList);
  // Idle before the list reaches the GUI thread, which applies it only then.
  --m_Pending;
  emit SigDeviceDetected(m_DescriptorList);
}

void CZYNWorker::DeleteDrivers() {
  // Runs from the end so that removing a child does not shift the indices still to be visited.
  for (int i = NumObjects() - 1; i >= 0; --i) {
    ISObject* child = GetObject(i);
    RemoveObject(i);
    delete child;
  }
  m_Drivers.clear();
  m_PollStates.clear();
}

void CZYNWorker::OnCreateZYNHierarchy() {
  RequestScope scope(this);
  DeleteDrivers();
  m_NumDigitizer = m_pController ? std::max(0, m_pController->GetInt(QStringLiteral("Num digitizer"))) : 0;
  m_Drivers.assign(size_t(m_NumDigitizer), nullptr);
  for (int i = 0; i < m_NumDigitizer; ++i) {
    auto* digitizer = dynamic_cast<CDigitizer*>(m_pController->GetObject(i));
    if (digitizer == nullptr)
      continue;
    const DriverKind kind = ChooseDriverKind(digitizer->GetString(QStringLiteral("Family")),
                                             digitizer->GetString(QStringLiteral("Firmware")));
    IZYNDigitizer* driver = CreateDriver(kind, digitizer);
    // Also called with null, so that the digitizer does not keep a driver deleted above.
    digitizer->SetDriver(driver);
    if (driver == nullptr) {
      LogEvent(LOG_WARNING, QStringLiteral("ZYNWorker"), digitizer->Name(),
               QStringLiteral("No driver ") + QLatin1String(DriverClassName(kind)) +
                   QStringLiteral(" in this program: the board takes no part."));
      continue;
    }
    // From here on the worker's bag owns the driver; DeleteDrivers finds it through the bag, not
    // through m_Drivers.
    InsertObject(driver, -1);
    driver->SetDigitizer(digitizer);
    driver->SetControlUnit(m_ControlUnit);
    driver->SetController(m_pController);
    m_Drivers[size_t(i)] = driver;
  }
  m_PollStates.assign(size_t(m_NumDigitizer), DigitizerPollState());
}

void CZYNWorker::OnReleaseDrivers() {
  RequestScope scope(this);
  DeleteDrivers();
}

void CZYNWorker::OnNextAcqState(int iAcqState) {
  RequestScope scope(this);
  // Set before the step runs, because the drivers report through the same word and a later write
  // would cover their answer.
  SetDigitizerStates(iAcqState, iAcqState == AcqStopping);
  switch (iAcqState) {
  case AcqLoadingSetup:
    LoadSetup();
    break;
  case AcqArming:
    Arm();
    break;
  case AcqTriggering:
    StartPolling();
    break;
  case AcqReadingData:
    GetMultiRecordDataFromHW();
    break;
  case AcqStopping:
    Idle();
    break;
  default:
    break;
  }
}

void CZYNWorker::LoadSetup() {
  StepHeader("LoadSetup");
  // A run restarted while its poll was pending: that poll would report
  // records into the new run's setup step, which then never completes.
  m_Polling = false;
  // The timer can stop only its own pass; one queued by a replaced scheduler is turned away by the
  // cleared m_Polling.
  m_PollTimer.stop();
  m_PollStates.assign(size_t(m_NumDigitizer), DigitizerPollState());
  m_bMultiRecord = true;
  m_bRunning = true;
  bool repeatSingle = false, hardware = false;
  int mode = 0;
  if (m_pController)
    m_pController->GetSetupInfo(repeatSingle, hardware, mode);
  m_bHardware = hardware;
  m_TrigMode = mode;
  bool settle = false;
  bool multiRecord = true;
  ForEachDriver(true, [&](IZYNDigitizer& d, size_t) {
    // Held over both the reading and the setup, so a driver is programmed from one consistent set
    // of settings.
    CReadLocker hold(d.GetSetupLock());
    d.ReadCommonSettings();
    d.SetHardware(hardware);
    if (d.IsEnabled()) {
      multiRecord = multiRecord && d.IsMultiRecord();
      bool second = false;
      d.Setup(&settle, repeatSingle, &second);
    }
  });
  m_bMultiRecord = multiRecord;
  // One pause serves all boards: three that ask for settling cost 500 ms together, not 1500.
  if (settle)
    m_Sleep(500);
}

void CZYNWorker::Arm() {
  StepHeader("Arm");
  if (!m_bHardware)
    LogEvent(LOG_INFORMATION, QStringLiteral("AcqMgr"), QStringLiteral("Arm"), QStringLiteral("S_OK (Simulated)"));
  // Clears what the previous record left behind, so that its timeout cannot fire in this one.
  for (DigitizerPollState& p : m_PollStates)
    p.m_TimeoutArmed = p.m_WaitStarted = false;
  ForEachDriver(true, [&](IZYNDigitizer& d, size_t) {
    if (d.IsEnabled())
      d.Arm();
  });
}

void CZYNWorker::StartPolling() {
  // Set before scheduling, since a pass that finds it false returns at once. It also rises before
  // the slot's RequestScope ends, so IsIdle never sees a gap between the request and the polling.
  m_Polling = true;
  m_SchedulePoll();
}

void CZYNWorker::OnIsAcquired() {
  if (!m_Polling)
    return;
  const int64_t now = EpochMs();
  bool full = m_bMultiRecord.load();
  // Single-record runs get a full pass at most about every 100 ms: after one at 1000, a pass at
  // 1100 is still a short one and a pass at 1101 is full.
  if (!full && now > m_LastFullPoll + 100)
    full = true;
  if (full) {
    m_LastFullPoll = now;
    StepHeader("IsAcquired");
  }
  bool all = true;
  ForEachDriver(true, [&](IZYNDigitizer& d, size_t i) {
    // WaitForData stands left of && so that each driver is polled even when an earlier one is not
    // ready. Boards in error are left out and cannot hold up the others; with no board left to
    // ask, polling ends.
    if (d.IsEnabled() && d.AcqStateWord() != AcqError)
      all = d.WaitForData(m_TrigMode, &m_PollStates[i], full) && all;
  });
  if (all) {
    m_Polling = false;
    return;
  }
  // The clock is read again because the polls above take time. With m_Start 1000 and m_Timeout
  // 500, the timeout fires from 1501 on, and disarming it keeps it to one call.
  const int64_t later = EpochMs();
  ForEachDriver(false, [&](IZYNDigitizer& d, size_t i) {
    DigitizerPollState& p = m_PollStates[i];
    if (d.IsEnabled() && p.m_TimeoutArmed && p.m_Start + p.m_Timeout < later) {
      d.OnTriggerTimeout();
      p.m_TimeoutArmed = false;
    }
  });
  if (m_bRunning)
    m_SchedulePoll();
  else
    m_Polling = false;
}

void CZYNWorker::GetMultiRecordDataFromHW() {
  StepHeader("GetMultiRecordDataFromHW");
  ForEachDriver(true, [&](IZYNDigitizer& d, size_t) {
    if (d.IsEnabled())
      d.GetMultiRecordDataFromHW();
  });
}

void CZYNWorker::Idle() {
  StepHeader("Idle");
  // Does not depend on m_bRunning, which may already be cleared when the stop step arrives; the
  // boards must be stopped all the same.
  ForEachDriver(false, [&](IZYNDigitizer& d, size_t) {
    if (d.IsEnabled()) {
      d.Stop();
      d.SetAcqStateWord(AcqStopped);
    }
  });
}

void CZYNWorker::OnResetDevice(int iDigiIdx) {
  RequestScope scope(this);
  IZYNDigitizer* driver = Driver(iDigiIdx);
  if (driver == nullptr) {
    LogEvent(LOG_ERROR, QStringLiteral("ZYNWorker"), QStringLiteral("ResetDevice"),
             QStringLiteral("No driver serves digitizer index %1: nothing is reset.").arg(iDigiIdx));
    return;
  }
  if (m_ControlUnit == nullptr)
    return;
  // The library and the log use the board's own number, not the digitizer index the slot receives.
  const int n = driver->ZynNumber();
  const int ok = ZYN_ResetDevice(m_ControlUnit, n, 8);
  LogApiCall(n, QStringLiteral("ZYN_ResetDevice"), ok, n);
}

void CZYNWorker::OnSetInputRange(int zynNumber, int position, float desiredMv, QString channelPath) {
  RequestScope scope(this);
  // The value -1 reports a refusal. It is set again after a failed call, which may have written to
  // it, and the signal goes out in both cases so that the sender gets an answer.
  float used = -1.0f;
  // In simulator mode no device is open: the range counts as refused.
  if (m_ControlUnit == nullptr || (m_pController && !m_pController->HardwareFound()) ||
      ZYN_SetInputRange(m_ControlUnit, zynNumber, unsigned(position), desiredMv, &used) == 0)
    used = -1.0f;
  emit SigInputRangeSet(channelPath, used);
}

void CZYNWorker::OnResetDataRateStatus() {
  RequestScope scope(this);
  ForEachDriver(false, [&](IZYNDigitizer& d, size_t) {
    if (d.IsEnabled())
      d.ResetDataRateCounters();
  });
}

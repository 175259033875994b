/*
 * Runs the acquisition as a timer-driven state machine on the controller's thread and leaves the
 * board work to a worker it reaches by signals. SetTrigMode chooses the mode and starts the event
 * timer; OnEvent then either runs the handler of the current state or, while a request is out,
 * lets CheckStepDone poll the digitizers until they have finished the step. Results come back
 * through PublishResult, which can hold the worker until they are relayed. Detection uses the same
 * worker, and its list is applied only with the worker idle and the acquisition stopped.
 * BeginRequest precedes each signal sent to the worker.
 */
#include "CAcquisition.h"

#include "CDigitizer.h"
#include "CZYNWorker.h"
#include "data/CResult.h"
#include "shell/CMainApplication.h"
#include "shell/Flags.h"
#include "shell/ShellConstants.h"
#include "shell/TopMenu.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QThread>

#include <climits>

// One blocking result update: the worker waits until the GUI thread has
// relayed it or the controller closes.
struct CAcquisition::Relay {
  std::mutex lock;
  std::condition_variable done;
  bool released = false;
  void Release() {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
    done.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(lock);
    done.wait(hold, [this] { return released; });
  }
};

CAcquisition::CAcquisition(QObject* parent, bool ownWorkerThread)
    : QObject(nullptr), SBag(QStringLiteral("Acquisition")), m_Inventory(this) {
  SetFlag(BagFlag::kInternal, true);
  setParent(parent);
  InitializeProperty(m_NumDigitizer, QStringLiteral("Num digitizer"), 0, 0, INT_MAX, 1, QString(), 0x12);
  InitializeProperty(m_Stop, QStringLiteral("Stop"), 0x110);
  InitializeProperty(m_Start, QStringLiteral("Start"), 0x110);
  InitializeProperty(m_Single, QStringLiteral("Single"), 0x110);
  InitializeProperty(m_Auto, QStringLiteral("Auto"), 0x110);
  InitializeProperty(m_FindDevice, QStringLiteral("Find device"), 0x110);
  InitializeProperty(m_ResetDevices, QStringLiteral("Reset devices"), 0x110);
  InitializeProperty(m_ResetDevice, QStringLiteral("Reset device"), 0x110);
  InitializeProperty(m_Status, QStringLiteral("Status"), 0, 0, INT_MAX, 1, QString(), 0x50);
  InitializeProperty(m_Error, QStringLiteral("Error"), 0, 0, INT_MAX, 1, QString(), 0x50);

  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    m_Splash = new QDialog(qobject_cast<QWidget*>(parent), Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_Splash->setStyleSheet(QStringLiteral("QDialog{border: 1px solid black;}"));
    m_Splash->setFixedSize(436, 163);
    m_SplashLabel = new QLabel(m_Splash);
    m_SplashLabel->setAlignment(Qt::AlignCenter);
    const QPixmap picture(QStringLiteral(":/Resources/Splashscreen.png"));
    if (!picture.isNull())
      m_SplashLabel->setPixmap(picture.scaled(436, 163, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  }

  m_Worker = new CZYNWorker(this);
  // The worker is an object of this bag too, so loops over NumObjects have to cast and skip what
  // is no CDigitizer.
  InsertObject(m_Worker, -1);
  const int revision = m_Worker->GetApiRevision();
  // Not yet below the root: the shell inserts the controller after this.
  // The property is read-only to everyone else.
  if (auto* root = dynamic_cast<ISBag*>(parent))
    if (auto* text = dynamic_cast<SPropertyStr*>(root->GetProperty(QStringLiteral("API revision"))))
      text->SetValue(QString::number(revision), true);

  // Indexed by AcqState, so the order has to follow the enum: entry 0 handles AcqStopped, entry 11
  // AcqError.
  m_Handlers = {&CAcquisition::HandleStopped,   &CAcquisition::HandleLoadingSetup, &CAcquisition::HandleSetupLoaded,
                &CAcquisition::HandleArming,    &CAcquisition::HandleArmed,        &CAcquisition::HandleTriggering,
                &CAcquisition::HandleStreaming, &CAcquisition::HandleTriggered,    &CAcquisition::HandleReadingData,
                &CAcquisition::HandleDataRead,  &CAcquisition::HandleStopping,     &CAcquisition::HandleError};
  m_EventTimer.setParent(this);
  m_StatusTimer.setParent(this);
  m_EventTimer.setSingleShot(true);
  m_StatusTimer.setSingleShot(true);
  connect(&m_EventTimer, &QTimer::timeout, this, &CAcquisition::OnEvent);
  connect(&m_StatusTimer, &QTimer::timeout, this, &CAcquisition::OnUpdateStatusPropertyTimeout);
  m_DetectionRetry.setParent(this);
  m_DetectionRetry.setSingleShot(true);
  connect(&m_DetectionRetry, &QTimer::timeout, this, [this] {
    if (m_PendingList) {
      // The list is taken out first, because OnDeviceDetected fills m_PendingList again when the
      // worker is still busy or an acquisition still runs.
      auto list = std::move(m_PendingList);
      OnDeviceDetected(*list);
    }
  });
  // Without a thread of its own the worker stays on this one and ConnectWorker is not run: its
  // blocking connections would deadlock between objects of one thread.
  if (!ownWorkerThread)
    return;
  ConnectWorker();
  m_WorkerThread = new QThread;
  m_Worker->moveToThread(m_WorkerThread);
  // From here the worker is deleted as its thread finishes; the destructor deletes it directly
  // only when there is no thread.
  connect(m_WorkerThread, &QThread::finished, m_Worker, &QObject::deleteLater);
  m_WorkerThread->start(QThread::InheritPriority);

  int version = 0;
  m_Worker->BeginRequest();
  // The blocking connection returns only once the worker's slot has run, so a pointer to a local
  // is enough and version can be read right after.
  emit SigInitZYNApi(&version);
  m_VersionResult = version;
  if (version == -2)
    QMessageBox::warning(nullptr, QStringLiteral("Ondrel"),
                         QStringLiteral("ZYNAPI version is backwards compatible. It's suggested to recompile and "
                                        "relink the application against the installed ZYNAPI.\n"),
                         QMessageBox::Ok);
  else if (version == -1)
    QMessageBox::critical(nullptr, QStringLiteral("Ondrel"),
                          QStringLiteral("ZYNAPI version is incompatible. The application needs to be recompiled "
                                         "and relinked against the installed ZYNAPI.\n"),
                          QMessageBox::Ok);
}

void CAcquisition::ConnectWorker() {
  qRegisterMetaType<ZYNdescriptor>("ZYNdescriptor");
  qRegisterMetaType<std::vector<ZYNdescriptor>>("std::vector<ZYNdescriptor>");
  connect(this, &CAcquisition::SigInitZYNApi, m_Worker, &CZYNWorker::OnInitZYNApi, Qt::BlockingQueuedConnection);
  connect(this, &CAcquisition::SigFindDevice, m_Worker, &CZYNWorker::OnFindDevice);
  connect(this, &CAcquisition::SigCreateZYNHierarchy, m_Worker, &CZYNWorker::OnCreateZYNHierarchy,
          Qt::BlockingQueuedConnection);
  connect(this, &CAcquisition::SigReleaseDrivers, m_Worker, &CZYNWorker::OnReleaseDrivers,
          Qt::BlockingQueuedConnection);
  connect(this, &CAcquisition::SigNextState, m_Worker, &CZYNWorker::OnNextAcqState);
  connect(this, &CAcquisition::SigResetDevice, m_Worker, &CZYNWorker::OnResetDevice);
  connect(this, &CAcquisition::SigSetInputRange, m_Worker, &CZYNWorker::OnSetInputRange);
  connect(this, &CAcquisition::SigResetDataRateStatus, m_Worker, &CZYNWorker::OnResetDataRateStatus);
  connect(m_Worker, &CZYNWorker::SigDeviceDetected, this, &CAcquisition::OnDeviceDetected);
  connect(m_Worker, &CZYNWorker::SigInputRangeSet, this, &CAcquisition::OnInputRangeSet);
  if (auto* shell = qobject_cast<CMainApplication*>(parent())) {
    connect(this, &CAcquisition::SigBagAdded, shell, &CMainApplication::SigBagAdded);
    connect(this, &CAcquisition::SigBagBeforeRemove, shell, &CMainApplication::SigBagBeforeRemove);
    connect(this, &CAcquisition::SigBagRemoved, shell, &CMainApplication::SigBagRemoved);
    connect(this, &CAcquisition::SigClearMap, shell, &CMainApplication::SigClearMap);
    connect(this, &CAcquisition::SigFillSetup, shell, &CMainApplication::SigFillSetup);
  }
}

// The order matters: Close lets the worker out of any result wait, the thread is joined next, and
// only then are the digitizers it may be using deleted.
CAcquisition::~CAcquisition() {
  if (auto* view =
          dynamic_cast<ISNotifyProperty*>(Root() ? Root()->GetObject(QStringLiteral("GUI.Hierarchy")) : nullptr)) {
    m_Error.DetachEventSink(view);
    m_Status.DetachEventSink(view);
  }
  Close();
  RemoveObject(m_Worker);
  bool joined = true;
  if (m_WorkerThread) {
    m_WorkerThread->quit();
    // Waits up to 5 seconds. On a timeout the thread, the worker and the digitizers are all left
    // alive, because a step still running could reach them.
    joined = m_WorkerThread->wait(5000);
    if (joined)
      delete m_WorkerThread;
    else
      LogEvent(LOG_ERROR, QStringLiteral("AcqMgr"), QStringLiteral("Acquisition"),
               QStringLiteral("The worker did not end; its digitizers are left in place."));
  } else {
    delete m_Worker;
  }
  m_Worker = nullptr;
  if (joined) {
    ISBag* menu = Root() ? Root()->GetObject(QStringLiteral("GUI.Menu")) : nullptr;
    for (int i = NumObjects() - 1; i >= 0; --i) {
      auto* digitizer = dynamic_cast<CDigitizer*>(GetObject(i));
      if (digitizer == nullptr)
        continue;
      digitizer->m_OperatingMode.DetachEventSink(this);
      if (auto* sink = dynamic_cast<ISNotifyProperty*>(menu))
        digitizer->m_OperatingMode.DetachEventSink(sink);
      RemoveObject(digitizer);
      delete digitizer;
    }
  }
  // The label is a child of the dialog: deleted first, it leaves the dialog's child list, while
  // the other order would delete it twice.
  delete m_SplashLabel;
  delete m_Splash;
}

void CAcquisition::Close() {
  m_EventTimer.stop();
  m_StatusTimer.stop();
  m_DetectionRetry.stop();
  // The worker ends its step without waiting for this thread: its run flag
  // drops and every result update it waits on is let go.
  ReleaseRelays();
  m_Worker->ClearRunning();
}

bool CAcquisition::Tick() {
  if (!m_EventTimer.isActive())
    return false;
  m_EventTimer.stop();
  OnEvent();
  return true;
}

void CAcquisition::ReleaseRelays() {
  std::vector<std::shared_ptr<Relay>> relays;
  {
    // m_Closing is set under the lock PublishResult checks it with, so a relay is either in the
    // swapped list and released below, or is never waited on.
    std::lock_guard<std::mutex> hold(m_RelayLock);
    m_Closing = true;
    relays.swap(m_Relays);
  }
  for (auto& relay : relays)
    relay->Release();
}

void CAcquisition::EmitResultUpdated(ISBag* bag, bool blocking) {
  if (m_Closing)
    return;
  if (blocking)
    emit SigResultUpdated(bag);
  else
    emit SigResultUpdatedNonBlocking(bag);
}

// On the controller's own thread the signal goes out directly, since waiting there for a queued
// call would block the very event loop that has to run it. From another thread the call is queued,
// and the shared pointer keeps the relay alive for both the waiting thread and the queued call,
// whichever ends last.
void CAcquisition::PublishResult(ISBag* bag, bool blocking) {
  if (QThread::currentThread() == thread()) {
    EmitResultUpdated(bag, blocking);
    return;
  }
  auto relay = std::make_shared<Relay>();
  {
    std::lock_guard<std::mutex> hold(m_RelayLock);
    if (m_Closing)
      return;
    if (blocking)
      m_Relays.push_back(relay);
  }
  // Queued to the controller itself: a controller that is gone drops it.
  QMetaObject::invokeMethod(
      this,
      [this, bag, blocking, relay] {
        EmitResultUpdated(bag, blocking);
        if (blocking) {
          {
            std::lock_guard<std::mutex> hold(m_RelayLock);
            m_Relays.erase(std::remove(m_Relays.begin(), m_Relays.end(), relay), m_Relays.end());
          }
          relay->Release();
        }
      },
      Qt::QueuedConnection);
  if (blocking)
    relay->Wait();
}

void CAcquisition::FindDevice(const QString& path) {
  m_Inventory.SetHierarchyFile(path);
  // Goes through the command property and not straight to StartDetection, so OnPropertyNotify
  // still refuses it while the menu is not stopped.
  m_FindDevice.Set();
}

// The index doubles as the position in the bag, so the digitizers have to occupy the first
// m_NumDigitizer places; an index out of range, or another kind of object there, gives null.
CDigitizer* CAcquisition::Digitizer(int i) {
  return i >= 0 && i < m_NumDigitizer.Value() ? dynamic_cast<CDigitizer*>(GetObject(i)) : nullptr;
}

// Takes in either a new digitizer built from descriptor or an existing one, which is renamed to
// its new number; with neither it returns null and inserts nothing.
CDigitizer* CAcquisition::AddDigitizer(const ZYNdescriptor* descriptor, int number, int index, CDigitizer* existing) {
  CDigitizer* digitizer = existing;
  const QString name = QStringLiteral("Digitizer") + QString::number(number);
  if (digitizer == nullptr) {
    if (descriptor == nullptr)
      return nullptr;
    // The bag trims and completes its copy of the record.
    ZYNdescriptor record = *descriptor;
    digitizer = new CDigitizer(record, number, &m_HWDefinition);
  } else {
    digitizer->SetName(name);
  }
  InsertObject(digitizer, index);
  emit SigBagAdded(digitizer);
  WireDigitizer(digitizer, true);
  return digitizer;
}

void CAcquisition::RemoveDigitizer(CDigitizer* digitizer, bool deleteIt) {
  if (digitizer == nullptr)
    return;
  WireDigitizer(digitizer, false);
  // Read while the digitizer is still in the tree; afterwards the path is all that listeners of
  // SigBagRemoved get, as the object may be deleted by then.
  const QString path = digitizer->Path();
  emit SigBagBeforeRemove(digitizer);
  RemoveObject(digitizer);
  if (deleteIt)
    delete digitizer;
  emit SigBagRemoved(path);
}

void CAcquisition::WireDigitizer(CDigitizer* digitizer, bool attach) {
  if (digitizer == nullptr)
    return;
  ISBag* root = Root();
  auto* menu = dynamic_cast<ISNotifyProperty*>(root ? root->GetObject(QStringLiteral("GUI.Menu")) : nullptr);
  auto* view = dynamic_cast<ISNotifyProperty*>(root ? root->GetObject(QStringLiteral("GUI.Hierarchy")) : nullptr);
  auto wire = [attach](ISProperty* property, ISNotifyProperty* sink) {
    if (property == nullptr || sink == nullptr)
      return;
    if (attach)
      property->AttachEventSink(sink);
    else
      property->DetachEventSink(sink);
  };
  const int channels = digitizer->GetInt(QStringLiteral("Num channel"));
  for (int i = 0; i < channels; ++i) {
    ISBag* channel = digitizer->GetObject(i);
    if (channel == nullptr)
      break;
    if (channel->GetProperty(QStringLiteral("Active")) && !channel->GetBool(QStringLiteral("Active")))
      continue;
    wire(channel->GetProperty(QStringLiteral("Status")), view);
    wire(channel->GetProperty(QStringLiteral("Scale dbl")), this);
  }
  wire(digitizer->GetProperty(QStringLiteral("Error")), view);
  wire(digitizer->GetProperty(QStringLiteral("Status")), view);
  wire(digitizer->GetProperty(QStringLiteral("Operating mode")), menu);
}

void CAcquisition::GetSetupInfo(bool& repeatSingle, bool& hardwareFound, int& trigMode) const {
  repeatSingle = m_bRepeatSingle.load();
  hardwareFound = m_bHardwareFound.load();
  trigMode = m_TrigMode.load();
}

// ---- State machine ----

void CAcquisition::SetTrigMode(int mode) {
  if (m_AcqState == AcqStopped && mode == TrigStop)
    return;
  // Read before m_TrigMode is overwritten: Single after Single sets the repeat flag, Single after
  // Start does not.
  const bool wasSingle = m_TrigMode == TrigSingle;
  m_bRepeatSingle = mode == TrigSingle && wasSingle;
  m_TrigMode = mode;
  m_ErrorCode = 0;
  if (mode == TrigSingle || mode == TrigStart || mode == TrigAuto) {
    m_AcqState = AcqStopped;
    m_bFinishing = false;
    m_Worker->BeginRequest();
    emit SigResetDataRateStatus();
    // At 100 ms this comes after the first event at 10 ms, which moves the state off AcqStopped; a
    // refresh that still found AcqStopped would not start the timer again.
    m_StatusTimer.start(100);
  } else {
    // A stop goes through the state machine as well: the worker's run flag drops, HandleStopping
    // then requests the stop, and m_bFinishing makes AcqStopped the state to wait for.
    m_Worker->ClearRunning();
    m_AcqState = AcqStopping;
    m_bFinishing = true;
    if (m_Worker->IsMultiRecord())
      emit SigStopAcquisition();
  }
  // Drops a wait left over from the earlier run, so the next event runs the handler of the state
  // just set instead of polling for the old step.
  m_bWaiting = false;
  m_EventTimer.start(10);
}

// Works out the state after the current one, but is no pure query: leaving AcqDataRead at the end
// of a run, it sets m_bFinishing. CheckStepDone can still call it on each poll, because no request
// is ever waited for in AcqDataRead; HandleDataRead advances at once.
AcqState CAcquisition::GetNextState() {
  if (m_bFinishing)
    return AcqStopped;
  switch (m_AcqState.load()) {
  case AcqStopped:
    return AcqLoadingSetup;
  case AcqLoadingSetup:
    return AcqSetupLoaded;
  case AcqSetupLoaded:
    return AcqArming;
  case AcqArming:
    return AcqArmed;
  case AcqArmed:
    return AcqTriggering;
  case AcqTriggering:
  case AcqStreaming:
    return AcqTriggered;
  case AcqTriggered:
    return AcqReadingData;
  case AcqReadingData:
    return AcqDataRead;
  case AcqDataRead:
    if (m_TrigMode == TrigSingle) {
      m_bFinishing = true;
      return AcqStopping;
    }
    if (m_TrigMode == TrigStart || m_TrigMode == TrigAuto) {
      // With multi record, Start and Auto go round again from AcqLoadingSetup until a stop.
      // Otherwise one pass is the whole run, and m_bFinishing tells HandleStopped to end it; with
      // the flag clear, AcqStopped would lead back to AcqLoadingSetup.
      if (m_Worker->IsMultiRecord())
        return AcqLoadingSetup;
      m_bFinishing = true;
      return AcqStopped;
    }
    return AcqStopped;
  default:
    return AcqStopped;
  }
}

// The timer is single shot, so each path that is to go on has to start it again; a handler that
// does not do so ends the sequence of events.
void CAcquisition::OnEvent() {
  if (m_bWaiting) {
    CheckStepDone();
    return;
  }
  const int state = m_AcqState.load();
  LogEvent(LOG_INFORMATION, QStringLiteral("AcqMgr"), QStringLiteral("Acquisition"), g_AcqStateNames.value(state));
  if (state >= 0 && state < kAcqStateCount)
    (this->*m_Handlers[size_t(state)])();
}

void CAcquisition::Advance() {
  m_bWaiting = false;
  m_EventTimer.start(10);
  m_AcqState = GetNextState();
}

// Leaves m_AcqState alone: it stays at the step being worked on until CheckStepDone moves it.
// HandleArmed, for example, requests AcqTriggering (5) while the controller itself remains in
// AcqArmed (4).
void CAcquisition::Request(int state) {
  m_Worker->BeginRequest();
  emit SigNextState(state);
  m_bWaiting = true;
  m_EventTimer.start(10);
}

// AcqStopped is both the first and the last state of a run, told apart by m_bFinishing. Clear, the
// run goes on to AcqLoadingSetup; set, one last status refresh is made, which does not restart its
// timer in this state, and the event timer stays off.
void CAcquisition::HandleStopped() {
  if (!m_bFinishing) {
    Advance();
    return;
  }
  m_StatusTimer.stop();
  OnUpdateStatusPropertyTimeout();
  SetDigitizerStatus(0, 0);
  emit SigStopAcquisition();
}

void CAcquisition::HandleLoadingSetup() {
  ApplyDigitizerEnables();
  Request(AcqLoadingSetup);
}

void CAcquisition::HandleSetupLoaded() { Advance(); }

void CAcquisition::HandleArming() { Request(AcqArming); }

void CAcquisition::HandleArmed() {
  Request(AcqTriggering);
  ISBag* root = Root();
  if (!m_Worker->IsMultiRecord() && root && root->GetBool(QStringLiteral("Exporter.Enable")))
    emit SigStreamingTimeStamp();
}

// The trigger is awaited in AcqArmed; when all digitizers have triggered, CheckStepDone goes
// straight on to AcqTriggered, so no request is issued from here.
void CAcquisition::HandleTriggering() {}

void CAcquisition::HandleStreaming() {}

void CAcquisition::HandleTriggered() { Advance(); }

void CAcquisition::HandleReadingData() { Request(AcqReadingData); }

void CAcquisition::HandleDataRead() {
  if (m_Worker->IsMultiRecord())
    emit SigAutoSaveData(m_TrigMode.load());
  Advance();
}

void CAcquisition::HandleStopping() { Request(AcqStopping); }

// Takes the code of the first enabled digitizer in error, which the status refresh then shows in
// Error. The event timer is not restarted, so the controller stays in AcqError until SetTrigMode
// sets another state.
void CAcquisition::HandleError() {
  m_bFinishing = true;
  for (int i = 0; i < m_NumDigitizer.Value(); ++i) {
    CDigitizer* d = Digitizer(i);
    if (d && d->IsEnabled() && d->GetAcqState() == AcqError) {
      m_ErrorCode = d->GetErrorState();
      break;
    }
  }
}

// Compares the digitizers' own states with the state the controller would enter next; disabled
// ones do not count. A digitizer in error does not hold up the step, but the others finish theirs
// before the controller goes to AcqError.
void CAcquisition::CheckStepDone() {
  AcqState next = GetNextState();
  const int n = m_NumDigitizer.Value();
  if (next == AcqTriggering || next == AcqStreaming || next == AcqTriggered) {
    QString list;
    bool all = true, anyTriggered = false, anyError = false;
    for (int i = 0; i < n; ++i) {
      CDigitizer* d = Digitizer(i);
      if (d == nullptr || !d->IsEnabled())
        continue;
      const int state = d->GetAcqState();
      list += state == AcqTriggered ? QStringLiteral("1,") : QStringLiteral("0,");
      anyTriggered = anyTriggered || state == AcqTriggered;
      anyError = anyError || state == AcqError;
      all = all && (state == AcqTriggered || state == AcqError);
    }
    // Drops the last comma for the log: with only the first of two digitizers triggered, the entry
    // reads False (1,0).
    list.chop(1);
    LogEvent(LOG_INFORMATION, QStringLiteral("AcqMgr"), QStringLiteral("IsAcquired"),
             all ? QStringLiteral("True") : QStringLiteral("False (") + list + QLatin1Char(')'));
    // From AcqArmed, next is AcqTriggering; one triggered digitizer raises it to AcqTriggered, yet
    // it takes effect only once all of them have triggered or failed.
    if (anyTriggered)
      next = AcqTriggered;
    if (all) {
      m_AcqState = anyError ? AcqError : next;
      m_bWaiting = false;
    }
  } else {
    bool anyError = false;
    for (int i = n - 1; i >= 0; --i) {
      CDigitizer* d = Digitizer(i);
      if (d == nullptr || !d->IsEnabled())
        continue;
      const int state = d->GetAcqState();
      if (state == AcqError) {
        anyError = true;
        continue;
      }
      // The match has to be exact: with next at AcqArmed (4), a digitizer still at AcqArming (3)
      // keeps the step open for another 10 ms.
      if (state != next) {
        m_EventTimer.start(10);
        return;
      }
    }
    m_AcqState = anyError ? AcqError : next;
    m_bWaiting = false;
  }
  m_EventTimer.start(10);
}

void CAcquisition::ApplyDigitizerEnables() {
  for (int i = 0; i < m_NumDigitizer.Value(); ++i)
    if (CDigitizer* d = Digitizer(i))
      d->ApplyEnable();
}

void CAcquisition::SetDigitizerStatus(int status, int error) {
  for (int i = 0; i < m_NumDigitizer.Value(); ++i) {
    if (CDigitizer* d = Digitizer(i)) {
      d->Set(QStringLiteral("Status"), status);
      d->Set(QStringLiteral("Error"), error);
    }
  }
}

void CAcquisition::OnUpdateStatusPropertyTimeout() {
  const int state = m_AcqState.load();
  m_Status.SetValue(state, true);
  m_Error.SetValue(m_ErrorCode.load(), true);
  const int64_t now = EpochMs();
  bool rates = false;
  // Rates are refreshed about once a second at most, although this runs every 100 ms in a run:
  // after an update at 5000 the next is due from 6001.
  if (now > m_LastRateUpdate + 1000) {
    m_LastRateUpdate = now;
    rates = true;
  }
  for (int i = 0; i < m_NumDigitizer.Value(); ++i)
    if (CDigitizer* d = Digitizer(i))
      d->UpdateStatus(rates);
  if (state != AcqStopped)
    m_StatusTimer.start(100);
}

// ---- Property reactions, detection and resets ----

int CAcquisition::OnPropertyNotify(ISProperty& property, int reasons) {
  // The mode commands answer only to a reason with bit 0x400 set. The three device commands below
  // take any nonzero reason, but only while the menu reports that it is stopped.
  const int fired = reasons & 0x400;
  if (&property == &m_Stop || &property == &m_Single || &property == &m_Start || &property == &m_Auto) {
    if (fired)
      SetTrigMode(&property == &m_Stop     ? TrigStop
                  : &property == &m_Single ? TrigSingle
                  : &property == &m_Start  ? TrigStart
                                           : TrigAuto);
    return 0;
  }
  if (&property == &m_FindDevice || &property == &m_ResetDevices || &property == &m_ResetDevice) {
    auto* menu = dynamic_cast<TopMenu*>(Root() ? Root()->GetObject(QStringLiteral("GUI.Menu")) : nullptr);
    if (reasons == 0 || menu == nullptr || !menu->IsStopped())
      return 0;
    if (&property == &m_FindDevice)
      StartDetection();
    else if (&property == &m_ResetDevices)
      ResetDevices();
    else
      ResetSelectedDevice();
    return 0;
  }
  if (property.Name() == QLatin1String("Scale dbl"))
    SendRangeRequest(property);
  return 0;
}

void CAcquisition::StartDetection() {
  if (m_Worker == nullptr || m_Splash == nullptr)
    return;
  // The last list must be applied before the next discovery runs.
  if (m_bDetectionOpen) {
    LogEvent(LOG_INFORMATION, QStringLiteral("ConfigMgr"), QStringLiteral("Acquisition"),
             QStringLiteral("Find device: the last detection is still running."));
    return;
  }
  // Stays set until OnDeviceDetected has applied the list, also while that list waits in
  // m_PendingList, so no second discovery can replace it.
  m_bDetectionOpen = true;
  m_Splash->show();
  m_Worker->BeginRequest();
  emit SigFindDevice();
}

void CAcquisition::OnDeviceDetected(std::vector<ZYNdescriptor> list) {
  CHarkviewScopedEvent trace(m_TraceEvents, L"CAcquisition::OnDeviceDetected", this, 0);
  // Bags and drivers change only under an idle worker and a stopped
  // acquisition.
  if (!m_Worker->IsIdle() || State() != AcqStopped) {
    m_PendingList = std::make_unique<std::vector<ZYNdescriptor>>(std::move(list));
    m_DetectionRetry.start(10);
    return;
  }
  ApplyDetection(list);
  m_bDetectionOpen = false;
}

void CAcquisition::ApplyDetection(const std::vector<ZYNdescriptor>& list) {
  if (m_Splash)
    m_Splash->hide();
  // The drivers go first: the inventory deletes bags, and its message boxes
  // keep the event loop running while no driver may reach a deleted one.
  for (int i = 0; i < NumObjects(); ++i) {
    if (auto* digitizer = dynamic_cast<CDigitizer*>(GetObject(i)))
      digitizer->SetDriver(nullptr);
  }
  if (m_WorkerThread) {
    m_Worker->BeginRequest();
    // Blocks until the worker's slot has run. Without a worker thread ConnectWorker has made no
    // such connection, hence the check.
    emit SigReleaseDrivers();
  }
  m_Inventory.Update(list);
  // Digitizer(i) is bounded by this count, so it is set after the inventory update and before the
  // worker builds on the new digitizers.
  m_NumDigitizer.SetValue(m_Inventory.Count(), true);
  m_Worker->BeginRequest();
  emit SigCreateZYNHierarchy();
  emit SigClearMap();
  ISBag* root = Root();
  if (root) {
    const QString selected = root->GetString(QStringLiteral("GUI.Hierarchy.Selected bag"));
    if (!selected.isEmpty())
      if (ISBag* bag = root->GetObject(selected))
        emit SigFillSetup(*bag);
  }
  auto* shell = dynamic_cast<CMainApplication*>(root);
  if (shell == nullptr || !shell->SetupOpened())
    emit SigHardwareDetected();
  ConnectDetectedDigitizers();
}

void CAcquisition::ConnectDetectedDigitizers() {
  for (int i = 0; i < NumObjects(); ++i) {
    if (auto* digitizer = dynamic_cast<CDigitizer*>(GetObject(i)))
      digitizer->ConnectSignals();
  }
  if (auto* view =
          dynamic_cast<ISNotifyProperty*>(Root() ? Root()->GetObject(QStringLiteral("GUI.Hierarchy")) : nullptr)) {
    m_Error.AttachEventSink(view);
    m_Status.AttachEventSink(view);
  }
}

void CAcquisition::LogNoHardware(ISBag* bag) {
  LogEvent(LOG_INFORMATION, QStringLiteral("ConfigMgr"), QStringLiteral("Acquisition"),
           QStringLiteral("ResetDevice: ") + bag->Name() + QStringLiteral(" : No Hardware found."));
}

void CAcquisition::ResetDevices() {
  for (int i = 0; i < m_NumDigitizer.Value(); ++i) {
    CDigitizer* d = Digitizer(i);
    if (d == nullptr)
      continue;
    if (m_bHardwareFound) {
      // Queued: the detection fired below runs after the resets.
      m_Worker->BeginRequest();
      emit SigResetDevice(i);
    } else {
      LogNoHardware(d);
    }
  }
  if (m_bHardwareFound)
    m_FindDevice.Set();
}

void CAcquisition::ResetSelectedDevice() {
  ISBag* root = Root();
  if (root == nullptr || root->GetProperty(QStringLiteral("GUI.Hierarchy.Selected bag")) == nullptr)
    return;
  const QString path = root->GetString(QStringLiteral("GUI.Hierarchy.Selected bag"));
  auto* d = dynamic_cast<CDigitizer*>(root->GetObject(path));
  if (d == nullptr)
    return;
  if (!m_bHardwareFound) {
    LogNoHardware(d);
    return;
  }
  m_Worker->BeginRequest();
  // Names count from 1 and the signal's index from 0: Digitizer3 is sent as 2.
  emit SigResetDevice(d->Name().remove(QStringLiteral("Digitizer")).toInt() - 1);
  m_FindDevice.Set();
}

void CAcquisition::SendRangeRequest(ISProperty& scale) {
  ISBag* channel = scale.Parent();
  if (channel == nullptr || channel->GetProperty(QStringLiteral("Actual scale")) == nullptr)
    return;
  ISBag* digitizer = channel->Parent();
  if (digitizer == nullptr)
    return;
  // Values only: the worker never walks the bags, which this thread owns.
  const int zynNumber = digitizer->GetInt(QStringLiteral("ZYN number"));
  const int position = CZYNWorker::GetActiveChannelIndex(channel) + 1;
  // Sent in thousandths of the property's unit: a scale of 0.5 goes out as 500, and
  // OnInputRangeSet turns an answer of 500 back into 0.5.
  const float desired = float(scale.ValueDbl() * 1000);
  m_Worker->BeginRequest();
  emit SigSetInputRange(zynNumber, position, desired, channel->Path());
}

void CAcquisition::OnInputRangeSet(QString channelPath, float usedRange) {
  ISBag* root = Root();
  // An answer of -1 carries no range, and Actual scale then keeps its old value.
  if (usedRange == -1.0f || root == nullptr)
    return;
  // The channel may have gone since the request.
  ISBag* channel = root->GetObject(channelPath);
  if (channel == nullptr || channel->GetProperty(QStringLiteral("Actual scale")) == nullptr)
    return;
  auto* digitizer = dynamic_cast<CDigitizer*>(channel->Parent());
  CWriteLocker hold(digitizer ? digitizer->GetSetupLock() : nullptr);
  channel->Set(QStringLiteral("Actual scale"), double(usedRange) / 1000.0);
}

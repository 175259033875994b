// The controller, its worker and scripted drivers with the worker's slots
// run by a std::thread and the controller ticked from main, with no Qt event
// loop in either stack: the race detector sees every hand-over between the
// two threads that the program makes itself.
#include "LogTree.h"
#include "OndrelFixture.h"
#include "TestDrivers.h"
#include <SimulatedBoard.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CZYNWorker.h>
#include <data/CDataMgr.h>
#include <shell/UserFolder.h>
#include <drivers/CZYNDigitizerA.h>
#include <drivers/CZYNDigitizerMVR.h>
#include <drivers/DriverRegistry.h>

#ifdef ONDREL_HARNESS_CLASSIC_DEVICE
#include "ClassicDevice.h"
#include "FakeUsb.h"
#include "SimClock.h"
#endif

#include <QApplication>
#include <QDirIterator>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

int g_Failures = 0;
#define CHECK(condition)                                                   \
  do {                                                                     \
    if (!(condition)) {                                                    \
      std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
      ++g_Failures;                                                        \
    }                                                                      \
  } while (0)

// The worker's thread: runs the tasks posted to it in order.
class WorkerThread {
public:
  WorkerThread() : m_Thread([this] { Run(); }) {}
  ~WorkerThread() { Join(); }
  void Post(std::function<void()> task) {
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Tasks.push_back(std::move(task));
    m_Wake.notify_one();
  }
  void Call(std::function<void()> task) {
    std::promise<void> done;
    Post([&] {
      task();
      done.set_value();
    });
    done.get_future().wait();
  }
  void Join() {
    Post({});
    if (m_Thread.joinable())
      m_Thread.join();
  }

private:
  void Run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> hold(m_Lock);
        m_Wake.wait(hold, [this] { return !m_Tasks.empty(); });
        task = std::move(m_Tasks.front());
        m_Tasks.pop_front();
      }
      if (!task)
        return;
      task();
    }
  }
  std::mutex m_Lock;
  std::condition_variable m_Wake;
  std::deque<std::function<void()>> m_Tasks;
  std::thread m_Thread;
};

// A controller whose worker runs on a WorkerThread, wired as the program
// wires it: queued requests, a blocking driver rebuild.
struct Harness {
  explicit Harness(int digitizers) {
    tree.Root().InsertObject(&exporter, -1);
    acq = new CAcquisition(nullptr, false);
    tree.Root().InsertObject(acq, -1);
    CZYNWorker* w = acq->Worker();
    w->SetPollScheduler([this, w] { thread.Post([w] { w->OnIsAcquired(); }); });
    w->SetSleeper([](int) {});
    QObject::connect(
        acq, &CAcquisition::SigNextState, acq, [this, w](int s) { thread.Post([w, s] { w->OnNextAcqState(s); }); },
        Qt::DirectConnection);
    QObject::connect(
        acq, &CAcquisition::SigResetDataRateStatus, acq,
        [this, w] { thread.Post([w] { w->OnResetDataRateStatus(); }); }, Qt::DirectConnection);
    QObject::connect(
        acq, &CAcquisition::SigCreateZYNHierarchy, acq, [this, w] { thread.Call([w] { w->OnCreateZYNHierarchy(); }); },
        Qt::DirectConnection);
    // Each test's detection finds them.
    m_Boards = ClassicBoards(digitizers);
  }
  ~Harness() {
    if (acq)
      Close();
    tree.Root().RemoveObject(&exporter);
  }
  void Close() {
    acq->Close();
    thread.Join();
    tree.Root().RemoveObject(acq);
    delete acq;
    acq = nullptr;
  }
  std::shared_ptr<DriverScript> Script(int i) { return drivers.For(QStringLiteral("Digitizer%1").arg(i + 1)); }
  // Ticks the machine as its timers would, with the status refresh and the
  // relay of result updates, until the condition holds or 5 s pass.
  template <class F>
  bool RunUntil(F condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      if (condition())
        return true;
      acq->Tick();
      acq->OnUpdateStatusPropertyTimeout();
      QCoreApplication::sendPostedEvents(acq, QEvent::MetaCall);
      std::this_thread::yield();
    }
    return condition();
  }
  bool RestsIn(AcqState state) {
    return RunUntil([&] { return acq->State() == state && !acq->IsTicking() && acq->Worker()->IsIdle(); });
  }

  ScopedTestDrivers drivers;
  LogTree tree;
  SBag<ISBag, IBag> exporter{QStringLiteral("Exporter")};
  CAcquisition* acq = nullptr;
  WorkerThread thread;
  std::vector<ZYNdescriptor> m_Boards;
};

void SinglePassAcrossTheThreads() {
  Harness h(2);
  auto blocking = h.Script(1);
  blocking->blockingUpdates = true;
  blocking->polls = 3;
  h.acq->OnDeviceDetected(h.m_Boards);
  h.acq->m_Single.Set();
  CHECK(h.RestsIn(AcqStopped));
  CHECK(h.Script(0)->reads == 1);
  CHECK(blocking->stops == 1);
  CHECK(blocking->updates >= 3);
  CHECK(h.acq->m_Status.Value() == int(AcqStopped));
}

void ErrorCodeCrossesToTheController() {
  Harness h(2);
  h.Script(0)->failStep = AcqArming;
  h.Script(0)->errorCode = 2;
  h.acq->OnDeviceDetected(h.m_Boards);
  h.acq->m_Auto.Set();
  CHECK(h.RestsIn(AcqError));
  CHECK(h.acq->ErrorCode() == 2);
}

void ContinuousRunStopsFromThisThread() {
  Harness h(1);
  auto s = h.Script(0);
  h.acq->OnDeviceDetected(h.m_Boards);
  h.acq->m_Start.Set();
  CHECK(h.RunUntil([&] { return s->setups >= 3; }));
  h.acq->m_Stop.Set();
  CHECK(h.RestsIn(AcqStopped));
}

void CloseLetsAWaitingWorkerGo() {
  Harness h(1);
  auto s = h.Script(0);
  s->blockingUpdates = true;
  s->hold = true;
  h.acq->OnDeviceDetected(h.m_Boards);
  h.acq->m_Start.Set();
  CHECK(h.RunUntil([&] { return s->updates >= 3; }));
  const auto start = std::chrono::steady_clock::now();
  h.Close(); // the worker is in a blocking update that nobody relays now
  CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
}

// The worker writes every channel's records while this thread saves them
// at the end of each cycle of a continuous run.
void AutoSaveBesideTheWorker() {
  QTemporaryDir user;
  RedirectUserFolder(user.path());
  Harness h(1);
  auto s = h.Script(0);
  s->writeRecords = true;
  CDataMgr data;
  h.tree.Root().InsertObject(&data, -1);
  QObject::connect(h.acq, &CAcquisition::SigAutoSaveData, &data, &CDataMgr::OnAutoSaveData);
  QObject::connect(h.acq, &CAcquisition::SigStopAcquisition, &data, &CDataMgr::OnStopAcquisition);
  CHECK(data.Set(QStringLiteral("Auto save"), true) == 0);
  CHECK(data.Set(QStringLiteral("File type"), QStringLiteral("Binary")) == 0);
  h.acq->OnDeviceDetected(h.m_Boards);
  h.acq->m_Start.Set();
  CHECK(h.RunUntil([&] { return s->reads >= 4; }));
  h.acq->m_Stop.Set();
  CHECK(h.RestsIn(AcqStopped));
  int files = 0;
  for (QDirIterator it(user.path() + QStringLiteral("/Waveform"), QDir::Files, QDirIterator::Subdirectories);
       it.hasNext(); it.next())
    ++files;
  CHECK(files >= 3);
  h.Close();
  h.tree.Root().RemoveObject(&data);
  RedirectUserFolder(QString());
}

// The classic driver itself on the worker's thread beside the controller's
// status ticks: simulated cycles, then cycles read from a scripted board.
void ClassicDriverBesideStatusReads() {
#ifdef ONDREL_HARNESS_CLASSIC_DEVICE
  const int passes = 2;
#else
  const int passes = 1;
#endif
  for (int hardware = 0; hardware < passes; ++hardware) {
#ifdef ONDREL_HARNESS_CLASSIC_DEVICE
    zyntest::ScopedSimClock clock;
    zyntest::ScopedFakePCIeDriver pcie;
    zyntest::ScopedFakeUsb usb;
    ondreltest::ClassicScript script;
    script.product = "ZYN21AC";
    script.option = "-2X";
    script.channels = 2;
    script.acquired = {1};
    ondreltest::ScopedClassicDevice device(&script);
    if (hardware)
      pcie->AddBoard(zyntest::profiles::Zyn5Pcie());
#endif
    Harness h(1);
    SetDriverFactory(DriverKind::Classic, [](CDigitizer* d) -> IZYNDigitizer* { return new CZYNDigitizerA(d); });
    CZYNWorker* w = h.acq->Worker();
    if (hardware)
      h.thread.Call([w] {
        int version = 0;
        w->OnInitZYNApi(&version);
        w->OnFindDevice();
      });
    h.acq->OnDeviceDetected(h.m_Boards);
    h.acq->SetHardwareFound(hardware != 0);
    int updates = 0;
    QObject::connect(h.acq, &CAcquisition::SigResultUpdated, h.acq, [&](ISBag*) { ++updates; });
    h.acq->m_Start.Set();
    CHECK(h.RunUntil([&] { return updates >= 6; }));
    h.acq->m_Stop.Set();
    CHECK(h.RestsIn(AcqStopped));
    CHECK(h.acq->ErrorCode() == 0);
    h.Close();
#ifdef ONDREL_HARNESS_CLASSIC_DEVICE
    // The worker has ended: its script is this thread's to read.
    if (hardware)
      CHECK(script.Calls("GetData").size() >= 3 && script.Calls("MultiRecordClose").size() >= 3);
#endif
  }
}

// The averaging driver on the worker's thread beside the controller's
// status ticks, which write its status words from this thread: simulated
// cycles, then cycles averaged by a scripted board.
void AveragingDriverBesideStatusReads() {
#ifdef ONDREL_HARNESS_CLASSIC_DEVICE
  const int passes = 2;
#else
  const int passes = 1;
#endif
  for (int hardware = 0; hardware < passes; ++hardware) {
#ifdef ONDREL_HARNESS_CLASSIC_DEVICE
    zyntest::ScopedSimClock clock;
    zyntest::ScopedFakePCIeDriver pcie;
    zyntest::ScopedFakeUsb usb;
    ondreltest::ClassicScript script;
    script.product = "ZYN21AC";
    script.option = "-2X";
    script.channels = 2;
    script.wfaStatus[3] = 2048;
    // Filled before the start: the worker owns the script until it ends.
    for (int i = 0; i < 200; ++i) {
      ondreltest::ClassicScript::Averaged a;
      a.channel = unsigned(1 + i % 2);
      a.sum = 800;
      a.status = 1;
      script.averaged.push_back(a);
    }
    ondreltest::ScopedClassicDevice device(&script);
    if (hardware)
      pcie->AddBoard(zyntest::profiles::Zyn5Pcie());
#endif
    Harness h(1);
    h.m_Boards[0].m_FirmwareType = QStringLiteral("FWMVR");
    SetDriverFactory(DriverKind::Averaging, [](CDigitizer* d) -> IZYNDigitizer* { return new CZYNDigitizerMVR(d); });
    CZYNWorker* w = h.acq->Worker();
    if (hardware)
      h.thread.Call([w] {
        int version = 0;
        w->OnInitZYNApi(&version);
        w->OnFindDevice();
      });
    h.acq->OnDeviceDetected(h.m_Boards);
    h.acq->SetHardwareFound(hardware != 0);
    int updates = 0;
    QObject::connect(h.acq, &CAcquisition::SigResultUpdated, h.acq, [&](ISBag*) { ++updates; });
    h.acq->m_Start.Set();
    CHECK(h.RunUntil([&] { return updates >= 6; }));
    h.acq->m_Stop.Set();
    CHECK(h.RestsIn(AcqStopped));
    CHECK(h.acq->ErrorCode() == 0);
    h.Close();
#ifdef ONDREL_HARNESS_CLASSIC_DEVICE
    if (hardware)
      CHECK(script.Calls("MVRSetupWFA").size() >= 3 && script.Calls("MVRStopWFA").size() >= 6);
#endif
  }
}

} // namespace

int main(int argc, char** argv) {
  // The data manager is a widget: it owns the dialogs it opens.
  QApplication app(argc, argv);
  RedirectTraceFolder();
  SinglePassAcrossTheThreads();
  ErrorCodeCrossesToTheController();
  ContinuousRunStopsFromThisThread();
  CloseLetsAWaitingWorkerGo();
  AutoSaveBesideTheWorker();
  ClassicDriverBesideStatusReads();
  AveragingDriverBesideStatusReads();
  if (g_Failures == 0)
    std::printf("all harness checks passed\n");
  return g_Failures == 0 ? 0 : 1;
}

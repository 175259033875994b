// The worker's own rules, driven in this thread: its log lines, the driver
// it picks per digitizer, the channel position, the trace folder, the steps
// with their settling, timeouts and stop, and the requests it refuses.
#include "LogTree.h"
#include "TestDrivers.h"
#include <SimulatedBoard.h>
#include <acquisition/CHWDefinition.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CZYNWorker.h>

#include <QtTest>

namespace {

// A controller whose worker stays in this thread, unconnected.
struct Bench {
  // Digitizers get numbers from 1 and indices from 0. Polls are counted instead of scheduled and
  // settling times added up instead of slept, so no timer runs and a test decides itself when
  // OnIsAcquired() happens.
  explicit Bench(int n) {
    acq = new CAcquisition(nullptr, false);
    tree.Root().InsertObject(acq, -1);
    for (int i = 0; i < n; ++i) {
      const ZYNdescriptor board = ClassicBoard(i);
      acq->AddDigitizer(&board, i + 1, i, nullptr);
    }
    worker = acq->Worker();
    worker->SetPollScheduler([this] { ++polls; });
    worker->SetSleeper([this](int ms) { slept += ms; });
  }
  // This body runs before any member is destroyed, so the controller leaves the tree and dies
  // while tree and drivers still exist.
  ~Bench() {
    tree.Root().RemoveObject(acq);
    delete acq;
  }
  void Build() {
    // One object in acq is not a digitizer, hence the - 1. Digitizers are looked up by index from
    // 0.
    acq->m_NumDigitizer.SetValue(acq->NumObjects() - 1, true);
    worker->OnCreateZYNHierarchy();
  }
  // Scripts are found by digitizer name, so index 0 is "Digitizer1". They are shared, which lets a
  // test change a driver's behaviour after Build() as well as before.
  std::shared_ptr<DriverScript> Script(int i) { return drivers.For(QStringLiteral("Digitizer%1").arg(i + 1)); }
  CDigitizer* Digitizer(int i) { return dynamic_cast<CDigitizer*>(acq->GetObject(i)); }
  // Applies the pending enable settings of every digitizer, then runs one acquisition step to its
  // end in this thread. Tests call the steps in order: loading setup, arming, triggering.
  void Step(int state) {
    for (int i = 0; i < acq->NumDigitizer(); ++i)
      Digitizer(i)->ApplyEnable();
    worker->OnNextAcqState(state);
  }

  ScopedTestDrivers drivers;
  LogTree tree;
  CAcquisition* acq;
  CZYNWorker* worker;
  int polls = 0;
  int slept = 0;
};

} // namespace

class WorkerTest : public QObject {
  Q_OBJECT
private slots:
  void LibraryCallLines() {
    Bench b(0);
    CZYNWorker& w = *b.worker;
    // The first argument becomes the number after D, -1 included. A success of 0 raises the line's
    // level from 1 to 3 and appends the row of # marks.
    w.LogApiCall(-1, QStringLiteral("ZYNControlUnit_FindDevices"), 0, 0);
    w.LogApiCall(2, QStringLiteral("ZYN_GetNofChannels"), 1, 4);
    w.LogApiCall(1, QStringLiteral("ZYN_SetInputRange"), 1, 0.25);
    w.LogApiCall(3, QStringLiteral("ZYN_GetBoardProductName"), 1, QStringLiteral("ZYN43"));
    w.LogApiCall(3, QStringLiteral("ZYN_GetCardOption"), 0, QString());
    QStringList lines = b.tree.LinesOf(QStringLiteral("ZYN"));
    // The revision line of the bench's construction, held until the log was there.
    QVERIFY(!lines.isEmpty() && lines.takeFirst().startsWith(QLatin1String("1|ZYN|D-1.ZYNAPI_GetRevision|Success=1")));
    QCOMPARE(lines,
             QStringList({"3|ZYN|D-1.ZYNControlUnit_FindDevices|Success=0, Value=0 ################",
                          "1|ZYN|D2.ZYN_GetNofChannels|Success=1, Value=4",
                          "1|ZYN|D1.ZYN_SetInputRange|Success=1, Value=0.25",
                          "1|ZYN|D3.ZYN_GetBoardProductName|Success=1, Value=ZYN43",
                          "3|ZYN|D3.ZYN_GetCardOption|Success=0, Value= ################"}));
  }

  // The rows pin the order of the rules. Family B wins even with HLX firmware, and only in upper
  // case. FWMVR must match as a whole once spaces are trimmed, so FWMVRX does not count, while HLX
  // is also found inside a longer name such as x-FW2HLX.
  void DriverKindByFamilyThenFirmware() {
    struct Row {
      const char* family;
      const char* firmware;
      const char* driver;
    } const rows[] = {
        {"B", "FW4HLX", "CZYNDigitizerB"}, {"b", "FWKLA", "CZYNDigitizerA"},    {"A", " FWMVR ", "CZYNDigitizerMVR"},
        {"A", "FWMVRX", "CZYNDigitizerA"}, {"A", "FW4HLX", "CZYNDigitizerDDC"}, {"", "x-FW2HLX", "CZYNDigitizerDDC"},
        {"A", "FWTXB", "CZYNDigitizerA"},  {"A", "", "CZYNDigitizerA"},
    };
    for (const Row& r : rows)
      QCOMPARE(DriverClassName(ChooseDriverKind(QLatin1String(r.family), QLatin1String(r.firmware))), r.driver);
  }

  void ActivePositionOfAChannel() {
    CHWDefinition tables;
    ZYNdescriptor record = SimulatedBoard(QStringLiteral("ZYN21AC"), 4, QStringLiteral("-4C"));
    CDigitizer d(record, 1, &tables);
    CChannel& c1 = *d.m_vecChannel[0];
    CChannel& c3 = *d.m_vecChannel[2];
    CChannel& c4 = *d.m_vecChannel[3];
    // With C2 and C3 off, the active channels are C1 and C4, so C4 takes position 1 although it is
    // the fourth channel.
    d.m_vecChannel[1]->m_pActive->SetValue(false, true);
    c3.m_pActive->SetValue(false, true);
    QCOMPARE(CZYNWorker::GetActiveChannelIndex(&c1), 0);
    QCOMPARE(CZYNWorker::GetActiveChannelIndex(&c3), 0); // inactive: the last active one before it
    QCOMPARE(CZYNWorker::GetActiveChannelIndex(&c4), 1);
  }

  // The home folder decides, not the user's name.
  void TraceFolderFollowsTheHomeFolder() {
    // The environment belongs to the whole process, so both values are kept here and put back at
    // the end.
    const QByteArray home = qgetenv("HOME");
    const QByteArray user = qgetenv("USER");
    qputenv("HOME", "/srv/anna");
    qputenv("USER", "bob");
    QCOMPARE(CZYNWorker::TraceFolder(), QStringLiteral("/srv/anna/Korvane/ondrel/Logs"));
    // With USER missing altogether the folder must still be the same.
    qunsetenv("USER");
    QCOMPARE(CZYNWorker::TraceFolder(), QStringLiteral("/srv/anna/Korvane/ondrel/Logs"));
    qputenv("HOME", home);
    qputenv("USER", user);
  }

  void WithoutAControlUnitNothingIsAsked() {
    Bench b(1);
    b.Build();
    b.worker->OnFindDevice();
    QVERIFY(b.worker->Descriptors().empty());
    QVERIFY(b.tree.LinesOf(QStringLiteral("ZYN")).isEmpty());
    QVERIFY(b.tree.LinesOf(QStringLiteral("ConfigMgr")).isEmpty());
    b.worker->OnResetDevice(0); // a driver, but no control unit: no call
    QVERIFY(b.tree.LinesOf(QStringLiteral("ZYN")).isEmpty());
  }

  void ResetOfADigitizerWithoutDriverIsRefused() {
    Bench b(1);
    b.Build();
    // The bench has index 0 only: -1 lies below the range, 1 just past it and 7 far beyond. Each
    // is refused with one log line, so the line checked at position 1 belongs to index 1.
    for (int index : {-1, 1, 7})
      b.worker->OnResetDevice(index);
    QCOMPARE(b.tree.LinesOf(QStringLiteral("ZYNWorker")).size(), 3);
    QCOMPARE(b.tree.LinesOf(QStringLiteral("ZYNWorker")).at(1),
             QStringLiteral("3|ZYNWorker|ResetDevice|No driver serves digitizer index 1: nothing is reset."));
  }

  void SetupSettlesOnlyWhenADriverAsks() {
    Bench b(2);
    b.Script(1)->settle = true;
    b.Build();
    b.Step(AcqLoadingSetup);
    // One of two drivers asks, and the wait happens once.
    QCOMPARE(b.slept, 500);
    QCOMPARE(b.Digitizer(0)->GetAcqState(), int(AcqSetupLoaded));
    b.Script(1)->settle = false;
    b.Step(AcqLoadingSetup);
    // The counter adds up over the whole test, so an unchanged 500 means this step did not wait.
    QCOMPARE(b.slept, 500);
  }

  void MultirecordFlagIsTheAndOfTheEnabledDrivers() {
    Bench b(2);
    // Streaming is ZYN43's; these boards are let use it.
    b.Digitizer(1)->m_OperatingMode.SetItemFlag(1, 0);
    b.Digitizer(1)->m_OperatingMode.SetValue(1, true);
    b.Build();
    // Digitizer 0 still allows multirecord, but one enabled driver without it is enough to clear
    // the flag.
    b.Step(AcqLoadingSetup);
    QVERIFY(!b.worker->IsMultiRecord());
    b.Digitizer(1)->m_OperatingMode.SetValue(0, true);
    // The flag is worked out in the setup step, so the changed mode shows only after that step
    // runs again.
    b.Step(AcqLoadingSetup);
    QVERIFY(b.worker->IsMultiRecord());
  }

  void ExpiredTimeoutIsHandledOnce() {
    Bench b(1);
    auto s = b.Script(0);
    // The script makes the arm time out and holds the data back, so the timeout expires while the
    // run is still waiting.
    s->armTimeout = true;
    s->hold = true;
    b.Build();
    b.Step(AcqLoadingSetup);
    b.Step(AcqArming);
    b.Step(AcqTriggering);
    QCOMPARE(b.polls, 1);
    // The trigger step asked for the first poll and each of these three passes asks for another, 1
    // + 3 = 4, while the timeout count stays at 1.
    for (int pass = 0; pass < 3; ++pass)
      b.worker->OnIsAcquired();
    QCOMPARE(s->timeouts.load(), 1);
    QCOMPARE(b.polls, 4); // rescheduled while the data are missing
    QVERIFY(!b.worker->IsIdle());
    // Once the data are there the next pass finishes the run and asks for no further poll.
    s->hold = false;
    b.worker->OnIsAcquired();
    QCOMPARE(b.polls, 4);
    QVERIFY(b.worker->IsIdle());
  }

  void PollOfARestartedRunIsDropped() {
    Bench b(1);
    auto s = b.Script(0);
    s->hold = true;
    b.Build();
    b.Step(AcqLoadingSetup);
    b.Step(AcqArming);
    b.Step(AcqTriggering);
    b.worker->OnIsAcquired();
    // A mode action restarts the run while that poll is still pending.
    s->hold = false;
    b.Step(AcqLoadingSetup);
    // This stands for the poll left over from the earlier run. With the data released it could
    // complete an acquisition, yet the new run must stay at AcqSetupLoaded.
    b.worker->OnIsAcquired();
    QCOMPARE(b.Digitizer(0)->GetAcqState(), int(AcqSetupLoaded));
    QVERIFY(b.worker->IsIdle());
  }

  void ErrorDriverDoesNotHoldUpThePoll() {
    Bench b(2);
    // Digitizer 2 would hold its data back for good, so the worker can go idle only if it passes
    // over the failed driver.
    b.Script(1)->hold = true;
    b.Build();
    b.Step(AcqLoadingSetup);
    b.Step(AcqArming);
    b.Digitizer(1)->Driver()->SetAcqStateWord(AcqError);
    b.Step(AcqTriggering);
    // The step sets the words of every enabled driver; the failed one again.
    b.Digitizer(1)->Driver()->SetAcqStateWord(AcqError);
    b.worker->OnIsAcquired();
    QVERIFY(b.worker->IsIdle());
    // The failed driver is not even asked to wait for its data.
    QCOMPARE(b.Script(1)->waits.load(), 0);
  }

  void StopDuringArmLeavesTheRestUnarmedButIdleStopsAll() {
    Bench b(3);
    // The first driver's arm clears the running flag, as a stop arriving in the middle of the
    // arming loop would.
    b.Script(0)->clearRunningOnArm = true;
    b.Build();
    b.Step(AcqLoadingSetup);
    b.Step(AcqArming);
    QCOMPARE(b.Script(0)->arms.load(), 1);
    QCOMPARE(b.tree.LinesOf(QStringLiteral("AcqMgr")), QStringList({"1|AcqMgr|Arm|S_OK (Simulated)"}));
    QCOMPARE(b.Script(1)->arms.load(), 0);
    QCOMPARE(b.Script(2)->arms.load(), 0);
    // Stopping reaches all three, including the two that were never armed.
    b.Step(AcqStopping);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(b.Script(i)->stops.load(), 1);
      QCOMPARE(b.Digitizer(i)->GetAcqState(), int(AcqStopped));
    }
  }

  void RebuildReplacesTheDrivers() {
    Bench b(2);
    b.Build();
    IZYNDigitizer* first = b.Digitizer(0)->Driver();
    QVERIFY(first != nullptr);
    QCOMPARE(b.worker->NumObjects(), 2);
    QCOMPARE(first->ControlUnit(), b.worker->ControlUnit());
    b.Build();
    // Two drivers, not four: a second build replaces the first set instead of adding to it.
    QCOMPARE(b.worker->NumObjects(), 2);
    QCOMPARE(b.worker->Driver(1), b.Digitizer(1)->Driver());
  }
};

QTEST_GUILESS_MAIN(WorkerTest)
#include "worker_test.moc"

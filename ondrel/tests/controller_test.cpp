// The acquisition controller with its worker thread and scripted drivers on
// the real driver base: the runs of each mode, step failures, the drivers
// that take no part, range requests and closing during a run.
#include "LogTree.h"
#include "OndrelFixture.h"
#include "TestDrivers.h"
#include <DialogWatcher.h>
#include <HangBound.h>
#include <SimulatedBoard.h>
#include <acquisition/CHWDefinition.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CZYNWorker.h>
#include <drivers/CZYNDigitizerDDC.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

class Exporter : public SBag<ISBag, IBag> {
public:
  Exporter() : SBag(QStringLiteral("Exporter")) {
    InitializeProperty(m_Enable, QStringLiteral("Enable"), false, {QStringLiteral("False"), QStringLiteral("True")}, 0);
  }
  SPropertyBool m_Enable;
};

// A controller under a root with the event log and the exporter switch,
// and n digitizer bags whose drivers the test scripts.
struct Rig {
  explicit Rig(int n, bool drivers = true) {
    if (drivers)
      m_Drivers = std::make_unique<ScopedTestDrivers>();
    tree.Root().InsertObject(&exporter, -1);
    acq = new CAcquisition(nullptr);
    tree.Root().InsertObject(acq, -1);
    // The boards are found once before the test and again at every build.
    m_Boards = ClassicBoards(n);
    if (n > 0)
      acq->OnDeviceDetected(m_Boards);
  }
  ~Rig() {
    if (acq) {
      tree.Root().RemoveObject(acq);
      delete acq;
    }
    tree.Root().RemoveObject(&exporter);
  }
  std::shared_ptr<DriverScript> Script(int i) { return m_Drivers->For(QStringLiteral("Digitizer%1").arg(i + 1)); }
  CDigitizer* Digitizer(int i) { return dynamic_cast<CDigitizer*>(acq->GetObject(i)); }
  void Build() { acq->OnDeviceDetected(m_Boards); }
  bool Resting() { return !acq->IsTicking() && acq->Worker()->IsIdle(); }
  bool RestsIn(AcqState state) {
    return QTest::qWaitFor([&] { return acq->State() == state && Resting(); }, ondreltest::kHungMs);
  }
  bool Logged(const QString& line) {
    return QTest::qWaitFor([&] { return tree.Lines().contains(line); }, ondreltest::kHungMs);
  }

  DialogWatcher watcher; // no board at all is simulator mode, which says so
  LogTree tree;
  Exporter exporter;
  CAcquisition* acq = nullptr;
  std::vector<ZYNdescriptor> m_Boards;
  std::unique_ptr<ScopedTestDrivers> m_Drivers;
};

} // namespace

class ControllerTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { RedirectTraceFolder(); }

  void WithoutDriversEveryModeRestsInTriggeringUntilStop_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("Single") << "Single";
    QTest::newRow("Start") << "Start";
    QTest::newRow("Auto") << "Auto";
  }
  void WithoutDriversEveryModeRestsInTriggeringUntilStop() {
    QFETCH(QString, action);
    Rig rig(0);
    rig.Build();
    QSignalSpy stopped(rig.acq, &CAcquisition::SigStopAcquisition);
    rig.acq->m_Stop.Set(); // stop while stopped: nothing
    QVERIFY(!rig.acq->IsTicking());
    static_cast<SPropertyAction*>(rig.acq->GetProperty(action))->Set();
    QVERIFY(rig.RestsIn(AcqTriggering));
    QVERIFY(rig.tree.Lines().contains(QStringLiteral("1|AcqMgr|IsAcquired|True")));
    QCOMPARE(stopped.count(), 0);
    rig.acq->m_Stop.Set();
    QVERIFY(rig.RestsIn(AcqStopped));
    QVERIFY(rig.acq->IsFinishing());
    // Once at the stop (every digitizer, none, is in multirecord mode) and
    // once when the machine comes to rest.
    QCOMPARE(stopped.count(), 2);
  }

  void SinglePassWaitsForEveryDigitizer() {
    Rig rig(2);
    auto first = rig.Script(0), second = rig.Script(1);
    second->hold = true;
    rig.Build();
    QSignalSpy saved(rig.acq, &CAcquisition::SigAutoSaveData);
    QSignalSpy stopped(rig.acq, &CAcquisition::SigStopAcquisition);
    rig.acq->m_Single.Set();
    QVERIFY(rig.Logged(QStringLiteral("1|AcqMgr|IsAcquired|False (1,0)")));
    QCOMPARE(rig.acq->State(), AcqArmed);
    second->hold = false;
    QVERIFY(rig.RestsIn(AcqStopped));
    QVERIFY(rig.tree.Lines().contains(QStringLiteral("1|AcqMgr|IsAcquired|True")));
    for (auto& s : {first, second}) {
      QCOMPARE(s->setups.load(), 1);
      QCOMPARE(s->arms.load(), 1);
      QCOMPARE(s->reads.load(), 1);
      QCOMPARE(s->stops.load(), 1);
      QVERIFY(s->lastHardware); // supported boards were found
    }
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toInt(), int(TrigSingle));
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(rig.Digitizer(0)->GetAcqState(), int(AcqStopped));
    QCOMPARE(rig.acq->m_Status.Value(), int(AcqStopped));
  }

  void FailedStepRestsInErrorWithTheDriversCode_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("code");
    QTest::newRow("setup") << int(AcqLoadingSetup) << 1;
    QTest::newRow("arm") << int(AcqArming) << 2;
    QTest::newRow("trigger") << int(AcqTriggering) << 3;
    QTest::newRow("read") << int(AcqReadingData) << 8;
  }
  void FailedStepRestsInErrorWithTheDriversCode() {
    QFETCH(int, step);
    QFETCH(int, code);
    Rig rig(2);
    rig.Script(1)->failStep = step;
    rig.Script(1)->errorCode = code;
    rig.Build();
    rig.acq->m_Start.Set();
    QVERIFY(rig.RestsIn(AcqError));
    QCOMPARE(rig.acq->ErrorCode(), code);
    QVERIFY(QTest::qWaitFor([&] { return rig.acq->m_Error.Value() == code; }, ondreltest::kHungMs));
    QCOMPARE(rig.Digitizer(1)->GetInt(QStringLiteral("Error")), code);
    // A mode action starts again from Stopped and clears the code.
    rig.Script(1)->failStep = 0;
    rig.acq->m_Stop.Set();
    QVERIFY(rig.RestsIn(AcqStopped));
    QCOMPARE(rig.acq->ErrorCode(), 0);
    QCOMPARE(rig.Digitizer(1)->GetErrorState(), 0);
  }

  void ContinuousMultirecordRepeatsUntilStop() {
    Rig rig(1);
    auto s = rig.Script(0);
    rig.Build();
    rig.acq->m_Auto.Set();
    QVERIFY(QTest::qWaitFor([&] { return s->setups >= 3; }, ondreltest::kHungMs));
    rig.acq->m_Stop.Set();
    QVERIFY(rig.RestsIn(AcqStopped));
    QCOMPARE(s->stops.load(), 1); // passes go from DataRead straight to the next load
  }

  void ModeActionDuringARunRestartsIt() {
    Rig rig(1);
    auto s = rig.Script(0);
    s->hold = true;
    rig.Build();
    rig.acq->m_Start.Set();
    QVERIFY(QTest::qWaitFor([&] { return rig.acq->State() == AcqArmed && s->waits > 0; }, ondreltest::kHungMs));
    rig.acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return s->setups == 2; }, ondreltest::kHungMs));
    s->hold = false;
    QVERIFY(rig.RestsIn(AcqStopped));
    QCOMPARE(s->reads.load(), 1);
    QCOMPARE(rig.acq->Mode(), TrigSingle);
  }

  void StreamingPassEndsAfterOneRound() {
    Rig rig(1);
    auto s = rig.Script(0);
    // Streaming is ZYN43's; these boards are let use it.
    rig.Digitizer(0)->m_OperatingMode.SetItemFlag(1, 0);
    rig.Digitizer(0)->m_OperatingMode.SetValue(1, true);
    rig.exporter.m_Enable.SetValue(true, true);
    rig.Build();
    QSignalSpy stamp(rig.acq, &CAcquisition::SigStreamingTimeStamp);
    QSignalSpy saved(rig.acq, &CAcquisition::SigAutoSaveData);
    QSignalSpy stopped(rig.acq, &CAcquisition::SigStopAcquisition);
    rig.acq->m_Start.Set();
    QVERIFY(rig.RestsIn(AcqStopped));
    QCOMPARE(s->setups.load(), 1);
    QCOMPARE(stamp.count(), 1);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(stopped.count(), 1);
  }

  void RepeatedSingleReachesTheDriversSetup() {
    Rig rig(1);
    auto s = rig.Script(0);
    rig.Build();
    struct Step {
      SPropertyAction CAcquisition::*action;
      bool repeat;
    } const steps[] = {{&CAcquisition::m_Single, false},
                       {&CAcquisition::m_Single, true},
                       {&CAcquisition::m_Start, false},
                       {&CAcquisition::m_Single, false}};
    int setups = 0;
    for (const Step& step : steps) {
      (rig.acq->*step.action).Set();
      QVERIFY(QTest::qWaitFor([&] { return s->setups > setups; }, ondreltest::kHungMs));
      QCOMPARE(s->lastRepeatSingle.load(), step.repeat);
      // A Single run ends by itself; a Start run is stopped, which makes
      // Stop the last mode chosen.
      if (step.action == &CAcquisition::m_Start)
        rig.acq->m_Stop.Set();
      QVERIFY(rig.RestsIn(AcqStopped));
      setups = s->setups;
    }
  }

  void DisabledDigitizerTakesNoPartButLosesItsError() {
    Rig rig(2);
    auto on = rig.Script(0), off = rig.Script(1);
    rig.Digitizer(1)->m_Enable.SetValue(false, true);
    rig.Build();
    rig.Digitizer(1)->Driver()->SetErrorStateWord(5);
    rig.Digitizer(1)->Driver()->SetAcqStateWord(AcqDataRead);
    rig.acq->m_Single.Set();
    QVERIFY(rig.RestsIn(AcqStopped));
    QCOMPARE(on->stops.load(), 1);
    QCOMPARE(off->setups + off->arms + off->waits + off->reads + off->stops, 0);
    QCOMPARE(rig.Digitizer(1)->Driver()->AcqStateWord(), int(AcqDataRead));
    QCOMPARE(rig.Digitizer(1)->Driver()->ErrorStateWord(), 0);
  }

  void FamilyWithoutADriverTakesNoPart() {
    // A kind whose factory is empty, for the length of this case.
    struct NoDownConverter {
      NoDownConverter() { SetDriverFactory(DriverKind::DownConverter, nullptr); }
      ~NoDownConverter() {
        SetDriverFactory(DriverKind::DownConverter,
                         [](CDigitizer* d) -> IZYNDigitizer* { return new CZYNDigitizerDDC(d); });
      }
    } without;
    Rig rig(0, false);
    rig.m_Boards = ClassicBoards(1);
    rig.m_Boards[0].m_FirmwareType = QStringLiteral("FW4HLX");
    rig.Build();
    QVERIFY(rig.tree.Lines().contains(
        QStringLiteral("2|ZYNWorker|Digitizer1|No driver CZYNDigitizerDDC in this program: the board takes no part.")));
    QCOMPARE(rig.Digitizer(0)->Driver(), nullptr);
    rig.acq->m_Single.Set();
    QVERIFY(rig.RestsIn(AcqTriggering));
    rig.acq->m_Stop.Set();
    QVERIFY(rig.RestsIn(AcqStopped));
  }

  void RangeRequestCarriesValuesAndItsAnswerFindsTheChannelByPath() {
    Rig rig(0);
    // ZYN6 channels report the range in use; three of them, the second
    // inactive.
    CHWDefinition tables;
    ZYNdescriptor record = SimulatedBoard(QStringLiteral("ZYN6"), 3);
    record.m_DeviceNumber = 4;
    auto* digitizer = new CDigitizer(record, 1, &tables);
    CChannel& c2 = *digitizer->m_vecChannel[1];
    CChannel& c3 = *digitizer->m_vecChannel[2];
    c2.m_pActive->SetValue(false, true);
    rig.acq->AddDigitizer(nullptr, 1, 0, digitizer);
    rig.Build();
    QSignalSpy requests(rig.acq, &CAcquisition::SigSetInputRange);
    c3.m_ScaleDbl.SetValue(0.5, true);
    c2.m_ScaleDbl.SetValue(0.5, true); // inactive: not observed
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).toInt(), 4);
    QCOMPARE(requests.at(0).at(1).toInt(), 2);
    QCOMPARE(requests.at(0).at(2).toFloat(), 500.0f);
    QCOMPARE(requests.at(0).at(3).toString(), QStringLiteral("Acquisition.Digitizer1.C3"));
    // No board answers: the range in use stays.
    QVERIFY(QTest::qWaitFor([&] { return rig.acq->Worker()->IsIdle(); }, ondreltest::kHungMs));
    QCoreApplication::processEvents();
    QCOMPARE(c3.m_pActualScale->Value(), 5.0);
    rig.acq->OnInputRangeSet(QStringLiteral("Acquisition.Digitizer1.C3"), 250.0f);
    QCOMPARE(c3.m_pActualScale->Value(), 0.25);
    rig.acq->OnInputRangeSet(QStringLiteral("Acquisition.Digitizer1.C3"), -1.0f);
    QCOMPARE(c3.m_pActualScale->Value(), 0.25);
    rig.acq->RemoveDigitizer(digitizer, false);
    rig.acq->OnInputRangeSet(QStringLiteral("Acquisition.Digitizer1.C3"), 100.0f); // gone: nothing
    QCOMPARE(c3.m_pActualScale->Value(), 0.25);
    delete digitizer;
    // A channel without "Actual scale" asks for nothing.
    Rig plain(1);
    plain.Build();
    // ZYN21AC channels have none.
    auto* d = plain.Digitizer(0);
    CChannel& bare = *d->m_vecChannel[0];
    QVERIFY(!bare.GetProperty(QStringLiteral("Actual scale")));
    QSignalSpy none(plain.acq, &CAcquisition::SigSetInputRange);
    bare.m_ScaleDbl.SetValue(0.5, true);
    QCOMPARE(none.count(), 0);
  }

  // A detection that arrives during a run changes nothing until the run
  // has stopped.
  void DetectionWaitsForAStoppedRun() {
    Rig rig(2);
    auto s = rig.Script(0);
    s->hold = true;
    rig.Build();
    rig.acq->m_Start.Set();
    QVERIFY(QTest::qWaitFor([&] { return rig.acq->State() == AcqArmed && s->waits > 0; }, ondreltest::kHungMs));
    rig.acq->OnDeviceDetected(ClassicBoards(1)); // the second board is gone
    QCOMPARE(rig.acq->NumDigitizer(), 2);
    QVERIFY(rig.Digitizer(1));
    rig.acq->m_Stop.Set();
    s->hold = false;
    QVERIFY(rig.RestsIn(AcqStopped));
    QVERIFY(QTest::qWaitFor([&] { return rig.acq->NumDigitizer() == 1; }, ondreltest::kHungMs));
    QCOMPARE(rig.Digitizer(0)->m_SerialNumber.Value(), QStringLiteral("S1"));
    QVERIFY(rig.Digitizer(0)->Driver());
  }

  // When the inventory deletes a bag, no driver is left to reach it.
  void DriversGoBeforeTheBags() {
    Rig rig(2);
    rig.Build();
    QVERIFY(rig.acq->Worker()->Driver(1));
    int removed = 0;
    bool driverless = true;
    connect(rig.acq, &CAcquisition::SigBagBeforeRemove, this, [&](ISBag* bag) {
      auto* digitizer = dynamic_cast<CDigitizer*>(bag);
      if (!digitizer)
        return;
      ++removed;
      driverless = driverless && digitizer->Driver() == nullptr && rig.acq->Worker()->Driver(0) == nullptr &&
                   rig.acq->Worker()->Driver(1) == nullptr;
    });
    rig.acq->OnDeviceDetected(ClassicBoards(1));
    QVERIFY(removed >= 1);
    QVERIFY(driverless);
    QCOMPARE(rig.acq->NumDigitizer(), 1);
    QVERIFY(rig.Digitizer(0)->Driver());
  }

  void ClosingDuringARunWithBlockingUpdatesEndsPromptly() {
    auto rig = std::make_unique<Rig>(2);
    for (int i = 0; i < 2; ++i) {
      rig->Script(i)->blockingUpdates = true;
      rig->Script(i)->hold = true;
    }
    rig->Build();
    int relayed = 0;
    QObject::connect(rig->acq, &CAcquisition::SigResultUpdated, [&](ISBag*) { ++relayed; });
    rig->acq->m_Start.Set();
    QVERIFY(QTest::qWaitFor([&] { return relayed >= 2; }, ondreltest::kHungMs));
    QElapsedTimer clock;
    clock.start();
    delete rig->acq; // the worker waits on an update this thread has not taken up
    rig->acq = nullptr;
    QVERIFY(clock.elapsed() < 30000); // hung, not slow: a loaded checked build takes seconds
    QCoreApplication::processEvents(); // a relay queued before the close finds no controller
    rig->tree.Root().RemoveObject(&rig->exporter);
  }
};

QTEST_MAIN(ControllerTest)
#include "controller_test.moc"

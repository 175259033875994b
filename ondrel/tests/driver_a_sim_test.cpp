// The classic driver in simulator mode, in the program as main starts it
// with the shipped hierarchy: Single and Run fill Digitizer3's channels
// with ramps, and neither the driver nor the worker reaches the library.
#include <ShippedProgram.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CZYNWorker.h>
#include <data/CShortResult.h>
#include <drivers/CZYNDigitizerA.h>

#include <SLog.h>

#include <QDirIterator>
#include <QtTest>

#include <cmath>
#include <deque>

namespace {

CShortResult* ResultOf(CMainApplication& root, int n) {
  return dynamic_cast<CShortResult*>(root.GetObject(QStringLiteral("Acquisition.Digitizer3.C%1.Result").arg(n)));
}

int Advance(int step, int records) {
  for (int i = 0; i < records; ++i) {
    step += 2;
    if (step >= 401)
      step = 0;
  }
  return step;
}

// What the library wrote into its trace files: a call for a device that
// was never opened leaves a line there.
QString LibraryTrace() {
  QString all;
  QDirIterator it(CZYNWorker::TraceFolder(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly))
      all += QString::fromUtf8(f.readAll());
  }
  return all;
}

QStringList DriverTitles(CMainApplication& root) {
  QStringList lines;
  if (auto* log = dynamic_cast<SLog*>(root.Object(QStringLiteral("Log")))) {
    std::deque<LogInfo> records;
    log->GetLogs(QStringLiteral("ZYN"), SLog::kMaxRecords, records);
    for (const LogInfo& r : records)
      lines << r.title + QLatin1Char('|') + r.message;
  }
  return lines;
}

struct Program : ShippedProgram {
  Program() : ShippedProgram(QStringLiteral(ONDREL_HIERARCHY_FILE)) {
    QCOMPARE(Root().GetProperty(QStringLiteral("GUI.Log.Height"))->SetValue(0), 0);
  }
};

} // namespace

class DriverASimTest : public QObject {
  Q_OBJECT
private slots:
  // Runs first: the classic drivers' step counter is still at its start.
  void SingleFillsRampsWithoutTheLibrary() {
    QCOMPARE(CZYNDigitizerA::SimulatedStep(), 1);
    Program p;
    CMainApplication& root = p.Root();
    auto* digitizer = dynamic_cast<CDigitizer*>(root.GetObject(QStringLiteral("Acquisition.Digitizer3")));
    QVERIFY(digitizer && dynamic_cast<CZYNDigitizerA*>(digitizer->Driver()));
    const QString quiet = LibraryTrace();
    p.m_Acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    for (int n = 1; n <= 4; ++n) {
      CShortResult* r = ResultOf(root, n);
      QVERIFY(r);
      CReadLocker hold(&r->Lock());
      QCOMPARE(r->m_NumSamples.Value(), 1000L);
      QCOMPARE(r->m_NumRecords.Value(), 1);
      QCOMPARE(r->Samples().size(), size_t(1000));
      QVERIFY(std::fabs(r->m_HorPerSample.Value() - 5e-10) < 1e-22);
      QCOMPARE(r->m_FrameHorStart.Value(), 0.0);
      QVERIFY(std::fabs(r->m_FrameHorStop.Value() - 5e-7) < 1e-18);
      QCOMPARE(r->m_VerPerCode.Value(), 5.0 / 65536);
      QCOMPARE(r->m_FrameVerStart.Value(), -2.5);
      QCOMPARE(r->m_FrameVerStop.Value(), 2.5);
      for (int k = 0; k < 1000; ++k)
        QCOMPARE(r->Samples()[size_t(k)], int16_t(uint16_t(uint32_t(k * (n + 1) * (2 * n - 1)))));
    }
    // The calls are logged as failed, as for a device never opened.
    const QStringList titles = DriverTitles(root);
    QVERIFY(titles.contains(QStringLiteral("D3.ZYNNo3.ZYN_MultiRecordSetup NumSamples|Success=0, "
                                           "Value=1000################")));
    // Nor is a disarm reported done that was never asked of a device.
    QVERIFY(titles.contains(QStringLiteral("D3.ZYNNo3.ZYN_DisarmTrigger|Success=0, Value=-1################")));
    QVERIFY(!titles.filter(QStringLiteral("ZYN_DisarmTrigger|Success=1")).size());

    // A new range on a channel asks the worker, which asks no library
    // without hardware either.
    CChannel* c1 = digitizer->m_vecChannel.at(0);
    QVERIFY(c1->m_Scale.NumItem() > 1);
    c1->m_Scale.SetValue(c1->m_Scale.Value() == 0 ? 1 : 0);
    p.m_Acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    QVERIFY(titles.size() < DriverTitles(root).size());
    QCOMPARE(LibraryTrace(), quiet);
  }

  void RunStepsTheSlopesUntilStop() {
    Program p;
    CShortResult* c1 = ResultOf(p.Root(), 1);
    QVERIFY(c1);
    std::vector<int> slopes;
    connect(p.m_Acq, &CAcquisition::SigResultUpdated, this, [&](ISBag* bag) {
      if (bag != c1)
        return;
      CReadLocker hold(&c1->Lock());
      slopes.push_back(c1->Samples()[1] / 2);
    });
    p.m_Acq->m_Start.Set();
    QVERIFY(QTest::qWaitFor([&] { return slopes.size() >= 20; }, 3 * ShippedProgram::kProgramWaitMs));
    p.m_Acq->m_Stop.Set();
    QVERIFY(p.RestsStopped());
    // Four channels of one record each take a step per cycle.
    for (size_t i = 1; i < slopes.size(); ++i)
      QCOMPARE(slopes[i], Advance(slopes[i - 1], 4));
    // Twenty cycles do not log twenty failures of a call: each failure is
    // logged once, then again only at ten in a row.
    QMap<QString, int> failures;
    for (const QString& line : DriverTitles(p.Root()))
      if (line.contains(QLatin1String("Success=0")))
        ++failures[line.section(QStringLiteral(" ("), 0, 0)];
    for (auto it = failures.cbegin(); it != failures.cend(); ++it)
      QVERIFY2(it.value() <= 2, qPrintable(it.key() + QStringLiteral(": %1 lines").arg(it.value())));
    // Nor does a call that answers alike every cycle: it is logged once.
    QMap<QString, int> successes;
    for (const QString& line : DriverTitles(p.Root()))
      if (line.contains(QLatin1String("|Success=1")))
        ++successes[line];
    QVERIFY(!successes.isEmpty());
    for (auto it = successes.cbegin(); it != successes.cend(); ++it)
      QVERIFY2(it.value() == 1, qPrintable(it.key() + QStringLiteral(": %1 lines").arg(it.value())));
    QCOMPARE(successes.keys().filter(QStringLiteral(".ZYN_MVRGetAdjustedRecordLength|")).size(), 1);
  }
};

QTEST_MAIN(DriverASimTest)
#include "driver_a_sim_test.moc"

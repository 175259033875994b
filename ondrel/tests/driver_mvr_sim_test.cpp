// The averaging driver in simulator mode, in the program as main starts it
// with the shipped hierarchy: a Single fills the parameter-interface ramps
// with the driver's own step counter and asks the library nothing.
#include <ShippedProgram.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CDigitizer.h>
#include <data/CShortResult.h>
#include <drivers/CZYNDigitizerMVR.h>

#include <SLog.h>

#include <QtTest>

#include <deque>

class DriverMvrSimTest : public QObject {
  Q_OBJECT
private slots:
  void FirstSingleFillsRampsWithoutTheLibrary() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    CMainApplication& root = p.Root();
    QCOMPARE(root.GetProperty(QStringLiteral("GUI.Log.Height"))->SetValue(0), 0);
    auto* digitizer = dynamic_cast<CDigitizer*>(root.GetObject(QStringLiteral("Acquisition.Digitizer5")));
    QVERIFY(digitizer && dynamic_cast<CZYNDigitizerMVR*>(digitizer->Driver()));
    p.m_Acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    // A is record one of this driver's counter (step 1), B the next (step 3).
    const struct {
      const char* name;
      int slope;
    } channels[] = {{"A", 2}, {"B", 9}};
    for (const auto& c : channels) {
      auto* r = dynamic_cast<CShortResult*>(
          root.GetObject(QStringLiteral("Acquisition.Digitizer5.") + QLatin1String(c.name) + QStringLiteral(".Result")));
      QVERIFY2(r, c.name);
      CReadLocker hold(&r->Lock());
      QVERIFY(r->Samples().size() > 1);
      for (size_t k = 0; k < r->Samples().size(); ++k)
        QCOMPARE(r->Samples()[k], int16_t(uint16_t(uint32_t(k) * uint32_t(c.slope))));
    }
    QCOMPARE(digitizer->GetString(QStringLiteral("FWMVR Wfa status")), QString());
    auto* log = dynamic_cast<SLog*>(root.Object(QStringLiteral("Log")));
    QVERIFY(log);
    std::deque<LogInfo> records;
    log->GetLogs(QStringLiteral("ZYN"), SLog::kMaxRecords, records);
    int seen = 0;
    for (const LogInfo& r : records) {
      if (!r.title.startsWith(QLatin1String("D5.")) || !r.title.contains(QLatin1String(".ZYN_")))
        continue;
      ++seen;
      // A simulated board answers the record length as a board does; the
      // calls that reach no board are logged as failed.
      const bool answered = r.title.endsWith(QLatin1String(".ZYN_MVRGetAdjustedRecordLength"));
      QVERIFY2(r.message.startsWith(QLatin1String(answered ? "Success=1" : "Success=0")),
               qPrintable(r.title + r.message));
    }
    QVERIFY(seen > 0);
  }
};

QTEST_MAIN(DriverMvrSimTest)
#include "driver_mvr_sim_test.moc"

// The down-converter driver in simulator mode, in the program as main
// starts it with the shipped hierarchy: a Single cycles without data and
// without asking the library.
#include <ShippedProgram.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CDDC.h>
#include <acquisition/CDigitizer.h>
#include <data/CShortResult.h>
#include <drivers/CZYNDigitizerDDC.h>

#include <SLog.h>

#include <QtTest>

#include <deque>

class DriverDdcSimTest : public QObject {
  Q_OBJECT
private slots:
  void SingleCyclesWithoutDataOrLibrary() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    CMainApplication& root = p.Root();
    QCOMPARE(root.GetProperty(QStringLiteral("GUI.Log.Height"))->SetValue(0), 0);
    auto* digitizer = dynamic_cast<CDigitizer*>(root.GetObject(QStringLiteral("Acquisition.Digitizer4")));
    QVERIFY(digitizer && dynamic_cast<CZYNDigitizerDDC*>(digitizer->Driver()));
    QCOMPARE(digitizer->m_vecDDC.size(), size_t(2));
    std::vector<std::vector<int16_t>> before;
    for (const char* name : {"DDC1", "DDC2"}) {
      auto* ddc = dynamic_cast<CDDC*>(digitizer->GetObject(QLatin1String(name)));
      QVERIFY2(ddc && ddc->Result(0) == &ddc->m_ResultI && ddc->Result(1) == &ddc->m_ResultQ, name);
      before.push_back(ddc->m_ResultI.Samples());
      before.push_back(ddc->m_ResultQ.Samples());
    }
    p.m_Acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    // No data: the results stay as they were.
    size_t i = 0;
    for (CDDC* ddc : digitizer->m_vecDDC) {
      QCOMPARE(ddc->m_ResultI.Samples(), before[i++]);
      QCOMPARE(ddc->m_ResultQ.Samples(), before[i++]);
    }
    // Every down-converter call the log names was skipped, none made.
    auto* log = dynamic_cast<SLog*>(root.Object(QStringLiteral("Log")));
    QVERIFY(log);
    std::deque<LogInfo> records;
    log->GetLogs(QStringLiteral("ZYN"), SLog::kMaxRecords, records);
    int seen = 0;
    for (const LogInfo& r : records) {
      if (!r.title.startsWith(QLatin1String("D4.")) || !r.title.contains(QLatin1String(".ZYN_")))
        continue;
      ++seen;
      QVERIFY2(r.message.startsWith(QLatin1String("Success=0")), qPrintable(r.title + r.message));
    }
    QVERIFY(seen > 0);
  }
};

QTEST_MAIN(DriverDdcSimTest)
#include "driver_ddc_sim_test.moc"

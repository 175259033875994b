// The acquisition controller inside the program as main builds it: start-up
// without boards, detection requests, and the device resets.
#include <HangBound.h>
#include <OndrelFixture.h>
#include <SimulatedBoard.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CZYNWorker.h>

#include <ZYNApi.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Flattens each record to "type|source|title|message", so that a test can compare, count or order
// whole log entries as plain strings. Without a log the list is empty.
QStringList LogLines(ISBag& root) {
  QStringList lines;
  auto* log = dynamic_cast<SLog*>(root.GetObject(QStringLiteral("Log")));
  if (log == nullptr)
    return lines;
  std::deque<LogInfo> records;
  log->GetLogs(QStringLiteral("All"), SLog::kMaxRecords, records);
  for (const LogInfo& r : records)
    lines << QString::number(int(r.type)) + QLatin1Char('|') + r.source + QLatin1Char('|') + r.title +
                 QLatin1Char('|') + r.message;
  return lines;
}

// The entry logged when a detection ends without boards; counting it counts the finished
// detections.
const QString kNone = QStringLiteral("1|ConfigMgr|ZYN|Num Digitizer: 0");

// The count is the total since the program started, the start-up detection included, and must
// match exactly: one request after start-up means 2. The log entry alone is not enough, because
// the controller and the worker must both be idle before the next request. Waiting runs the event
// loop, and the result is false once the time bound has passed.
bool DetectionsSettle(CAcquisition* acq, ISBag& root, int detections) {
  return QTest::qWaitFor(
      [&] { return LogLines(root).count(kNone) == detections && !acq->IsDetecting() && acq->Worker()->IsIdle(); },
      ondreltest::kHungMs);
}

} // namespace

// Each test starts its own program and first lets the start-up detection settle. A request made
// earlier could be refused as still running, and the signal and log counts that follow would no
// longer hold.
class AcquisitionAppTest : public QObject {
  Q_OBJECT
private slots:
  void StartWithoutBoards() {
    OndrelFixture app;
    CAcquisition* acq = app.Root().Acquisition();
    QVERIFY(DetectionsSettle(acq, app.Root(), 1));
    const QStringList lines = LogLines(app.Root());
    // The worker's first lines come while the controller is still being
    // built, before it stands in the tree; they reach the log all the same,
    // ahead of the detection's.
    const int revision = lines.indexOf(
        QStringLiteral("1|ZYN|D-1.ZYNAPI_GetRevision|Success=1, Value=") + QString::number(ZYNAPI_GetRevision()));
    // The traced value may differ between runs, so a pattern accepts any digits here; the
    // neighbouring entries are compared exactly.
    const int trace = lines.indexOf(QRegularExpression(QStringLiteral("^1\\|ZYN\\|D-1\\.ZYNControlUnit_EnableErrorTrace\\|Success=1, Value=\\d+$")));
    const int scan = lines.indexOf(QStringLiteral("1|ZYN|D-1.ZYNControlUnit_EnableEthernetScan|Success=1, Value=0"));
    // A missing entry gives index -1, so the check covers both presence and order; on failure the
    // first six entries are printed.
    QVERIFY2(revision >= 0 && trace > revision && scan > trace, qPrintable(lines.mid(0, 6).join(QLatin1Char('\n'))));
    QVERIFY(lines.contains(QStringLiteral("3|ZYN|D-1.ZYNControlUnit_FindDevices|Success=0, Value=0 ################")));
    QCOMPARE(app.Root().GetString(QStringLiteral("API revision")), QString::number(ZYNAPI_GetRevision()));
    QCOMPARE(acq->m_NumDigitizer.Value(), 0);
    QVERIFY(!acq->HardwareFound());
    QCOMPARE(acq->VersionResult(), 0);
  }

  void NoDetectionStartsWhileTheLastIsOpen() {
    OndrelFixture app;
    CAcquisition* acq = app.Root().Acquisition();
    QVERIFY(DetectionsSettle(acq, app.Root(), 1));
    // Created after start-up has settled, so the spy counts only the requests made below.
    QSignalSpy asked(acq, &CAcquisition::SigFindDevice);
    acq->m_FindDevice.Set();
    // No event loop runs between the two calls, so the first detection is still open and this
    // request is refused with a log entry instead of a second signal.
    acq->m_FindDevice.Set();
    QCOMPARE(asked.count(), 1);
    QVERIFY(LogLines(app.Root())
                .contains(QStringLiteral("1|ConfigMgr|Acquisition|Find device: the last detection is still running.")));
    // The refused request adds no detection: start-up and the first request make 2.
    QVERIFY(DetectionsSettle(acq, app.Root(), 2));
    acq->m_FindDevice.Set();
    QCOMPARE(asked.count(), 2);
    QVERIFY(DetectionsSettle(acq, app.Root(), 3));
  }

  void ResetsWithoutHardwareOnlySaySo() {
    OndrelFixture app;
    CAcquisition* acq = app.Root().Acquisition();
    QVERIFY(DetectionsSettle(acq, app.Root(), 1));
    // The digitizer is put into the tree by hand while the hardware flag stays false from
    // start-up, which is the state the resets must refuse.
    const ZYNdescriptor board = ClassicBoard(0);
    acq->AddDigitizer(&board, 1, 0, nullptr);
    acq->m_NumDigitizer.SetValue(1, true);
    QSignalSpy resets(acq, &CAcquisition::SigResetDevice);
    QSignalSpy asked(acq, &CAcquisition::SigFindDevice);
    acq->m_ResetDevices.Set();
    app.Root().Set(QStringLiteral("GUI.Hierarchy.Selected bag"), QStringLiteral("Acquisition.Digitizer1"));
    acq->m_ResetDevice.Set();
    // One entry comes from the reset of all devices and one from the reset of the selected one.
    QCOMPARE(LogLines(app.Root())
                 .count(QStringLiteral("1|ConfigMgr|Acquisition|ResetDevice: Digitizer1 : No Hardware found.")),
             2);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(asked.count(), 0);
  }

  void ResetOfTheSelectedDigitizerThenDetection() {
    OndrelFixture app;
    CAcquisition* acq = app.Root().Acquisition();
    QVERIFY(DetectionsSettle(acq, app.Root(), 1));
    for (int i = 0; i < 3; ++i) {
      const ZYNdescriptor board = ClassicBoard(i);
      acq->AddDigitizer(&board, i + 1, i, nullptr);
    }
    acq->m_NumDigitizer.SetValue(3, true);
    // Lifts the condition that stopped the resets in the test above, so that the request gets as
    // far as the worker.
    acq->SetHardwareFound(true);
    QSignalSpy resets(acq, &CAcquisition::SigResetDevice);
    QSignalSpy asked(acq, &CAcquisition::SigFindDevice);
    app.Root().Set(QStringLiteral("GUI.Hierarchy.Selected bag"), QStringLiteral("Acquisition.Digitizer3"));
    acq->m_ResetDevice.Set();
    QCOMPARE(resets.count(), 1);
    // The signal carries the zero-based index, not the number in the name: Digitizer3 was added
    // with i = 2.
    QCOMPARE(resets.at(0).at(0).toInt(), 2);
    QCOMPARE(asked.count(), 1);
    // The worker has no driver for it and refuses; the detection still runs.
    QVERIFY(DetectionsSettle(acq, app.Root(), 2));
    // Read only after the detection has settled, when the worker is idle and has answered the
    // reset.
    QVERIFY(
        LogLines(app.Root())
            .contains(QStringLiteral("3|ZYNWorker|ResetDevice|No driver serves digitizer index 2: nothing is reset.")));
  }
};

QTEST_MAIN(AcquisitionAppTest)
#include "acquisition_app_test.moc"

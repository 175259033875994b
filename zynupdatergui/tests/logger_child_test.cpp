// The device library's real logger in a child process against the monitor:
// settings, records, prompts, one hello and no reconnect, plot requests of
// the child's own memory, and a child of another user refused.
#include <MonitorTestSupport.h>

#include <plot/PlotGlobals.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using zyntest::MonitorRun;

namespace {
QString RunChild(const QString& program, uint16_t port, const char* mode, qint64* pid = nullptr) {
  QProcess child;
  child.start(program, {QString::number(port), QString::fromLatin1(mode)});
  if (!child.waitForStarted(10000))
    return QStringLiteral("not started");
  if (pid)
    *pid = child.processId();
  // The child waits on the monitor, which reports to this thread. Its end
  // may be taken in processEvents, after which waitForFinished answers
  // false at once: the state is what ends the wait.
  QDeadlineTimer bound(60000);
  while (child.state() != QProcess::NotRunning && !bound.hasExpired()) {
    child.waitForFinished(5);
    QCoreApplication::processEvents();
  }
  if (child.state() != QProcess::NotRunning)
    return QStringLiteral("did not end");
  return QString::fromLatin1(child.readAllStandardOutput());
}
} // namespace

class LoggerChildTest : public QObject {
  Q_OBJECT
private slots:
  void LibraryLoggerIsServed() {
    MonitorRun run;
    run.Start(0xFFFFFFFF, 1, 0xFFFFFFFF);
    qint64 pid = 0;
    const QString out = RunChild(QStringLiteral(TRACE_CHILD), run.m_Port, "plain", &pid);
    QVERIFY2(out.startsWith(QStringLiteral("connected=1")), qPrintable(out));
    QVERIFY(run.WaitFor(QStringLiteral("DISCONNECTED! Removing client:")));
    QCOMPARE(run.Count(QStringLiteral("INFO : Incoming CONNECTION...\n")), 1);
    QCOMPARE(run.Count(QStringLiteral("CONNECTED! Client ID: \n")), 1);
    QVERIFY(run.m_Text.contains(QStringLiteral("[Process ID: %1]\n[ZYNCU: 0xC0FFEE]\n[Interface: USB3]\n"
                                               "[DevAddr: 0x20005]\n[Dev#: 2]\n[DevType: 4]\n[Path: %2]\n")
                                    .arg(pid)
                                    .arg(QStringLiteral(TRACE_CHILD))));
    // Time stamps on: each line starts with the child's stamp, then the prompt.
    const QRegularExpression line(
        QStringLiteral("\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z\\] 0xC0FFEE/USB3@0x20005/2/4> "
                       "(ERROR: first error|WARN : a warning|INFO : some info)\n"));
    int lines = 0;
    for (auto it = line.globalMatch(run.m_Text); it.hasNext(); it.next())
      ++lines;
    QCOMPARE(lines, 3);
  }

  // Run from a folder with a comma in its name: the path stays one field.
  void ChildPlotsItsOwnMemory() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("with,comma"));
    QVERIFY(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/trace_child");
    QVERIFY(QFile::link(QStringLiteral(TRACE_CHILD), program));
    MonitorRun run;
    // The plot takes the data at once, as a plot that keeps up.
    QObject::connect(run.m_Monitor, &ZynMon::VirtualPlotItemConnected, run.m_Monitor,
                     [](const QString&) { RemoteMemProcessed.release(1); }, Qt::DirectConnection);
    run.Start();
    qint64 pid = 0;
    const QString out = RunChild(program, run.m_Port, "plot", &pid);
    QVERIFY2(out.startsWith(QStringLiteral("connected=1")), qPrintable(out));
    const QString pointer = out.section(QStringLiteral("pointer="), 1).trimmed();
    QVERIFY(run.WaitFor(QStringLiteral("INFO : after the plot\n")));
    QCOMPARE(run.m_Items.size(), 1);
    const QString spaced = QString(program).replace(QLatin1Char(','), QLatin1Char(' '));
    QCOMPARE(run.m_Items.first(), QStringLiteral("%1, %2, Triggered_Streaming_Record, %3, 8192, int16, 1")
                                      .arg(pid)
                                      .arg(spaced, pointer));
    QCOMPARE(run.m_Items.first().split(QLatin1Char(',')).size(), 7);
    QCOMPARE(run.Count(QStringLiteral("INFO : Incoming CONNECTION...\n")), 1);
    QVERIFY(!run.m_Text.contains(QStringLiteral("Real Time Plot")));
    QVERIFY(!run.m_Text.contains(QStringLiteral("RunCmd")));
  }

  void ChildOfAnotherUserIsRefused() {
    if (geteuid() != 0)
      QSKIP("needs root to start a child under another user");
    MonitorRun run;
    run.Start();
    const QString out = RunChild(QStringLiteral(TRACE_CHILD), run.m_Port, "uid:65534");
    QVERIFY2(out.startsWith(QStringLiteral("connected=0")), qPrintable(out));
    QVERIFY(run.WaitFor(QStringLiteral("WARN : Connection of user 65534 refused: only this user and root are served!\n")));
    QVERIFY(!run.m_Text.contains(QStringLiteral("CONNECTED! Client ID")));
  }
};

QTEST_GUILESS_MAIN(LoggerChildTest)
#include "logger_child_test.moc"

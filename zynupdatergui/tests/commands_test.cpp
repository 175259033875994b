// The RunCmd(...) commands: stop, plot requests and their hold on the
// pacing semaphore, and what is refused.
#include <MonitorTestSupport.h>

#include <plot/PlotGlobals.h>

#include <QFile>
#include <QtTest>

#include <unistd.h>

using zyntest::MonitorRun;
using zyntest::RawClient;

namespace {
// The added zero byte travels with the text and is counted in the acknowledgement, which is why
// the tests below expect the body's size plus one.
std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

// Takes the first zero-terminated entry of the process's command line, so the result is the
// program path as it was given at start, not a resolved one. The plot test expects the monitor to
// put the same text into its item.
QString OwnPath() {
  QFile f(QStringLiteral("/proc/self/cmdline"));
  f.open(QIODevice::ReadOnly);
  const QByteArray b = f.readAll();
  return QString::fromLocal8Bit(b.left(b.indexOf('\0')));
}

// Sends a user message as the library does: empty header, then the body;
// returns without waiting for the body's acknowledgement.
bool SendBody(RawClient& c, const std::string& body) { return c.Send(Z("")) && c.ReadAck() == 1 && c.Send(Z(body)); }

// Must stay an array: `sizeof kPlot` includes the terminating zero and so equals the byte count
// that SendBody sends and the monitor acknowledges. With a pointer, the comparisons would use the
// pointer's size.
const char kPlot[] = "RunCmd( 1, Triggered_Streaming_Record, 0x1000, 8192, int16, 1);\n";
} // namespace

class CommandsTest : public QObject {
  Q_OBJECT
private slots:
  // RemoteMemProcessed is global and outlives each MonitorRun. A unit left by a test that failed
  // half-way would make the next plot request look out of sync, so the semaphore is emptied after
  // every test.
  void cleanup() {
    while (RemoteMemProcessed.tryAcquire(1)) {
    }
  }

  void Codes_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("stops");
    QTest::newRow("stop") << "RunCmd(0);" << "NOTE : Stop command received!\n" << true;
    QTest::newRow("stop with blanks") << "RunCmd( 0 );\n" << "NOTE : Stop command received!\n" << true;
    QTest::newRow("empty code does not stop") << "RunCmd();\n" << "ERROR: Unknown command 'RunCmd('.\n" << false;
    // The command is recognised in the middle of a line too, and the words around it must not
    // reach the console.
    QTest::newRow("text code does not stop")
        << "trace text RunCmd(x); more\n" << "ERROR: Unknown command 'RunCmd('.\n" << false;
    QTest::newRow("unknown code") << "RunCmd( 2, a, b, c, d, e);\n" << "ERROR: Unknown command 'RunCmd('.\n" << false;
    // The code and four parameters make five fields, one fewer than the template request has. The
    // error quotes everything between the first comma and the closing bracket, including the
    // leading blank.
    QTest::newRow("five fields") << "RunCmd( 1, a, b, c, d);\n"
                                 << "ERROR: Insuffivient command parameters' a, b, c, d'.\n" << false;
    QTest::newRow("no comma") << "RunCmd(1);\n" << "ERROR: Insuffivient command parameters''.\n" << false;
  }
  void Codes() {
    QFETCH(QString, body);
    QFETCH(QString, shown);
    QFETCH(bool, stops);
    MonitorRun run;
    run.Start();
    RawClient c;
    QVERIFY(c.Handshake(run.m_Port, getpid()));
    const std::string b = body.toStdString();
    QVERIFY(SendBody(c, b));
    QVERIFY(run.WaitFor(shown));
    // A stop ends the monitor, so this branch expects the closing note, one finish and a closed
    // socket. It returns early because the checks below need a client that is still served.
    if (stops) {
      QVERIFY(run.WaitFor(QStringLiteral("NOTE : ZYN Monitor stopped!\n\n")));
      QTRY_COMPARE_WITH_TIMEOUT(run.m_Finished, 1, zyntest::kHungMs);
      QVERIFY(c.ClosedByPeer());
      return;
    }
    // The client is acknowledged as usual and nothing else happens.
    QCOMPARE(c.ReadAck(), int64_t(b.size() + 1));
    // This second message also orders the checks: once its line is shown, the command before it
    // has been dealt with, so an empty item list means that no item was made.
    QVERIFY(c.Message("INFO : ", "still served\n"));
    QVERIFY(run.WaitFor(QStringLiteral("INFO : still served\n")));
    QVERIFY(run.m_Items.isEmpty());
    QCOMPARE(run.m_Finished, 0);
    // The command's text is never shown, only the error that names it.
    QCOMPARE(run.Count(QStringLiteral("RunCmd(")), run.Count(QStringLiteral("'RunCmd('")));
    QVERIFY(!run.m_Text.contains(QStringLiteral("trace text")));
  }

  void PlotRequestBecomesItemAndHoldsOnlyItsClient_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("rest");
    QTest::newRow("template form") << QString::fromLatin1(kPlot)
                                   << " Triggered_Streaming_Record, 0x1000, 8192, int16, 1";
    // Twelve parameters, several of them empty: the item must keep the empty fields, the blanks
    // and the order exactly as sent.
    QTest::newRow("device library form") << "RunCmd( 1, Buffer, 0x7f00aa, int16, , , 0, 1024, , , , , 2048);\n"
                                         << " Buffer, 0x7f00aa, int16, , , 0, 1024, , , , , 2048";
  }
  void PlotRequestBecomesItemAndHoldsOnlyItsClient() {
    QFETCH(QString, body);
    QFETCH(QString, rest);
    // The hold's bound stands still, so a loaded machine cannot end it.
    zyntest::FakeMonitorClock clock;
    MonitorRun run;
    run.m_Monitor->setClock(&clock);
    run.Start();
    RawClient plotter, other;
    QVERIFY(plotter.Handshake(run.m_Port, getpid()));
    QVERIFY(other.Handshake(run.m_Port, getpid()));
    const std::string b = body.toStdString();
    QVERIFY(SendBody(plotter, b));
    QTRY_COMPARE_WITH_TIMEOUT(run.m_Items.size(), 1, zyntest::kHungMs);
    // The monitor puts the client's process id and program path in front of the parameters.
    // Process 4711 started as /t/cmd would give "4711, /t/cmd, Triggered_Streaming_Record, 0x1000,
    // 8192, int16, 1".
    QCOMPARE(run.m_Items.first(), QStringLiteral("%1, %2,").arg(getpid()).arg(OwnPath()) + rest);
    // Held: no acknowledgement yet, while the other client is served.
    QCOMPARE(plotter.ReadAck(30), int64_t(-1));
    for (int i = 0; i < 5; ++i)
      QVERIFY(other.Message("INFO : ", "flows\n"));
    // Looks once more without waiting: the five messages of the other client must not have ended
    // the hold.
    QCOMPARE(plotter.ReadAck(0), int64_t(-1));
    RemoteMemProcessed.release(1);
    QCOMPARE(plotter.ReadAck(), int64_t(b.size() + 1));
    // The monitor took the released unit itself. If it stayed, the next plot request would find it
    // and report a loss of sync.
    QCOMPARE(RemoteMemProcessed.available(), 0);
    QVERIFY(!run.m_Text.contains(QStringLiteral("WARN")));
  }

  void UnprocessedItemIsAcknowledgedAfterItsBound() {
    zyntest::FakeMonitorClock clock;
    MonitorRun run;
    run.m_Monitor->setClock(&clock);
    run.Start();
    RawClient c;
    QVERIFY(c.Handshake(run.m_Port, getpid()));
    QVERIFY(SendBody(c, kPlot));
    QTRY_COMPARE_WITH_TIMEOUT(run.m_Items.size(), 1, zyntest::kHungMs);
    QCOMPARE(c.ReadAck(20), int64_t(-1));
    // Moves the clock by exactly the limit, so the hold has to end when the bound is reached, not
    // only after it.
    clock.AdvanceMs(zynmon::kPlotHoldLimitMs);
    QCOMPARE(c.ReadAck(), int64_t(sizeof kPlot));
    QVERIFY(run.WaitFor(QStringLiteral("WARN : Real Time Plot not processed within 150 ms. Continue monitoring...\n")));
  }

  void LeftoverUnitsAreReportedAndTaken() {
    zyntest::FakeMonitorClock clock;
    MonitorRun run;
    run.m_Monitor->setClock(&clock);
    run.Start();
    RawClient c;
    QVERIFY(c.Handshake(run.m_Port, getpid()));
    // The units must be there before the request is sent, because the monitor counts leftovers
    // when the request arrives.
    RemoteMemProcessed.release(3);
    QVERIFY(SendBody(c, kPlot));
    QVERIFY(run.WaitFor(
        QStringLiteral("WARN : Real Time Plot out of sync! (RemoteMemProcessed.available() = 3). Re-syncing...\n")));
    QTRY_COMPARE_WITH_TIMEOUT(run.m_Items.size(), 1, zyntest::kHungMs);
    // The wait is passed only by a release after the announcement.
    QCOMPARE(c.ReadAck(30), int64_t(-1));
    RemoteMemProcessed.release(1);
    QCOMPARE(c.ReadAck(), int64_t(sizeof kPlot));
  }

  void OnlyTheProcessHoldingTheSocketMayPlot_data() {
    QTest::addColumn<bool>("validTag");
    QTest::addColumn<qint64>("pid");
    // The parent is a running process, but not the one that owns the socket.
    QTest::newRow("another process named in the hello") << true << qint64(getppid());
    QTest::newRow("temporary identity") << false << qint64(getpid());
  }
  void OnlyTheProcessHoldingTheSocketMayPlot() {
    QFETCH(bool, validTag);
    QFETCH(qint64, pid);
    MonitorRun run;
    run.Start();
    RawClient c;
    QVERIFY(c.Connect(run.m_Port));
    // The hello is sent by hand here, since each row chooses both the process id and whether the
    // tag is valid.
    QVERIFY(c.SendHello(pid, "4", "USB3", validTag));
    QCOMPARE(c.ReadAck(), int64_t(100));
    QVERIFY(c.Settings());
    QVERIFY(SendBody(c, kPlot));
    // No unit is released in this test: the refused request is acknowledged like any other message
    // and yields no item.
    QCOMPARE(c.ReadAck(), int64_t(sizeof kPlot));
    QVERIFY(c.Message("", "after\n"));
    QVERIFY(run.WaitFor(QStringLiteral("> after\n")));
    QVERIFY(run.m_Items.isEmpty());
  }

  void StopEndsAHoldThatIsNeverReleased() {
    MonitorRun run;
    run.Start();
    RawClient c;
    QVERIFY(c.Handshake(run.m_Port, getpid()));
    QVERIFY(SendBody(c, kPlot));
    QTRY_COMPARE_WITH_TIMEOUT(run.m_Items.size(), 1, zyntest::kHungMs);
    // Called only after the item has arrived, when the client is waiting for its acknowledgement
    // and no one will release the semaphore.
    run.m_Monitor->requestStop();
    QTRY_COMPARE_WITH_TIMEOUT(run.m_Finished, 1, zyntest::kHungMs);
    QVERIFY(run.m_Text.contains(QStringLiteral("NOTE : ZYN Monitor stopped!\n\n")));
    QVERIFY(c.ClosedByPeer());
  }
};

QTEST_GUILESS_MAIN(CommandsTest)
#include "commands_test.moc"

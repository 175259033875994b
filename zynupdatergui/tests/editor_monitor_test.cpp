// The console editor driving its built-in monitor: start, text, stop, and
// taking the port over from another monitor, bounded against holders that
// ignore the stop or do not speak at all.
#include <MonitorTestSupport.h>

#include <console/Editor.h>

#include <ZYNMonitorProtocol.h>

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using zyntest::MonitorRun;
using zyntest::RawClient;

namespace {

// Polls by running the event loop in 2 ms steps, so text queued to the editor from another thread
// can arrive while it waits. On a time-out it returns false and leaves the failing to the caller's
// QVERIFY.
bool WaitForText(Editor& e, const QString& part, int ms = zyntest::kHungMs) {
  QElapsedTimer t;
  t.start();
  while (!e.toPlainText().contains(part)) {
    if (t.elapsed() > ms)
      return false;
    QTest::qWait(2);
  }
  return true;
}

// Holds the port. Speaking: answers the handshake of every connection and
// then ignores what comes, the stop command included. Mute: never accepts.
class StubbornHolder {
public:
  // No socket error is reported here; m_Bound tells whether bind and listen worked, and a test
  // checks it before going on. A mute holder starts no thread, yet the kernel still completes
  // connections into the listen queue, so a client connects and then waits for an answer that does
  // not come.
  StubbornHolder(uint16_t port, bool speaks) : m_Speaks(speaks) {
    m_Fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(m_Fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_Bound = bind(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(m_Fd, 10) == 0;
    if (m_Speaks)
      m_Thread = std::thread([this]() { Serve(); });
  }
  // The order matters: Serve uses m_Fd until it sees m_Stop, so the descriptor is closed only
  // after the join. The mute holder has no thread to join.
  ~StubbornHolder() {
    m_Stop = true;
    if (m_Thread.joinable())
      m_Thread.join();
    ::close(m_Fd);
  }
  bool m_Bound = false;
  // Counted on the serving thread and read by the test, hence atomic.
  std::atomic<int> m_Stops{0};

private:
  void Serve() {
    // Accepted sockets stay open until serving ends, so a client gets no end of connection from
    // this holder that it could take for a stop.
    std::vector<int> open;
    while (!m_Stop) {
      pollfd p = {m_Fd, POLLIN, 0};
      // The 10 ms limit is what lets the loop notice m_Stop while nobody connects.
      if (poll(&p, 1, 10) <= 0)
        continue;
      const int c = accept(m_Fd, nullptr, nullptr);
      if (c < 0)
        continue;
      open.push_back(c);
      uint8_t hello[100];
      size_t have = 0;
      // TCP may deliver the 100 bytes in pieces, so they are gathered. If the client closes early,
      // the acknowledgement carries the smaller count.
      while (have < sizeof hello) {
        const ssize_t n = recv(c, hello + have, sizeof hello - have, 0);
        if (n <= 0)
          break;
        have += size_t(n);
      }
      uint8_t ack[8];
      zyn::monitor::EncodeAck(int64_t(have), ack);
      send(c, ack, sizeof ack, MSG_NOSIGNAL);
      uint8_t settings[16] = {};
      send(c, settings, sizeof settings, MSG_NOSIGNAL);
      // Takes the client's eight bytes off the stream, reusing the ack buffer, so they are not
      // read as the start of the command below.
      recv(c, ack, sizeof ack, MSG_WAITALL);
      char stop[16] = {};
      pollfd r = {c, POLLIN, 0};
      // At most 15 of the 16 zeroed bytes are filled, so strstr finds a terminator. A client that
      // sends nothing holds the loop for one second at most here.
      if (poll(&r, 1, 1000) > 0 && recv(c, stop, sizeof stop - 1, 0) > 0 && std::strstr(stop, "RunCmd(0);"))
        ++m_Stops;
    }
    for (int c : open)
      ::close(c);
  }
  int m_Fd = -1;
  bool m_Speaks;
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
};

} // namespace

class EditorMonitorTest : public QObject {
  Q_OBJECT
private slots:
  // Qt Test runs this after each test function, passed or failed, so a port set by one does not
  // carry over to the next.
  void cleanup() { zynmon::SetMonitorPort(0); }

  void ShowsClientsAndStops() {
    const uint16_t port = zyntest::FreeMonitorPort();
    zynmon::SetMonitorPort(port);
    Editor e;
    e.startZynMon(1, 0xFFFFFFFF, 0, 0xFFFFFFFF);
    QVERIFY(WaitForText(e, QStringLiteral("NOTE : ZYN Monitor started!")));
    QCOMPARE(e.monitorThread()->objectName(), QStringLiteral("ZynMonServerThread"));
    RawClient c;
    QVERIFY(c.Handshake(port, getpid()));
    QVERIFY(c.Message("ERROR: ", "shown in the console\n"));
    QVERIFY(WaitForText(e, QStringLiteral("0xC0FFEE/USB3@0x20005/2/4> ERROR: shown in the console\n")));
    QElapsedTimer t;
    t.start();
    QVERIFY(e.stopZynMon());
    QVERIFY(t.elapsed() < zyntest::kHungMs); // hung, not slow
    // Checked without waiting: by the time stopZynMon returns true, the thread has to have ended.
    QVERIFY(!e.monitorThread()->isRunning());
    QVERIFY(c.ClosedByPeer());
  }

  // The holder is a real monitor, so both sides of the takeover can be read: the editor reports
  // the close, and the holder logs the command and the kind of client that sent it.
  void TakesThePortOverFromAnotherMonitor() {
    MonitorRun holder;
    holder.Start();
    QVERIFY(holder.WaitFor(QStringLiteral("ZYN Monitor started!")));
    zynmon::SetMonitorPort(holder.m_Port);
    Editor e;
    e.startZynMon(1, 0x3, 1, 0x7);
    QVERIFY(WaitForText(e, QStringLiteral("INFO : Trying to close existing listener...closed!\n")));
    QVERIFY(holder.WaitFor(QStringLiteral("NOTE : Stop command received!\n")));
    QVERIFY(holder.WaitFor(QStringLiteral("[DevType: ServerTerminator]")));
    QVERIFY(WaitForText(e, QStringLiteral("NOTE : ZYN Monitor started!")));
    // Restarted with the settings it was first given.
    QCOMPARE(e.toPlainText().count(QStringLiteral("INFO : [Trace Level] = 0x3")), 2);
    RawClient c;
    uint32_t level = 0;
    QVERIFY(c.Connect(holder.m_Port));
    QVERIFY(c.SendHello(getpid()));
    QCOMPARE(c.ReadAck(), int64_t(100));
    QVERIFY(c.Settings(&level));
    // The trace level 0x3 given to startZynMon has to reach a client that connects after the
    // restart.
    QCOMPARE(level, 3u);
    QVERIFY(e.stopZynMon());
  }

  void HolderIgnoringTheStopIsTriedOnce() {
    const uint16_t port = zyntest::FreeMonitorPort();
    StubbornHolder holder(port, true);
    QVERIFY(holder.m_Bound);
    zynmon::SetMonitorPort(port);
    // Declared before the editor, so it is destroyed after it: the monitor is handed a pointer to
    // this clock.
    zyntest::FakeMonitorClock clock;
    Editor e;
    e.monitor()->setClock(&clock);
    e.startZynMon(1, 0xFFFFFFFF, 0, 0xFFFFFFFF);
    QVERIFY(WaitForText(e, QStringLiteral("closed!\n")));
    QTRY_COMPARE_WITH_TIMEOUT(holder.m_Stops.load(), 1, zyntest::kHungMs);
    // The restart retries the port for its bound, then gives up for good.
    QElapsedTimer t;
    t.start();
    while (!e.toPlainText().contains(QStringLiteral("Unable to stop or takeover")) && t.elapsed() < zyntest::kHungMs) {
      // Each pass moves the monitor's clock by 100 ms for about 5 ms of real waiting, so one
      // second of retrying takes some 50 ms.
      clock.AdvanceMs(100);
      QTest::qWait(5);
    }
    QVERIFY(e.toPlainText().contains(
        QStringLiteral("\nERROR: Unable to stop or takeover existing listener! Possible cause: Command not recognized!\n\n")));
    // No third try: the monitor's thread ends after the message, and what
    // it wrote before is delivered then.
    QTRY_VERIFY_WITH_TIMEOUT(!e.monitorThread()->isRunning(), zyntest::kHungMs);
    QCoreApplication::sendPostedEvents();
    // The takeover is announced twice, for the first start and for the restart, but the holder has
    // received one stop command only.
    QCOMPARE(e.toPlainText().count(QStringLiteral("Trying to close existing listener")), 2);
    QCOMPARE(holder.m_Stops.load(), 1);
  }

  void MuteHolderFailsWithinTheClientsTimeOuts() {
    const uint16_t port = zyntest::FreeMonitorPort();
    StubbornHolder holder(port, false);
    QVERIFY(holder.m_Bound);
    zynmon::SetMonitorPort(port);
    Editor e;
    QElapsedTimer t;
    t.start();
    // No fake clock is set here, so the limits that end this attempt run in real time.
    e.startZynMon(1, 0xFFFFFFFF, 0, 0xFFFFFFFF);
    QVERIFY(WaitForText(e, QStringLiteral("Unable to stop or takeover existing listener!")));
    QVERIFY(t.elapsed() < zyntest::kHungMs); // hung, not slow
    QVERIFY(e.toPlainText().contains(QStringLiteral("ERROR: Connect failed! Possible cause: ")));
  }

  // Another monitor on the port is not stopped when the child is no monitor.
  void DestructionStopsOnlyWhatIsItsOwn() {
    MonitorRun other;
    other.Start();
    QVERIFY(other.WaitFor(QStringLiteral("ZYN Monitor started!")));
    zynmon::SetMonitorPort(other.m_Port);
    {
      Editor e;
      // The child is still sleeping when the scope ends, so the editor is destroyed with a running
      // process that is not a monitor.
      e.process()->start(QStringLiteral("sleep"), {QStringLiteral("0.2")});
      QVERIFY(e.process()->waitForStarted());
    }
    // A stop sent by the destruction would have been accepted before this
    // client, and its text shown before this one's record.
    {
      RawClient probe;
      QVERIFY(probe.Connect(other.m_Port));
      QVERIFY(probe.SendHello(getpid()));
      QCOMPARE(probe.ReadAck(), int64_t(100));
      QVERIFY(other.WaitFor(QStringLiteral("CONNECTED! Client ID:")));
    }
    // The one connection counted is the probe's; a stop from the editor would have made it two.
    QCOMPARE(other.Count(QStringLiteral("Incoming CONNECTION")), 1);
    QVERIFY(!other.m_Text.contains(QStringLiteral("Stop command received")));
    QVERIFY(other.m_Thread.isRunning());

    const uint16_t port = zyntest::FreeMonitorPort();
    zynmon::SetMonitorPort(port);
    QElapsedTimer t;
    t.start();
    {
      // The opposite case: here the editor's own monitor is running at destruction, and the
      // destructor has to end it without hanging.
      Editor e;
      e.startZynMon(1, 0xFFFFFFFF, 0, 0xFFFFFFFF);
      QVERIFY(WaitForText(e, QStringLiteral("ZYN Monitor started!")));
    }
    QVERIFY(t.elapsed() < zyntest::kHungMs); // hung, not slow
  }
};

QTEST_MAIN(EditorMonitorTest)
#include "editor_monitor_test.moc"

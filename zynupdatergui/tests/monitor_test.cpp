// The monitor server with well-behaved clients: settings, identities,
// records, rendering of client text, and its start and end.
#include <MonitorTestSupport.h>

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

using zyntest::MonitorRun;
using zyntest::RawClient;

namespace {
// The trailing blank belongs to the stamp: the Rendering rows join it straight to a prompt or a
// text, so exactly one blank stands between them.
const char kStamp[] = "[2026-12-28T15:24:29.123Z] ";
// Adds the zero byte that ends each piece on the wire. It counts in the acknowledged length: "INFO
// : " has 7 characters and is acknowledged as 8.
std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

// Returns the path this process was started with, which the connect record has to show. The
// arguments in cmdline are separated by zero bytes, so the cut at the first one leaves argument 0
// alone.
QString OwnPath() {
  QFile f(QStringLiteral("/proc/self/cmdline"));
  f.open(QIODevice::ReadOnly);
  QByteArray b = f.readAll();
  return QString::fromLocal8Bit(b.left(b.indexOf('\0')));
}
} // namespace

// The monitor works in a thread of its own and its output gathers in m_Text, so a test first waits
// for a late text and may then check earlier ones directly.
class MonitorTest : public QObject {
  Q_OBJECT
private slots:
  // Follows one connection in the order the protocol needs: hello, acknowledgement, settings,
  // messages, close. Server and client are the same process here, so getpid() is the expected
  // process id on both sides.
  void ServesAClientEndToEnd() {
    MonitorRun run;
    // Three different values, so that settings exchanged on the way to the text or to the client
    // would be noticed.
    run.Start(0x3, 1, 0x5);
    QVERIFY(run.WaitFor(QStringLiteral("NOTE : ZYN Monitor started!\n\n")));
    QVERIFY(run.m_Text.contains(QStringLiteral("INFO : ZYNMonitor Settings:\n")));
    QVERIFY(run.m_Text.contains(QStringLiteral("INFO : [Trace Level] = 0x3\n")));
    QVERIFY(run.m_Text.contains(QStringLiteral("INFO : [Timestamp]   = 0x1\n")));
    QVERIFY(run.m_Text.contains(QStringLiteral("INFO : [Device Mask] = 0x5\n")));
    QVERIFY(run.m_Text.contains(QStringLiteral("%1/").arg(getpid())));

    RawClient c;
    QVERIFY(c.Connect(run.m_Port));
    QVERIFY(c.SendHello(getpid()));
    // The acknowledgement is the number of bytes received; a full hello has 100.
    QCOMPARE(c.ReadAck(), int64_t(100));
    uint32_t level = 0, stamps = 0, mask = 0;
    QVERIFY(c.Settings(&level, &stamps, &mask));
    QCOMPARE(level, 3u);
    QCOMPARE(stamps, 1u);
    QCOMPARE(mask, 5u);
    QVERIFY(c.Message("INFO : ", "hello\n"));
    // The prompt repeats the fields of the connect record: ZYNCU 0xC0FFEE, interface USB3, address
    // 0x20005, device 2, type 4.
    QVERIFY(run.WaitFor(QStringLiteral("0xC0FFEE/USB3@0x20005/2/4> INFO : hello\n")));
    // The head of the connect record writes the device address without 0x, while the message
    // prompt and the field list have it.
    QVERIFY(run.m_Text.contains(
        QStringLiteral("0xC0FFEE/USB3@20005/2/4> CONNECTED! Client ID: \n[Process ID: %1]\n[ZYNCU: 0xC0FFEE]\n"
                       "[Interface: USB3]\n[DevAddr: 0x20005]\n[Dev#: 2]\n[DevType: 4]\n[Path: %2]\n[IP: 127.0.0.1]\n[Port: ")
            .arg(getpid())
            .arg(OwnPath())));
    QCOMPARE(run.m_FirstClient, 1);
    c.Close();
    // The disconnect record has to be out before the stop, because the stop note is then expected
    // as the very last text.
    QVERIFY(run.WaitFor(QStringLiteral("DISCONNECTED! Removing client: \n[Process ID: %1]").arg(getpid())));
    QVERIFY(run.Stop());
    QCOMPARE(run.m_Finished, 1);
    QVERIFY(run.m_Text.endsWith(QStringLiteral("NOTE : ZYN Monitor stopped!\n\n")));
  }

  // Connects to a second address of the loopback network. A listener bound to every address would
  // accept there, so the refusal shows that only the given one is served.
  void ListensOnLoopbackAddressOnly() {
    MonitorRun run;
    run.Start();
    // Without this wait the connect could fail merely because nothing listens yet, and the test
    // would prove nothing.
    QVERIFY(run.WaitFor(QStringLiteral("ZYN Monitor started!")));
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in other = {};
    other.sin_family = AF_INET;
    other.sin_port = htons(run.m_Port);
    inet_pton(AF_INET, "127.0.0.2", &other.sin_addr);
    QVERIFY(::connect(fd, reinterpret_cast<sockaddr*>(&other), sizeof other) != 0);
    ::close(fd);
  }

  // Each row: a flag, then pieces of clients 0 and 1 in order.
  void Rendering_data() {
    QTest::addColumn<uint>("stamps");
    QTest::addColumn<QStringList>("pieces"); // "<client>:<text>"
    QTest::addColumn<QString>("expected");
    const QString p0 = QStringLiteral("0xC0FFEE/USB3@0x20005/2/4>");
    const QString p1 = QStringLiteral("0xC0FFEE/USB3@0x20005/2/7>");
    const QString stamp = QString::fromLatin1(kStamp);
    QTest::newRow("stamp ahead of the prompt when on")
        << 1u << QStringList{QStringLiteral("0:") + stamp + QStringLiteral("INFO : "), QStringLiteral("0:x\n")}
        << stamp + p0 + QStringLiteral(" INFO : x\n");
    QTest::newRow("stamp after the prompt when off")
        << 0u << QStringList{QStringLiteral("0:") + stamp + QStringLiteral("INFO : "), QStringLiteral("0:x\n")}
        << p0 + QStringLiteral(" ") + stamp + QStringLiteral("INFO : x\n");
    // Client 1 writes while "INFO : a" is still open, so that line is ended first. Client 0 then
    // goes on with "c" under a new prompt, without its INFO header again.
    QTest::newRow("interleaved mid-line: a new line with its own head")
        << 0u
        << QStringList{QStringLiteral("0:INFO : "), QStringLiteral("0:a"), QStringLiteral("1:WARN : "),
                       QStringLiteral("1:b\n"), QStringLiteral("0:c\n")}
        << p0 + QStringLiteral(" INFO : a\n") + p1 + QStringLiteral(" WARN : b\n") + p0 + QStringLiteral(" c\n");
    // An empty header of another client must not take over the open line.
    QTest::newRow("empty piece of another client mid-line")
        << 0u
        << QStringList{QStringLiteral("0:INFO : "), QStringLiteral("1:"), QStringLiteral("1:served\n"),
                       QStringLiteral("0:good\n")}
        << p0 + QStringLiteral(" INFO : \n") + p1 + QStringLiteral(" served\n") + p0 + QStringLiteral(" good\n");
    // The first piece is only the zero byte and the second brings the newline; the blank after the
    // prompt appears only when text follows it.
    QTest::newRow("empty line: prompt without blank") << 0u << QStringList{QStringLiteral("0:"), QStringLiteral("0:\n")}
                                                      << p0 + QStringLiteral("\n");
    // The second piece is 10002 bytes long with its newline and zero, and the acknowledgement must
    // name all of them.
    QTest::newRow("piece past the buffer shows whole")
        << 0u << QStringList{QStringLiteral("0:"), QStringLiteral("0:") + QString(10000, QLatin1Char('x')) + "\n"}
        << p0 + QStringLiteral(" ") + QString(10000, QLatin1Char('x')) + QStringLiteral("\n");
  }
  // Plays a row's pieces through two connected clients and compares all text that follows the
  // connect records, character by character.
  void Rendering() {
    QFETCH(uint, stamps);
    QFETCH(QStringList, pieces);
    QFETCH(QString, expected);
    MonitorRun run;
    run.Start(0xFFFFFFFF, stamps, 0xFFFFFFFF);
    RawClient c[2];
    for (int i = 0; i < 2; ++i) {
      QVERIFY(c[i].Connect(run.m_Port));
      // The device type is the one field that differs, which gives the clients the prompts ending
      // in /4> and /7>.
      QVERIFY(c[i].SendHello(getpid(), i == 0 ? "4" : "7"));
      QCOMPARE(c[i].ReadAck(), int64_t(100));
      QVERIFY(c[i].Settings());
    }
    QVERIFY(run.WaitFor(QStringLiteral("[DevType: 7]")));
    // The comparison at the end takes everything from this offset on, so surplus text fails it
    // just as missing text does.
    const int start = run.m_Text.size();
    // The next piece goes out only after the last one was acknowledged. The clients use separate
    // sockets, and without this the order between them would not be fixed.
    for (const QString& p : pieces) {
      // Drops the "0:" or "1:" in front. A row's bare "0:" is thus sent as a single zero byte and
      // acknowledged as 1.
      const std::string text = Z(p.mid(2).toStdString());
      RawClient& client = c[p.at(0) == QLatin1Char('0') ? 0 : 1];
      QVERIFY(client.Send(text));
      // Each piece is acknowledged once, with its own length.
      QCOMPARE(client.ReadAck(), int64_t(text.size()));
    }
    // Waits only for the end of the expected text; the full comparison follows.
    QVERIFY(run.WaitFor(expected.right(40)));
    QCOMPARE(run.m_Text.mid(start), expected);
  }

  // Server texts while a client's line is open stand on lines of their own,
  // and the line goes on under its own head.
  void ServerTextsMidLineLeaveTheClientItsHead() {
    MonitorRun run;
    run.Start();
    RawClient a;
    QVERIFY(a.Handshake(run.m_Port, getpid()));
    // No newline, so the line of this client stays open while the other one connects.
    QVERIFY(a.Send(Z("INFO : ")));
    QCOMPARE(a.ReadAck(), int64_t(8));
    // A wrong tag adds notes of its own to the connect record.
    RawClient b;
    QVERIFY(b.Connect(run.m_Port));
    QVERIFY(b.SendHello(getpid(), "4", "USB3", false));
    // The wrong tag does not change the acknowledgement, which counts bytes only.
    QCOMPARE(b.ReadAck(), int64_t(100));
    QVERIFY(b.Settings());
    QVERIFY(a.Send(Z("x\n")));
    QCOMPARE(a.ReadAck(), int64_t(3));
    const QString p0 = QStringLiteral("0xC0FFEE/USB3@0x20005/2/4> ");
    QVERIFY(run.WaitFor(QStringLiteral("x\n")));
    const QString tail = run.m_Text.mid(run.m_Text.indexOf(p0 + QStringLiteral("INFO : ")));
    // The piece comes after the blank line that ends the other client's record, under a repeated
    // prompt but without "INFO : ".
    QVERIFY2(tail.endsWith(QStringLiteral("]\n\n") + p0 + QStringLiteral("x\n")), qPrintable(tail));
    // An error note has to start its own line with a bracket; behind the open "INFO : " it would
    // start with the client's prompt.
    for (const QString& line : tail.split(QLatin1Char('\n')))
      QVERIFY2(!line.contains(QStringLiteral("ERROR: Could not")) || line.startsWith(QLatin1Char('[')), qPrintable(tail));
  }

  // A hello is accepted only with both the right length and the right tag. The rows break one of
  // them at a time: 100 bytes with a wrong tag, then 50 and 120 bytes with the right one.
  void HelloThatIsNotOursGetsTemporaryIdentity_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("validTag");
    QTest::addColumn<QString>("tag");
    QTest::newRow("wrong tag") << 100 << false << QStringLiteral("XXXX");
    QTest::newRow("short, ended by its time limit") << 50 << true << QStringLiteral("ZYNT");
    QTest::newRow("more than 100 bytes in the first read") << 120 << true << QStringLiteral("ZYNT");
  }
  void HelloThatIsNotOursGetsTemporaryIdentity() {
    QFETCH(int, size);
    QFETCH(bool, validTag);
    QFETCH(QString, tag);
    zyntest::FakeMonitorClock clock;
    MonitorRun run;
    // Set before the start, so that the time limit of the short hello is reached by advancing this
    // clock and not by waiting.
    run.m_Monitor->setClock(&clock);
    run.Start();
    RawClient odd;
    QVERIFY(odd.Connect(run.m_Port));
    std::string hello(120, '\0');
    // The record of a valid hello, cut or lengthened.
    uint8_t record[100] = {};
    // The tag lies at byte 32 and the device type at byte 36, so a hello cut to 50 bytes still
    // carries both and fails by its length alone.
    std::memcpy(record + 32, validTag ? "ZYNT" : "XXXX", 4);
    std::memcpy(record + 36, "4", 1);
    hello.replace(0, 100, reinterpret_cast<const char*>(record), 100);
    QVERIFY(odd.Send(hello.substr(0, size_t(size))));
    // Only the short hello needs the time limit; with 100 or more bytes the server answers at
    // once.
    if (size < 100) {
      // A full round trip of another client: the short hello has been read.
      RawClient good;
      QVERIFY(good.Handshake(run.m_Port, getpid()));
      QVERIFY(good.Message("", "sync\n"));
      clock.AdvanceMs(zynmon::kHelloLimitMs);
    }
    // The real number of bytes comes back, 50 or 120, not the expected 100.
    QCOMPARE(odd.ReadAck(), int64_t(size));
    QVERIFY(odd.Settings());
    QVERIFY(run.WaitFor(QStringLiteral("[Path: Process path cannot be determined]")));
    QVERIFY(run.m_Text.contains(
        QStringLiteral("ERROR: Could not establish client ID. ID length (%1) or ValidationID (%2) not match!\n")
            .arg(size)
            .arg(tag)));
    QVERIFY(run.m_Text.contains(QStringLiteral("WARN : Assigning temporary ID...\n\n")));
    QVERIFY(run.m_Text.contains(QStringLiteral("[Interface: NA]\n[DevAddr: 0x0]\n[Dev#: 0]\n[DevType: NA0]")));
    // The client is still served; its prompt is made of the zeros and NA values of the temporary
    // identity.
    QVERIFY(odd.Message("", "served\n"));
    QVERIFY(run.WaitFor(QStringLiteral("0x0/NA@0x0/0/NA0> served\n")));
  }

  // Emits the start signal directly to choose values that Start() does not take. The first
  // argument selects the server, 1 for the socket and 0 for the pipe.
  void PortBelowRangeAndPipeTypeDoNothing() {
    MonitorRun low;
    low.m_Thread.start();
    emit low.start(1, QStringLiteral("127.0.0.1"), 49999, 1, 0, 1);
    QVERIFY(low.WaitFor(QStringLiteral("[Device Mask] = 0x1")));
    // The settings are printed even for a refused port, so the missing "started" means something
    // only once the thread has worked off its queue.
    QVERIFY(zyntest::Drain(&low.m_Thread));
    QVERIFY(!low.m_Text.contains(QStringLiteral("started")));
    // A refused port ends without the finished signal, whereas the pipe type below sends it once.
    QCOMPARE(low.m_Finished, 0);

    MonitorRun pipe;
    pipe.m_Thread.start();
    emit pipe.start(0, QStringLiteral("name"), 55555, 1, 0, 1);
    QVERIFY(pipe.WaitFor(QStringLiteral("ERROR: ZYN Monitor Pipe server is not available for current OS!\n")));
    QTRY_COMPARE_WITH_TIMEOUT(pipe.m_Finished, 1, zyntest::kHungMs);
  }

  void TakenPortAsksForTakeOver() {
    MonitorRun holder;
    holder.Start();
    QVERIFY(holder.WaitFor(QStringLiteral("ZYN Monitor started!")));
    // Gets the port the first monitor already listens on, so its bind must fail.
    MonitorRun second(holder.m_Port);
    second.Start();
    QVERIFY(second.WaitFor(QStringLiteral("INFO : Trying to close existing listener...")));
    QVERIFY(second.m_Text.contains(QStringLiteral("WARN : bind failed! Possible cause: Address already in use\n")));
    QTRY_COMPARE_WITH_TIMEOUT(second.m_TakeOvers, 1, zyntest::kHungMs);
    // The second monitor neither starts nor finishes; it leaves the decision to whoever receives
    // the take-over request.
    QCOMPARE(second.m_Finished, 0);
    // The line about closing the listener stays open, without a newline, for the outcome to
    // follow.
    QVERIFY(!second.m_Text.endsWith(QLatin1Char('\n')));
  }

  void StopWithoutClientsEndsPromptly() {
    MonitorRun run;
    run.Start();
    QVERIFY(run.WaitFor(QStringLiteral("ZYN Monitor started!")));
    // Called directly instead of through Stop(), so that the end of the thread can be timed here.
    run.m_Monitor->requestStop();
    QVERIFY(run.m_Thread.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(run.m_Finished, 1, zyntest::kHungMs);
    QVERIFY(run.m_Text.contains(QStringLiteral("NOTE : ZYN Monitor stopped!\n\n")));
    // The stop must not show up as a client, as it would if the server were woken by a connection
    // to itself.
    QVERIFY(!run.m_Text.contains(QStringLiteral("Incoming CONNECTION")));
  }
};

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(MonitorTest)
#include "monitor_test.moc"

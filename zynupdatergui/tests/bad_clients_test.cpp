// Clients that misbehave beside a good one: the good client's messages are
// all acknowledged, the console's thread keeps running, and the server
// stops within its bound.
#include <MonitorTestSupport.h>

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>

using zyntest::MonitorRun;
using zyntest::RawClient;

namespace {

enum class Bad {
  Silent,
  HalfHello,
  NoSettingsReply,
  HalfPiece,
  NeverReadsAcks,
  Flood,
  TwoPiecesInOneWrite,
  CloseMidPiece,
  FortyOneAtOnce,
  WrongTag,
};

std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

} // namespace

Q_DECLARE_METATYPE(Bad)

class BadClientsTest : public QObject {
  Q_OBJECT
private slots:
  void GoodClientIsServedBesideABadOne_data() {
    QTest::addColumn<Bad>("bad");
    QTest::addColumn<bool>("dropped"); // the server ends the bad link
    QTest::addColumn<QString>("shown");
    QTest::newRow("silent") << Bad::Silent << true << QStringLiteral("ID length (0)");
    QTest::newRow("half a hello") << Bad::HalfHello << true << QStringLiteral("ID length (50)");
    QTest::newRow("no settings reply") << Bad::NoSettingsReply << true << QStringLiteral("[DevType: bad]");
    QTest::newRow("half a piece") << Bad::HalfPiece << true << QStringLiteral("bad> half");
    QTest::newRow("never reads its acknowledgements") << Bad::NeverReadsAcks << true << QStringLiteral("[DevType: bad]");
    QTest::newRow("64 MiB flood") << Bad::Flood << false << QStringLiteral("xxxx\n");
    QTest::newRow("two pieces in one write") << Bad::TwoPiecesInOneWrite << false << QStringLiteral("bad> INFO : two\n");
    QTest::newRow("close mid-piece") << Bad::CloseMidPiece << false << QStringLiteral("bad> partial");
    QTest::newRow("41 at once") << Bad::FortyOneAtOnce << true
                                << QStringLiteral("WARN : 40 clients connected. Connection refused!\n");
    QTest::newRow("wrong tag") << Bad::WrongTag << false << QStringLiteral("NA1> served\n");
  }
  void GoodClientIsServedBesideABadOne() {
    QFETCH(Bad, bad);
    QFETCH(bool, dropped);
    QFETCH(QString, shown);
    zyntest::FakeMonitorClock clock;
    // Texts are taken by this thread's event loop, as by the console.
    MonitorRun run(zyntest::FreeMonitorPort(), false);
    run.m_KeepChars = 1 << 16;
    run.m_Monitor->setClock(&clock);
    run.Start();
    RawClient good;
    QVERIFY(good.Handshake(run.m_Port, getpid()));

    // Set-up of the bad client before the clock moves.
    std::vector<std::unique_ptr<RawClient>> crowd;
    RawClient b;
    if (bad == Bad::FortyOneAtOnce) {
      for (int i = 0; i < 39; ++i) {
        crowd.emplace_back(new RawClient);
        QVERIFY(crowd.back()->Handshake(run.m_Port, getpid()));
      }
    }
    QVERIFY(b.Connect(run.m_Port));
    switch (bad) {
    case Bad::Silent:
    case Bad::FortyOneAtOnce:
      break;
    case Bad::HalfHello:
      QVERIFY(b.Send(std::string(50, 'h')));
      break;
    case Bad::NoSettingsReply:
      QVERIFY(b.SendHello(getpid(), "bad"));
      QCOMPARE(b.ReadAck(), int64_t(100));
      break;
    case Bad::WrongTag:
      QVERIFY(b.SendHello(getpid(), "bad", "USB3", false));
      QCOMPARE(b.ReadAck(), int64_t(100));
      QVERIFY(b.Settings());
      break;
    default:
      QVERIFY(b.SendHello(getpid(), "bad"));
      QCOMPARE(b.ReadAck(), int64_t(100));
      QVERIFY(b.Settings());
    }
    if (bad == Bad::HalfHello || bad == Bad::Silent) {
      // A round trip of the good client: the bad bytes have been read.
      QVERIFY(good.Message("", "sync\n"));
    }
    if (bad == Bad::TwoPiecesInOneWrite) {
      // Before the good client's texts: with the console busy the server
      // would hold the second piece back, and the good client's line (or,
      // at the hold's end, the drop) would come between the two.
      QVERIFY(b.Send(Z("INFO : ") + Z("two\n")));
      QCOMPARE(b.ReadAck(), int64_t(8));
      QCOMPARE(b.ReadAck(), int64_t(5));
    }
    // The bad client's identity, in its connect and its disconnect record.
    const QString identity = bad == Bad::Silent || bad == Bad::HalfHello ? QStringLiteral("[DevType: NA1]\n")
                                                                          : QStringLiteral("[DevType: bad]\n");
    const int recordsBefore = run.Count(identity);

    std::atomic<bool> badDone{false};
    std::atomic<bool> badOk{true};
    std::thread badThread([&]() {
      switch (bad) {
      case Bad::HalfPiece:
        badOk = b.Send("half");
        break;
      case Bad::NeverReadsAcks: {
        // Every NUL is a piece: far more acknowledgements than the link buffers.
        const std::string nuls(1 << 20, '\0');
        for (int i = 0; i < 16 && b.Send(nuls); ++i) {
        }
        break;
      }
      case Bad::Flood: {
        std::string line(1023, 'x');
        line += '\n';
        std::string chunk;
        for (int i = 0; i < 1024; ++i)
          chunk += line;
        for (int i = 0; i < 64 && badOk; ++i)
          badOk = b.Send(chunk);
        badOk = badOk && b.Send(std::string(1, '\0')) && b.ReadAck(4 * zyntest::kHungMs) == int64_t(64) * 1024 * 1024 + 1;
        break;
      }
      case Bad::CloseMidPiece:
        badOk = b.Send("partial");
        break;
      case Bad::WrongTag:
        badOk = b.Message("", "served\n");
        break;
      default:
        break;
      }
      badDone = true;
    });

    std::atomic<int> goodAcked{0};
    std::thread goodThread([&]() {
      for (int i = 0; i < 50; ++i)
        if (good.Message("INFO : ", "good " + std::to_string(i) + "\n"))
          ++goodAcked;
    });

    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    connect(&timer, &QTimer::timeout, [&ticks]() { ++ticks; });
    timer.start();
    QElapsedTimer wall;
    wall.start();
    const auto settled = [&]() {
      if (!badDone || goodAcked.load() != 50 || !run.m_Text.contains(shown))
        return false;
      if (dropped && bad != Bad::FortyOneAtOnce)
        return run.Count(identity) >= qMax(2, recordsBefore + 1);
      return true;
    };
    while (wall.elapsed() < 4 * zyntest::kHungMs && !settled()) {
      QTest::qWait(2);
      clock.AdvanceMs(20);
      if (bad == Bad::CloseMidPiece && badDone && b.m_Fd >= 0 && run.m_Text.contains(shown))
        b.Close();
      if (bad == Bad::NeverReadsAcks && run.Count(identity) >= 2)
        shutdown(b.m_Fd, SHUT_RDWR);
    }
    if (bad == Bad::NeverReadsAcks && !badDone)
      shutdown(b.m_Fd, SHUT_RDWR);
    goodThread.join();
    badThread.join();
    QCOMPARE(goodAcked.load(), 50);
    QVERIFY(badOk);
    QVERIFY2(run.m_Text.contains(shown), qPrintable(run.m_Text.right(2000)));
    if (dropped && bad != Bad::FortyOneAtOnce && bad != Bad::NeverReadsAcks) {
      QVERIFY2(run.Count(identity) >= 2, qPrintable(run.m_Text.right(2000)));
      QVERIFY(b.ClosedByPeer());
    }
    if (bad == Bad::NeverReadsAcks)
      QVERIFY(run.Count(identity) >= 2);
    if (bad == Bad::FortyOneAtOnce)
      QVERIFY(b.ClosedByPeer());
    if (bad == Bad::CloseMidPiece)
      QVERIFY(run.WaitFor(QStringLiteral("DISCONNECTED! Removing client:")));
    // The console's thread was never held up.
    QVERIFY(ticks > 0);
    QVERIFY(run.Stop());
  }

  // A console that takes nothing: past the bound of texts in flight the
  // client waits its hold, then is acknowledged and its text dropped.
  void ConsoleThatTakesNothingHoldsClientsOnlyBriefly() {
    zyntest::FakeMonitorClock clock;
    MonitorRun run(zyntest::FreeMonitorPort(), false);
    run.m_Monitor->setClock(&clock);
    run.Start();
    RawClient c;
    QVERIFY(c.Handshake(run.m_Port, getpid()));
    clock.SetStepMs(100);
    int acked = 0;
    // This thread serves no events meanwhile, as a console that hangs.
    std::thread client([&]() {
      for (int i = 0; i < 100; ++i) {
        if (c.Message("INFO : ", "msg " + std::to_string(i) + "\n"))
          ++acked;
      }
    });
    client.join();
    QCOMPARE(acked, 100);
    QVERIFY(run.WaitFor(QStringLiteral("WARN : Console busy: ")));
    const QRegularExpression warn(QStringLiteral("WARN : Console busy: (\\d+) messages of client %1 dropped!\n").arg(getpid()));
    int dropped = 0;
    for (auto it = warn.globalMatch(run.m_Text); it.hasNext();)
      dropped += it.next().captured(1).toInt();
    QVERIFY(dropped > 0);
    QVERIFY(run.m_Text.contains(QStringLiteral("> INFO : msg 0\n")));
  }

  // Dropped text never reached the console, so it leaves the console's line
  // as it was: the busy note stands on a line of its own and the client's
  // next text has its head.
  void DroppedTextLeavesTheLineAsShown_data() {
    QTest::addColumn<bool>("headerShown"); // else the header is dropped
    QTest::addColumn<QString>("expected");  // behind the last full line
    const QString p = QStringLiteral("0xC0FFEE/USB3@0x20005/2/4> ");
    const QString note = QStringLiteral("\\[[^\n]*WARN : Console busy: 1 messages of client \\d+ dropped!\n");
    QTest::newRow("body dropped mid-line") << true << p + "INFO : \n" + note + p + "INFO : shown\n";
    QTest::newRow("header dropped") << false << note + p + "shown\n";
  }
  void DroppedTextLeavesTheLineAsShown() {
    QFETCH(bool, headerShown);
    QFETCH(QString, expected);
    zyntest::FakeMonitorClock clock;
    // Counted in the monitor's thread, up to its last text; taken only while
    // this thread serves events, so the texts in flight are exactly emitted
    // minus m_Emissions.
    std::atomic<int> emitted{0};
    std::atomic<int> shown{0}; // emissions that end with a piece of ours
    MonitorRun run(zyntest::FreeMonitorPort(), false);
    run.m_Monitor->setClock(&clock);
    connect(
        run.m_Monitor, &ZynMon::MessageAvailable, run.m_Monitor,
        [&](const QString& t) {
          ++emitted;
          if (t.endsWith(QStringLiteral("> m\n")) || t.endsWith(QStringLiteral("> INFO : ")))
            ++shown;
        },
        Qt::DirectConnection);
    run.Start();
    RawClient c;
    QVERIFY(c.Handshake(run.m_Port, getpid()));
    // Once a piece's text is out, every text before it is too.
    const auto sendShown = [&](const std::string& piece) {
      const int before = shown.load();
      if (!c.Send(Z(piece)) || c.ReadAck() != int64_t(piece.size() + 1))
        return false;
      QElapsedTimer t;
      t.start();
      while (shown.load() == before && t.elapsed() < zyntest::kHungMs)
        std::this_thread::yield();
      return shown.load() > before;
    };
    const int full = zynmon::kMaxTextsInFlight - (headerShown ? 1 : 0);
    QVERIFY(sendShown("m\n"));
    while (emitted.load() - run.m_Emissions < full)
      QVERIFY(sendShown("m\n"));
    QCOMPARE(emitted.load() - run.m_Emissions, full);
    if (headerShown)
      QVERIFY(sendShown("INFO : "));
    // The console is full: this piece waits out its hold and is dropped.
    const std::string held = headerShown ? Z("lost\n") : Z("INFO : ");
    QVERIFY(c.Send(held));
    // Fast from the hold's own start on, whenever the piece is read.
    clock.SetStepMs(zynmon::kConsoleHoldLimitMs);
    QCOMPARE(c.ReadAck(), int64_t(held.size()));
    clock.SetStepMs(0);
    QVERIFY(run.WaitFor(QStringLiteral("Console busy")));
    QVERIFY(headerShown ? c.Message("INFO : ", "shown\n") : c.Send(Z("shown\n")) && c.ReadAck() == 7);
    QVERIFY(run.WaitFor(QStringLiteral("shown\n")));
    const QString tail = run.m_Text.mid(run.m_Text.lastIndexOf(QStringLiteral("> m\n")) + 4);
    QVERIFY2(QRegularExpression(QStringLiteral("^") + expected + QStringLiteral("$")).match(tail).hasMatch(),
             qPrintable(tail));
  }
};

QTEST_GUILESS_MAIN(BadClientsTest)
#include "bad_clients_test.moc"

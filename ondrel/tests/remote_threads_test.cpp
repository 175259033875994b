// The remote server against the program's other threads: sets while the
// worker acquires, a result's owner removed under a transfer, a client that
// stops reading, closing with clients mid-set and mid-transfer, and the
// peers a preference setup names.
#include <HangBound.h>
#include <RemoteProgram.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>

namespace {

// More than the server's send queue and a slow reader's window together.
constexpr int kStallSamples = 8 * 1024 * 1024;

// A client whose small window fills at once and which reads nothing.
bool StallOn(Program& p, Client& c, const QString& holder) {
  if (!p.Connect(c, nullptr, 64 * 1024))
    return false;
  return c.Send(Make(CmdResultData, holder.toUtf8()));
}

void Fill(CShortResult& result, int samples) {
  CWriteLocker hold(&result.Lock());
  result.Samples().assign(size_t(samples), int16_t(5));
}

// The transfer holds the read lock once it has started.
bool TransferRuns(CResult& result) {
  return QTest::qWaitFor(
      [&] {
        if (!result.Lock().TryLockForWrite())
          return true;
        result.Lock().UnlockWrite();
        return false;
      },
      ondreltest::kHungMs);
}

} // namespace

class RemoteThreadsTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    static QTemporaryDir home;
    RedirectUserFolder(home.path());
  }

  // Sets from a client thread while the worker runs "Start", among them
  // "Scale dbl", which asks the worker for the input range: every one is
  // answered, done or refused as busy, and the run stops.
  void SetsDuringARunningAcquisition() {
    constexpr int kSets = 16;
    Program p;
    const QString ch = p.Channel1();
    // "Scale dbl" of a channel whose range the worker sets, where there is one.
    QString ranged = ch;
    for (int d = 1; d <= p.Root().GetInt(QStringLiteral("Acquisition.Num digitizer")); ++d) {
      ISBag* digitizer = p.Root().GetObject(QStringLiteral("Acquisition.Digitizer%1").arg(d));
      for (int i = 0; digitizer && i < digitizer->NumObjects() && ranged == ch; ++i)
        if (digitizer->GetObject(i)->GetProperty(QStringLiteral("Actual scale")))
          ranged = digitizer->GetObject(i)->Path();
    }
    p.m_Acq->m_Start.Set();
    QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, ShippedProgram::kProgramWaitMs));
    std::atomic<int> answered{0}, done{0};
    std::atomic<bool> finished{false};
    std::thread client([&] {
      Client c;
      if (c.Connect("127.0.0.1", p.m_Port, nullptr, 10000)) {
        for (int i = 0; i < kSets; ++i) {
          Request r =
              Make(CmdSetValue,
                   (i % 2 ? ranged + QStringLiteral(".Scale dbl") : ch + QStringLiteral(".DC offset")).toUtf8(), i);
          r.value = i % 2 ? (i % 4 == 1 ? "1" : "2") : "0.01";
          const Reply reply = c.Ask(r);
          if (reply.bytes.size() == 28 && reply.Tag() == i && (reply.Status() == 0 || reply.Status() == 3))
            ++answered;
          if (reply.Status() == 0)
            ++done;
        }
      }
      finished = true;
    });
    // A bound for a hang only: under a race detector on a loaded machine the
    // sets take minutes.
    const bool ended = QTest::qWaitFor([&] { return finished.load(); }, 300000);
    client.join();
    QVERIFY(ended);
    QCOMPARE(answered.load(), kSets);
    QVERIFY(done.load() > 0);
    p.m_Acq->m_Stop.Set();
    QVERIFY(p.RestsStopped());
  }

  // The memory that holds a result under transfer is removed: the removal
  // waits for the transfer to let go, which it does at its send's time-out.
  void OwnerRemovedDuringATransfer() {
    Program p;
    auto* memory = dynamic_cast<CMemoryManager*>(p.Root().GetObject(QStringLiteral("Memory")));
    QVERIFY(memory);
    CMemory* m1 = memory->AddMemory(QStringLiteral("M1"));
    QVERIFY(m1);
    auto* result = dynamic_cast<CShortResult*>(m1->NewResult(0));
    QVERIFY(result);
    Fill(*result, kStallSamples);
    Client c;
    QVERIFY(StallOn(p, c, m1->Path()));
    QVERIFY(TransferRuns(*result));
    memory->RemoveMemoryNodes({QStringLiteral("M1")});
    QVERIFY(p.Root().GetObject(QStringLiteral("Memory.M1")) == nullptr);
    // The server goes on serving.
    Client other;
    QVERIFY(p.Connect(other));
    QCOMPARE(Ask(other, Make(CmdNumDigitizers)).Status(), 0);
  }

  // A client that stops reading holds the channel's result only until its
  // send times out: the driver's next update then goes through.
  void StalledReaderReleasesTheResult() {
    Program p;
    const QString ch = p.Channel1();
    auto* result = dynamic_cast<CShortResult*>(p.Root().GetObject(ch + QStringLiteral(".Result")));
    QVERIFY(result);
    Fill(*result, kStallSamples);
    Client c;
    QVERIFY(StallOn(p, c, ch));
    QVERIFY(TransferRuns(*result));
    QElapsedTimer t;
    t.start();
    p.m_Acq->m_Single.Set();
    // The GUI thread never waits for the lock; the worker does.
    const auto updated = [&] {
      if (!result->Lock().TryLockForRead())
        return false;
      const bool fresh = int(result->Samples().size()) != kStallSamples;
      result->Lock().UnlockRead();
      return fresh;
    };
    QVERIFY(QTest::qWaitFor(updated, ondreltest::kHungMs));
    QVERIFY(t.elapsed() >= NetworkMgr::kSendTimeoutMs / 2);
    QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() == AcqStopped; }, ShippedProgram::kProgramWaitMs));
  }

  // Closing the program while one client's set waits for the GUI thread
  // and another's transfer is stalled ends within the bound.
  void ClosingWithClientsMidSetAndMidTransfer() {
    auto p = std::make_unique<Program>();
    const QString ch = p->Channel1();
    auto* result = dynamic_cast<CShortResult*>(p->Root().GetObject(ch + QStringLiteral(".Result")));
    QVERIFY(result);
    Fill(*result, kStallSamples);
    Client stalled, setter;
    QVERIFY(StallOn(*p, stalled, ch));
    QVERIFY(TransferRuns(*result));
    QVERIFY(p->Connect(setter));
    Request set = Make(CmdSetValue, (ch + QStringLiteral(".DC offset")).toUtf8());
    set.value = "0.01";
    QVERIFY(setter.Send(set));
    // The set is queued for this thread, which does not turn before it closes.
    QElapsedTimer t;
    t.start();
    p.reset();
    QVERIFY2(t.elapsed() < ShippedProgram::kProgramWaitMs, qPrintable(QString::number(t.elapsed())));
    // The pending set was answered 3, or the closed socket said nothing.
    const Reply r = setter.Receive();
    QVERIFY(r.bytes.isEmpty() || r.Status() == 3);
  }

  // A set that the GUI thread takes but does not finish within the bound
  // is answered 3 in time; the set ends later without harm.
  void CallThatOutrunsTheBoundIsAnswered() {
    Program p;
    constexpr int kBoundMs = 300;
    p.m_Server->SetGuiCallBound(kBoundMs);
    auto* first = dynamic_cast<ClientConnection*>(p.Root().GetObject(QStringLiteral("Network.ClientConnection")));
    QVERIFY(first);
    std::mutex m;
    std::condition_variable changed;
    bool answered = false;
    int blocked = 0;
    // Holds the GUI thread inside the set until the client has its answer.
    QObject::connect(
        first, &ClientConnection::SigSetProperty, first,
        [&](QString, QString) {
          std::unique_lock<std::mutex> hold(m);
          ++blocked;
          changed.wait_for(hold, std::chrono::seconds(20), [&] { return answered; });
          return 1;
        },
        Qt::DirectConnection);
    const QString ch = p.Channel1();
    Reply reply;
    qint64 ms = -1;
    std::thread client([&] {
      Client c;
      if (c.Connect("127.0.0.1", p.m_Port, nullptr, 10000)) {
        Request set = Make(CmdSetValue, (ch + QStringLiteral(".DC offset")).toUtf8(), 5);
        set.value = "0.01";
        QElapsedTimer t;
        t.start();
        reply = c.Ask(set);
        ms = t.elapsed();
      }
      std::lock_guard<std::mutex> hold(m);
      answered = true;
      changed.notify_all();
    });
    QVERIFY(QTest::qWaitFor(
        [&] {
          std::lock_guard<std::mutex> hold(m);
          return answered;
        },
        30000));
    client.join();
    QCOMPARE(blocked, 1);
    QCOMPARE(reply.Tag(), 5);
    QCOMPARE(reply.Status(), 3);
    QVERIFY2(ms >= 0 && ms < 5000, qPrintable(QString::number(ms)));
  }

  // An address that is none ends the server thread with its log line;
  // the program goes on without remote access.
  void StartFailureIsLogged() {
    Program p;
    QCOMPARE(p.Root().Set(QStringLiteral("Network.Bind address"), QStringLiteral("no address")), 0);
    p.m_Server->OnStopServer();
    p.m_Server->start();
    QVERIFY(Logged(p.Root(), QStringLiteral("Init Server|Illegal port number or port is busy")));
    QVERIFY(p.m_Server->wait(5000));
    QCOMPARE(p.m_Server->ListenSocket(), -1);
  }

  // By default the server is on 127.0.0.1 only.
  void LoopbackByDefault() {
    Program p;
    QCOMPARE(p.Root().GetString(QStringLiteral("Network.Bind address")), QStringLiteral("127.0.0.1"));
    Client elsewhere;
    QVERIFY(!elsewhere.Connect("127.0.0.2", p.m_Port, nullptr, kPollMs));
    Client here;
    QVERIFY(p.Connect(here));
    QCOMPARE(Ask(here, Make(CmdNumDigitizers)).Status(), 0);
  }

  // "Bind address" and "Allowed peers" from the preference setup: a peer
  // not named is closed at accept and logged, a named one served.
  void PeersFromThePreferenceSetup() {
    const QString folder = UserFolder() + QStringLiteral("/Setup");
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/PreferenceSetup.json"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\n    \"Network\": {\n        \"Bind address\": \"127.0.0.2\",\n"
               "        \"Allowed peers\": \"127.0.0.3\"\n    }\n}\n");
    file.close();
    Program p;
    // Read from the file before the server started, which bound by them.
    QCOMPARE(p.Root().GetString(QStringLiteral("Network.Bind address")), QStringLiteral("127.0.0.2"));
    QCOMPARE(p.Root().GetString(QStringLiteral("Network.Allowed peers")), QStringLiteral("127.0.0.3"));
    file.remove();
    Client refused;
    QVERIFY(refused.Connect("127.0.0.2", p.m_Port, "127.0.0.4", kPollMs));
    const int port = PortOf(refused.Socket());
    QVERIFY(Logged(p.Root(), QStringLiteral("Refused Connection|127.0.0.4:%1").arg(port)));
    Request set = Make(CmdSetValue, (p.Channel1() + QStringLiteral(".DC offset")).toUtf8());
    set.value = "0.02";
    const double before = p.Root().GetDbl(p.Channel1() + QStringLiteral(".DC offset"));
    // Closed before it was logged: nothing serves what it sends now, and no
    // wait could show more (this end learns of the close only at its own
    // time-out).
    refused.Send(set);
    Client allowed;
    QVERIFY(allowed.Connect("127.0.0.2", p.m_Port, "127.0.0.3", kPollMs));
    QCOMPARE(Ask(allowed, Make(CmdNumDigitizers)).Status(), 0);
    // The record comes through the GUI thread's queue, maybe after the reply.
    QVERIFY(Logged(p.Root(), QStringLiteral("New Connection|127.0.0.3:%1").arg(PortOf(allowed.Socket()))));
    QCOMPARE(p.Root().GetDbl(p.Channel1() + QStringLiteral(".DC offset")), before);
  }
};

QTEST_MAIN(RemoteThreadsTest)
#include "remote_threads_test.moc"

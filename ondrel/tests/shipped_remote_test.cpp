// The built program started as its own process without a screen, driven
// through its remote server as a remote user would, and ended by a signal.
#include <RemoteClient.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace RemoteTest;

namespace {

constexpr int kServerPort = 9000;
// A checked build on a busy machine starts in seconds, not minutes.
constexpr int kStartBoundMs = 90000;

struct Program {
  QTemporaryDir own;
  // A home of its own, or a later start's in an earlier one's.
  QDir home;
  QProcess process;

  explicit Program(const QString& at = QString()) : home(at.isEmpty() ? own.path() : at) {}
  bool Start() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(ONDREL_PROGRAM), QStringList());
    return process.waitForStarted(kStartBoundMs);
  }
  // Connects once the server answers and the simulated boards are up.
  bool Connect(Client& c, int receiveMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kStartBoundMs && process.state() == QProcess::Running) {
      if (c.Connect("127.0.0.1", kServerPort, nullptr, receiveMs)) {
        const Reply r = c.Ask(Make(6));
        if (r.Status() == 0 && r.Count() > 0)
          return true;
      }
      process.waitForFinished(200); // a bounded pause while the program starts
    }
    return false;
  }
  QStringList SetupFiles() const {
    return QDir(home.absoluteFilePath(QStringLiteral("Korvane/ondrel/Setup"))).entryList(QDir::Files);
  }
  ~Program() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(10000);
    }
  }
};

Request Set(const QByteArray& path, const QByteArray& value) {
  Request r = Make(1, path);
  r.value = value;
  return r;
}

} // namespace

class ShippedRemoteTest : public QObject {
  Q_OBJECT
private slots:
  void SignalClosesAsTheWindowDoes_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
  }
  // Ended by a signal, the program writes its setup files and ends with 0;
  // the library's trace log lies in the per-user folder.
  void SignalClosesAsTheWindowDoes() {
    QFETCH(int, signal);
    Program p;
    QVERIFY(p.Start());
    Client c;
    QVERIFY(p.Connect(c));
    QVERIFY(p.SetupFiles().isEmpty());
    ::kill(pid_t(p.process.processId()), signal);
    QVERIFY(p.process.waitForFinished(kStartBoundMs));
    QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.process.exitCode(), 0);
    QVERIFY2(p.SetupFiles().size() >= 2, qPrintable(p.SetupFiles().join(QLatin1Char(','))));
    const QFileInfo trace(p.home.absoluteFilePath(QStringLiteral("Korvane/ondrel/Logs/krv_zyncontrolunit_trace.log")));
    QVERIFY(trace.size() > 0);
  }

  // An action fires for any value; the refused kinds stay refused.
  void ActionsFireFromARemoteSet() {
    Program p;
    QVERIFY(p.Start());
    Client c;
    QVERIFY(p.Connect(c));
    for (const char* value : {"True", "1", ""}) {
      QCOMPARE(c.Ask(Set("Acquisition.Single", value)).Status(), 0);
      QCOMPARE(c.Ask(Set("Acquisition.Start", value)).Status(), 0);
      QCOMPARE(c.Ask(Set("Acquisition.Stop", value)).Status(), 0);
    }
    QCOMPARE(c.Ask(Set("DataMgr.Save", "1")).Status(), 3);
    QCOMPARE(c.Ask(Set("SetupManager.Open", "")).Status(), 3);
    // The single acquisition reached the channel's result.
    Request header = Make(13, "Acquisition.Digitizer1.A");
    QElapsedTimer t;
    t.start();
    int64_t samples = 0;
    QCOMPARE(c.Ask(Set("Acquisition.Single", "")).Status(), 0);
    while (samples <= 0 && t.elapsed() < kStartBoundMs) {
      const Reply r = c.Ask(header);
      QCOMPARE(r.Status(), 0);
      samples = At<int64_t>(r.bytes, 28);
    }
    QVERIFY(samples > 0);
  }

  // With a receive time-out set, the data after the header come at once.
  void HeaderAndDataWithAReceiveTimeOut() {
    Program p;
    QVERIFY(p.Start());
    constexpr int kReceiveMs = 8000;
    Client c;
    QVERIFY(p.Connect(c, kReceiveMs));
    QElapsedTimer t;
    t.start();
    Request header = Make(13, "Acquisition.Digitizer1.A");
    QCOMPARE(c.Ask(Set("Acquisition.Single", "")).Status(), 0);
    while (At<int64_t>(c.Ask(header).bytes, 28) <= 0 && t.elapsed() < kStartBoundMs) {
    }
    QVERIFY(At<int64_t>(c.Ask(header).bytes, 28) > 0);
    for (int round = 0; round < 5; ++round) {
      t.restart();
      QVERIFY(c.Send(Make(14, "Acquisition.Digitizer1.A")));
      const Reply head = c.Receive();
      QCOMPARE(head.bytes.size(), 240);
      const Reply data = c.Receive();
      QCOMPARE(data.Command(), 14u);
      QCOMPARE(data.Last(), 1u);
      QVERIFY2(t.elapsed() < kReceiveMs / 4, qPrintable(QString::number(t.elapsed())));
    }
  }

  // Cursor places set remotely come back after a restart and keep their
  // values through the first runs, whose records bring other axes (places
  // within the record's 403.2 ns: one past it is brought inside).
  void CursorPlacesKeptThroughARestartAndRuns() {
    const QByteArray graph = "GUI.MDI.Graph 1.";
    const QByteArray names[] = {"Cursor hor start", "Cursor hor stop"};
    const double values[] = {1.5e-7, 3.5e-7};
    QTemporaryDir home;
    {
      Program p(home.path());
      QVERIFY(p.Start());
      Client c;
      QVERIFY(p.Connect(c));
      for (int n = 0; n < 2; ++n)
        QCOMPARE(c.Ask(Set(graph + names[n], QByteArray::number(values[n]))).Status(), 0);
      ::kill(pid_t(p.process.processId()), SIGTERM);
      QVERIFY(p.process.waitForFinished(kStartBoundMs));
    }
    Program p(home.path());
    QVERIFY(p.Start());
    Client c;
    QVERIFY(p.Connect(c));
    auto place = [&](int n) { return c.Ask(Make(0, graph + names[n])).Text().toDouble(); };
    for (int n = 0; n < 2; ++n)
      QCOMPARE(place(n), values[n]);
    Request header = Make(13, "Acquisition.Digitizer1.A");
    for (int run = 0; run < 2; ++run) {
      QCOMPARE(c.Ask(Set("Acquisition.Single", "")).Status(), 0);
      QElapsedTimer t;
      t.start();
      while (At<int64_t>(c.Ask(header).bytes, 28) <= 0 && t.elapsed() < kStartBoundMs) {
      }
      QVERIFY(At<int64_t>(c.Ask(header).bytes, 28) > 0);
      for (int n = 0; n < 2; ++n)
        QVERIFY2(qFuzzyCompare(place(n), values[n]), qPrintable(QString::number(place(n))));
    }
  }

  // A math node whose source names a memory deleted before the close keeps
  // that source through a start and a close by SIGTERM, and says that it
  // names nothing, with no channel put in its place.
  void ASourceThatNamesNothingIsKeptThroughRestarts() {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Korvane/ondrel/Setup"));
    QVERIFY(QDir().mkpath(folder));
    QFile setup(folder + QStringLiteral("/DeviceSetup.json"));
    QVERIFY(setup.open(QIODevice::WriteOnly));
    setup.write(R"({"Math": {"F5": {"Source": "Memory.M2", "Operator": "FFT"}}})");
    setup.close();
    for (int start = 0; start < 2; ++start) {
      Program p(home.path());
      QVERIFY(p.Start());
      Client c;
      QVERIFY(p.Connect(c));
      QCOMPARE(c.Ask(Make(0, "Math.F5.Source")).Text(), QByteArray("Memory.M2"));
      QCOMPARE(c.Ask(Make(0, "Math.F5.Result.Status")).Text(), QByteArray("Source is not Available."));
      ::kill(pid_t(p.process.processId()), SIGTERM);
      QVERIFY(p.process.waitForFinished(kStartBoundMs));
      QCOMPARE(p.process.exitCode(), 0);
      QVERIFY(setup.open(QIODevice::ReadOnly));
      QVERIFY2(setup.readAll().contains("\"Source\": \"Memory.M2\""), qPrintable(QString::number(start)));
      setup.close();
    }
  }

  // Clients that hold every slot and fall silent are let go after the
  // program's silence bound, and the next client is served.
  void SilentClientsFreeTheirSlots() {
    Program p;
    QVERIFY(p.Start());
    Client first;
    QVERIFY(p.Connect(first));
    first.Close();
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-slots")});
    QVERIFY(holder.waitForStarted(kStartBoundMs));
    auto line = [&holder](int boundMs) {
      QElapsedTimer t;
      t.start();
      while (!holder.canReadLine() && t.elapsed() < boundMs && holder.state() == QProcess::Running)
        holder.waitForReadyRead(1000);
      return holder.readLine().trimmed();
    };
    QCOMPARE(line(kStartBoundMs), QByteArray("held"));
    QElapsedTimer t;
    t.start();
    // The transport alone keeps a silent peer for ever and a dead one most
    // of a minute.
    QCOMPARE(line(30000), QByteArray("dropped"));
    QVERIFY2(t.elapsed() >= 3000 && t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(holder.waitForFinished(kStartBoundMs));
    Client late;
    QVERIFY(late.Connect("127.0.0.1", kServerPort));
    QCOMPARE(late.Ask(Make(6)).Status(), 0);
  }
};

// Run as "--hold-slots": takes every slot of the server, says "held",
// stays silent and says "dropped" once the server has closed every one.
static int HoldSlots() {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 10; ++i) {
    clients.push_back(std::make_unique<Client>());
    if (!clients.back()->Connect("127.0.0.1", kServerPort) || clients.back()->Ask(Make(6)).Status() != 0)
      return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  // A receive without a time-out ends only when the connection does; the
  // test's own bound ends this process otherwise.
  char byte = 0;
  const int noBound = -1;
  for (auto& c : clients) {
    UDT::setsockopt(c->Socket(), 0, UDT_RCVTIMEO, &noBound, sizeof noBound);
    if (UDT::recvmsg(c->Socket(), &byte, 1) != UDT::ERROR)
      return 1;
  }
  std::printf("dropped\n");
  std::fflush(stdout);
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--hold-slots") == 0)
    return HoldSlots();
  QCoreApplication app(argc, argv);
  ShippedRemoteTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "shipped_remote_test.moc"

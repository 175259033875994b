// The built program started as its own process without a screen, driven
// through its remote server as a remote user would, and ended by a signal.
#include <RemoteClient.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace RemoteTest;

namespace {

constexpr int kServerPort = 9000;
// A checked build on a busy machine starts in seconds, not minutes.
constexpr int kStartBoundMs = 90000;

struct Program {
  QTemporaryDir home;
  QProcess process;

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
    return QDir(home.filePath(QStringLiteral("Korvane/ondrel/Setup"))).entryList(QDir::Files);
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
  // Ended by a signal, the program writes its setup files and ends with 0.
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
    while (samples <= 0 && t.elapsed() < kStartBoundMs) {
      QCOMPARE(c.Ask(Set("Acquisition.Single", "")).Status(), 0);
      const Reply r = c.Ask(header);
      QCOMPARE(r.Status(), 0);
      samples = At<int64_t>(r.bytes, 28);
    }
    QVERIFY(samples > 0);
  }
};

QTEST_GUILESS_MAIN(ShippedRemoteTest)
#include "shipped_remote_test.moc"

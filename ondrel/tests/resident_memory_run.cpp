// Starts the built program (without a screen unless DISPLAY is set), starts
// a Run through its remote server as a remote user would, keeps a client
// reading the first channel's header and data and another connecting and
// leaving, and prints the program's resident memory at every sample. Takes
// real minutes: run by hand, not by ctest, on a network of its own (the
// server's port is fixed), e.g. from the source folder, on one line:
//   sh cmake/run_test_alone.sh /tmp/rss build/ondrel/tests/ondrel_resident_memory_run 10 15
//     "Measure.Standard source=Acquisition.Digitizer1.A" "Measure.Add all standard="
// with the minutes, the seconds per sample, then optional remote sets
// "path=value" made before the Run. ONDREL_WRAP (e.g. "heaptrack -o x") runs
// the program under a tool; ONDREL_END=kill ends it with SIGKILL, so that
// what the tool reports as leaked is what the program held at the end.
#include <RemoteClient.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

using namespace RemoteTest;

namespace {

constexpr int kServerPort = 9000;
constexpr int kStartBoundMs = 90000;

// pid, or its first descendant named ondrel when pid is a wrapper.
qint64 ProgramPid(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/comm").arg(pid));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  if (status.readAll().trimmed() == "ondrel")
    return pid;
  QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
  if (children.open(QIODevice::ReadOnly)) {
    for (const QByteArray& child : children.readAll().split(' ')) {
      const qint64 found = child.trimmed().isEmpty() ? -1 : ProgramPid(child.trimmed().toLongLong());
      if (found >= 0)
        return found;
    }
  }
  return -1;
}

long ResidentKb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
  const auto match = rss.match(QString::fromLatin1(status.readAll()));
  return match.hasMatch() ? match.captured(1).toLong() : -1;
}

Request Set(const QByteArray& path, const QByteArray& value) {
  Request r = Make(1, path);
  r.value = value;
  return r;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const double minutes = args.size() > 1 ? args[1].toDouble() : 10.0;
  const int everyS = args.size() > 2 ? args[2].toInt() : 15;
  QTemporaryDir home;
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  if (!env.contains(QStringLiteral("DISPLAY")))
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(home.path());
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.setStandardOutputFile(QProcess::nullDevice());
  QStringList command = env.value(QStringLiteral("ONDREL_WRAP")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  command << QStringLiteral(ONDREL_PROGRAM);
  program.start(command.takeFirst(), command);
  if (!program.waitForStarted(kStartBoundMs))
    return 1;
  QElapsedTimer clock;
  clock.start();
  Client reader;
  bool up = false;
  while (!up && clock.elapsed() < kStartBoundMs && program.state() == QProcess::Running) {
    up = reader.Connect("127.0.0.1", kServerPort, nullptr, 10000) && reader.Ask(Make(6)).Status() == 0 &&
         reader.Ask(Make(6)).Count() > 0;
    if (!up)
      program.waitForFinished(200);
  }
  if (!up) {
    std::fprintf(stderr, "the server did not answer\n");
    return 1;
  }
  std::printf("up after %.1f s\n", clock.elapsed() / 1000.0);
  for (int i = 3; i < args.size(); ++i) {
    const int equal = args[i].indexOf(QLatin1Char('='));
    const QByteArray path = args[i].left(equal).toUtf8();
    const QByteArray value = equal < 0 ? QByteArray() : args[i].mid(equal + 1).toUtf8();
    std::printf("set %s=%s: status %d\n", path.constData(), value.constData(), reader.Ask(Set(path, value)).Status());
  }
  std::printf("start: status %d\n", reader.Ask(Set("Acquisition.Start", "")).Status());
  std::printf("time_s rss_kB requests sessions\n");
  std::fflush(stdout);
  const qint64 pid = ProgramPid(program.processId());
  long requests = 0, sessions = 0;
  qint64 nextSample = clock.elapsed(), nextSession = clock.elapsed();
  const qint64 end = clock.elapsed() + qint64(minutes * 60000);
  while (clock.elapsed() <= end && program.state() == QProcess::Running) {
    if (clock.elapsed() >= nextSample) {
      std::printf("%.0f %ld %ld %ld\n", clock.elapsed() / 1000.0, ResidentKb(pid), requests, sessions);
      std::fflush(stdout);
      nextSample += everyS * 1000;
    }
    if (clock.elapsed() >= nextSession) {
      Client visitor;
      if (visitor.Connect("127.0.0.1", kServerPort, nullptr, 2000) && visitor.Ask(Make(6)).Status() == 0)
        ++sessions;
      nextSession += 2000;
    }
    if (reader.Send(Make(14, "Acquisition.Digitizer1.A"))) {
      // The header, then the data messages up to the last.
      Reply r = reader.Receive();
      for (int i = 0; i < 64 && !r.bytes.isEmpty(); ++i) {
        r = reader.Receive();
        if (r.Command() == 14 && r.Last() == 1)
          break;
      }
      ++requests;
    }
    QThread::msleep(50);
  }
  std::printf("%.0f %ld %ld %ld\n", clock.elapsed() / 1000.0, ResidentKb(pid), requests, sessions);
  ::kill(pid_t(pid), env.value(QStringLiteral("ONDREL_END")) == QLatin1String("kill") ? SIGKILL : SIGTERM);
  program.waitForFinished(kStartBoundMs);
  return program.exitStatus() == QProcess::NormalExit ? 0 : 1;
}

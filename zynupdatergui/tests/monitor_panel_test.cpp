// The monitor panel: its first-start options, the autostart of the stored
// monitor, built-in and external runs (the external one a stand-in
// zynupdater that serves the test's port and ends on the stop command), the
// log cache pruning and where the log goes.
#include "CapturedMessages.h"
#include "MonitorTestSupport.h"

#include <Resources.h>
#include <console/Editor.h>
#include <index/FileReaderWriter.h>
#include <monitor/MonitorPanel.h>
#include <monitor/ZynMon.h>
#include <shell/ProgramSettings.h>

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// One upper limit for all waits. The QTRY macros return as soon as their condition holds, so a
// passing test seldom uses it up.
constexpr int kWaitMs = zyntest::kHungMs;
const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Records its arguments, serves the port (the link's greeting, then one
// command) and ends on "RunCmd(0);" unless STANDIN_DEAF is set.
const char kStandIn[] = R"(#!/usr/bin/python3
import os, socket, struct, sys
open(os.environ["STANDIN_ARGS"], "w").write(" ".join(sys.argv[1:]))
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(os.environ["STANDIN_PORT"])))
s.listen(4)
print("stand-in monitor up", flush=True)
def recv(c, n):
    data = b""
    while len(data) < n:
        more = c.recv(n - len(data))
        if not more:
            break
        data += more
    return data
while True:
    c, _ = s.accept()
    hello = recv(c, 100)
    c.sendall(struct.pack("<Q", len(hello)))
    c.sendall(b"settings")
    recv(c, 8)
    data = recv(c, 10)
    c.close()
    if data == b"RunCmd(0);" and not os.environ.get("STANDIN_DEAF"):
        sys.exit(0)
)";

// Makes the parent folders first, so tests can write into folders that do not exist yet. A failed
// QVERIFY here marks the test as failed but leaves only this helper, so the caller runs on.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions mode = {}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  // Empty flags count as false, so without a mode the file keeps the permissions it was created
  // with.
  if (mode)
    f.setPermissions(mode);
}
} // namespace

// Each test, and each data row, runs between init() and cleanup() with its own temporary folder,
// settings, HOME and port. A test first places tools, folders and stored settings, then calls
// makePanel(), switches the monitor with the panel's buttons and waits for the result in the event
// loop.
class MonitorPanelTest : public QObject {
  Q_OBJECT
  QTemporaryDir* m_Dir = nullptr;
  // Owned here and null between tests. editor(), console() and the wait helpers dereference it, so
  // makePanel() must come first.
  MonitorPanel* m_Panel = nullptr;
  uint16_t m_Port = 0;

  QString path(const QString& name) const { return m_Dir->filePath(name); }
  Editor* editor() const { return m_Panel->editor(); }
  QString console() const { return editor()->toPlainText(); }
  // Stored options and folders must be in place before this call: a new panel takes up its
  // settings and may start the monitor without a click.
  MonitorPanel* makePanel() {
    delete m_Panel;
    m_Panel = new MonitorPanel(QStringLiteral("zynupdater"));
    return m_Panel;
  }
  // Values end up under "group/key", so StartupOption in ZYNMonitorStartupOption is read back as
  // "ZYNMonitorStartupOption/StartupOption".
  void store(const char* group, const QVariantMap& values) {
    ProgramSettings s;
    s.beginGroup(group);
    for (auto it = values.begin(); it != values.end(); ++it)
      s.setValue(it.key(), it.value());
  }
  // The external monitor is a process and the built-in one a thread, so either counts. A process
  // that is still starting does not.
  bool monitorRuns() const {
    return editor()->process()->state() == QProcess::Running || editor()->monitorThread()->isRunning();
  }
  QString standInArgs() const {
    QFile f(path("args"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
  }
  // Waits for the button too, because it may change later than the process or thread does.
  void waitRunning() { QTRY_VERIFY_WITH_TIMEOUT(monitorRuns() && m_Panel->m_MonitorBtn2->isChecked(), kWaitMs); }
  void waitStandInUp() { QTRY_VERIFY_WITH_TIMEOUT(console().contains("stand-in monitor up"), kWaitMs); }
  // Below a plain file: no one, root included, can write there.
  void unwritableProgramFolder() {
    writeFile(path("plain"), "x");
    MonitorPanel::programFolder() = path("plain/prog");
  }
  // Stopped as the buttons learn it, from the queued thread signals.
  void waitStopped() {
    // Both conditions are needed: the thread or process may already have ended while the buttons
    // still show it running.
    QTRY_VERIFY_WITH_TIMEOUT(!monitorRuns() && !m_Panel->m_MonitorBtn2->isChecked(), kWaitMs);
  }

private slots:
  void initTestCase() { InitZynUpdaterGuiResources(); }
  void init() {
    m_Dir = new QTemporaryDir();
    QVERIFY(m_Dir->isValid());
    // Must come before any settings object is made, as setPath does not affect existing ones. It
    // also keeps the user's own settings out of the tests.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path("settings"));
    qputenv("HOME", path("home").toLocal8Bit());
    QDir().mkpath(path("home/.local/share"));
    QDir().mkpath(path("prog"));
    // Both folders are static state that outlives the panel, so a test's change would reach the
    // next test if they were not set again here.
    MonitorPanel::programFolder() = path("prog");
    // This folder is never made, so no installed tool is found unless a test points elsewhere. The
    // end slash matters: the tool's name is appended directly, while the program folder gets a
    // slash added.
    MonitorPanel::installedFolder() = path("none/");
    m_Port = zyntest::FreeMonitorPort();
    zynmon::SetMonitorPort(m_Port);
    qputenv("STANDIN_PORT", QByteArray::number(m_Port));
    qputenv("STANDIN_ARGS", path("args").toLocal8Bit());
    qunsetenv("STANDIN_DEAF");
    qunsetenv("ZYN_SIM_SCENARIO");
  }
  void cleanup() {
    // Reached after failed tests as well, when the external monitor may still run. Tests such as
    // ownLogNames make no panel, hence the null check.
    if (m_Panel && editor()->process()->state() != QProcess::NotRunning) {
      editor()->process()->kill();
      // The process must be gone before the panel is deleted and before the next test starts.
      editor()->process()->waitForFinished(kWaitMs);
    }
    delete m_Panel;
    // The next cleanup() or makePanel() would otherwise use the deleted panel.
    m_Panel = nullptr;
    zynmon::SetMonitorPort(0);
    // Deletes the folder with all its contents, so it comes after the panel, whose log may lie in
    // it.
    delete m_Dir;
  }

  // The settings folder is new and empty here, so every value checked is the panel's own default.
  void firstStartDefaults() {
    makePanel();
    QVERIFY(m_Panel->m_LastUsedAct->isChecked());
    QVERIFY(!m_Panel->m_AutostartAct->isChecked());
    QVERIFY(m_Panel->m_BuiltInAct->isChecked());
    QCOMPARE(m_Panel->m_LogCacheCountAct->spinBox()->value(), 20);
    // The largest value an int, and so a QSpinBox, can hold.
    QCOMPARE(m_Panel->m_TraceLevelAct->spinBox()->value(), 0x7FFFFFFF);
    QCOMPARE(m_Panel->m_TimeStampAct->spinBox()->value(), 1);
    QCOMPARE(m_Panel->m_DeviceMaskAct->spinBox()->value(), 0x7FFFFFFF);
    QCOMPARE(m_Panel->m_TraceLevelAct->spinBox()->text(), QStringLiteral("0x7fffffff"));
    QCOMPARE(m_Panel->textSizeBox()->value(), 8);
    QCOMPARE(editor()->font().pointSize(), 8);
    QVERIFY(!m_Panel->m_MonitorBtn1->isChecked());
    QVERIFY(!monitorRuns());
    // No log is opened until a monitor starts.
    QVERIFY(editor()->filePath().isEmpty());
    QCOMPARE(m_Panel->toolBar()->objectName(), QStringLiteral("ZYNMonitor Toolbar"));
    // The options menu's order, separators included.
    QStringList texts;
    for (QAction* a : m_Panel->m_OptionsMenu->actions())
      texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    // Entries without a text show up as empty strings: one between the last two separators and
    // three at the end.
    QCOMPARE(texts.join(','), QStringLiteral("Built-in,External (ZYNUpdater),|,Autostart,Last used,|,,|,,,"));
  }

  // The stored choice picks the monitor; only "BuiltIn" exactly is built in.
  void autostartStartsTheStoredMonitor_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("external");
    QTest::newRow("External") << "External" << true;
    QTest::newRow("other case") << "builtin" << true;
    QTest::newRow("BuiltIn") << "BuiltIn" << false;
  }
  void autostartStartsTheStoredMonitor() {
    QFETCH(QString, stored);
    QFETCH(bool, external);
    // The program folder stays empty, so the search goes on to the installed folder.
    writeFile(path("inst/zynupdater"), kStandIn, kExecutable);
    MonitorPanel::installedFolder() = path("inst/");
    store("ZYNMonitorStartupOption", {{"StartupOption", true}, {"OutputTextSize", 11}});
    // 0x1F is 31 and 0x3 is 3, which with the time stamp 0 gives the expected arguments "zynmon 31
    // 0 3".
    store("ZYNMonitorLastUsedState", {{"LastUsedMonitor", stored}, {"MonitorTraceLevel", 0x1F},
                                      {"MonitorTimeStamp", 0}, {"MonitorDeviceMask", 0x3}});
    makePanel();
    QVERIFY(m_Panel->m_AutostartAct->isChecked());
    QCOMPARE(editor()->font().pointSize(), 11);
    QCOMPARE(m_Panel->m_ExternalAct->isChecked(), external);
    if (external) {
      waitStandInUp();
      QVERIFY(console().contains("NOTE : Using installed ZYNUpdater: " + path("inst/zynupdater") + "\n"));
      // Decimal on the command line although the boxes show hexadecimal.
      QTRY_COMPARE_WITH_TIMEOUT(standInArgs(), QStringLiteral("zynmon 31 0 3"), kWaitMs);
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(editor()->monitorThread()->isRunning(), kWaitMs);
      QVERIFY(console().contains("NOTE : Using built-in monitor...\n"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_Panel->m_MonitorBtn2->isChecked(), kWaitMs);
    // Running: the options are locked but the startup choice.
    QVERIFY(!m_Panel->m_TraceLevelAct->isEnabled());
    QVERIFY(m_Panel->m_LastUsedAct->isEnabled());
    // Unchecking either button stops the monitor; lastRunningStateRestartsTheMonitor uses the
    // other one.
    m_Panel->m_MonitorBtn1->setChecked(false);
    waitStopped();
    QVERIFY(!m_Panel->m_MonitorBtn2->isChecked());
    QVERIFY(m_Panel->m_TraceLevelAct->isEnabled());
    if (external) // ended by the stop command, not killed
      QVERIFY2(editor()->process()->exitStatus() == QProcess::NormalExit, qPrintable(console()));
    // A stop by the user clears the running state, so the "Last used" choice will not start the
    // monitor next time.
    QVERIFY(!ProgramSettings().value("ZYNMonitorLastUsedState/LastUsedState").toBool());
  }

  // No startup option is stored, so the default "Last used" applies and LastUsedState alone
  // decides on the start.
  void lastRunningStateRestartsTheMonitor() {
    store("ZYNMonitorLastUsedState", {{"LastUsedState", true}, {"LastUsedMonitor", "BuiltIn"}});
    makePanel();
    waitRunning();
    QVERIFY(ProgramSettings().value("ZYNMonitorLastUsedState/LastUsedState").toBool());
    m_Panel->m_MonitorBtn2->setChecked(false);
    waitStopped();
  }

  void missingExternalToolFallsBackToBuiltIn() {
    makePanel();
    m_Panel->m_ExternalAct->setChecked(true);
    m_Panel->m_MonitorBtn1->setChecked(true);
    // The message names both places looked at.
    const QString tried = QStringLiteral("ERROR: Tried %1/zynupdater and %2zynupdater.\n")
                              .arg(MonitorPanel::programFolder(), MonitorPanel::installedFolder());
    // Checked without a wait: the search, the messages and the fallback all happen within the
    // click.
    QVERIFY2(console().contains("ERROR: No local or installed external application \"zynupdater\" found!\n" + tried +
                                "WARN : Using built-in monitor...\nNOTE : Using built-in monitor...\n"),
             qPrintable(console()));
    // The fallback changes the option itself, and the built-in choice is also what gets stored.
    QVERIFY(m_Panel->m_BuiltInAct->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(editor()->monitorThread()->isRunning(), kWaitMs);
    m_Panel->m_MonitorBtn1->setChecked(false);
    waitStopped();
    QCOMPARE(ProgramSettings().value("ZYNMonitorLastUsedState/LastUsedMonitor").toString(), QStringLiteral("BuiltIn"));
  }

  // The local tool is looked up in the program's folder, whatever the
  // working directory is.
  void localToolIsTheProgramFolders() {
    writeFile(path("prog/zynupdater"), kStandIn, kExecutable);
    writeFile(path("work/zynupdater"), "#!/bin/sh\nexit 3\n", kExecutable);
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(path("work")));
    makePanel();
    m_Panel->m_ExternalAct->setChecked(true);
    m_Panel->m_MonitorBtn1->setChecked(true);
    // Restored before the first check, so that a failure cannot leave the test program in a folder
    // that cleanup() deletes.
    QDir::setCurrent(before);
    QVERIFY(console().contains("NOTE : Using local ZYNUpdater: " + path("prog/zynupdater") + "\n"));
    waitStandInUp();
    waitRunning();
    m_Panel->m_MonitorBtn1->setChecked(false);
    waitStopped();
  }

  // An external monitor that ignores the stop command is ended by the
  // timer while the GUI runs on.
  void deafExternalMonitorIsClosed() {
    // Set before the start, because the child process takes its copy of the environment then.
    qputenv("STANDIN_DEAF", "1");
    writeFile(path("inst/zynupdater"), kStandIn, kExecutable);
    MonitorPanel::installedFolder() = path("inst/");
    makePanel();
    // With no delay the timer fires on the next pass of the event loop, so the test need not sit
    // out the normal grace time.
    m_Panel->m_StopTimer->setInterval(0);
    m_Panel->m_ExternalAct->setChecked(true);
    m_Panel->m_MonitorBtn1->setChecked(true);
    waitStandInUp();
    m_Panel->m_MonitorBtn1->setChecked(false);
    // The click returns without waiting for the process. The timer can fire only once
    // waitStopped() runs the event loop.
    QCOMPARE(editor()->process()->state(), QProcess::Running);
    waitStopped();
    QCOMPARE(editor()->process()->exitStatus(), QProcess::CrashExit);
  }

#if defined(UPDATER_TWIN) && defined(LEGACY_TWIN)
  // The real chain: zynupdater hands "zynmon" to the legacy program beside
  // it, here its twin on the test's port; the stop command ends it.
  void externalMonitorThroughTheUpdater() {
    QDir().mkpath(path("inst"));
    QVERIFY(QFile::copy(QStringLiteral(UPDATER_TWIN), path("inst/zynupdater")));
    QFile(path("inst/zynupdater")).setPermissions(kExecutable);
    // With exec the legacy twin replaces the shell, so its exit is the one the updater sees. The
    // port option goes in front of the arguments passed on.
    writeFile(path("inst/zynupdater_legacy"),
              "#!/bin/sh\nexec '" LEGACY_TWIN "' --port=\"$STANDIN_PORT\" \"$@\"\n", kExecutable);
    MonitorPanel::installedFolder() = path("inst/");
    writeFile(path("sc/scenario.txt"), ""); // the twin's boards: none
    qputenv("ZYN_SIM_SCENARIO", path("sc").toLocal8Bit());
    makePanel();
    m_Panel->m_ExternalAct->setChecked(true);
    m_Panel->m_MonitorBtn1->setChecked(true);
    waitRunning();
    // Up once the legacy monitor takes a client on the port.
    QTRY_VERIFY_WITH_TIMEOUT(zyntest::RawClient().Connect(m_Port), kWaitMs);
    m_Panel->m_MonitorBtn1->setChecked(false);
    waitStopped();
    QVERIFY2(editor()->process()->exitStatus() == QProcess::NormalExit, qPrintable(console()));
  }
#endif

  // Only this program's logs count; a firmware bundle with the suffix stays.
  void pruningKeepsTheNewestOwnLogs() {
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    QStringList own;
    // The logs are one second apart and alternate between the two prefixes, so keeping the newest
    // by plain name order would give another set than by age.
    for (int i = 0; i < 25; ++i) {
      const QString name = QStringLiteral("%1_%2.krv")
                               .arg(i % 2 ? "zynmon" : "zynupdater")
                               .arg(base.addSecs(i).toString("yyyy-MM-dd-hh.mm.ss.zzz"));
      writeFile(path("prog/" + name), "log");
      QFile f(path("prog/" + name));
      QVERIFY(f.open(QIODevice::ReadWrite));
      // Set after writing, which would otherwise leave every file with the current time.
      QVERIFY(f.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime));
      own << name;
    }
    writeFile(path("prog/fw.krv"), "bundle");
    QFile fw(path("prog/fw.krv"));
    QVERIFY(fw.open(QIODevice::ReadWrite));
    // Older than all the logs, so pruning by suffix and age alone would delete it first.
    QVERIFY(fw.setFileTime(base.addDays(-30), QFileDevice::FileModificationTime));
    store("ZYNMonitorLastUsedState", {{"MonitorLogCacheCount", 5}});
    makePanel();
    m_Panel->m_MonitorBtn1->setChecked(true);
    waitRunning();
    // The count applies to the logs there before the new one.
    QStringList left = QDir(path("prog")).entryList({"*.krv"}, QDir::Files, QDir::Name);
    QVERIFY(left.contains("fw.krv"));
    left.removeAll("fw.krv");
    left.removeAll(QFileInfo(editor()->filePath()).fileName());
    left.sort();
    // With 25 logs and a count of 5, the first 20 go and indexes 20 to 24 stay.
    QStringList kept = own.mid(20);
    kept.sort();
    QCOMPARE(left, kept);
    m_Panel->m_MonitorBtn1->setChecked(false);
    waitStopped();
  }

  // The near misses each break one part of the pattern: the prefix, the milliseconds or the end of
  // the name.
  void ownLogNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("own");
    QTest::newRow("monitor") << "zynmon_2024-01-02-03.04.05.006.krv" << true;
    QTest::newRow("updater") << "zynupdater_2024-01-02-03.04.05.006.krv" << true;
    QTest::newRow("bundle") << "fw.krv" << false;
    QTest::newRow("other prefix") << "zynmonx_2024-01-02-03.04.05.006.krv" << false;
    QTest::newRow("no millis") << "zynmon_2024-01-02-03.04.05.krv" << false;
    QTest::newRow("other suffix") << "zynmon_2024-01-02-03.04.05.006.krv.bak" << false;
  }
  void ownLogNames() {
    QFETCH(QString, name);
    QFETCH(bool, own);
    QCOMPARE(MonitorPanel::isOwnLogName(name), own);
  }

  void unwritableProgramFolderSendsTheLogHome() {
    unwritableProgramFolder();
    makePanel();
    m_Panel->m_MonitorBtn1->setChecked(true);
    const QString folder = path("home/.local/share/KRVX/");
    QVERIFY(editor()->filePath().startsWith(folder));
    QVERIFY(MonitorPanel::isOwnLogName(QFileInfo(editor()->filePath()).fileName()));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type bits, leaving only the permissions to compare.
    QCOMPARE(int(st.st_mode & 0777), 0700);
    m_Panel->m_MonitorBtn1->setChecked(false);
    waitStopped();
  }

  // A fresh account's home without .local/share: the whole path is made,
  // owner only, and the monitor starts at the first click.
  void homeWithoutLocalShareGetsTheWholePath() {
    unwritableProgramFolder();
    qputenv("HOME", path("fresh").toLocal8Bit());
    QVERIFY(QDir().mkpath(path("fresh")));
    makePanel();
    m_Panel->m_MonitorBtn1->setChecked(true);
    QVERIFY2(editor()->filePath().startsWith(path("fresh/.local/share/KRVX/")), qPrintable(console()));
    // Each level is checked, since the parents are newly made too and must not be open to others.
    for (const char* folder : {"fresh/.local", "fresh/.local/share", "fresh/.local/share/KRVX"}) {
      struct stat st {};
      QCOMPARE(::stat(QFile::encodeName(path(folder)).constData(), &st), 0);
      QCOMPARE(int(st.st_mode & 0777), 0700);
    }
    waitRunning();
    m_Panel->m_MonitorBtn1->setChecked(false);
    waitStopped();
  }

  // Without a per-user folder nothing starts and no log is kept: the line
  // names the folder, the path that failed and why, and nothing else is
  // said on standard error; the buttons stay up, so the next click (with
  // a home) starts the monitor.
  void missingPerUserFolderStartsNothing_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("failed");
    QTest::addColumn<QString>("reason");
    // init() makes "home" but not "missing", so the failure is reported for HOME itself and not
    // for a folder below it.
    QTest::newRow("no home") << "home/missing/deeper"
                             << "home/missing/deeper"
                             << "No such file or directory";
    QTest::newRow("home a file") << "plain"
                                 << "plain"
                                 << "Not a directory";
  }
  void missingPerUserFolderStartsNothing() {
    QFETCH(QString, home);
    QFETCH(QString, failed);
    QFETCH(QString, reason);
    // Also creates the file "plain", which the second row uses as HOME.
    unwritableProgramFolder();
    qputenv("HOME", path(home).toLocal8Bit());
    makePanel();
    {
      const CapturedMessages captured;
      m_Panel->m_MonitorBtn1->setChecked(true);
      // The log writer's thread has taken the lines sent before this.
      QVERIFY(QMetaObject::invokeMethod(
          m_Panel->readerWriter(), [] {}, Qt::BlockingQueuedConnection));
    }
    QVERIFY2(console().contains("ERROR: Unable to create directory " + path(home) + "/.local/share/KRVX/ (" +
                                path(failed) + ": " + reason + ")\n\n"),
             qPrintable(console()));
    // The list is static and can still be read after the capturing object has gone.
    const QStringList warnings = CapturedMessages::Messages();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    QVERIFY(editor()->filePath().isEmpty());
    QVERIFY(!monitorRuns());
    QVERIFY(!m_Panel->m_MonitorBtn1->isChecked() && !m_Panel->m_MonitorBtn2->isChecked());
    // A missing home is not created on the way.
    QVERIFY(!QFileInfo::exists(path("home/missing")));
    // The same panel is used again, which shows that HOME is looked up at each start.
    qputenv("HOME", path("home").toLocal8Bit());
    m_Panel->m_MonitorBtn1->setChecked(true);
    waitRunning();
    m_Panel->m_MonitorBtn1->setChecked(false);
    waitStopped();
  }

  void templateOnTheClipboard() {
    makePanel();
    m_Panel->m_CopyBtn1->click();
    const QString text = QGuiApplication::clipboard()->text();
    // Counting from 0, PlotFormat is field 3, SampleOffset 6, MaxPlotSamples 7 and MemorySize 12;
    // the empty fields keep these positions.
    QVERIFY(text.startsWith("//Command format: RunCmd( CommandCode, MemoryName, MemoryPointer, PlotFormat, , , "
                            "SampleOffset, MaxPlotSamples, , , , , MemorySize)\n"));
    // Format in field 3 and size in field 12, as the item readers take them.
    QVERIFY(text.contains("\"RunCmd( 1, Triggered_Streaming_Record, %p, int16, , , 0, %d, , , , , %d);\\n\""));
    QVERIFY(text.endsWith("ZYNControlUnit_UserLogMessage(zyn_cu, 0x0FFFFFFF, \"\");"));
  }
};

// The panel's widgets and the clipboard need a GUI application, which this macro creates.
QTEST_MAIN(MonitorPanelTest)
#include "monitor_panel_test.moc"

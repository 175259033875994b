// The program started as main starts it: the bag tree and its order, the
// root's own properties, the start-up choices and the root's relays.
#include <OndrelFixture.h>

#include <acquisition/CAcquisition.h>
#include <shell/CMDIMgr.h>

#include <ZYNApi.h>

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A null bag gives an empty list, so a path that finds no bag shows up as a failed comparison
// instead of a crash. Names come in index order, which lets the callers check the order of the
// tree and not just its content.
QStringList ChildNames(ISBag* bag) {
  QStringList names;
  for (int i = 0; bag && i < bag->NumObjects(); ++i)
    names << bag->Object(i)->Name();
  return names;
}

} // namespace

// Tests that need the program start their own OndrelFixture, so values set in one do not reach the
// next. Qt Test runs the private slots and feeds a slot from the one of the same name ending in
// _data.
class StartTest : public QObject {
  Q_OBJECT
private slots:
  void TreeAsBuilt() {
    OndrelFixture app;
    ISBag& root = app.Root();
    QCOMPARE(root.Name(), QStringLiteral("ondrel"));
    QCOMPARE(root.Path(), QString());
    QVERIFY(root.Flag() & 0x8);
    // The whole list is compared, so a bag added, dropped or moved under the root fails here, as
    // it does for the GUI lists below.
    QCOMPARE(ChildNames(&root), QStringList({"Acquisition", "Math", "Measure", "Memory", "Exporter", "SetupManager",
                                             "DataMgr", "GUI", "Log", "Network"}));
    QCOMPARE(ChildNames(root.Object(QStringLiteral("GUI"))), QStringList({"Menu", "Hierarchy", "MDI", "Log"}));
    QCOMPARE(ChildNames(root.Object(QStringLiteral("GUI.MDI"))),
             QStringList({"TabArea", "MdiArea", "Setup", "Measure", "Graph 1"}));
    QCOMPARE(ChildNames(root.Object(QStringLiteral("GUI.Menu"))), QStringList({"Preference"}));
    QCOMPARE(app.Root().minimumSize(), QSize(550, 500));
    QVERIFY(app.Root().isVisible());
  }

  // The splash shown during a detection carries the program's picture.
  void SplashPicture() {
    OndrelFixture app;
    QLabel* picture = nullptr;
    // The splash is recognised by its size alone. If no dialog measures 436 x 163, picture stays
    // null and the check after the loop stops the test before the pointer is used.
    for (QDialog* dialog : app.Root().findChildren<QDialog*>())
      if (dialog->size() == QSize(436, 163))
        picture = dialog->findChild<QLabel*>();
    QVERIFY(picture);
    const QPixmap shown = picture->pixmap(Qt::ReturnByValue);
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.size(), QSize(436, 163));
  }

  // Each row's name is also the name of the property that the test looks up, so it must match the
  // program's spelling exactly. The flags 3, 2 and 10 all have bit 0x2 set.
  void RootProperties_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("flags");
    QTest::newRow("Software platform") << "ondrel" << 3;
    QTest::newRow("Software revision") << "1.1.0" << 3;
    QTest::newRow("Setup revision") << "1.0" << 3;
    // The expected text is asked of the linked library at run time, so another library revision
    // needs no change here.
    QTest::newRow("API revision") << QString::number(ZYNAPI_GetRevision()) << 2;
    // The resource holds "1228 \n"; the blank and the newline go.
    QTest::newRow("Build number") << "1228" << 2;
    QTest::newRow("Default dir path") << "~//Korvane//ondrel//" << 10;
  }
  void RootProperties() {
    OndrelFixture app;
    QFETCH(QString, value);
    QFETCH(int, flags);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    ISProperty* p = app.Root().Property(name);
    QVERIFY(p);
    QCOMPARE(p->ValueStr(false), value);
    QCOMPARE(p->Flag(), flags);
    // Read-only for everyone, remote clients included.
    QVERIFY(app.Root().OnSetPropertyFrmServer(name, QStringLiteral("x")) != 0);
    // Read a second time because the return code alone would not show that the refused write left
    // the value as it was.
    QCOMPARE(p->ValueStr(false), value);
  }

  void PropertyOrder() {
    OndrelFixture app;
    QStringList names;
    for (int i = 0; i < app.Root().NumProperties(); ++i)
      names << app.Root().Property(i)->Name();
    QCOMPARE(names, QStringList({"Software platform", "Software revision", "Setup revision", "API revision",
                                 "Build number", "Default dir path"}));
  }

  void DeveloperSwitch_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("developer");
    QTest::newRow("none") << QStringList({"ondrel"}) << false;
    QTest::newRow("-dev last") << QStringList({"ondrel", "x", "-dev"}) << true;
    // The scan starts at argv[0], so even the program's own name counts when it equals the switch.
    // The rows after this one show that the whole argument must match, case included.
    QTest::newRow("-dev as program name") << QStringList({"-dev"}) << true;
    QTest::newRow("upper case") << QStringList({"ondrel", "-DEV"}) << false;
    QTest::newRow("two dashes") << QStringList({"ondrel", "--dev"}) << false;
    QTest::newRow("longer") << QStringList({"ondrel", "-devx"}) << false;
  }
  void DeveloperSwitch() {
    QFETCH(QStringList, args);
    QFETCH(bool, developer);
    // bytes owns the characters that argv points into, so it has to live until the call returns.
    // argv gets no closing null entry, which leaves the count as its only bound.
    std::vector<QByteArray> bytes;
    std::vector<char*> argv;
    for (const QString& a : args)
      bytes.push_back(a.toLatin1());
    for (QByteArray& b : bytes)
      argv.push_back(b.data());
    QCOMPARE(CMainApplication::IsDeveloperMode(int(argv.size()), argv.data()), developer);
  }

  void HierarchyFileChoice() {
    if (QFileInfo::exists(QStringLiteral("/usr/bin/DeviceHierarchy.csv")))
      QSKIP("this machine has /usr/bin/DeviceHierarchy.csv");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old = QDir::currentPath();
    // The test works one level down so that ../CSV also falls inside the temporary directory.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("work")));
    QVERIFY(QDir::setCurrent(dir.filePath(QStringLiteral("work"))));
    // Neither candidate exists yet, so this is the fallback, returned without the file being
    // there.
    QCOMPARE(CMainApplication::ChooseHierarchyFile(), QStringLiteral("./DeviceHierarchy.csv"));
    // A copy in the working directory does not outrank ../CSV.
    QFile(QStringLiteral("DeviceHierarchy.csv")).open(QIODevice::WriteOnly);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("CSV")));
    // The unnamed QFile closes at the end of the statement and leaves an empty file, which is
    // enough for the choice. The paths are compared as text, doubled slashes included.
    QFile(dir.filePath(QStringLiteral("CSV/DeviceHierarchy.csv"))).open(QIODevice::WriteOnly);
    QCOMPARE(CMainApplication::ChooseHierarchyFile(), QStringLiteral("..//CSV//DeviceHierarchy.csv"));
    {
      // The inner scope ends the program before the working directory changes back, as its
      // hierarchy path is relative.
      OndrelFixture app;
      QCOMPARE(app.Root().Acquisition()->HierarchyPath(), QStringLiteral("..//CSV//DeviceHierarchy.csv"));
    }
    QDir::setCurrent(old);
  }

  // Acquisition updates are reset when their dispatch ends; a derived
  // result reported during it is forwarded without a reset of its own.
  void ResultRelay() {
    OndrelFixture app;
    CMainApplication& root = app.Root();
    // These bags stand outside the tree; the relay is handed their addresses and the log uses
    // their names.
    SBag<ISBag, IBag> acquired(QStringLiteral("A")), derived(QStringLiteral("D")), later(QStringLiteral("L"));
    QStringList log;
    connect(&root, &CMainApplication::SigResultUpdated, this, [&](ISBag* b) {
      log << QStringLiteral("updated ") + b->Name() + (root.RelayIdle() ? QString() : QStringLiteral(" busy"));
      // Reports a second result from within the first one's dispatch. D is forwarded while the
      // relay is busy and gets no reset; A's reset follows once its dispatch ends.
      if (b == &acquired)
        root.OnResultUpdated(&derived);
    });
    connect(&root, &CMainApplication::SigResetIsResultChange, this,
            [&](ISBag* b) { log << QStringLiteral("reset ") + b->Name(); });
    const int64_t before = root.LastRelayMs();
    emit root.Acquisition()->SigResultUpdatedNonBlocking(&acquired);
    QVERIFY(root.RelayIdle());
    // Equality is allowed because both readings can fall within the same millisecond.
    QVERIFY(root.LastRelayMs() >= before);
    // Outside an acquisition dispatch the same call does reset its bag, and the relay counts as
    // idle meanwhile, hence "updated L" without "busy".
    root.OnResultUpdated(&later);
    QCOMPARE(log, QStringList({"updated A busy", "updated D busy", "reset A", "updated L", "reset L"}));
  }

  // Moves and resizes are written back only after the device setup opened.
  void GeometryWrittenBackOnlyAfterSetupOpened() {
    OndrelFixture app;
    CMainApplication& root = app.Root();
    CWindowGeometry& g = app.Gui().m_Geometry;
    QCOMPARE(root.geometry(), QRect(2, 30, 1280, 720));
    root.setGeometry(40, 50, 900, 600);
    // The window has moved, but the bag still holds the starting rectangle.
    QCOMPARE(g.m_Width.Value(), 1280);
    QCOMPARE(g.m_Left.Value(), 2);
    QSignalSpy loaded(&root, &CMainApplication::SigSetupLoaded);
    // Stands in for a finished detection. The setup is opened before emit returns, so the checks
    // need no event loop.
    emit root.Acquisition()->SigHardwareDetected();
    QCOMPARE(loaded.count(), 1);
    QVERIFY(root.SetupOpened());
    // The MDI manager is handed the window's rectangle, then its pane takes
    // it back, so the graphs it sizes are not cut off at the pane's edge.
    QWidget* mdi = app.Gui().MdiManager();
    QVERIFY(mdi->parentWidget());
    QVERIFY(mdi->parentWidget()->rect().contains(mdi->geometry()));
    root.setGeometry(60, 70, 800, 640);
    QCOMPARE(g.Rect(), QRect(60, 70, 800, 640));
    // The window follows its bag; a width below the minimum is raised.
    QCOMPARE(root.Set(QStringLiteral("GUI.Width"), 100), 0);
    // The bag itself ends at 550, the minimum width, not at the 100 it was given, although Set
    // reports 0.
    QCOMPARE(g.m_Width.Value(), 550);
    QCOMPARE(root.width(), 550);
    // Left has no such floor: a negative position is kept.
    QCOMPARE(root.Set(QStringLiteral("GUI.Left"), -20), 0);
    QCOMPARE(root.geometry().x(), -20);
  }

  // Checks both directions, bag to window and then window to bag. No detection is signalled first,
  // so unlike the geometry, the state is written back from the start.
  void WindowStateFollowsBag() {
    OndrelFixture app;
    CMainApplication& root = app.Root();
    root.Set(QStringLiteral("GUI.Window state"), QStringLiteral("Maximized"));
    QVERIFY(root.windowState() & Qt::WindowMaximized);
    root.setWindowState(Qt::WindowMinimized);
    QCOMPARE(root.GetString(QStringLiteral("GUI.Window state")), QStringLiteral("Minimized"));
    root.setWindowState(Qt::WindowNoState);
    QCOMPARE(root.GetString(QStringLiteral("GUI.Window state")), QStringLiteral("Windowed"));
  }

  void RemoteBridge() {
    OndrelFixture app;
    CMainApplication& root = app.Root();
    QCOMPARE(root.OnSetPropertyFrmServer(QStringLiteral("DataMgr.File type"), QStringLiteral("HDF5")), 0);
    QCOMPARE(root.OnGetPropertyFrmServer(QStringLiteral("DataMgr.File type")), QStringLiteral("HDF5"));
    // An unknown path is answered with 1, where a successful write gives 0.
    QCOMPARE(root.OnSetPropertyFrmServer(QStringLiteral("No.Such"), QStringLiteral("1")), 1);
    root.OnAcceptConnection(QStringLiteral("Client"), QStringLiteral("connected"));
    auto* log = dynamic_cast<SLog*>(root.Object(QStringLiteral("Log")));
    QVERIFY(log);
    std::deque<LogInfo> records;
    // The leading blank in " Server" is part of the name the records are filed under. The count is
    // checked before records[0] is read.
    log->GetLogs(QStringLiteral(" Server"), 10, records);
    QCOMPARE(int(records.size()), 1);
    QCOMPARE(records[0].title, QStringLiteral("Client"));
    QCOMPARE(int(records[0].type), int(LOG_INFORMATION));
  }

  void StatusBarShowsRootMessages() {
    OndrelFixture app;
    emit app.Root().SigUpdateStatusbar(QStringLiteral("Setup saved"));
    QCOMPARE(app.Gui().statusBar()->currentMessage(), QStringLiteral("Setup saved"));
  }

  void CloseAccepts() {
    OndrelFixture app;
    // close() returns true only if the window accepted the close event, so a refusal would fail
    // here.
    QVERIFY(app.Root().close());
    QVERIFY(!app.Root().isVisible());
  }
};

// Supplies main with a QApplication, which the program's widgets need.
QTEST_MAIN(StartTest)
#include "start_test.moc"

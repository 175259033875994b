// Files brought into the window: the Open routing by suffix, missing files,
// reopening, drops on docks, plots and elsewhere, the monitor's finished
// logs in watched docks and the recent-file actions.
#include <console/EditorPanel.h>
#include <monitor/MonitorPanel.h>
#include <plot/QtVarnPlotItemsModel.h>
#include <plottool/QtVarn.h>
#include <plots/QtVarnSignalPlot.h>
#include <shell/FramedWidget.h>
#include <shell/MainWindow.h>
#include <shell/ProgramSettings.h>
#include <shell/ProgramStart.h>
#include <updater/TreeModel.h>
#include <updater/UpdaterPanel.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {
// Upper limit for the polling checks; they go on as soon as their condition holds.
constexpr int kWaitMs = 30000;

// Clicks Ok on every message box that opens, keeping their titles.
class BoxCounter : public QObject {
public:
  // A modal message box keeps the test inside openFiles in a nested event loop. The timer still
  // fires there, so it can close the box and let the call return.
  BoxCounter() {
    connect(&m_Timer, &QTimer::timeout, this, [this] {
      // Gives null, and the tick does nothing, when no modal widget is open or it is not a message
      // box.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        // Read before the click, since the click closes the box.
        m_Titles << box->windowTitle();
        box->button(QMessageBox::Ok)->click();
      }
    });
    // A tick handles at most one box, so two boxes in a row leave two titles.
    m_Timer.start(5);
  }
  QStringList m_Titles;

private:
  QTimer m_Timer;
};
} // namespace

// Each test, and each data row, gets its own folder and window from init(). The tests identify an
// editor dock by the full path in its title bar's tooltip, because file names alone can repeat.
class OpenFilesTest : public QObject {
  Q_OBJECT
  QTemporaryDir* m_Dir = nullptr;
  MainWindow* m_Window = nullptr;

  // Creates the file with its folders, so names such as "one/notes.txt" work, and returns the full
  // path. The QFile closes on return, so the bytes are on disk before the window opens the file.
  QString file(const QString& name, const QByteArray& bytes = "x\n") {
    const QString path = m_Dir->filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }
  // Keeps the order of the window's dock list, which the tests compare as the order of opening.
  // The same path appears twice if two docks show it.
  QStringList editorPaths() const {
    QStringList out;
    for (DockWidget* dock : m_Window->m_EditorDocks)
      out << dock->titleBar()->toolTip();
    return out;
  }
  // Collects the paths in column 1 of the task table, sorted so that the order of insertion does
  // not matter.
  QStringList taskPaths() const {
    TreeModel* model = m_Window->m_UpdaterPanel->taskModel();
    QStringList out;
    // Leaves out the last row, which is not a task: with 3 rows only rows 0 and 1 are read.
    // Written as row + 1 it also holds for an empty model.
    for (int row = 0; row + 1 < model->rowCount(); ++row)
      out << model->index(row, 1).data(Qt::DisplayRole).toString();
    out.sort();
    return out;
  }
  int plotItems() const { return m_Window->m_QtVarn->model()->rowCount(); }
  // Returns the first dock showing this path, or null, so callers can use it right after opening
  // the file.
  DockWidget* editorFor(const QString& path) const {
    for (DockWidget* dock : m_Window->m_EditorDocks)
      if (dock->titleBar()->toolTip() == path)
        return dock;
    return nullptr;
  }
  // Drop positions are in window coordinates. The way through global ones works for a widget at
  // any depth, and for one in another top-level window.
  QPoint centreOf(QWidget* w) const { return m_Window->mapFromGlobal(w->mapToGlobal(w->rect().center())); }
  std::unique_ptr<QMimeData> urls(const QStringList& paths) const {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& p : paths)
      list << QUrl::fromLocalFile(p);
    data->setUrls(list);
    return data;
  }

private slots:
  void initTestCase() { SetUpApplication(); }
  // Runs before each test. Settings, home and the monitor's folder must point into the temporary
  // folder before the window is built, or it would pick up the user's own files and recent
  // entries.
  void init() {
    m_Dir = new QTemporaryDir();
    QVERIFY(m_Dir->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_Dir->filePath("settings"));
    qputenv("HOME", m_Dir->filePath("home").toLocal8Bit());
    MonitorPanel::programFolder() = m_Dir->path();
    m_Window = new MainWindow();
    m_Window->applyStartupLayout();
    // Several tests check visibility and screen positions, which have no meaning until the window
    // is shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_Window));
  }
  void cleanup() {
    // The window goes first, as its panels may still use files in the folder that is removed after
    // it.
    delete m_Window;
    m_Window = nullptr;
    delete m_Dir;
  }

  // Text suffixes (any case) open as text, firmware suffixes become tasks,
  // everything else a plot item.
  void routingBySuffix_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("editors");
    QTest::addColumn<QStringList>("tasks");
    QTest::addColumn<int>("plots");
    // "fw.MCS" and "fw.mcs" are two files on a case-sensitive file system and give two tasks;
    // "data.bin" is the one plot item.
    QTest::newRow("mixed") << QStringList{"a.TXT", "fw.MCS", "data.bin", "fw.mcs"} << QStringList{"a.TXT"}
                           << QStringList{"fw.MCS", "fw.mcs"} << 1;
    QTest::newRow("no dot") << QStringList{"README"} << QStringList{} << QStringList{} << 1;
    // Neither suffix is known, so both become plot items; for "log.gz" the last suffix counts, not
    // the name in front of it.
    QTest::newRow("bit and gz") << QStringList{"top.bit", "log.gz"} << QStringList{} << QStringList{} << 2;
    QTest::newRow("krv log") << QStringList{"zynupdater_1.krv"} << QStringList{"zynupdater_1.krv"} << QStringList{} << 0;
    QTest::newRow("mmcs and zip") << QStringList{"a.mmcs", "b.Zip"} << QStringList{} << QStringList{"a.mmcs", "b.Zip"}
                                  << 0;
  }
  void routingBySuffix() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, editors);
    QFETCH(QStringList, tasks);
    QFETCH(int, plots);
    QStringList list;
    for (const QString& n : names)
      list << file(n);
    // openFiles takes the list by reference and removes missing files from it, so with all files
    // present it must come back unchanged.
    const QStringList given = list;
    m_Window->openFiles(list);
    QCOMPARE(list, given);
    QStringList wantEditors, wantTasks;
    for (const QString& n : editors)
      wantEditors << m_Dir->filePath(n);
    for (const QString& n : tasks)
      wantTasks << m_Dir->filePath(n);
    // taskPaths() returns its list sorted, so the expected one needs the same order. The editor
    // paths stay as given.
    wantTasks.sort();
    QCOMPARE(editorPaths(), wantEditors);
    QCOMPARE(taskPaths(), wantTasks);
    QCOMPARE(plotItems(), plots);
    for (DockWidget* dock : m_Window->m_EditorDocks) {
      // The object name is the bare file name, while the tooltip has the full path.
      QCOMPARE(dock->objectName(), QFileInfo(dock->titleBar()->toolTip()).fileName());
      QVERIFY(dock->isVisible());
    }
  }

  // A missing path is reported for each time it is listed and removed from the caller's list:
  // missing, there, missing becomes there, with two boxes.
  void missingFileTwiceGivesTwoBoxes() {
    const QString missing = m_Dir->filePath("gone.txt");
    const QString there = file("there.txt");
    QStringList list{missing, there, missing};
    // Has to exist before openFiles, which does not return until the first box is closed.
    BoxCounter boxes;
    m_Window->openFiles(list);
    QCOMPARE(boxes.m_Titles, (QStringList{"File Error", "File Error"}));
    QCOMPARE(list, QStringList{there});
    QCOMPARE(editorPaths(), QStringList{there});
  }

  // Two files with the same name are told apart by their full paths, and opening one again raises
  // its dock instead of adding another.
  void reopeningRaisesTheDockAndSameNameInTwoFolders() {
    const QString a = file("one/notes.txt"), b = file("two/notes.txt");
    QStringList first{a};
    m_Window->openFiles(first);
    DockWidget* dockA = editorFor(a);
    QVERIFY(dockA);
    QStringList second{b};
    m_Window->openFiles(second);
    QCOMPARE(editorPaths(), (QStringList{a, b}));
    QStringList again{a};
    m_Window->openFiles(again);
    QCOMPARE(editorPaths(), (QStringList{a, b}));
    // Tabbed together, the raised one is the one shown.
    QTRY_VERIFY_WITH_TIMEOUT(!dockA->visibleRegion().isEmpty(), kWaitMs);
    // Raising one tab must also hide the other, which happens as events are handled, hence the
    // polling.
    QTRY_VERIFY_WITH_TIMEOUT(editorFor(b)->visibleRegion().isEmpty(), kWaitMs);
  }

  // This entry ignores the suffix, so firmware opens in an editor and not as a task. A path that
  // does not exist also gets its dock, where openFiles would drop it with a message.
  void openTextFilesOpensAnySuffix() {
    QStringList list{file("fw.mcs"), m_Dir->filePath("absent.bin")};
    m_Window->openTextFiles(list);
    QCOMPARE(editorPaths(), list);
  }

  // The console dock takes text as a tab beside it and hands firmware to
  // the task list, which refuses a dropped ".zip" back to openFiles.
  void dropOnConsoleDock() {
    // The upper-case suffix checks that the drop, too, recognises firmware in any case.
    const QString zip = file("fw.ZIP"), notes = file("notes.txt");
    auto data = urls({zip, notes});
    m_Window->redirectDrop(data.get(), centreOf(m_Window->m_ConsoleDock->wrappedWidget()));
    QCOMPARE(taskPaths(), QStringList{zip});
    QCOMPARE(editorPaths(), QStringList{notes});
    QVERIFY(m_Window->tabifiedDockWidgets(editorFor(notes)).contains(m_Window->m_ConsoleDock));
  }

  // On this dock the place decides and not the suffix: firmware and text also become plot items,
  // and neither a task nor an editor appears.
  void dropOnPlotDockMakesPlotItems() {
    DockWidget* dock = m_Window->m_SignalPlotDock;
    dock->show();
    dock->raise();
    // redirectDrop finds its target by position, so the raised dock must really lie on screen
    // before the drop.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::widgetAt(dock->wrappedWidget()->mapToGlobal(QPoint(5, 5))) != nullptr, true, kWaitMs);
    auto data = urls({file("a.bin"), file("fw.mcs"), file("b.txt")});
    m_Window->redirectDrop(data.get(), centreOf(dock->wrappedWidget()));
    QCOMPARE(plotItems(), 3);
    QVERIFY(taskPaths().isEmpty());
    QVERIFY(editorPaths().isEmpty());
  }

  // Over the toolbar the suffix decides between task and editor only. "data.bin", a plot item when
  // opened through openFiles, becomes an editor tab beside the monitor.
  void dropWhereNoDockLies() {
    const QString fw = file("fw.mmcs"), other = file("data.bin");
    auto data = urls({fw, other});
    QToolBar* bar = m_Window->m_MainToolBar;
    m_Window->redirectDrop(data.get(), centreOf(bar));
    QCOMPARE(taskPaths(), QStringList{fw});
    QCOMPARE(editorPaths(), QStringList{other});
    QVERIFY(m_Window->tabifiedDockWidgets(editorFor(other)).contains(m_Window->m_MonitorDock));
    QCOMPARE(plotItems(), 0);
  }

  // The data holds the path of an existing file, but as plain text; only URLs count as dropped
  // files.
  void dropWithoutUrlsChangesNothing() {
    QMimeData text;
    text.setText(file("a.txt"));
    m_Window->redirectDrop(&text, centreOf(m_Window->m_ConsoleDock));
    QVERIFY(editorPaths().isEmpty());
  }

  // A finished log always gets a new dock, even when already open.
  void monitorSwitchingLogs() {
    const QString a = file("logA.krv"), b = file("logB.krv");
    QStringList open{a};
    m_Window->openFiles(open);
    // The first path is the finished log, which gets a dock, and the second is the log the monitor
    // goes on with, which goes into its title.
    emit m_Window->m_MonitorPanel->FileLoaded(a, b);
    QCOMPARE(editorPaths(), (QStringList{a, a}));
    QCOMPARE(m_Window->m_MonitorDock->titleBar()->toolTip(), QStringLiteral("ZYNMonitor - ") + b);
    QVERIFY(m_Window->tabifiedDockWidgets(m_Window->m_EditorDocks.last()).contains(m_Window->m_MonitorDock));
    // An empty first path means no log was finished: the number of docks stays at 2 and only the
    // title changes.
    emit m_Window->m_MonitorPanel->FileLoaded(QString(), a);
    QCOMPARE(editorPaths().size(), 2);
    QCOMPARE(m_Window->m_MonitorDock->titleBar()->toolTip(), QStringLiteral("ZYNMonitor - ") + a);
  }

  // The monitor's clear hands the finished log to the window, which opens
  // it in a dock with a watcher: a later write marks the hidden tab and
  // stops the panel until it reloads.
  void clearedMonitorLogOpensWatched() {
    const QString log = file("zynmon_a.krv", "first\n");
    EditorPanel* monitor = m_Window->m_MonitorPanel;
    monitor->editor()->setFilePath(log);
    monitor->findChild<QToolButton*>(QStringLiteral("clearButton"))->click();
    QCOMPARE(editorPaths(), QStringList{log});
    // After the clear the monitor writes to a new file, so the old log can stand in its own dock
    // without the two sharing a path.
    const QString fresh = monitor->editor()->filePath();
    QVERIFY(fresh != log);
    QCOMPARE(m_Window->m_MonitorDock->titleBar()->toolTip(), QStringLiteral("ZYNMonitor - ") + fresh);
    DockWidget* dock = editorFor(log);
    auto* panel = static_cast<EditorPanel*>(dock->wrappedWidget());
    // The file loads in the background. The load has to be complete before the write below, or
    // "second" could be read as part of it and count as no change.
    QTRY_COMPARE_WITH_TIMEOUT(panel->editor()->toPlainText(), QStringLiteral("first\n"), kWaitMs);
    // Fixes the starting state, so that the mark checked at the end can only come from the write.
    QVERIFY(!dock->isWindowModified());
    {
      // The block closes the file, which flushes the appended line to disk before the wait begins.
      QFile f(log);
      QVERIFY(f.open(QIODevice::Append));
      f.write("second\n");
    }
    auto* info = panel->findChild<QLabel*>(QStringLiteral("infoLabel"));
    QTRY_VERIFY_WITH_TIMEOUT(info->text().contains("File modified on disk! Reload required!"), kWaitMs);
    QVERIFY(dock->isWindowModified());
  }

  // A panel that opens a file refreshes the window's recent entries itself.
  void openingRefreshesTheRecentEntries() {
    const QString a = file("a.txt"), b = file("b.log");
    QStringList open{a};
    m_Window->openFiles(open);
    QCOMPARE(m_Window->m_RecentFileActs[0]->text(), QStringLiteral("1. ") + a);
    // One file has been opened, so the remaining actions stay hidden.
    QVERIFY(!m_Window->m_RecentFileActs[1]->isVisible());
    // Opened through the panel and not through the window, yet the window's actions must follow:
    // the new file becomes entry 1 and the earlier one moves to 2.
    static_cast<EditorPanel*>(editorFor(a)->wrappedWidget())->openFile(b);
    QCOMPARE(m_Window->m_RecentFileActs[0]->text(), QStringLiteral("1. ") + b);
    QCOMPARE(m_Window->m_RecentFileActs[1]->text(), QStringLiteral("2. ") + a);
    // The text carries the number for display; the data is the bare path that the action opens.
    QCOMPARE(m_Window->m_RecentFileActs[1]->data().toString(), a);
  }

  // Ten paths are stored but only eight are expected as actions, numbered from 1 in the stored
  // order.
  void recentFileActions() {
    QStringList stored;
    for (int i = 0; i < 10; ++i)
      stored << m_Dir->filePath(QStringLiteral("r%1.txt").arg(i));
    // Only the first path needs a real file, as it is the only one triggered; the others are just
    // listed.
    file("r0.txt");
    {
      // The block ends the settings object, so the list is stored before the window reads it.
      ProgramSettings settings;
      settings.setValue("RecentFiles/RecentFilePaths", stored);
    }
    m_Window->updateRecentFileActions();
    for (int i = 0; i < 8; ++i) {
      QVERIFY(m_Window->m_RecentFileActs[i]->isVisible());
      QCOMPARE(m_Window->m_RecentFileActs[i]->text(), QStringLiteral("%1. %2").arg(i + 1).arg(stored.at(i)));
    }
    m_Window->m_RecentFileActs[0]->trigger();
    // Opening writes the list anew, and the actions follow it.
    QCOMPARE(editorPaths(), QStringList{stored.at(0)});
    QCOMPARE(m_Window->m_RecentFileActs[0]->data().toString(), stored.at(0));
    // An empty list has to hide all actions, including those filled before.
    ProgramSettings().setValue("RecentFiles/RecentFilePaths", QStringList{});
    m_Window->updateRecentFileActions();
    for (QAction* act : m_Window->m_RecentFileActs)
      QVERIFY(!act->isVisible());
  }
};

// The window and its docks are widgets, so this needs a full QApplication.
QTEST_MAIN(OpenFilesTest)
#include "open_files_test.moc"

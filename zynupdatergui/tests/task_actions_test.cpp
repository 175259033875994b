// The task list's own actions on a panel of its own: adding from the recent
// task and the over-long list, re-use, moves, copied paths, the folder
// opened, removal, clearing and the context menu.
#include "updater/TreeItem.h"
#include "updater/TreeModel.h"
#include "updater/UpdaterPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

namespace {
// Closes message boxes with their first button and pop-up menus, keeping
// the boxes' titles and the menus' visible entries.
class Closer : public QObject {
public:
  // A modal box or menu keeps the code that opened it inside a nested event loop. The timer fires
  // in that loop, so the click that opened the box can return and the test goes on.
  Closer() {
    connect(&m_Timer, &QTimer::timeout, this, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        m_Titles << box->windowTitle();
        // Title and text are taken before the click, which may end the box's life.
        m_Texts << box->text();
        box->buttons().first()->click();
      } else if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        QStringList entries;
        for (QAction* act : menu->actions())
          if (act->isVisible() && !act->isSeparator())
            entries << act->text();
        m_Menus << entries;
        menu->close();
      }
    });
    m_Timer.start(5);
  }
  QStringList m_Titles, m_Texts;
  QList<QStringList> m_Menus;

private:
  QTimer m_Timer;
};
} // namespace

// QDesktopServices calls the handler's slot by its name, so open has to be a slot of a class with
// a meta-object.
class UrlCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> m_Urls;
public slots:
  void open(const QUrl& url) { m_Urls << url; }
};

// Each test starts from a fresh settings folder made by init and builds its own panel with
// makePanel. The model's last top-level row is the parent of the recent task, so n tasks make n +
// 1 rows and the tasks are rows 0 to n - 1.
class TaskActionsTest : public QObject {
  Q_OBJECT
  QTemporaryDir* m_Dir = nullptr;
  UpdaterPanel* m_Panel = nullptr;
  TreeModel* model() const { return m_Panel->m_TaskModel; }

  // A panel with the given recent task (none when its path is empty) and
  // this many task rows, /t/task<i>.mcs.
  void makePanel(int tasks, const QString& recentPath = QString(), const QString& recentDevice = QString()) {
    // Has to come before any QSettings object is made, the panel's included, or the test would
    // read and write the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_Dir->filePath("settings"));
    {
      // The block ends this object before the panel is made, which writes the values out for the
      // panel to read.
      QSettings settings(QStringLiteral("KRVX"), QStringLiteral("zynassist"));
      settings.beginGroup("RecentFiles");
      // The lists run in parallel: entry 0 of each describes the same recent task.
      if (!recentPath.isEmpty()) {
        settings.setValue("RecentMCSPaths", QStringList{recentPath});
        settings.setValue("RecentMacros", QStringList{"Program"});
        settings.setValue("RecentDevices", QStringList{recentDevice});
        settings.setValue("RecentFileSize", QStringList{"1 KB"});
        settings.setValue("RecentFileDate", QStringList{"2026-01-01"});
        settings.setValue("RecentFileUploadDate", QStringList{"2026-02-02"});
      }
    }
    m_Panel = new UpdaterPanel();
    m_Panel->resize(900, 700);
    m_Panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_Panel));
    QStringList paths;
    // Two digits with a leading zero make the order of the texts that of the numbers: task09 sorts
    // before task10, where task9 would not.
    for (int i = 0; i < tasks; ++i)
      paths << QStringLiteral("/t/task%1.mcs").arg(i, 2, 10, QLatin1Char('0'));
    model()->AppendRows(paths);
    QCOMPARE(model()->rowCount(), tasks + 1);
    sortTasks();
  }
  // Rows come in set order; a known order makes the moves checkable.
  void sortTasks() {
    // Only the path column is rewritten, so this belongs before a test marks or changes single
    // rows.
    QStringList paths = taskPaths();
    paths.sort();
    for (int i = 0; i < paths.size(); ++i)
      model()->setData(model()->index(i, 1), paths.at(i), Qt::DisplayRole);
  }
  QStringList taskPaths() const {
    QStringList out;
    // Stops one short of the end to leave out the recent tasks' parent row.
    for (int row = 0; row + 1 < model()->rowCount(); ++row)
      out << model()->index(row, 1).data(Qt::DisplayRole).toString();
    return out;
  }
  // Replaces the selection with whole rows below parent; an empty list just clears it.
  void select(const QList<int>& rows, const QModelIndex& parent = QModelIndex()) {
    QItemSelectionModel* selection = m_Panel->m_TaskView->selectionModel();
    selection->clearSelection();
    for (int row : rows)
      selection->select(model()->index(row, 0, parent), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QList<int> selectedRows() const {
    QList<int> out;
    for (const QModelIndex& index : m_Panel->m_TaskView->selectionModel()->selectedRows(0))
      out << index.row();
    // The selection model promises no order of its rows, so they are sorted for the comparison.
    std::sort(out.begin(), out.end());
    return out;
  }
  // A disabled item is what these tests use as a running task.
  void setRunning(int row) { model()->itemAt(model()->index(row, 0))->setEnabled(false); }
  // Looked up anew at each call, because adding or removing tasks shifts this row.
  QModelIndex recentRow() const { return model()->index(model()->rowCount() - 1, 0); }

private slots:
  void init() {
    m_Dir = new QTemporaryDir();
    QVERIFY(m_Dir->isValid());
  }
  void cleanup() {
    // The panel goes before the folder that holds its settings. The pointer is cleared so that a
    // later test that fails before makePanel does not delete the panel twice.
    delete m_Panel;
    m_Panel = nullptr;
    delete m_Dir;
  }

  // 30 rows still take a 30th task; past that the list is cleared but for
  // running tasks and the recent ones.
  void addUpToTheLimit() {
    // 29 tasks and the recent tasks' row are the 30 rows at which one more task is still taken.
    makePanel(29, "/r/recent.mcs", "dev B");
    // The recent task's device has to be in this list, or the added row would not show "dev B";
    // see copiedDeviceIsResolved.
    model()->UpdateDeviceList({"Please Refresh", "dev A", "dev B"});
    setRunning(4);
    const QString running = taskPaths().at(4);
    m_Panel->m_AddTaskBtn->click();
    QCOMPARE(model()->rowCount(), 31);
    QCOMPARE(model()->index(29, 1).data(Qt::DisplayRole).toString(), QStringLiteral("/r/recent.mcs"));
    // Column 6 is the upload date: the recent task has one, but the new task starts without it.
    QCOMPARE(model()->index(29, 6).data(Qt::DisplayRole).toString(), QString());
    QCOMPARE(model()->index(29, 3).data(Qt::DisplayRole).toString(), QStringLiteral("dev B"));
    // Started only now, as just the second click, made at 31 rows, is expected to open a box.
    Closer closer;
    m_Panel->m_AddTaskBtn->click();
    QCOMPARE(closer.m_Titles, QStringList{"Abusive usage!"});
    QCOMPARE(closer.m_Texts, QStringList{"Alright! You had your fun!\n\nNow formating your disk...\n\nByebye!"});
    QCOMPARE(taskPaths(), QStringList{running});
    QCOMPARE(model()->rowCount(recentRow()), 1);
  }

  // The recent task names "dev B". The added row keeps that name only while the list has it;
  // otherwise the row asks for a choice, or for a refresh when no device is listed.
  void copiedDeviceIsResolved_data() {
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QString>("shown");
    QTest::newRow("still listed") << QStringList{"Please Refresh", "dev B"} << "dev B";
    QTest::newRow("gone, others listed") << QStringList{"Please Refresh", "dev A", "dev C"} << "Choose Device";
    QTest::newRow("no list") << QStringList{"Please Refresh"} << "Please Refresh";
  }
  void copiedDeviceIsResolved() {
    QFETCH(QStringList, devices);
    QFETCH(QString, shown);
    makePanel(0, "/r/recent.mcs", "dev B");
    model()->UpdateDeviceList(devices);
    m_Panel->m_PublicAddBtn->click();
    QCOMPARE(model()->index(0, 3).data(Qt::DisplayRole).toString(), shown);
  }

  // With no recent task to copy, the new row has an empty path and goes behind the existing task:
  // two tasks and the recent tasks' row make 3.
  void addWithoutRecentTask() {
    makePanel(1);
    m_Panel->m_AddTaskBtn->click();
    QCOMPARE(model()->rowCount(), 3);
    QCOMPARE(model()->index(1, 1).data(Qt::DisplayRole).toString(), QString());
    QCOMPARE(model()->index(0, 1).data(Qt::DisplayRole).toString(), QStringLiteral("/t/task00.mcs"));
  }

  // The limit is looked at once, before the copies.
  void reuseFiveAtThirtyRows() {
    makePanel(29, "/r/recent.mcs", "dev B");
    select({1, 3, 5, 7, 9});
    m_Panel->m_ReuseBtn->click();
    // 30 rows and five copies. A check before each copy would have met the limit at the second
    // one, since 31 rows are already too many.
    QCOMPARE(model()->rowCount(), 35);
    const QStringList paths = taskPaths();
    // The copies stand at rows 29 to 33 in the order of their originals; row 34 is the recent
    // tasks' parent.
    QCOMPARE(paths.mid(29), (QStringList{paths.at(1), paths.at(3), paths.at(5), paths.at(7), paths.at(9)}));
    for (int row = 29; row < 34; ++row)
      QCOMPARE(model()->index(row, 6).data(Qt::DisplayRole).toString(), QString());
  }

  void reuseRecentTask() {
    makePanel(1, "/r/recent.mcs", "dev B");
    m_Panel->m_TaskView->expand(recentRow());
    // Row 0 below the recent tasks' parent, not task row 0, so the copy must carry the recent
    // path.
    select({0}, recentRow());
    m_Panel->m_ReuseAct->trigger();
    QCOMPARE(taskPaths(), (QStringList{"/t/task00.mcs", "/r/recent.mcs"}));
    QCOMPARE(model()->index(1, 6).data(Qt::DisplayRole).toString(), QString());
  }

  // The order column lists the old rows by their new place: {0, 2, 1, 3} means that old row 2 now
  // comes second. Rows already at the edge stay there while the others move, and the selection
  // follows the moved tasks.
  void moves_data() {
    QTest::addColumn<bool>("up");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QList<int>>("selectedAfter");
    QTest::newRow("up 0 and 2") << true << QList<int>{0, 2} << QList<int>{0, 2, 1, 3} << QList<int>{0, 1};
    QTest::newRow("up 1 and 2") << true << QList<int>{1, 2} << QList<int>{1, 2, 0, 3} << QList<int>{0, 1};
    QTest::newRow("down last") << false << QList<int>{3} << QList<int>{0, 1, 2, 3} << QList<int>{3};
    QTest::newRow("down 1 and 2") << false << QList<int>{1, 2} << QList<int>{0, 3, 1, 2} << QList<int>{2, 3};
    QTest::newRow("nothing") << true << QList<int>{} << QList<int>{0, 1, 2, 3} << QList<int>{};
  }
  void moves() {
    QFETCH(bool, up);
    QFETCH(QList<int>, selected);
    QFETCH(QList<int>, order);
    QFETCH(QList<int>, selectedAfter);
    makePanel(4);
    const QStringList before = taskPaths();
    select(selected);
    (up ? m_Panel->m_MoveUpBtn : m_Panel->m_MoveDownBtn)->click();
    // Turns old row numbers into paths: for {0, 3, 1, 2} the second wanted path is that of old row
    // 3.
    QStringList want;
    for (int i : order)
      want << before.at(i);
    QCOMPARE(taskPaths(), want);
    QCOMPARE(selectedRows(), selectedAfter);
    QCOMPARE(model()->rowCount(), 5);
  }

  void runningTaskDoesNotMove() {
    makePanel(3);
    const QStringList before = taskPaths();
    setRunning(1);
    select({1});
    // Row 1 of three has a neighbour on both sides, so only its running state can hold it back.
    m_Panel->m_MoveUpAct->trigger();
    m_Panel->m_MoveDownAct->trigger();
    QCOMPARE(taskPaths(), before);
  }

  void copyThreePaths() {
    makePanel(3);
    select({0, 1, 2});
    m_Panel->m_CopyPathsBtn->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("/t/task00.mcs\n/t/task01.mcs\n/t/task02.mcs"));
    // Copying with nothing selected empties the clipboard text instead of leaving the three paths
    // in it.
    select({});
    m_Panel->m_CopyPathsAct->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString());
  }

  // The task file's own folder, through the desktop's handler.
  void explorerPathOpensTheFilesFolder() {
    makePanel(2);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    // Nothing is selected yet, so this click must open nothing.
    m_Panel->m_ExplorePathBtn->click();
    select({0, 1});
    // Two files of the same folder give a single URL.
    m_Panel->m_ExplorePathAct->trigger();
    // A path without a slash has no folder to open, so the click below adds no URL.
    model()->setData(model()->index(0, 1), QStringLiteral("noslash.mcs"), Qt::DisplayRole);
    select({0});
    m_Panel->m_ExplorePathBtn->click();
    // The handler is taken back before the comparison, which returns from the test on failure and
    // would leave a pointer to the destroyed catcher registered.
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.m_Urls, QList<QUrl>{QUrl::fromLocalFile("/t/")});
  }

  void removeSkipsRunningAndRecent() {
    makePanel(4, "/r/recent.mcs", "dev B");
    const QStringList before = taskPaths();
    setRunning(2);
    m_Panel->m_TaskView->expand(recentRow());
    select({0, 2, 3});
    // Added directly, because select() would clear the three task rows first.
    m_Panel->m_TaskView->selectionModel()->select(model()->index(0, 0, recentRow()),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_Panel->m_RemoveAct->trigger();
    // Rows 0 and 3 are gone. Row 1 was not selected, and row 2 was selected but is running.
    QCOMPARE(taskPaths(), (QStringList{before.at(1), before.at(2)}));
    QCOMPARE(model()->rowCount(recentRow()), 1);
  }

  void clearWhileTasksRun() {
    makePanel(5, "/r/recent.mcs", "dev B");
    const QStringList before = taskPaths();
    setRunning(1);
    setRunning(3);
    m_Panel->m_ClearBtn->click();
    // Both running tasks stay, in their old order, and the recent task below its parent stays too.
    QCOMPARE(taskPaths(), (QStringList{before.at(1), before.at(3)}));
    QCOMPARE(model()->rowCount(recentRow()), 1);
  }

  void contextMenu() {
    makePanel(2, "/r/recent.mcs", "dev B");
    QTreeView* view = m_Panel->m_TaskView;
    view->expand(recentRow());
    Closer closer;
    const auto rightClick = [&](const QModelIndex& index) {
      // Emits the view's signal itself in place of a mouse event. An invalid index stands for a
      // click on the empty area below the rows.
      emit view->customContextMenuRequested(index.isValid() ? view->visualRect(index).center() : QPoint(5, 600));
    };
    rightClick(model()->index(0, 1));
    rightClick(model()->index(0, 1, recentRow()));
    rightClick(recentRow());
    rightClick(QModelIndex());
    // From here on row 1 counts as running, and a right click on it must bring no menu.
    setRunning(1);
    rightClick(model()->index(1, 1));
    // Five clicks but two menus: the parent of the recent tasks, the empty area and the running
    // task open none.
    QCOMPARE(closer.m_Menus.size(), 2);
    QCOMPARE(closer.m_Menus.at(0), (QStringList{"Run This Task", "Re-use Task", "Move Up", "Move Down", "Copy Path(s)",
                                                "Explorer Path", "Remove Task(s)", "Clear All Tasks"}));
    // A recent task cannot be run, moved or removed, so its menu keeps just the entries that read
    // from it.
    QCOMPARE(closer.m_Menus.at(1), (QStringList{"Re-use Task", "Copy Path(s)", "Explorer Path"}));
  }
};

QTEST_MAIN(TaskActionsTest)
#include "task_actions_test.moc"

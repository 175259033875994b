// The explorer in the Open button's drop-down: the start folder, name
// filters, moving between folders, the paths an action takes, Run, Copy
// Path(s) and plotting with a chosen format.
#include "monitor/MonitorPanel.h"
#include "plot/QtVarnPlotItemDefaults.h"
#include "plot/QtVarnPlotItemsModel.h"
#include "plottool/QtVarn.h"
#include "shell/CustomToolButton.h"
#include "shell/FileSystemModel.h"
#include "shell/FsExplorerWidget.h"
#include "shell/MainWindow.h"
#include "shell/ProgramSettings.h"
#include "shell/ProgramStart.h"
#include "shell/TreeComboBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

namespace {
constexpr int kWaitMs = 30000;

// Closes each pop-up menu, first triggering the entry named, if any, and
// keeps whether Run was enabled and what the plot entry read.
class MenuPicker : public QObject {
public:
  // Must be created before the menu is opened, because the explorer's menu call returns only when
  // the menu has closed. The timer fires inside that nested event loop, inspects the menu and
  // closes it.
  explicit MenuPicker(QString pick = QString()) : m_Pick(std::move(pick)) {
    connect(&m_Timer, &QTimer::timeout, this, [this] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu)
        return;
      for (QAction* act : menu->actions()) {
        // Adds one entry for each menu seen, so comparing with a list of one value also shows that
        // exactly one menu with a Run entry came up.
        if (act->text() == "Run")
          m_RunEnabled << act->isEnabled();
        // Kept as it read before the pick is triggered, since the pick may change the format
        // between the brackets.
        if (act->text().startsWith("Plot ["))
          m_PlotText = act->text();
      }
      // Closed before the pick is triggered, so the action's handler runs with no pop-up in the
      // way. The menu's actions are still there, as the call that opened it cannot return before
      // this slot does.
      menu->close();
      QList<QAction*> all = menu->actions();
      // Adds the entries one level down, which is how a format in a submenu can be picked by its
      // text.
      for (QAction* act : menu->actions())
        if (act->menu())
          all += act->menu()->actions();
      for (QAction* act : all)
        if (!m_Pick.isEmpty() && act->text() == m_Pick) {
          act->trigger();
          break;
        }
    });
    m_Timer.start(5);
  }
  QList<bool> m_RunEnabled;
  QString m_PlotText;

private:
  QString m_Pick;
  QTimer m_Timer;
};
} // namespace

// Every test runs in a fresh temporary folder that also holds the settings and the home folder, so
// no test sees a path or format stored by another. The tests work on the explorer's own widgets
// and models rather than on screen positions.
class FsExplorerTest : public QObject {
  Q_OBJECT
  QTemporaryDir* m_Dir = nullptr;
  QString path(const QString& name) const { return m_Dir->filePath(name); }
  // The content is a row of numbers, so the file can also serve for plotting. The extra
  // permissions are added to the existing ones, and that is how "tool.sh" becomes executable.
  void touch(const QString& name, QFile::Permissions extra = {}) {
    QFile f(path(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("1 2 3\n");
    f.close();
    if (extra)
      f.setPermissions(f.permissions() | extra);
  }
  // The names the file list shows, in order, once the folder is read.
  QStringList listed(FsExplorerWidget& e) const {
    QFileSystemModel* model = e.m_FileModel;
    const QModelIndex root = e.m_FileTreeView->rootIndex();
    QStringList out;
    for (int row = 0; row < model->rowCount(root); ++row)
      out << model->fileName(model->index(row, 0, root));
    // Sorted here, so the comparison does not depend on how the view orders its rows. ".." comes
    // before the letters.
    out.sort();
    return out;
  }
  void waitListed(FsExplorerWidget& e, const QStringList& names) {
    // The list is built anew at each poll and must match in full, so a name too many keeps the
    // wait going just as a missing one does.
    QTRY_COMPARE_WITH_TIMEOUT(listed(e), names, kWaitMs);
  }
  // Selects rows of the listed folder by name.
  void select(FsExplorerWidget& e, const QStringList& names) {
    QItemSelectionModel* selection = e.m_FileTreeView->selectionModel();
    selection->clearSelection();
    const QDir listed(e.m_FileModel->rootPath());
    for (const QString& n : names) {
      const QModelIndex row = e.m_FileModel->index(listed.filePath(n));
      QVERIFY2(row.isValid(), qPrintable(n));
      // The Rows flag selects all columns of the row, as a click in a view that selects whole rows
      // does.
      selection->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

private slots:
  void initTestCase() { SetUpApplication(); }
  void init() {
    m_Dir = new QTemporaryDir();
    QVERIFY(m_Dir->isValid());
    // Redirects the settings into the temporary folder. This affects only QSettings objects
    // created later, so it has to come before any explorer is made.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path("settings"));
    qputenv("HOME", path("home").toLocal8Bit());
    QDir(m_Dir->path()).mkpath("dir/inner");
    touch("dir/fw.mcs");
    touch("dir/fw.zip");
    touch("dir/notes.txt");
    touch("dir/tool.sh", QFile::ExeOwner);
  }
  void cleanup() { delete m_Dir; }

  void firstStartListsTheProgramFolder() {
    FsExplorerWidget e;
    // With no path stored, the explorer starts in the program's folder and makes it the working
    // directory of the process as well.
    QCOMPARE(QDir::currentPath(), QCoreApplication::applicationDirPath());
    QCOMPARE(e.m_FileModel->rootPath(), QCoreApplication::applicationDirPath());
    QCOMPARE(e.m_FilterCbx->currentText(), QStringLiteral("*"));
    // The text "*" becomes an empty filter list, which the model takes as no filter at all.
    QVERIFY(e.m_FileModel->nameFilters().isEmpty());
    // Every button and menu entry shows its picture.
    const QList<QIcon> icons{e.m_HomeBtn->icon(),    e.m_ParentBtn->icon(),         e.m_PlotAct->icon(),
                             e.m_PlotAsMenu->icon(), e.m_AddToFilesTaskAct->icon(), e.m_OpenAsTextAct->icon(),
                             e.m_RunAct->icon(),     e.m_CopyPathsAct->icon(),      e.m_ChangeCurrentPathAct->icon()};
    // An icon without sizes has no picture behind it. The message gives its place in the list
    // above.
    for (int i = 0; i < icons.size(); ++i)
      QVERIFY2(!icons.at(i).availableSizes().isEmpty(), qPrintable(QString::number(i)));
  }

  void nameFilters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("spaces") << "*.mcs *.zip" << QStringList{"..", "fw.mcs", "fw.zip", "inner"};
    QTest::newRow("comma") << "*.mcs,*.zip" << QStringList{"..", "fw.mcs", "fw.zip", "inner"};
    // An empty text hides every file, unlike "*". Folders and ".." are listed under any filter.
    QTest::newRow("empty") << "" << QStringList{"..", "inner"};
    QTest::newRow("all") << "*" << QStringList{"..", "fw.mcs", "fw.zip", "inner", "notes.txt", "tool.sh"};
  }
  void nameFilters() {
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    // Stored before the explorer is built, because the constructor picks its start folder from it.
    FsExplorerWidget::saveMostRecentPath(path("dir"));
    FsExplorerWidget e;
    QCOMPARE(QDir::currentPath(), path("dir"));
    // A line edit sends no change signal when it is given the text it already shows. Going through
    // "x" makes the next text a change even in the "*" row.
    e.m_FilterCbx->setEditText("x");
    e.m_FilterCbx->setEditText(text);
    waitListed(e, names);
  }

  // A file written while its folder is shown: the listing shows its size
  // once it is written, and its row is drawn again.
  void aFileWrittenWhileShownShowsItsSize() {
    FsExplorerWidget::saveMostRecentPath(path("dir"));
    FsExplorerWidget e;
    waitListed(e, {"..", "fw.mcs", "fw.zip", "inner", "notes.txt", "tool.sh"});
    QFile f(path("dir/late.bin"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    waitListed(e, {"..", "fw.mcs", "fw.zip", "inner", "late.bin", "notes.txt", "tool.sh"});
    const QModelIndex size = e.m_FileModel->index(path("dir/late.bin"), 1);
    QCOMPARE(size.data().toString(), QLocale::system().formattedDataSize(0));
    // Set up before the write, so that the change cannot slip by before it is watched.
    QSignalSpy changed(e.m_FileModel, &QAbstractItemModel::dataChanged);
    QVERIFY(f.write(QByteArray(825 * 1024, 'x')) == 825 * 1024);
    // Closing writes out what QFile still buffers. The size on disk is final only from here on.
    f.close();
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), kWaitMs);
    QCOMPARE(size.data().toString(), QLocale::system().formattedDataSize(825 * 1024));
  }

  void movingBetweenFolders() {
    FsExplorerWidget::saveMostRecentPath(path("dir"));
    FsExplorerWidget e;
    waitListed(e, {"..", "fw.mcs", "fw.zip", "inner", "notes.txt", "tool.sh"});
    // Sends the view's signal directly, so the test needs no visible row to click on.
    e.m_FileTreeView->doubleClicked(e.m_FileModel->index(path("dir/inner")));
    QTRY_COMPARE_WITH_TIMEOUT(e.m_FileModel->rootPath(), path("dir/inner"), kWaitMs);
    QCOMPARE(e.m_CurrentPathCbx->currentText(), QDir::toNativeSeparators(path("dir/inner")));
    QCOMPARE(e.m_CurrentPathCbx->toolTip(), QDir::toNativeSeparators(path("dir/inner")));
    // Each move is stored at once, so the next start opens the folder shown last.
    QCOMPARE(ProgramSettings().value("FSExplorerSettings/MostRecentPath").toString(), path("dir/inner"));
    waitListed(e, {".."});
    // Row 0 is ".." because the wait above has shown it to be the only row of "inner".
    const QModelIndex up = e.m_FileModel->index(0, 0, e.m_FileTreeView->rootIndex());
    e.m_FileTreeView->doubleClicked(up);
    QTRY_COMPARE_WITH_TIMEOUT(e.m_FileModel->rootPath(), path("dir"), kWaitMs);
    e.m_ParentBtn->click();
    QCOMPARE(e.m_FileModel->rootPath(), m_Dir->path());
    // A typed known folder opens at once.
    e.m_CurrentPathCbx->setEditText(QDir::toNativeSeparators(path("dir/inner")) + "/");
    // The separator typed at the end is accepted but is not part of the folder's path.
    QCOMPARE(e.m_FileModel->rootPath(), path("dir/inner"));
    QVERIFY(!e.m_ChangeCurrentPathAct->isVisible());
    QSignalSpy run(&e, &FsExplorerWidget::RunExtApp);
    e.showFolder(path("dir"));
    waitListed(e, {"..", "fw.mcs", "fw.zip", "inner", "notes.txt", "tool.sh"});
    e.m_FileTreeView->doubleClicked(e.m_FileModel->index(path("dir/tool.sh")));
    // A double click on an executable file asks for it to be run and passes its full path. The
    // folders above were opened instead.
    QCOMPARE(run.size(), 1);
    QCOMPARE(run.at(0).at(0).toString(), path("dir/tool.sh"));
  }

  // A file the desktop has no program for (offscreen it has none for any)
  // is said in the window, not only on standard error.
  void aFileTheDesktopCannotOpenIsSaid() {
    FsExplorerWidget::saveMostRecentPath(path("dir"));
    FsExplorerWidget e;
    waitListed(e, {"..", "fw.mcs", "fw.zip", "inner", "notes.txt", "tool.sh"});
    QStringList said;
    QTimer answer;
    // The message box keeps its own event loop running inside the double click, so this timer must
    // be started beforehand to read the box and press Ok. Otherwise the test would hang there.
    connect(&answer, &QTimer::timeout, this, [&said] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        said << box->windowTitle() + ": " + box->text();
        box->button(QMessageBox::Ok)->click();
      }
    });
    answer.start(10);
    e.m_FileTreeView->doubleClicked(e.m_FileModel->index(path("dir/notes.txt")));
    // Comparing with a list of one entry also shows that the message came up just once.
    QCOMPARE(said, QStringList{"Cannot open file: The desktop has no program that opens\n" +
                               QDir::toNativeSeparators(path("dir/notes.txt"))});
  }

  // The start folder's parent read only after a move: the folder box and
  // the stored path keep the folder listed.
  void lateReadOfTheStartParentKeepsTheListedFolder() {
    FsExplorerWidget::saveMostRecentPath(path("dir"));
    FsExplorerWidget e;
    e.showFolder(path("dir/inner"));
    QTRY_COMPARE_WITH_TIMEOUT(e.m_FileModel->rootPath(), path("dir/inner"), kWaitMs);
    // Sent by hand to fix the order: the parent of the start folder is reported as read only after
    // the explorer has moved on. The handler must not put the start folder back into the box or
    // the settings.
    emit e.m_DirModel->directoryLoaded(QFileInfo(path("dir")).absolutePath());
    QCOMPARE(e.m_CurrentPathCbx->currentText(), QDir::toNativeSeparators(path("dir/inner")));
    QCOMPARE(ProgramSettings().value("FSExplorerSettings/MostRecentPath").toString(), path("dir/inner"));
  }

  // A path typed into the folder box: a folder not read yet opens as its
  // name is typed and keeps the separator after it; Return lands in the
  // folder typed.
  void typedPathLandsInTheTypedFolder() {
    // Made before the explorer exists but never opened in it, so its folder model has to read each
    // level while the path is being typed.
    QVERIFY(QDir(m_Dir->path()).mkpath("tree/alpha/beta"));
    FsExplorerWidget::saveMostRecentPath(path("dir"));
    FsExplorerWidget e;
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    waitListed(e, {"..", "fw.mcs", "fw.zip", "inner", "notes.txt", "tool.sh"});
    QLineEdit* edit = e.m_CurrentPathCbx->lineEdit();
    edit->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), kWaitMs);
    QCoreApplication::processEvents(); // the box selects its text on focus
    edit->clear();
    const QString tree = QDir::toNativeSeparators(path("tree")) + QDir::separator();
    QTest::keyClicks(edit, tree);
    // Writing the opened folder's own path back into the box would drop the separator, and the
    // next name typed would be glued to "tree".
    QCOMPARE(edit->text(), tree);
    const QString part = tree + "alpha" + QDir::separator() + "be";
    QTest::keyClicks(edit, "alpha" + QString(QDir::separator()) + "be");
    // "be" is only the start of a folder name. It must neither be completed nor be replaced by the
    // folder that is already open.
    QCOMPARE(edit->text(), part);
    // The start folder's parent read again meanwhile leaves the typing be.
    emit e.m_DirModel->directoryLoaded(m_Dir->path());
    QCOMPARE(edit->text(), part);
    QTest::keyClicks(edit, "ta");
    QCOMPARE(edit->text(), QDir::toNativeSeparators(path("tree/alpha/beta")));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(e.m_FileModel->rootPath(), path("tree/alpha/beta"), kWaitMs);
    QCOMPARE(edit->text(), QDir::toNativeSeparators(path("tree/alpha/beta")));
    waitListed(e, {".."});
  }

  void actionsOnSelectedFiles() {
    FsExplorerWidget::saveMostRecentPath(path("dir"));
    FsExplorerWidget e;
    waitListed(e, {"..", "fw.mcs", "fw.zip", "inner", "notes.txt", "tool.sh"});
    QSignalSpy run(&e, &FsExplorerWidget::RunExtApp);
    QSignalSpy tasks(&e, &FsExplorerWidget::TaskQueueRequest);
    // Run is offered for a single row that is a folder, ".." or an executable file. A plain text
    // file or two selected rows leave it disabled.
    const struct {
      QStringList selected;
      bool runEnabled;
    } cases[] = {
        {{"fw.mcs", "fw.zip"}, false}, {{"notes.txt"}, false}, {{"tool.sh"}, true}, {{".."}, true}, {{"inner"}, true}};
    for (const auto& c : cases) {
      select(e, c.selected);
      MenuPicker picker;
      e.onFileTreeViewContextMenuRequest(QPoint(20, 20));
      QVERIFY2(picker.m_RunEnabled == QList<bool>{c.runEnabled}, qPrintable(c.selected.join(',')));
    }
    {
      MenuPicker picker("Run");
      e.onFileTreeViewContextMenuRequest(QPoint(20, 20));
    }
    // The menus in the loop picked nothing, so this is the only request. Its path is "inner"
    // because that was the last case selected.
    QCOMPARE(run.size(), 1);
    QCOMPARE(run.at(0).at(0).toString(), path("dir/inner"));

    // With no row hovered, a keyboard-opened menu takes the selection alone.
    select(e, {"fw.mcs", "notes.txt"});
    {
      MenuPicker picker("Copy Path(s)");
      e.onFileTreeViewContextMenuRequest(QPoint(20, 20));
    }
    // The clipboard gets one path per line with the platform's separators and no line break at the
    // end. The list sent with the task request below keeps forward slashes.
    QCOMPARE(QApplication::clipboard()->text(),
             QDir::toNativeSeparators(path("dir/fw.mcs")) + "\n" + QDir::toNativeSeparators(path("dir/notes.txt")));
    {
      MenuPicker picker("Add to Files Task");
      e.onFileTreeViewContextMenuRequest(QPoint(20, 20));
    }
    QCOMPARE(tasks.size(), 1);
    QCOMPARE(tasks.at(0).at(0).toStringList(), (QStringList{path("dir/fw.mcs"), path("dir/notes.txt")}));
    // A hovered row joins the selection once.
    e.onItemCellMouseOver(e.m_FileModel->index(path("dir/fw.zip")));
    // A different column of the same row, which must not count as another file. The two selected
    // files and the hovered one make three.
    e.onItemCellMouseOver(e.m_FileModel->index(path("dir/fw.zip")).sibling(0, 1));
    {
      MenuPicker picker("Add to Files Task");
      e.onFileTreeViewContextMenuRequest(QPoint(20, 20));
    }
    QCOMPARE(tasks.at(1).at(0).toStringList().size(), 3);
  }

  // A deep folder's long path must not widen the explorer past its
  // drop-down: the row with the home and parent buttons stays whole.
  void longFolderPathKeepsTheParentButtonInTheDropDown() {
    // Twelve nested names of at least 27 characters each give a path of over 300 characters, far
    // wider than the drop-down.
    QString deep = "dir";
    for (int i = 0; i < 12; ++i)
      deep += QStringLiteral("/a_rather_long_folder_name_%1").arg(i);
    QVERIFY(QDir(m_Dir->path()).mkpath(deep));
    FsExplorerWidget::saveMostRecentPath(path(deep));
    // The call returns a reference that is assigned to here, before the window that uses the
    // folder is built.
    MonitorPanel::programFolder() = m_Dir->path();
    MainWindow window;
    window.applyStartupLayout();
    window.show();
    FsExplorerWidget& e = *window.m_FsExplorer;
    QMenu* menu = window.m_OpenBtn->menu();
    // Unlike exec(), popup() returns at once, so the test can measure the open menu without a
    // timer to close it.
    menu->popup(window.m_OpenBtn->mapToGlobal(QPoint(0, window.m_OpenBtn->height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTRY_COMPARE_WITH_TIMEOUT(e.m_CurrentPathCbx->currentText(), QDir::toNativeSeparators(path(deep)), kWaitMs);
    QCoreApplication::processEvents();
    // The button's place in the menu's coordinates, so it can be compared with the menu's own
    // rectangle.
    const QRect inMenu(e.m_ParentBtn->mapTo(menu, QPoint(0, 0)), e.m_ParentBtn->size());
    // A picture of the menu is saved only when this variable names a file, and the checks run the
    // same either way.
    if (!qEnvironmentVariableIsEmpty("ZYN_SCREENSHOT"))
      menu->grab().save(qEnvironmentVariable("ZYN_SCREENSHOT"));
    // Inside the frame the menu draws around its contents.
    const int frame = std::max(1, menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu));
    const QRect inside = menu->rect().adjusted(frame, frame, -frame, -frame);
    // Holds only if the whole button lies inside the frame, so one that is partly cut off fails
    // too. The last number is right() + 1 because QRect counts its right edge as the last pixel
    // within.
    QVERIFY2(inside.contains(inMenu), qPrintable(QStringLiteral("button %1,%2 %3x%4, the frame from %5")
                                                           .arg(inMenu.x())
                                                           .arg(inMenu.y())
                                                           .arg(inMenu.width())
                                                           .arg(inMenu.height())
                                                           .arg(inside.right() + 1)));
    QVERIFY(e.m_ParentBtn->isVisible() && e.m_HomeBtn->isVisible());
    QCOMPARE(e.m_CurrentPathCbx->toolTip(), QDir::toNativeSeparators(path(deep)));
    menu->hide();
  }

  void plotAsDoubleBecomesTheDefault() {
    FsExplorerWidget::saveMostRecentPath(path("dir"));
    MonitorPanel::programFolder() = m_Dir->path();
    MainWindow window;
    window.applyStartupLayout();
    FsExplorerWidget& e = *window.m_FsExplorer;
    waitListed(e, {"..", "fw.mcs", "fw.zip", "inner", "notes.txt", "tool.sh"});
    select(e, {"notes.txt"});
    {
      MenuPicker picker("Double");
      e.onFileTreeViewContextMenuRequest(QPoint(20, 20));
      // Still the old format, since the picker reads the entry before it triggers "Double".
      QCOMPARE(picker.m_PlotText, QStringLiteral("Plot [Int16]"));
    }
    QtVarnPlotItemsModel* items = window.m_QtVarn->model();
    // Polled, because the plot may be added only once the event loop has run.
    QTRY_COMPARE_WITH_TIMEOUT(items->rowCount(), 1, kWaitMs);
    QCOMPARE(window.m_QtVarn->defaultsForm()->values().Format, QStringLiteral("Double"));
    // Set up after the first plot, so the count of 1 below belongs to the second request alone.
    QSignalSpy plots(&e, &FsExplorerWidget::PlotRequest);
    select(e, {"fw.mcs"});
    {
      // The picker needs the exact text, so the entry is found only if the format chosen in the
      // submenu has become the default.
      MenuPicker picker("Plot [Double]");
      e.onFileTreeViewContextMenuRequest(QPoint(20, 20));
      QCOMPARE(picker.m_PlotText, QStringLiteral("Plot [Double]"));
    }
    QCOMPARE(plots.size(), 1);
    QCOMPARE(plots.at(0).at(0).toStringList(), QStringList{path("dir/fw.mcs")});
    QCOMPARE(plots.at(0).at(1).toBool(), false);
    // The window hands the request to the plot tool's items.
    QTRY_COMPARE_WITH_TIMEOUT(items->rowCount(), 2, kWaitMs);
    // Exactly the chosen format is ticked; the one used before must have lost its mark.
    for (QAction* act : e.m_PlotAsMenu->actions())
      QCOMPARE(act->isChecked(), act->text() == "Double");
  }
};

// Supplies main() with the application object for the widgets, while initTestCase() does the
// program's own set-up once before the first test.
QTEST_MAIN(FsExplorerTest)
#include "fs_explorer_test.moc"

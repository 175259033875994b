// The task list's cell editors in a shown view: the device editor and its
// list updates and mouse-leave closing, the macro editor with its custom
// command, the file editor with its recent paths and browse dialog.
#include <DialogWatcher.h>
#include <MonitorTestSupport.h>
#include <Resources.h>
#include <shell/InstantPopupCmBx.h>
#include <shell/ProgramSettings.h>
#include <updater/TaskDelegates.h>
#include <updater/TreeModel.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {
// The tests address cells by position in this list: 1 is the path, 2 the macro and 3 the device.
const QStringList kHeaders = {"Task #", "File Path", "Task Macro", "Device", "File Size", "Date Modified",
                              "Date Uploaded"};
const QStringList kDevices = {"Choose Device", "0: ZYN21", "1: ZYN5"};

// sendEvent delivers at once, so the caller can check right after it whether the editor closed.
void Leave(QWidget* w) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w, &leave);
}

// What a user's pick in the open list does: the list's current entry
// taken with Return.
void Pick(InstantPopupCmBx* box, int row) {
  // The list opens and closes through events, so both states are waited for; a key sent before the
  // list is visible could miss it.
  box->showPopup();
  QTRY_VERIFY_WITH_TIMEOUT(box->view()->isVisible(), zyntest::kHungMs);
  box->view()->setCurrentIndex(box->model()->index(row, 0));
  QTest::keyClick(box->view(), Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(box->isPopupHidden(), zyntest::kHungMs);
}
} // namespace

// init builds a new window with a view, one task row and the three delegates for each test. The
// window owns the view and the line edit as its children, and the raw pointers are set anew each
// time.
class TaskDelegatesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> m_Store;
  std::unique_ptr<QTemporaryDir> m_Files;
  std::unique_ptr<QWidget> m_Window;
  QTreeView* m_View = nullptr;
  QLineEdit* m_Elsewhere = nullptr;
  TreeModel* m_Model = nullptr;
  DeviceListDelegate* m_Devices = nullptr;
  ArgMacroDelegate* m_Macros = nullptr;
  RecentFilesDelegate* m_Paths = nullptr;

  // Makes an empty file in the test's own folder and gives its full path.
  QString File(const QString& name) {
    const QString path = m_Files->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
      qFatal("cannot make %s", qPrintable(path));
    return path;
  }

  // Goes through the view, so the column's own delegate makes the editor and the view opens and
  // closes it as it would for a user. A missing editor ends the program, since the callers go on
  // to use the result.
  QWidget* Open(int column) {
    const QModelIndex cell = m_Model->index(0, column);
    m_View->setCurrentIndex(cell);
    m_View->edit(cell);
    QWidget* editor = m_View->indexWidget(cell);
    if (editor == nullptr)
      qFatal("no editor in column %d", column);
    return editor;
  }
  // The view forgets an editor's widget when it closes, so a null widget means closed.
  bool IsOpen(int column) const { return m_View->indexWidget(m_Model->index(0, column)) != nullptr; }
  QModelIndex Cell(int column) const { return m_Model->index(0, column); }

private slots:
  void initTestCase() { InitZynUpdaterGuiResources(); }

  void init() {
    m_Store.reset(new QTemporaryDir);
    m_Files.reset(new QTemporaryDir);
    // Set before the first settings object, so that the recent paths below land in the temporary
    // folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_Store->path());
    {
      // Lives in a block of its own: its end writes the two recent paths out before the delegates
      // are made.
      ProgramSettings settings;
      settings.beginGroup(QStringLiteral("RecentFiles"));
      settings.setValue(QStringLiteral("RecentMCSPaths"),
                        QStringList{m_Files->filePath("recent-a.mcs"), m_Files->filePath("recent-b.mcs")});
    }
    m_Window.reset(new QWidget);
    auto* layout = new QVBoxLayout(m_Window.get());
    m_View = new QTreeView(m_Window.get());
    m_Elsewhere = new QLineEdit(m_Window.get());
    layout->addWidget(m_View);
    layout->addWidget(m_Elsewhere);
    m_Model = new TreeModel(kHeaders, QString(), m_View);
    m_View->setModel(m_Model);
    m_Devices = new DeviceListDelegate(m_View);
    m_Macros = new ArgMacroDelegate(m_View);
    m_Paths = new RecentFilesDelegate(m_View);
    m_View->setItemDelegateForColumn(1, m_Paths);
    m_View->setItemDelegateForColumn(2, m_Macros);
    m_View->setItemDelegateForColumn(3, m_Devices);
    // Only the device delegate is told to close on mouse leave; the tests of the other two rely on
    // their editors staying open.
    m_Devices->setCloseOnMouseLeave(true);
    // The single row 0 that Open, IsOpen and Cell work on.
    m_Model->AppendRows({File("task.mcs")});
    m_Window->resize(900, 300);
    m_Window->show();
    // Keyboard focus needs an active window, and several tests type into an editor or move the
    // focus away from it.
    QApplication::setActiveWindow(m_Window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_Window.get()));
  }
  // Takes the view and its open editors along; the two folders stay until the next init replaces
  // them.
  void cleanup() { m_Window.reset(); }

  void DeviceEditorShowsTheCellAndWritesPicks() {
    m_Model->UpdateDeviceList(kDevices);
    // This text is not in kDevices, so the box must show the cell's own text although its current
    // index is 0.
    m_Model->setData(Cell(3), QStringLiteral("Please Refresh"), Qt::DisplayRole);
    auto* editor = qobject_cast<DeviceListDelegateWidget*>(Open(3));
    QVERIFY(editor != nullptr);
    InstantPopupCmBx* box = editor->comboBox();
    QCOMPARE(box->currentText(), QStringLiteral("Please Refresh"));
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->currentIndex(), 0);
    QVERIFY(box->lineEdit()->isReadOnly());

    QSignalSpy changed(m_Model, &TreeModel::dataChanged);
    Pick(box, 0); // the entry already current: nothing to write
    QCOMPARE(changed.count(), 0);
    Pick(box, 2);
    QCOMPARE(Cell(3).data().toString(), QStringLiteral("1: ZYN5"));
    // The cell displays the device's name but holds its position in the list for editing: entry 2
    // of kDevices.
    QCOMPARE(Cell(3).data(Qt::EditRole).toInt(), 2);
    // Two picks, one change: the first pick wrote nothing and the second wrote once.
    QCOMPARE(changed.count(), 1);
    QVERIFY(IsOpen(3));

    QSignalSpy refresh(m_Model, &TreeModel::updateDeviceListRequest);
    editor->refreshButton()->click();
    QCOMPARE(refresh.count(), 1);
  }

  void DeviceEditorFollowsANewListWithoutWriting() {
    m_Model->UpdateDeviceList(kDevices);
    auto* editor = qobject_cast<DeviceListDelegateWidget*>(Open(3));
    // Starts after the first list was set, so only what the second list causes is counted.
    QSignalSpy changed(m_Model, &TreeModel::dataChanged);
    m_Model->UpdateDeviceList({"Choose Device", "3: ZYN6"});
    QCOMPARE(editor->comboBox()->currentText(), QStringLiteral("3: ZYN6"));
    QCOMPARE(editor->comboBox()->count(), 2);
    // A second change would mean that the editor had written its new current entry back into the
    // cell.
    QCOMPARE(changed.count(), 1); // the model's own update of the column
  }

  // The pointer also leaves the editor on its way into the open list, so in that case the editor
  // has to stay.
  void DeviceEditorClosesWhenThePointerLeaves_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("closed");
    QTest::newRow("untouched") << "" << true;
    QTest::newRow("after a pick") << "pick" << true;
    QTest::newRow("list open") << "open" << false;
  }
  void DeviceEditorClosesWhenThePointerLeaves() {
    QFETCH(QString, before);
    QFETCH(bool, closed);
    m_Model->UpdateDeviceList(kDevices);
    auto* editor = qobject_cast<DeviceListDelegateWidget*>(Open(3));
    if (before == "pick")
      Pick(editor->comboBox(), 1);
    if (before == "open")
      editor->comboBox()->showPopup();
    Leave(editor);
    QCOMPARE(!IsOpen(3), closed);
    // The list is still up in this case and is closed before cleanup destroys the window.
    if (!closed)
      editor->comboBox()->hidePopup();
  }

  void MacroEditorOnAnUnchosenMacro() {
    auto* box = qobject_cast<InstantPopupCmBx*>(Open(2));
    QVERIFY(box != nullptr);
    QVERIFY(box->lineEdit()->isReadOnly());
    QCOMPARE(box->currentText(), QStringLiteral("Choose Macro"));
    QCOMPARE(box->count(), 15);
    // The command behind a macro's name is given as the entry's tool tip.
    QCOMPARE(box->itemData(8, Qt::ToolTipRole).toString(), QStringLiteral("ZYNUpdater eupo %dv:1 \"%fp\""));
    Leave(box); // the macro editor stays on mouse leave
    QVERIFY(IsOpen(2));
  }

  // The cell displays the macro's name and keeps the command template as its edit value. A named
  // macro leaves the box's text read-only, unlike the custom entry.
  void MacroEditorTakesANamedMacro() {
    auto* box = qobject_cast<InstantPopupCmBx*>(Open(2));
    Pick(box, 10);
    QVERIFY(box->lineEdit()->isReadOnly());
    QCOMPARE(Cell(2).data().toString(), QStringLiteral("Update V5 ALG"));
    QCOMPARE(Cell(2).data(Qt::EditRole).toString(), QStringLiteral("ZYNUpdater eu %dv:1 \"%fp\""));
  }

  void MacroEditorCustomCommand() {
    auto* box = qobject_cast<InstantPopupCmBx*>(Open(2));
    // Entry 0 is the custom command: picking it empties the text and the cell and opens the box
    // for typing.
    Pick(box, 0);
    QVERIFY(!box->lineEdit()->isReadOnly());
    QCOMPARE(box->currentText(), QString());
    QCOMPARE(box->lineEdit()->placeholderText(), QStringLiteral("Enter custom cmd..."));
    QCOMPARE(Cell(2).data().toString(), QString());

    box->lineEdit()->setFocus();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("ZYN"));
    // The typed text reaches the cell while the editor is still open, before anything is
    // committed.
    QCOMPARE(Cell(2).data().toString(), QStringLiteral("ZYN"));
    QTest::keyClicks(box->lineEdit(), QStringLiteral("Updater -l"));
    QCOMPARE(Cell(2).data().toString(), QStringLiteral("ZYNUpdater -l"));

    m_View->setCurrentIndex(m_Model->index(0, 0)); // the view commits and closes the editor
    QVERIFY(!IsOpen(2));
    QCOMPARE(Cell(2).data().toString(), QStringLiteral("ZYNUpdater -l"));
    // Once committed, the command is listed as entry 1, right behind the custom entry, with
    // "Custom Cmd" in place of a template.
    QCOMPARE(m_Model->MacroNames().at(1), QStringLiteral("ZYNUpdater -l"));
    QCOMPARE(m_Model->MacroTemplates().at(1), QStringLiteral("Custom Cmd"));

    auto* again = qobject_cast<InstantPopupCmBx*>(Open(2));
    QCOMPARE(again->itemText(1), QStringLiteral("ZYNUpdater -l"));
    QVERIFY(again->lineEdit()->isReadOnly()); // a listed name, shown as picked
  }

  void FileEditorPicksARecentPath() {
    auto* editor = qobject_cast<RecentFilesDelegateWidget*>(Open(1));
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->comboBox()->count(), 2);
    // The task's own path is shown although it is not among the two recent ones in the list.
    QCOMPARE(editor->comboBox()->currentText(), QDir::toNativeSeparators(m_Files->filePath("task.mcs")));
    Pick(editor->comboBox(), 1);
    QCOMPARE(Cell(1).data().toString(), QDir::toNativeSeparators(m_Files->filePath("recent-b.mcs")));
    // As with the other columns the two roles differ: the full path is displayed, the bare file
    // name is the edit value.
    QCOMPARE(Cell(1).data(Qt::EditRole).toString(), QStringLiteral("recent-b.mcs"));
    Leave(editor); // no closing on mouse leave
    QVERIFY(IsOpen(1));
    // Losing the focus, not the mouse, is what closes this editor.
    m_Elsewhere->setFocus(); // a click elsewhere with the list closed
    QVERIFY(!IsOpen(1));
  }

  void FileEditorBrowse_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("chosen") << false;
  }
  // The dialog takes the focus from the editor, which would otherwise close it as in
  // FileEditorPicksARecentPath; both outcomes check that it survives.
  void FileEditorBrowse() {
    QFETCH(bool, cancel);
    const QString before = Cell(1).data().toString();
    const QString chosen = File("chosen.mcs");
    auto* editor = qobject_cast<RecentFilesDelegateWidget*>(Open(1));
    editor->comboBox()->setFocus();
    DialogWatcher watcher;
    // Only the "chosen" case gives the watcher a file to answer with.
    if (!cancel)
      watcher.m_Files << QStringList{chosen};
    editor->browseButton()->click();
    QCOMPARE(watcher.m_Titles, QStringList{"Open Firmware File"});
    QVERIFY(IsOpen(1)); // not closed while the dialog had the focus
    if (cancel) {
      QCOMPARE(Cell(1).data().toString(), before);
      // The window remembers its focus widget even while inactive, so this can be checked first;
      // hasFocus below needs the window active again.
      QCOMPARE(m_Window->focusWidget(), editor->comboBox());
      QApplication::setActiveWindow(m_Window.get()); // the test platform does not restore it
      QTRY_VERIFY_WITH_TIMEOUT(editor->comboBox()->hasFocus(), zyntest::kHungMs);
      QVERIFY(IsOpen(1));
    } else {
      QCOMPARE(Cell(1).data().toString(), QDir::toNativeSeparators(chosen));
      QCOMPARE(Cell(1).data(Qt::EditRole).toString(), QStringLiteral("chosen.mcs"));
    }
  }

  void OtherColumnsGetTheStandardEditor() {
    QStyleOptionViewItem option;
    const QModelIndex number = m_Model->index(0, 0);
    QItemDelegate* delegates[] = {m_Devices, m_Macros, m_Paths};
    for (QItemDelegate* delegate : delegates) {
      // Asks each delegate directly, since in the view column 0 has none of them. The task number
      // is an integer, for which Qt's standard editor is a spin box.
      std::unique_ptr<QWidget> editor(delegate->createEditor(m_View->viewport(), option, number));
      QVERIFY(qobject_cast<QSpinBox*>(editor.get()) != nullptr);
    }
  }
};

QTEST_MAIN(TaskDelegatesTest)
#include "task_delegates_test.moc"

// The folder box with its tree drop-down and the file model beneath it:
// swallowed close requests, typed paths, focus, branch arrows, full-path
// display and the check features.
#include "shell/FileSystemModel.h"
#include "shell/TreeComboBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {
// Upper limit for the polling checks. They go on as soon as their condition holds, so only a
// failing test waits this long.
constexpr int kWaitMs = 30000;
}

// Every test gets its own folder tree from init(), removed again by cleanup(). In it "a" holds a
// subfolder and two files, "b" a single file and "empty" nothing. The row counts and branch arrows
// expected below depend on this.
class TreeComboBoxTest : public QObject {
  Q_OBJECT
  QTemporaryDir* m_Dir = nullptr;
  QString path(const QString& name) const { return m_Dir->filePath(name); }
  void touch(const QString& name) {
    QFile f(path(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  // Waits until the model has listed the folder.
  void loaded(FileSystemModel& model, const QString& folder, int rows) {
    // QFileSystemModel reads folders on another thread and adds the rows through the event loop,
    // so the count is polled. A timeout marks the test as failed but returns only from this
    // helper.
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(model.index(folder)), rows, kWaitMs);
  }

private slots:
  void init() {
    m_Dir = new QTemporaryDir();
    QVERIFY(m_Dir->isValid());
    QDir(m_Dir->path()).mkpath("a/sub");
    QDir(m_Dir->path()).mkpath("b");
    QDir(m_Dir->path()).mkpath("empty");
    touch("a/one.mcs");
    touch("a/two.txt");
    touch("b/three.zip");
  }
  // Deleting the QTemporaryDir also removes the folder with everything in it.
  void cleanup() { delete m_Dir; }

  void flagsDecideCheckable_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("fileCheckable");
    QTest::newRow("16") << 16 << true;
    QTest::newRow("0") << 0 << false;
  }
  void flagsDecideCheckable() {
    QFETCH(int, flags);
    QFETCH(bool, fileCheckable);
    FileSystemModel model(nullptr, flags);
    model.setRootPath(path("a"));
    loaded(model, path("a"), 3);
    const QModelIndex file = model.index(path("a/one.mcs"));
    QCOMPARE(bool(model.flags(file) & Qt::ItemIsUserCheckable), fileCheckable);
    // Folders, and columns other than the first, stay without a check box whatever the flags are.
    QVERIFY(!(model.flags(model.index(path("a/sub"))) & Qt::ItemIsUserCheckable));
    QVERIFY(!(model.flags(model.index(path("a/one.mcs")).sibling(file.row(), 1)) & Qt::ItemIsUserCheckable));
    QSignalSpy changed(&model, &FileSystemModel::CheckStateChanged);
    // The return value tells whether the change was taken. A refused one leaves the count at 0 and
    // sends no signal.
    QCOMPARE(model.setData(file, int(Qt::Checked), Qt::CheckStateRole), fileCheckable);
    QCOMPARE(model.checkedPathCount(), fileCheckable ? 1 : 0);
    QCOMPARE(changed.size(), fileCheckable ? 1 : 0);
    // Counts the two files of "a" but not its subfolder.
    QCOMPARE(model.UpdateCurrentFolderFileSet(), fileCheckable ? 2 : 0);
  }

  void checkFeatures() {
    FileSystemModel model(nullptr, 16);
    model.setRootPath(path("b"));
    loaded(model, path("b"), 1);
    // Called once the listing is there, so that the set CheckAll is to work on holds the folder's
    // file.
    model.UpdateCurrentFolderFileSet();
    model.CheckAll();
    QCOMPARE(model.checkedPathCount(), 1);
    model.setRootPath(path("a"));
    loaded(model, path("a"), 3);
    QCOMPARE(model.UpdateCurrentFolderFileSet(), 2);
    QSignalSpy changed(&model, &FileSystemModel::CheckStateChanged);
    QVERIFY(model.setData(model.index(path("a/one.mcs")), int(Qt::Checked), Qt::CheckStateRole));
    // Checks survive a change of folder, and the signal carries the whole set of checked paths,
    // not just the one that changed.
    QCOMPARE(changed.last().at(0).value<QSet<QString>>(), (QSet<QString>{path("b/three.zip"), path("a/one.mcs")}));
    QCOMPARE(model.checkedInCurrentFolder(), 1);
    model.CheckAll();
    // Both files of "a" and the one still checked in "b". CheckNone below clears only the current
    // folder, so the file in "b" remains.
    QCOMPARE(model.checkedPathCount(), 3);
    model.CheckNone();
    QCOMPARE(changed.last().at(0).value<QSet<QString>>(), QSet<QString>{path("b/three.zip")});
    const int emitted = changed.size();
    // Replaces the whole set, here with paths that do not exist, and sends no signal.
    model.SyncPathList({path("x"), path("y")});
    QCOMPARE(model.checkedPathCount(), 2);
    QCOMPARE(changed.size(), emitted);
    model.uncheckPaths({path("x")});
    // An empty list still sends a signal, so this call and the one before it add two.
    model.checkPaths({});
    QCOMPARE(model.checkedPathCount(), 1);
    QCOMPARE(changed.size(), emitted + 2);
  }

  void branchArrowsAndFullPaths() {
    FileSystemModel model(nullptr, 0);
    // Files are filtered out, so "b", which holds nothing but a file, must count as having no
    // children and get no branch arrow.
    model.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model.setRootPath(m_Dir->path());
    loaded(model, m_Dir->path(), 3);
    QVERIFY(model.hasChildren(QModelIndex()));
    QVERIFY(model.hasChildren(model.index(path("a"))));
    QVERIFY(!model.hasChildren(model.index(path("b"))));
    QVERIFY(!model.hasChildren(model.index(path("empty"))));
    const QModelIndex a = model.index(path("a"));
    QCOMPARE(model.data(a).toString(), QStringLiteral("a"));
    model.setShowFullPath(true);
    QCOMPARE(model.data(a).toString(), QDir::toNativeSeparators(path("a")));
    QCOMPARE(model.data(model.index("/")).toString(), QString());
  }

  void dropDownAndTypedPaths() {
    FileSystemModel model(nullptr, 0);
    model.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model.setRootPath(m_Dir->path());
    loaded(model, m_Dir->path(), 3);
    TreeComboBox box;
    box.setEditable(true);
    auto* tree = new QTreeView;
    tree->setHeaderHidden(true);
    box.setModel(&model);
    box.setTreeView(tree);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    tree->setCurrentIndex(model.index(path("a")));
    box.setRootModelIndex(model.index(m_Dir->path()));
    model.setShowFullPath(true);
    box.showPopup();
    QTRY_VERIFY_WITH_TIMEOUT(tree->isVisible(), kWaitMs);
    // Full paths were switched on before the list opened, yet the open list shows bare names, as
    // the tree already shows where a folder lies.
    QVERIFY(!box.model()->data(model.index(path("a"))).toString().contains('/'));

    // A press left of the name (the arrow) swallows one close request.
    const QRect name = tree->visualRect(model.index(path("a")));
    // Makes sure that the point two pixels left of the name, pressed next, still lies inside the
    // viewport.
    QVERIFY(name.left() > 2);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, QPoint(name.left() - 2, name.center().y()));
    box.hidePopup();
    QVERIFY(tree->isVisible());
    box.hidePopup();
    QTRY_VERIFY_WITH_TIMEOUT(!tree->isVisible(), kWaitMs);
    box.showPopup();
    QTRY_VERIFY_WITH_TIMEOUT(tree->isVisible(), kWaitMs);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, name.center());
    // A press on the name itself leaves closing allowed, so the first request closes the list,
    // where after a press on the arrow it took two.
    QVERIFY(box.m_HidePopupAllowed);
    box.hidePopup();
    QTRY_VERIFY_WITH_TIMEOUT(!tree->isVisible(), kWaitMs);

    QSignalSpy activated(&box, QOverload<int>::of(&QComboBox::activated));
    tree->setCurrentIndex(model.index(path("a")));
    box.setEditText(path("b"));
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(activated.size(), 1);
    // The index is 0 although another folder was chosen, so a listener has to take the folder from
    // the tree's current index.
    QCOMPARE(activated.at(0).at(0).toInt(), 0);
    QCOMPARE(model.filePath(tree->currentIndex()), path("b"));
    box.setEditText(path("nothing/here"));
    QTest::keyClick(&box, Qt::Key_Return);
    // A path that does not exist sends no signal, and the text goes back to the last folder that
    // was accepted.
    QCOMPARE(activated.size(), 1);
    QCOMPARE(box.currentText(), QDir::toNativeSeparators(path("b")));
    QTest::keyClick(&box, Qt::Key_Enter);
  }

  void focusSelectsTheText() {
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* box = new TreeComboBox(&window);
    box->setEditable(true);
    box->move(0, 40);
    box->setEditText("/some/path");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus starts elsewhere and any selection is cleared, so the selection found below can only
    // come from the box gaining focus.
    other->setFocus();
    box->lineEdit()->deselect();
    box->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE_WITH_TIMEOUT(box->lineEdit()->selectedText(), QStringLiteral("/some/path"), kWaitMs);
    // With the whole text selected, the first key replaces it instead of adding to it.
    QTest::keyClicks(box, "x");
    QCOMPARE(box->currentText(), QStringLiteral("x"));
  }
};

QTEST_MAIN(TreeComboBoxTest)
#include "folder_box_test.moc"

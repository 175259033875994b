// The firmware task list: the recent tasks from the settings, file rows
// and their size limit, numbering and colours, the device list, drags
// inside the view and drops from outside, and the command macros. Also
// replays the drag-data fuzz target's seeds.
#include <Resources.h>
#include <shell/ProgramSettings.h>
#include <updater/TaskDragData.h>
#include <updater/TreeItem.h>
#include <updater/TreeModel.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>
#include <QtTest>

#include <memory>

// Declared by hand because the fuzz target has no header here. The C linkage must match the
// definition, or the test does not link. DragDataReaderSeeds calls it as an ordinary function.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
// The tests reach cells by column number: 1 is the path, 2 the macro, 3 the device, 4 the size, 5
// the modification date and 6 the upload date. Changing this order, or the count of seven, breaks
// those indexes and the column count expected from the drag data.
const QStringList kHeaders = {"Task #", "File Path", "Task Macro", "Device", "File Size", "Date Modified",
                              "Date Uploaded"};
// The position ties each key to a list in WriteRecent and to a model column one higher: key 0
// fills column 1, key 5 fills column 6.
const char* const kRecentKeys[] = {"RecentMCSPaths", "RecentMacros",   "RecentDevices",
                                   "RecentFileSize", "RecentFileDate", "RecentFileUploadDate"};
} // namespace

// Qt Test runs init before and cleanup after each test function and each of its data rows, so no
// test sees the files, settings or model of another. A slot ending in _data fills the table for
// the slot of the same name.
class TaskModelTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> m_Store;
  // Replaced in init, which deletes the old directory with its files, so tests can reuse names
  // such as task0.mcs.
  std::unique_ptr<QTemporaryDir> m_Files;
  std::unique_ptr<QTreeView> m_View;

  // Call WriteRecent first if the test needs recent tasks, because the model picks them up while
  // it is being built. A second call replaces the view, so a test that needs two models at once
  // builds the other one with its own view, as ForeignDragDataIsNoMove does.
  TreeModel* NewModel() {
    m_View.reset(new QTreeView);
    auto* model = new TreeModel(kHeaders, QString(), m_View.get());
    m_View->setModel(model);
    return model;
  }

  // Opening with WriteOnly truncates, so a repeated name gives a fresh file of the new size. A
  // failure aborts the whole run through qFatal, since the helper returns a path and has no other
  // way to report it.
  QString File(const QString& name, qint64 size = 16) {
    const QString path = m_Files->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(size)) // sparse: no blocks written
      qFatal("cannot make %s", qPrintable(path));
    return path;
  }

  // Adds the files one at a time so the row order is known.
  QStringList AddTasks(TreeModel* model, int count, const QString& stem = QStringLiteral("task")) {
    QStringList names;
    for (int i = 0; i < count; ++i) {
      const QString name = QStringLiteral("%1%2.mcs").arg(stem).arg(i);
      // A QSet has no defined iteration order. Passing one path per call is what makes row i hold
      // the file numbered i.
      QSet<QString> one{File(name)};
      model->AppendRow(one);
      names << name;
    }
    return names;
  }

  // Reads column 1 with the edit role, which gives the bare file name, whereas the display role
  // gives the full path. Expected lists therefore need no temporary directory in them.
  static QStringList TaskNames(TreeModel* model) {
    QStringList names;
    // The last top-level row is Recent File Tasks, not a task, hence the minus one.
    for (int row = 0; row < model->rowCount() - 1; ++row)
      names << model->index(row, 1).data(Qt::EditRole).toString();
    return names;
  }

  // Takes the lists in the order of kRecentKeys, at most six of them. Passing fewer leaves the
  // remaining keys unset: {{"/fw/r0.mcs"}} stores a path and nothing else.
  static void WriteRecent(const QList<QStringList>& lists) {
    ProgramSettings settings;
    settings.beginGroup(QStringLiteral("RecentFiles"));
    for (int i = 0; i < lists.size(); ++i)
      settings.setValue(QLatin1String(kRecentKeys[i]), lists.at(i));
  }

  // Adds the cells in the order the caller names the rows, because that order decides how moved
  // rows are arranged. Rows {1, 0} give the seven cells of row 1 and then those of row 0. The
  // caller owns the returned object, so the tests put it in a unique_ptr.
  static QMimeData* DragOf(TreeModel* model, const QList<int>& rows) {
    QModelIndexList indexes;
    for (int row : rows)
      for (int column = 0; column < model->columnCount(); ++column)
        indexes << model->index(row, column);
    return model->mimeData(indexes);
  }

private slots:
  void initTestCase() {
    InitZynUpdaterGuiResources();
    // Default-constructed QLocale objects now use the C locale, so texts like 476.8 MB keep their
    // decimal point whatever the language of the machine.
    QLocale::setDefault(QLocale::c());
  }
  void init() {
    m_Store.reset(new QTemporaryDir);
    m_Files.reset(new QTemporaryDir);
    // Affects only QSettings objects created later, so it has to run before a test writes settings
    // or builds a model. Where native settings are files, this keeps the user's own settings out
    // of the tests.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_Store->path());
  }
  // Destroys the view while the temporary directories still exist; the next init replaces them.
  void cleanup() { m_View.reset(); }

  void FreshStoreGivesOnlyTheRecentRow() {
    TreeModel* model = NewModel();
    QCOMPARE(model->objectName(), QStringLiteral("Custom Tree Model"));
    QCOMPARE(model->rowCount(), 1);
    const QModelIndex recent = model->index(0, 1);
    QCOMPARE(recent.data().toString(), QStringLiteral("Recent File Tasks"));
    // The recent row has no macro of its own, so the cell gives an invalid QVariant and not an
    // empty string.
    QCOMPARE(model->index(0, 2).data(), QVariant());
    QCOMPARE(recent.data(Qt::BackgroundRole).value<QColor>(), QColor(QStringLiteral("gainsboro")));
    QVERIFY(!(model->flags(recent) & Qt::ItemIsSelectable));
    // With no task to remove, ClearItems must stay silent. ClearingKeepsTheRecentTasks covers the
    // other case, where three tasks go and one signal comes.
    QSignalSpy changed(model, &TreeModel::modelChanged);
    model->ClearItems();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!model->removeRows(0, 1)); // only the model's own operations remove
  }

  // Seven entries per key go in and six come out, both in the model and in the settings. Entry i
  // of key k reads /fw/k-i.mcs, so a wrong cell shows at once which list and position it came
  // from.
  void RecentTasksAreTrimmedToSixAndWrittenBack() {
    QList<QStringList> lists;
    for (int key = 0; key < 6; ++key) {
      QStringList list;
      for (int i = 0; i < 7; ++i)
        list << QStringLiteral("/fw/%1-%2.mcs").arg(key).arg(i);
      lists << list;
    }
    // Two macros and one device for six tasks: the lists need not be equally long. The second name
    // is not in the macro table, which must give an empty command without losing the row.
    lists[1] = QStringList{"Update V5 ALG", "Unknown macro"};
    lists[2] = QStringList{"ZYN21 #0"};
    WriteRecent(lists);
    TreeModel* model = NewModel();
    // The recent row comes last, and the recent tasks are its children, so the cells below are
    // looked up with it as the parent.
    const QModelIndex recent = model->index(model->rowCount() - 1, 0);
    QCOMPARE(model->rowCount(recent), 6);
    QCOMPARE(model->index(0, 1, recent).data().toString(), QStringLiteral("/fw/0-0.mcs"));
    QCOMPARE(model->index(0, 1, recent).data(Qt::EditRole).toString(), QStringLiteral("0-0.mcs"));
    // The settings hold the macro's name. The edit role gives the command template found for that
    // name.
    QCOMPARE(model->index(0, 2, recent).data(Qt::EditRole).toString(),
             QStringLiteral("ZYNUpdater eu %dv:1 \"%fp\""));
    QCOMPARE(model->index(1, 2, recent).data(Qt::EditRole).toString(), QString());
    QCOMPARE(model->index(0, 3, recent).data().toString(), QStringLiteral("ZYN21 #0"));
    QCOMPARE(model->index(1, 3, recent).data(), QVariant()); // shorter list: empty cell
    // The macro list ends after two entries, so the third task has an empty cell here.
    QCOMPARE(model->index(2, 2, recent).data(), QVariant());
    // Key 5 holds the upload dates and feeds column 6; row 5 is the sixth and last entry kept.
    QCOMPARE(model->index(5, 6, recent).data().toString(), QStringLiteral("/fw/5-5.mcs"));

    // Read back after the model was built: loading alone has already stored the trimmed lists.
    ProgramSettings settings;
    settings.beginGroup(QStringLiteral("RecentFiles"));
    QCOMPARE(settings.value(QStringLiteral("RecentMCSPaths")).toStringList().size(), 6);
    QCOMPARE(settings.value(QStringLiteral("RecentFileUploadDate")).toStringList().size(), 6);
    // A short list keeps its length and is not padded to six.
    QCOMPARE(settings.value(QStringLiteral("RecentDevices")).toStringList().size(), 1);
  }

  // The limit is exclusive: 499999999 bytes are accepted and 500000000 are not. It counts decimal
  // bytes while the text divides by 1024 twice, and 500000000 / 1048576 = 476.8, hence the
  // odd-looking size in the message.
  void SizeLimitAndRepeatedPaths() {
    TreeModel* model = NewModel();
    QSignalSpy counted(model, &TreeModel::ItemCountUpdated);
    QSignalSpy skipped(model, &TreeModel::OversizedFilesSkipped);
    QSet<QString> below{File("below.mcs", 499999999)};
    model->AppendRow(below);
    QCOMPARE(model->rowCount(), 2);
    const QString atLimit = File("limit.mcs", 500000000);
    QSet<QString> limit{atLimit};
    model->AppendRow(limit);
    QCOMPARE(model->rowCount(), 2);
    // The count is announced for the refused file too: two AppendRow calls, two signals.
    QCOMPARE(counted.count(), 2);
    QCOMPARE(skipped.count(), 1);
    // The signal carries one ready-made line per skipped file, with the path, the size and a
    // closing newline.
    QCOMPARE(skipped.at(0).at(0).toStringList(), QStringList{atLimit + " - 476.8 MB\n"});

    // A path that is already listed gives a second row; the model does not merge repeats.
    model->AppendRows({m_Files->filePath("below.mcs")});
    QCOMPARE(TaskNames(model), (QStringList{"below.mcs", "below.mcs"}));
    QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("Choose Macro"));
    // Device text of a row added before UpdateDeviceList has been called.
    QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("Please Refresh"));
    QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("476.8 MB"));
  }

  void SizeFollowsTheFileAndItsDisappearance() {
    TreeModel* model = NewModel();
    AddTasks(model, 1);
    const QString path = m_Files->filePath("task0.mcs");
    // 3 << 30 is 3221225472 bytes, too large for an int, hence the LL. It is also far over the
    // limit for adding a file, but that limit is applied on adding, so the existing row stays and
    // shows the new size.
    QVERIFY(QFile(path).resize(3LL << 30));
    QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("3.00 GB"));
    QCOMPARE(model->index(0, 4).data(Qt::EditRole).toLongLong(), 3LL << 30);
    QVERIFY(model->index(0, 5).data().canConvert<QDateTime>());
    QVERIFY(QFile::remove(path));
    // Nothing told the model that the file is gone: the cells look at the disk when they are
    // asked. The size falls to zero and the date cell carries the message.
    QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("0 bytes"));
    QCOMPARE(model->index(0, 5).data().toString(), QStringLiteral("File Not Found!"));
  }

  // Kilobytes are cut, not rounded: 1048575 / 1024 is 1023.999 and reads 1023 KB. The decimals
  // grow with the unit: none for KB, one for MB, two for GB, three for TB. The cases sit on both
  // sides of the unit borders.
  void FileSizeTexts() {
    const QList<QPair<qint64, QString>> cases = {
        {0, "0 bytes"},          {1023, "1023 bytes"},         {1024, "1 KB"},
        {1048575, "1023 KB"},    {1048576, "1.0 MB"},          {(1LL << 30) + (1LL << 29), "1.50 GB"},
        {1LL << 40, "1.000 TB"},
    };
    for (const auto& c : cases)
      QCOMPARE(TreeModel::FileSizeText(c.first), c.second);
  }

  void NumberingAndColours() {
    WriteRecent({{"/fw/r0.mcs", "/fw/r1.mcs"}});
    TreeModel* model = NewModel();
    AddTasks(model, 3);
    // Three tasks occupy rows 0 to 2, so the recent row is row 3.
    const QModelIndex recent = model->index(3, 0);
    // Pre-order: the tasks, the recent row, then its children. The edit role of column 0 numbers
    // the rows 1 to 6 along this walk, and the colour follows the same position.
    const QModelIndexList order = {model->index(0, 0), model->index(1, 0), model->index(2, 0), recent,
                                   model->index(0, 0, recent), model->index(1, 0, recent)};
    const QStringList colours = {"Red", "Lime", "Blue", "Cyan", "Magenta", "Gray"};
    for (int i = 0; i < order.size(); ++i) {
      QCOMPARE(order.at(i).data(Qt::EditRole).toInt(), i + 1);
      QCOMPARE(model->itemAt(order.at(i))->colorName(), colours.at(i));
    }
    // The display role counts differently from the edit role. Tasks show their row plus one.
    QCOMPARE(model->index(0, 0).data().toInt(), 1);
    QCOMPARE(model->index(2, 0).data().toInt(), 3);
    // Recent tasks count backwards: of two, the first shows 2 and the last shows 1.
    QCOMPARE(model->index(0, 0, recent).data().toInt(), 2);
    QCOMPARE(model->index(1, 0, recent).data().toInt(), 1);
    QVERIFY(!model->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  }

  // With 126 colours and 126 tasks, the recent row is number 127 in pre-order and takes the first
  // colour again. Adding or removing a colour name changes the loop bound and all the numbers
  // below.
  void ColoursWrapAfterTheList() {
    TreeModel* model = NewModel();
    QCOMPARE(TreeModel::ColorNames().size(), 126);
    QStringList paths;
    for (int i = 0; i < 126; ++i)
      paths << File(QStringLiteral("c%1.mcs").arg(i));
    model->AppendRows(paths);
    QCOMPARE(model->rowCount(), 127);
    QCOMPARE(model->itemAt(model->index(126, 0))->colorName(), QStringLiteral("Red")); // 127th in pre-order
    // Row 125 is the 126th and takes the last name in the list, just before the wrap.
    QCOMPARE(model->itemAt(model->index(125, 0))->colorName(), QStringLiteral("mynewsupercolorfularray"));
  }

  // The column shown is the text in rows that exist when the list arrives, edit is the index of
  // the chosen entry, and newRow is the text in a row added afterwards.
  void DeviceLists_data() {
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("newRow");
    QTest::newRow("none found") << QStringList{"No Device Found"} << "No Device Found" << 0 << "Please Refresh";
    // A single real device is chosen for the existing rows. Its index is 1 because entry 0 is the
    // Choose Device prompt. A row added later still starts at the prompt.
    QTest::newRow("one device") << QStringList{"Choose Device", "0: ZYN21"} << "0: ZYN21" << 1 << "Choose Device";
    // With two devices the choice is left to the user, so the rows stay at entry 0.
    QTest::newRow("two devices") << QStringList{"Choose Device", "0: ZYN21", "1: ZYN5"} << "Choose Device" << 0
                                 << "Choose Device";
  }
  void DeviceLists() {
    QFETCH(QStringList, devices);
    QFETCH(QString, shown);
    QFETCH(int, edit);
    QFETCH(QString, newRow);
    TreeModel* model = NewModel();
    AddTasks(model, 2);
    // Both spies start after AddTasks, so they count the signals of UpdateDeviceList alone.
    QSignalSpy updated(model, &TreeModel::DeviceListUpdated);
    QSignalSpy changed(model, &TreeModel::dataChanged);
    model->UpdateDeviceList(devices);
    for (int row = 0; row < 2; ++row) {
      QCOMPARE(model->index(row, 3).data().toString(), shown);
      QCOMPARE(model->index(row, 3).data(Qt::EditRole).toInt(), edit);
    }
    // One dataChanged has to cover both rows; a signal per row would give 2.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).toStringList(), devices);
    QCOMPARE(model->DeviceList(), devices);
    AddTasks(model, 1, QStringLiteral("later"));
    QCOMPARE(model->index(2, 3).data().toString(), newRow);
  }

  void MovingRowsInsideTheView() {
    TreeModel* model = NewModel();
    AddTasks(model, 5);
    std::unique_ptr<QMimeData> inOrder(DragOf(model, {0, 1}));
    // Row -1 with a valid parent is how Qt reports a drop onto an item. The dragged rows land
    // above that item: task0 and task1 go in front of task3, which leaves task2 first.
    QVERIFY(model->dropMimeData(inOrder.get(), Qt::MoveAction, -1, 0, model->index(3, 0)));
    QCOMPARE(TaskNames(model), (QStringList{"task2.mcs", "task0.mcs", "task1.mcs", "task3.mcs", "task4.mcs"}));

    // Starts again from the original order, so the second drag differs from the first in nothing
    // but its selection order.
    model->ClearItems();
    AddTasks(model, 5);
    std::unique_ptr<QMimeData> drag(DragOf(model, {1, 0}));
    QVERIFY(model->dropMimeData(drag.get(), Qt::MoveAction, -1, 0, model->index(3, 0)));
    // The selection order decides the order of the moved rows.
    QCOMPARE(TaskNames(model), (QStringList{"task2.mcs", "task1.mcs", "task0.mcs", "task3.mcs", "task4.mcs"}));
    // After a move a Qt view removes the source rows itself. The model has already moved them, so
    // it must refuse, or two more tasks would vanish. Five tasks and the recent row make the 6
    // below.
    QVERIFY(!model->removeRows(0, 2)); // the view's own removal after the move
    QCOMPARE(model->rowCount(), 6);
    for (int row = 0; row < 5; ++row)
      QCOMPARE(model->index(row, 0).data().toInt(), row + 1);
    // The rest of the row has to travel with the name: the full path and the macro are checked on
    // a moved task.
    QCOMPARE(model->index(1, 1).data().toString(), QDir::toNativeSeparators(m_Files->filePath("task1.mcs")));
    QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("Choose Macro"));

    // The order is now 2, 1, 0, 3, 4, so rows 3 and 4 are task3 and task4. A drop between rows
    // comes with a row number and no parent, here in front of row 1, which gives 2, 3, 4, 1, 0.
    std::unique_ptr<QMimeData> up(DragOf(model, {3, 4}));
    QVERIFY(model->dropMimeData(up.get(), Qt::MoveAction, 1, 0, QModelIndex()));
    QCOMPARE(TaskNames(model), (QStringList{"task2.mcs", "task3.mcs", "task4.mcs", "task1.mcs", "task0.mcs"}));
  }

  void DropsAtTheRecentTasksLandAboveThem_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("onto Recent File Tasks") << "recent";
    QTest::newRow("below the last row") << "below";
    QTest::newRow("onto a recent task") << "child";
    QTest::newRow("between recent tasks") << "between";
    QTest::newRow("past the row count") << "past";
  }
  // Whichever way the drop points at or below the recent row, the result is the same: task0 and
  // task1 become the last tasks, right above it.
  void DropsAtTheRecentTasksLandAboveThem() {
    QFETCH(QString, where);
    WriteRecent({{"/fw/r0.mcs", "/fw/r1.mcs"}});
    TreeModel* model = NewModel();
    AddTasks(model, 4);
    const QModelIndex recent = model->index(4, 0);
    std::unique_ptr<QMimeData> drag(DragOf(model, {0, 1}));
    // The case "below" matches no branch and keeps these values. Row -1 without a parent is what
    // Qt passes for a drop on the empty area.
    int row = -1;
    QModelIndex parent;
    if (where == "recent")
      parent = recent;
    else if (where == "child")
      parent = model->index(1, 0, recent);
    else if (where == "between")
      row = 1, parent = recent;
    else if (where == "past")
      row = 9;
    QVERIFY(model->dropMimeData(drag.get(), Qt::MoveAction, row, 0, parent));
    QCOMPARE(TaskNames(model), (QStringList{"task2.mcs", "task3.mcs", "task0.mcs", "task1.mcs"}));
    QCOMPARE(model->index(4, 1).data().toString(), QStringLiteral("Recent File Tasks"));
    // Still two children: no dragged task ended up among the recent ones.
    QCOMPARE(model->rowCount(model->index(4, 0)), 2);
  }

  void ForeignDragDataIsNoMove_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("plain mime data") << "plain";
    QTest::newRow("another model") << "other";
    QTest::newRow("rows that do not exist") << "missing";
    QTest::newRow("the recent row") << "recent";
  }
  // A drag counts as a move only if it comes from this model and names rows that are tasks. Each
  // source breaks one of these conditions, and the order of the tasks must not change.
  void ForeignDragDataIsNoMove() {
    QFETCH(QString, source);
    TreeModel* model = NewModel();
    AddTasks(model, 3);
    std::unique_ptr<QMimeData> drag;
    QTreeView otherView;
    if (source == "plain") {
      // The bytes are genuine, but they are copied into a plain QMimeData. The payload alone must
      // not be enough to start a move.
      std::unique_ptr<QMimeData> own(DragOf(model, {0}));
      drag.reset(new QMimeData);
      drag->setData("application/vnd.text.list", own->data("application/vnd.text.list"));
    } else if (source == "other") {
      // Row 0 exists in both models, so a mix-up would move task0 of this one.
      auto* other = new TreeModel(kHeaders, QString(), &otherView);
      AddTasks(other, 3, QStringLiteral("other"));
      drag.reset(DragOf(other, {0}));
    } else {
      // A drag marked as this model's, naming rows that are not tasks.
      std::unique_ptr<QMimeData> own(DragOf(model, {0}));
      // Writes the drag format by hand: a 32-bit row, a 32-bit column and a QVariant per group.
      // ReadTaskDragData reads the same layout, so both have to change together.
      QByteArray bytes;
      QDataStream out(&bytes, QIODevice::WriteOnly);
      // With three tasks in rows 0 to 2, row 3 is the recent row and row 40 does not exist.
      const qint32 row = source == "missing" ? 40 : 3;
      for (int i = 0; i < 4; ++i)
        out << row << qint32(0) << QVariant(QStringLiteral("x"));
      drag.reset(new TaskMimeData(model));
      drag->setData("application/vnd.text.list", bytes);
    }
    // The drop still returns true, so the result does not tell whether anything moved; the names
    // have to be compared.
    QVERIFY(model->dropMimeData(drag.get(), Qt::MoveAction, -1, 0, model->index(2, 0)));
    QCOMPARE(TaskNames(model), (QStringList{"task0.mcs", "task1.mcs", "task2.mcs"}));
  }

  void DropsFromAFileManager() {
    TreeModel* model = NewModel();
    QStringList unsupported;
    // The list arrives by reference and is copied, so that it can be checked after the drop.
    connect(model, &TreeModel::UnsupportedFilesDropped, this, [&](QStringList& list) { unsupported = list; });
    QMimeData data;
    // The extension is matched without regard to case, and both mcs and bit files are taken. The
    // text file is reported without stopping the other two.
    data.setUrls({QUrl::fromLocalFile(File("UPPER.MCS")), QUrl::fromLocalFile(File("image.bit")),
                  QUrl::fromLocalFile(File("notes.txt"))});
    QVERIFY(model->dropMimeData(&data, Qt::CopyAction, -1, 0, QModelIndex()));
    QCOMPARE(model->rowCount(), 3);
    QStringList names = TaskNames(model);
    // Sorted so that the test does not depend on the order in which dropped files are added.
    // Capitals sort before small letters, so UPPER.MCS comes first.
    names.sort();
    QCOMPARE(names, (QStringList{"UPPER.MCS", "image.bit"}));
    QCOMPARE(unsupported, QStringList{m_Files->filePath("notes.txt")});

    QMimeData folder;
    // One folder refuses the whole drop: more.mcs would be accepted alone, yet the row count stays
    // at 3.
    folder.setUrls({QUrl::fromLocalFile(File("more.mcs")), QUrl::fromLocalFile(m_Files->path())});
    QVERIFY(!model->canDropMimeData(&folder, Qt::CopyAction, -1, 0, QModelIndex()));
    QVERIFY(!model->dropMimeData(&folder, Qt::CopyAction, -1, 0, QModelIndex()));
    QCOMPARE(model->rowCount(), 3);
    // An ignored drop reports success but adds nothing.
    QVERIFY(model->dropMimeData(&data, Qt::IgnoreAction, -1, 0, QModelIndex()));
    QCOMPARE(model->rowCount(), 3);
  }

  void TooltipsAndHeaders() {
    TreeModel* model = NewModel();
    AddTasks(model, 1);
    model->SetTaskMacro(model->index(0, 2), QStringLiteral("Update V6 Primary"));
    // The tooltip of the macro cell shows the command template, while the cell itself shows the
    // name.
    QCOMPARE(model->index(0, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("ZYNUpdater eupo %dv:1 \"%fp\""));
    QCOMPARE(model->index(0, 4).data(Qt::ToolTipRole).toString(),
             QDir::toNativeSeparators(m_Files->filePath("task0.mcs")));
    QVERIFY(!model->setData(model->index(0, 1), Qt::Checked, Qt::CheckStateRole));

    QSignalSpy header(model, &TreeModel::headerDataChanged);
    // The display role is refused although headerData reads with it by default; titles are changed
    // through the edit role. Just the accepted call may emit, so the spy ends at 1.
    QVERIFY(!model->setHeaderData(1, Qt::Horizontal, "Datei", Qt::DisplayRole));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("File Path"));
    QVERIFY(model->setHeaderData(1, Qt::Horizontal, "Datei", Qt::EditRole));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Datei"));
    QCOMPARE(header.count(), 1);
  }

  void DisabledTaskRowsAreGreyed() {
    TreeModel* model = NewModel();
    AddTasks(model, 1);
    // The item is reached through column 0 but the checks read column 1, because the state belongs
    // to the whole row.
    model->itemAt(model->index(0, 0))->setEnabled(false);
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEnabled));
    QCOMPARE(model->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGray));
  }

  void MacroList() {
    // Names and templates are two parallel lists, and a template is found by its position. The
    // commands must match character for character, with %dv and %fp left in place. Several names
    // share one template, so a command does not identify its macro.
    const QList<QPair<QString, QString>> table = {
        {"Custom...", ""},
        {"Erase & Update V5/V6/ZYN21/ZYN19", "ZYNUpdater eu %dv:1 \"%fp\""},
        {"Update ZYN5/ZYN6/ZYN4X Image 0",
         "ZYNUpdater -d%dv -i0 -eu --file=\"%fp\" --imagedescr %descr --imagerev %ver"},
        {"Update ZYN5/ZYN6/ZYN4X Image 1",
         "ZYNUpdater -d%dv -i1 -eu --file=\"%fp\" --imagedescr %descr --imagerev %ver"},
        {"Update ZYN5/ZYN6/ZYN4X Image 2",
         "ZYNUpdater -d%dv -i2 -eu --file=\"%fp\" --imagedescr %descr --imagerev %ver"},
        {"Update ZYN5/ZYN6/ZYN4X Image 3",
         "ZYNUpdater -d%dv -i3 -eu --file=\"%fp\" --imagedescr %descr --imagerev %ver"},
        {"Update ConMan ZYN5/ZYN6", "ZYNUpdater -d%dv --fpga=2 -eu --file=\"%fp\""},
        {"Update SysMan ZYN4X", "ZYNUpdater -d%dv --sysman --force -eu --file=\"%fp\""},
        {"Update V6 Primary", "ZYNUpdater eupo %dv:1 \"%fp\""},
        {"Update V6 Secondary", "ZYNUpdater eup %dv:1 \"%fp\""},
        {"Update V5 ALG", "ZYNUpdater eu %dv:1 \"%fp\""},
        {"Update V5 COMM", "ZYNUpdater eu %dv:2 \"%fp\""},
        {"Update V5 Primary", "ZYNUpdater eupo %dv:2 \"%fp\""},
        {"Update V5 Secondary", "ZYNUpdater eup %dv:2 \"%fp\""},
        {"Verify V5/V6/ZYN21/ZYN19", "ZYNUpdater v %dv:1 \"%fp\""},
    };
    QStringList names, templates;
    for (const auto& row : table)
      names << row.first, templates << row.second;
    TreeModel* model = NewModel();
    QCOMPARE(model->MacroNames(), names);
    QCOMPARE(model->MacroTemplates(), templates);

    QFile resource(QStringLiteral("://updatermacrolist.txt"));
    QVERIFY(resource.open(QIODevice::ReadOnly));
    const QByteArray bytes = resource.readAll();
    // Equal counts of CRLF and LF mean that no line ends in a bare LF. The 15 lines match the 15
    // table entries.
    QCOMPARE(bytes.count("\r\n"), 15);
    QCOMPARE(bytes.count('\n'), 15);
  }

  void SettingTaskMacros() {
    TreeModel* model = NewModel();
    AddTasks(model, 1);
    const QModelIndex cell = model->index(0, 2);
    QSignalSpy changed(model, &TreeModel::dataChanged);
    // The first two names share a template, so the name has to be stored and not derived from the
    // command. An unknown name is kept as it is, with an empty command.
    const QList<QPair<QString, QString>> cases = {
        {"Update V5 ALG", "ZYNUpdater eu %dv:1 \"%fp\""},
        {"Erase & Update V5/V6/ZYN21/ZYN19", "ZYNUpdater eu %dv:1 \"%fp\""},
        {"Not a macro", ""},
        {"Custom...", ""},
    };
    for (const auto& c : cases) {
      model->SetTaskMacro(cell, c.first);
      QCOMPARE(cell.data().toString(), c.first);
      QCOMPARE(cell.data(Qt::EditRole).toString(), c.second);
    }
    // One signal per call, including the calls whose command stays the same.
    QCOMPARE(changed.count(), cases.size());

    // The new entry goes in at position 1 and pushes the old one to 2, in both lists, so 15
    // becomes 16. Its template is a fixed text, but a task that uses the macro gets an empty
    // command.
    model->InsertMacro(1, QStringLiteral("ZYNUpdater -l"));
    QCOMPARE(model->MacroNames().size(), 16);
    QCOMPARE(model->MacroNames().at(1), QStringLiteral("ZYNUpdater -l"));
    QCOMPARE(model->MacroTemplates().at(1), QStringLiteral("Custom Cmd"));
    QCOMPARE(model->MacroNames().at(2), QStringLiteral("Erase & Update V5/V6/ZYN21/ZYN19"));
    model->SetTaskMacro(cell, QStringLiteral("ZYNUpdater -l"));
    QCOMPARE(cell.data(Qt::EditRole).toString(), QString());
  }

  void ClearingKeepsTheRecentTasks() {
    WriteRecent({{"/fw/r0.mcs"}});
    TreeModel* model = NewModel();
    AddTasks(model, 3);
    QSignalSpy changed(model, &TreeModel::modelChanged);
    model->ClearItems();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->rowCount(model->index(0, 0)), 1);
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("Recent File Tasks"));
    // Three tasks are removed with a single signal.
    QCOMPARE(changed.count(), 1);
    AddTasks(model, 1, QStringLiteral("again"));
    QCOMPARE(TaskNames(model), QStringList{"again0.mcs"});
  }

  void CopyRowKeepsColourAndCountsAgain() {
    TreeModel* model = NewModel();
    AddTasks(model, 2);
    model->SetTaskMacro(model->index(0, 2), QStringLiteral("Update V5 COMM"));
    // Overwrites row 1 instead of inserting: task1 is gone and there are still two tasks. The copy
    // takes the macro along but shows number 2, since numbers come from the position.
    model->CopyRow(0, QModelIndex(), 1, QModelIndex());
    QCOMPARE(TaskNames(model), (QStringList{"task0.mcs", "task0.mcs"}));
    QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("Update V5 COMM"));
    QCOMPARE(model->index(1, 0).data().toInt(), 2);
    // The second argument is a count, not a last row: one row goes, and the three top-level rows
    // become two.
    QVERIFY(model->RemoveTaskRows(0, 1, QModelIndex()));
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(0, 0).data().toInt(), 1);
  }

  void DragDataReaderSeeds() {
    TreeModel* model = NewModel();
    AddTasks(model, 2);
    std::unique_ptr<QMimeData> drag(DragOf(model, {1, 0}));
    const QByteArray payload = drag->data("application/vnd.text.list");
    const TaskDragData read = ReadTaskDragData(payload);
    QCOMPARE(read.m_Rows, (QList<int>{1, 0}));
    // Fourteen cells are dragged, but a column is listed once however many rows use it.
    QCOMPARE(read.m_Columns.size(), 7);
    QCOMPARE(read.m_Edit.value({0, 1}).toString(), QStringLiteral("task0.mcs"));
    // Cut inside the last group: the whole groups before it stay.
    const TaskDragData cut = ReadTaskDragData(payload.left(payload.size() - 3));
    QCOMPARE(cut.m_Rows, (QList<int>{1, 0}));
    QCOMPARE(cut.m_Columns.size(), 7);
    // The last cell written is row 0, column 6, so the missing three bytes cost that one alone.
    // Column 6 is still listed because row 1 supplied it earlier.
    QVERIFY(!cut.m_Edit.contains({0, 6}));

    // A whole payload, one cut short, an empty one and two that do not come from a drag. The check
    // is mainly that the reader returns at all.
    const QList<QByteArray> seeds = {payload, payload.left(17), QByteArray(), QByteArray(64, '\xff'),
                                     QByteArray::fromHex("0000000100000002ffffffff")};
    for (const QByteArray& s : seeds)
      QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.constData()), s.size()), 0);
    // Kept findings, a forged container count among them.
    const QDir kept(QStringLiteral(TASK_DRAG_REGRESSIONS));
    const QStringList files = kept.entryList(QDir::Files);
    // A wrong directory gives an empty list, and the loop would then pass without testing
    // anything.
    QVERIFY(!files.isEmpty());
    for (const QString& name : files) {
      QFile f(kept.filePath(name));
      QVERIFY(f.open(QIODevice::ReadOnly));
      const QByteArray s = f.readAll();
      QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.constData()), s.size()), 0);
    }
    // A list value is not read at all, whatever count it claims.
    QByteArray forged;
    {
      // The inner block ends the stream before its bytes are read. The groups have the right
      // layout and differ from a valid drag in the type of the value, so the refusal must come
      // from that type.
      QDataStream out(&forged, QIODevice::WriteOnly);
      for (int i = 0; i < 4; ++i)
        out << qint32(0) << qint32(i) << QVariant(QStringList{"a"});
    }
    QVERIFY(ReadTaskDragData(forged).m_Rows.isEmpty());
  }
};

// Creates a full QApplication, which the tree views need.
QTEST_MAIN(TaskModelTest)
#include "task_model_test.moc"

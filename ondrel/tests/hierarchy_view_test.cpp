// The hierarchy tree over the program as main starts it: rows and texts,
// internal bags, the simulator mark, the status column, check boxes, the
// restored selection and expansion, removals, drags and drops.
#include <HierarchyTree.h>
#include <SimulatedBoard.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <data/CMemoryManager.h>
#include <math/CMathManager.h>
#include <shell/CPaneSplitter.h>
#include <shell/ShellConstants.h>
#include <views/CHeader.h>

#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// A bare bag for building test trees on the stack. The flags are passed to SetFlag; InternalBags
// uses 0x10 for the one bag that must stay without a row while internal bags are hidden.
struct Bag : SBag<ISBag, IBag> {
  explicit Bag(const QString& name, int flags = 0) : SBag(name) { SetFlag(flags, true); }
};

// Compares the rendered 16-pixel images, since QIcon has no equality operator. An empty file name
// asks for no icon at all, so a null icon passes only then.
bool SameIcon(const QIcon& icon, const QString& file) {
  if (file.isEmpty())
    return icon.isNull();
  return !icon.isNull() && icon.pixmap(16).toImage() == QIcon(file).pixmap(16).toImage();
}

// Records a property's values as its observers see them, after the tree.
// Detaches itself, so a failed check cannot leave the property calling into a dead frame.
struct StatusProbe : ISNotifyProperty {
  // Has to be set before the property can notify, because calling an empty std::function throws.
  std::function<void(ISProperty&)> m_Seen;
  ISProperty* m_Attached = nullptr;
  // Keeps the property for the destructor to detach from. Only one property is remembered, so
  // attach a probe once; a second call would leave the first property with a pointer to a dead
  // probe.
  void Attach(ISProperty* p) {
    m_Attached = p;
    p->AttachEventSink(this);
  }
  ~StatusProbe() override {
    if (m_Attached) m_Attached->DetachEventSink(this);
  }
  int OnPropertyNotify(ISProperty& p, int) override {
    m_Seen(p);
    return 0;
  }
};

// The paths of the bags SigDeviceTreeItemClick announces, in order.
struct Clicks {
  // The lambda holds the address of this object and the connection has no context object to end
  // it, so the destructor must cut it. Don't copy or move a connected instance.
  explicit Clicks(CHierarchyView* view) {
    m_Connection = QObject::connect(view, &CHierarchyView::SigDeviceTreeItemClick,
                                    [this](ISBag& bag) { m_Paths << bag.Path(); });
  }
  ~Clicks() { QObject::disconnect(m_Connection); }
  QStringList m_Paths;
  QMetaObject::Connection m_Connection;
};

struct HintAccess : CHierarchyView {
  using QTreeView::sizeHintForColumn;
  // sizeHintForColumn is protected in the base. Named through the derived struct it becomes
  // accessible, while the pointer keeps the base class's type and so can be called on a view that
  // is no HintAccess.
  static int Hint(CHierarchyView* view, int column) { return (view->*(&HintAccess::sizeHintForColumn))(column); }
};

struct SplitterAccess : QSplitter {
  using QSplitter::moveSplitter;
};

struct DropAccess : CHierarchyView {
  using CHierarchyView::dropEvent;
  // Reaches the protected dropEvent in the same way as HintAccess. The call through the member
  // pointer is still virtual, so an override in the view's real class is what runs.
  static void Drop(CHierarchyView* view, QDropEvent* e) { (view->*(&DropAccess::dropEvent))(e); }
};

} // namespace

// The tests address rows by bag path: Row gives the item in the first column, Cell the one in the
// status column, Below the paths of the child rows. A test on the shared program sees what earlier
// tests left there, so it has to put back whatever later ones rely on.
class HierarchyViewTest : public QObject {
  Q_OBJECT
  // The tests that leave the program as they found it share one; the
  // others start their own, one program at a time.
  std::unique_ptr<HierarchyTree> m_Plain;
  // Starts the shared program at the first call after a reset. The reference dies with the next
  // reset of m_Plain, so fetch it anew in each test and don't use it after resetting.
  HierarchyTree& Plain() {
    if (!m_Plain)
      m_Plain = std::make_unique<HierarchyTree>();
    return *m_Plain;
  }
private slots:
  // Qt Test calls this before each test function and again before each data row. The three tests
  // named here build a HierarchyTree themselves, so the shared program has to end first. A new
  // test that starts its own program must be added to the list; the next call of Plain() then
  // starts a fresh shared one.
  void init() {
    static const QStringList own = {"InternalBags", "SimulatorMark", "RestoredAcrossSetupLoad"};
    if (own.contains(QLatin1String(QTest::currentTestFunction())))
      m_Plain.reset();
  }
  void cleanupTestCase() { m_Plain.reset(); }

  void ShippedRows_data() {
    QTest::addColumn<QString>("digitizer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("channels");
    QTest::newRow("Digitizer1") << "Digitizer1"
                                << "Digitizer1: ZYN43 SIM-0001" << QStringList({"A", "B"});
    QTest::newRow("Digitizer2") << "Digitizer2"
                                << "Digitizer2: ZYN47 SIM-0002" << QStringList({"A", "B", "C", "D"});
  }
  void ShippedRows() {
    QFETCH(QString, digitizer);
    QFETCH(QString, text);
    QFETCH(QStringList, channels);
    HierarchyTree& t = Plain();
    QVERIFY(t.view);
    QCOMPARE(t.view->TopItem()->text(), QStringLiteral("ondrel"));
    QCOMPARE(t.Row(QStringLiteral("Acquisition"))->parent(), t.view->TopItem());
    const QString path = QStringLiteral("Acquisition.") + digitizer;
    QStandardItem* row = t.Row(path);
    QVERIFY(row);
    QCOMPARE(row->text(), text);
    QCOMPARE(row->parent(), t.Row(QStringLiteral("Acquisition")));
    // The full path sits in a user role, while the accessible text carries just the bag's own
    // name: Acquisition.Digitizer1 against Digitizer1.
    QCOMPARE(row->data(Qt::UserRole + 4).toString(), path);
    QCOMPARE(row->data(Qt::AccessibleTextRole).toString(), digitizer);
    QVERIFY(row->isCheckable());
    QVERIFY(SameIcon(row->icon(), QStringLiteral(":/Resources/StoppedStatus.png")));
    QStringList shown;
    // Child rows that are no channels are skipped by the cast, so the comparison covers the
    // channels and their order. The last path part is kept: Acquisition.Digitizer1.A becomes A.
    for (const QString& below : t.Below(path))
      if (dynamic_cast<CChannel*>(t.Root().GetObject(below)))
        shown << below.section(QLatin1Char('.'), -1);
    QCOMPARE(shown, channels);
    for (const QString& c : channels) {
      const QString channel = path + QLatin1Char('.') + c;
      QCOMPARE(t.Text(channel), c);
      QVERIFY(SameIcon(t.Row(channel)->icon(), QStringLiteral(":/Resources/channel.png")));
      QVERIFY2(t.Below(channel).contains(channel + QStringLiteral(".Result")), qPrintable(channel));
      QCOMPARE(t.Text(channel + QStringLiteral(".Result")), QStringLiteral("Result"));
    }
    // Outside developer mode the switch is read-only.
    QCOMPARE(t.view->m_ShowAllInternal.Flag() & 0x3, 0x2);
    // GUI stands for the internal bags here; InternalBags shows that its rows appear once the
    // switch is on.
    QVERIFY(!t.Row(QStringLiteral("GUI")));
  }

  // Unlisted bags lift their children one level up, after the rows the
  // parent already holds; "Show all internal" lists them all.
  void InternalBags() {
    HierarchyTree t(true);
    Bag outer(QStringLiteral("Outer"));
    Bag x(QStringLiteral("X")), h(QStringLiteral("H"), 0x10), y(QStringLiteral("Y")), z(QStringLiteral("Z")),
        w(QStringLiteral("W"));
    // Appended in this order, H stands between X and W, so the rebuilt tree must show H's children
    // in that place and not at the end.
    for (Bag* b : {&x, &h, &w})
      outer.InsertObject(b, -1);
    h.InsertObject(&y, -1);
    h.InsertObject(&z, -1);
    t.Root().InsertObject(&outer, -1);
    // The bags were put straight into the object tree, so the rows are built anew before they are
    // read.
    t.view->OnShowDeviceTree();
    QCOMPARE(t.Below(QStringLiteral("Outer")), QStringList({"Outer.X", "Outer.H.Y", "Outer.H.Z", "Outer.W"}));
    QVERIFY(!t.Row(QStringLiteral("Outer.H")));
    // A lifted row keeps its real path in the tooltip, with the hidden H still in it, although it
    // is displayed directly under Outer.
    for (const char* p : {"Outer.X", "Outer.H.Y", "Outer.H.Z", "Outer.W"})
      QCOMPARE(t.Row(QLatin1String(p))->data(Qt::ToolTipRole).toString(), QLatin1String(p));
    QVERIFY(!t.Row(QStringLiteral("GUI")));
    // A result of 0 means the value was accepted. The rows are read straight after it with no
    // rebuild asked for, so the switch itself has to renew the tree.
    QCOMPARE(t.view->m_ShowAllInternal.SetValue(1), 0);
    QCOMPARE(t.Below(QStringLiteral("Outer")), QStringList({"Outer.X", "Outer.H", "Outer.W"}));
    QCOMPARE(t.Below(QStringLiteral("Outer.H")), QStringList({"Outer.H.Y", "Outer.H.Z"}));
    QVERIFY(t.Row(QStringLiteral("GUI.Hierarchy")));
    QCOMPARE(t.Text(QStringLiteral("Acquisition")), QStringLiteral("Acquisition(Simulator)"));
    t.view->m_ShowAllInternal.SetValue(0);
    QVERIFY(!t.Row(QStringLiteral("GUI.Hierarchy")));
    // A bag added later behind an unlisted sibling gets no row.
    Bag late(QStringLiteral("Late"));
    // Index 1 puts Late between X and the unlisted H, so its row is expected between Outer.X and
    // Outer.H.Y.
    outer.InsertObject(&late, 1);
    emit t.Root().SigBagAdded(&late);
    QCOMPARE(t.Below(QStringLiteral("Outer")), QStringList({"Outer.X", "Outer.Late", "Outer.H.Y", "Outer.H.Z"}));
    // The bags are locals declared after the tree, so they are destroyed before it. Each is taken
    // out of its parent first, or the program would shut down holding pointers to dead bags.
    outer.RemoveObject(&late);
    t.Root().RemoveObject(&outer);
    for (Bag* b : {&x, &h, &w})
      outer.RemoveObject(b);
    h.RemoveObject(&y);
    h.RemoveObject(&z);
  }

  // The mark stays across rebuilds and setup loads until a detection finds
  // boards.
  void SimulatorMark() {
    HierarchyTree t;
    const QString marked = QStringLiteral("Acquisition(Simulator)");
    QCOMPARE(t.Text(QStringLiteral("Acquisition")), marked);
    // Marking a row that is already marked, then rebuilding, must not append a second
    // "(Simulator)".
    t.view->MarkSimulatorMode();
    t.view->OnShowDeviceTree();
    QCOMPARE(t.Text(QStringLiteral("Acquisition")), marked);
    emit t.Root().SigSetupLoaded();
    QCOMPARE(t.Text(QStringLiteral("Acquisition")), marked);
    // One descriptor with a serial number and a device number is enough for the acquisition to
    // report hardware, which is what takes the mark away.
    ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    board.m_SerialNumber = QStringLiteral("S1");
    board.m_DeviceNumber = 1;
    t.program.m_Acq->OnDeviceDetected({board});
    QVERIFY(t.program.m_Acq->HardwareFound());
    QCOMPARE(t.Text(QStringLiteral("Acquisition")), QStringLiteral("Acquisition"));
    // A setup load after the detection must not bring the mark back.
    emit t.Root().SigSetupLoaded();
    QCOMPARE(t.Text(QStringLiteral("Acquisition")), QStringLiteral("Acquisition"));
  }

  void StatusDuringSingle() {
    HierarchyTree& t = Plain();
    QVERIFY(t.program.RestsStopped());
    const QString path = QStringLiteral("Acquisition.Digitizer1");
    QStringList wrong;
    QList<int> states;
    StatusProbe probe;
    // Runs inside the status notification, so it compares the tree at the very moment of each
    // change; a tree that caught up later would be recorded as wrong. Mismatches are collected
    // because a failing QVERIFY in a lambda would leave only the lambda, not the test.
    probe.m_Seen = [&](ISProperty& p) {
      const int s = p.ValueInt();
      states << s;
      // The cell may read "state:error", so just the part before the first colon is compared. A
      // state without an icon gives an empty file name, which SameIcon takes as "no icon".
      if (t.Cell(path)->text().section(QLatin1Char(':'), 0, 0) != g_AcqStateNames.value(s) ||
          !SameIcon(t.Row(path)->icon(), g_AcqStatusIcons.value(s)))
        wrong << QString::number(s) + QLatin1Char('=') + t.Cell(path)->text();
    };
    ISProperty* status = t.Root().GetProperty(path + QStringLiteral(".Status"));
    QVERIFY(status);
    probe.Attach(status);
    t.program.m_Acq->m_Single.Set();
    // More than one state must have been seen, so that a lone notification of 0 at the beginning
    // does not pass for a finished acquisition.
    QVERIFY(QTest::qWaitFor([&] { return states.size() > 1 && states.last() == 0; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(t.program.RestsStopped());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
    QCOMPARE(t.Cell(path)->text(), QStringLiteral("Stopped"));
  }

  // Each step sets one property and reads the row's column 1 and icon.
  void StatusAndErrorCells_data() {
    // The rows build on each other, because the shared program keeps what the previous row set:
    // "arming failed" expects "Armed:Arming Failed" only because the row before left the status at
    // 4. They can't be reordered or run singly. In the icon column an empty string means "not
    // checked" and "-" means "no icon".
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    const QString blue = QStringLiteral(":/Resources/BlueStatus.png");
    const QString pink = QStringLiteral(":/Resources/PinkStatus.png");
    QTest::newRow("digitizer armed") << "Digitizer1.Status" << 4 << "Armed" << ":/Resources/GreenStatus.png";
    QTest::newRow("arming failed") << "Digitizer1.Error" << 2 << "Armed:Arming Failed" << "";
    QTest::newRow("stopped keeps the error") << "Digitizer1.Status" << 0 << "Stopped:Arming Failed" << blue;
    QTest::newRow("error cleared") << "Digitizer1.Error" << 0 << "Stopped" << "";
    QTest::newRow("error again") << "Digitizer1.Error" << 9 << "Stopped:Arithmetic Overflow" << "";
    // Number 11 is the last state with a name in these rows. Values past a table are shown as
    // plain numbers, and they get no icon: status 12 with error 10 reads "12:10".
    QTest::newRow("state past the table") << "Digitizer1.Status" << 12 << "12:Arithmetic Overflow" << "-";
    QTest::newRow("error past the table") << "Digitizer1.Error" << 10 << "12:10" << "";
    QTest::newRow("largest state") << "Digitizer1.Status" << 2147483647 << "2147483647:10" << "-";
    QTest::newRow("error state") << "Digitizer1.Status" << 11 << "Error:10" << ":/Resources/RedStatus.png";
    QTest::newRow("channel reading") << "Digitizer1.A.Status" << 8 << "ReadingData" << pink;
    QTest::newRow("channel past the table") << "Digitizer1.A.Status" << 40 << "40" << "-";
    // A stopped channel shows an empty cell, unlike a digitizer, which shows "Stopped".
    QTest::newRow("channel stopped") << "Digitizer1.A.Status" << 0 << "" << "-";
    QTest::newRow("acquisition") << "Status" << 3 << "Arming" << pink;
  }
  void StatusAndErrorCells() {
    HierarchyTree* t = &Plain();
    QFETCH(QString, property);
    QFETCH(int, value);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    const QString path = QStringLiteral("Acquisition.") + property;
    ISProperty* p = t->Root().GetProperty(path);
    QVERIFY(p);
    QCOMPARE(p->SetValue(value), 0);
    // Drops the property name to get the bag's path: Acquisition.Digitizer1.A.Status gives
    // Acquisition.Digitizer1.A, and the plain Status row gives Acquisition.
    const QString bag = path.section(QLatin1Char('.'), 0, -2);
    QCOMPARE(t->Cell(bag)->text(), text);
    if (!icon.isEmpty())
      QVERIFY(SameIcon(t->Row(bag)->icon(), icon == QLatin1String("-") ? QString() : icon));
  }

  // The status column is as wide as its longest text, however long the
  // names beside it are.
  void StatusColumnNotCut() {
    HierarchyTree& t = Plain();
    // A narrow view with all rows expanded makes the two columns compete for room.
    t.view->resize(300, 400);
    t.view->expandAll();
    QCOMPARE(t.Root().GetProperty(QStringLiteral("Acquisition.Digitizer1.Error"))->SetValue(3), 0);
    QCOMPARE(t.Root().GetProperty(QStringLiteral("Acquisition.Digitizer1.Status"))->SetValue(0), 0);
    // "Stopped:" has 8 characters, so a longer text proves that the error's wording really follows
    // the colon and the width check has something long to measure.
    QVERIFY(t.Cell(QStringLiteral("Acquisition.Digitizer1"))->text().size() > 8);
    // Lets pending layout work run before the section sizes are read.
    QApplication::processEvents();
    QHeaderView* header = t.view->header();
    const int need = HintAccess::Hint(t.view, 1);
    QVERIFY2(header->sectionSize(1) >= need,
             qPrintable(QStringLiteral("%1 < %2").arg(header->sectionSize(1)).arg(need)));
    QVERIFY(header->sectionSize(0) >= HintAccess::Hint(t.view, 0));
    // Clears the error for the tests that use the shared program afterwards.
    QCOMPARE(t.Root().GetProperty(QStringLiteral("Acquisition.Digitizer1.Error"))->SetValue(0), 0);
  }

  void ChannelName() {
    HierarchyTree& t = Plain();
    const QString path = QStringLiteral("Acquisition.Digitizer2.C");
    auto* channel = dynamic_cast<CChannel*>(t.Root().GetObject(path));
    QVERIFY(channel);
    QCOMPARE(t.Text(path), QStringLiteral("C"));
    channel->m_Name.SetValue(QStringLiteral("Probe 3"));
    QCOMPARE(t.Text(path), QStringLiteral("C: Probe 3"));
    // An emptied name takes the colon away with it, and the shared channel is left as it was
    // found.
    channel->m_Name.SetValue(QString());
    QCOMPARE(t.Text(path), QStringLiteral("C"));
  }

  // A click on the box writes "Enable" under the digitizer's setup lock and
  // selects nothing; a click on the text then selects.
  void CheckBoxes() {
    HierarchyTree& t = Plain();
    const QString path = QStringLiteral("Acquisition.Digitizer1.B");
    auto* channel = dynamic_cast<CChannel*>(t.Root().GetObject(path));
    auto* digitizer = dynamic_cast<CDigitizer*>(t.Root().GetObject(QStringLiteral("Acquisition.Digitizer1")));
    ISProperty* enable = channel->GetProperty(QStringLiteral("Enable"));
    QVERIFY(enable && enable->ValueInt() == 1);
    QList<bool> lockedWhileWritten;
    StatusProbe probe;
    probe.m_Seen = [&](ISProperty&) {
      // The probe runs while the property is being written, so a refused try shows that the lock
      // is held at that moment. If the try succeeds, the lock is given back at once and the write
      // is recorded as unlocked.
      const bool free = digitizer->GetSetupLock()->TryLockForWrite();
      if (free)
        digitizer->GetSetupLock()->UnlockWrite();
      lockedWhileWritten << !free;
    };
    enable->AttachEventSink(&probe);
    Clicks clicks(t.view);
    const QString before = t.Selected();
    t.view->expandAll();
    const QModelIndex index = t.Index(path);
    // A row outside the viewport or under a collapsed parent has no place to click, hence the
    // expansion and the scrolling before its rectangle is taken.
    t.view->scrollTo(index);
    QStyleOptionViewItem option;
    option.initFrom(t.view);
    option.rect = t.view->visualRect(index);
    // Without this feature set the style lays out no check indicator, and the rectangle asked for
    // below would be empty.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = t.view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, t.view);
    QTest::mouseClick(t.view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    QCOMPARE(enable->ValueInt(), 0);
    // A single entry also shows that one click writes the property exactly once.
    QCOMPARE(lockedWhileWritten, QList<bool>({true}));
    QCOMPARE(t.Row(path)->checkState(), Qt::Unchecked);
    QVERIFY(clicks.m_Paths.isEmpty());
    // Compared with the selection saved before the click, since the shared tree may start with
    // anything selected.
    QCOMPARE(t.Selected(), before);
    // The bag's own change reaches the box.
    enable->SetValue(1);
    QCOMPARE(t.Row(path)->checkState(), Qt::Checked);
    // The centre of the whole row rectangle lies on the text, away from the box at its left.
    QTest::mouseClick(t.view->viewport(), Qt::LeftButton, Qt::NoModifier, t.view->visualRect(index).center());
    QCOMPARE(clicks.m_Paths, QStringList({path}));
    QCOMPARE(t.Selected(), path);
    // The property lives on in the shared program while the probe ends with this function.
    enable->DetachEventSink(&probe);
  }

  // A box whose write the bag turns back does not swallow its click.
  void CheckBoxTurnedBack() {
    HierarchyTree& t = Plain();
    struct Locked : SBag<ISBag, IBag> {
      Locked() : SBag(QStringLiteral("Locked")) {
        InitializeProperty(m_Enable, QStringLiteral("Enable"), false, {QStringLiteral("False"), QStringLiteral("True")}, 0);
        // With this flag on item 1, a write of True leaves the value at 0, as the check after the
        // click shows. That makes it a box that can be clicked but never gets ticked.
        m_Enable.SetItemFlag(1, BOOLITEMFLAG(1));
      }
      SPropertyBool m_Enable;
    } locked;
    t.Root().InsertObject(&locked, -1);
    t.view->OnShowDeviceTree();
    const QModelIndex index = t.Index(QStringLiteral("Locked"));
    // The bag has no property but "Enable", and that alone has to give its row a box.
    QVERIFY(t.Row(QStringLiteral("Locked"))->isCheckable());
    Clicks clicks(t.view);
    QStyleOptionViewItem option;
    option.initFrom(t.view);
    option.rect = t.view->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = t.view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, t.view);
    QTest::mouseClick(t.view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    QCOMPARE(locked.m_Enable.ValueInt(), 0);
    QCOMPARE(t.Row(QStringLiteral("Locked"))->checkState(), Qt::Unchecked);
    // Here the click on the box does select, in contrast to CheckBoxes, where the write went
    // through and the click ended there.
    QCOMPARE(clicks.m_Paths, QStringList({"Locked"}));
    // The bag is a local in a shared program, so it must leave the object tree before the function
    // returns. The signal then makes the view drop its row.
    t.Root().RemoveObject(&locked);
    emit t.Root().SigBagRemoved(QStringLiteral("Locked"));
  }

  // "Selected bag" and "Expanded hierarchy" set before a load are what the
  // rebuilt tree shows after it; an inactive channel gives way to its
  // digitizer.
  void RestoredAcrossSetupLoad_data() {
    // The clicks column is the number of announcements expected for the shown bag: one when the
    // saved selection can be shown as it is, two when another bag takes its place.
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("inactive");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("clicks");
    QTest::newRow("channel") << "Acquisition.Digitizer2.B" << false << "Acquisition.Digitizer2.B" << 1;
    QTest::newRow("inactive channel") << "Acquisition.Digitizer2.D" << true << "Acquisition.Digitizer2" << 2;
    QTest::newRow("gone") << "Acquisition.Digitizer7" << false << "ondrel" << 2;
  }
  void RestoredAcrossSetupLoad() {
    QFETCH(QString, selected);
    QFETCH(bool, inactive);
    QFETCH(QString, shown);
    QFETCH(int, clicks);
    // Declared before the tree and so destroyed after it: announcements made while the program
    // shuts down still find a live list, and disconnecting from a view that is gone does nothing.
    std::unique_ptr<Clicks> spy;
    HierarchyTree t(false, [&](OndrelFixture& app) {
      CHierarchyView* view = app.Gui().Hierarchy();
      // Both values are set from the callback, while the program is still starting, so the
      // start-up's own setup load is the one that has to restore them.
      view->m_ExpandedHierarchy.SetValue(QStringLiteral("Acquisition,Acquisition.Digitizer2"));
      view->m_SelectedBag.SetValue(selected);
      // The simulated boards exist once the start-up detection has made
      // them, before it announces the setup load.
      if (inactive)
        QObject::connect(app.Root().Acquisition(), &CAcquisition::SigClearMap, view, [&app, selected]() {
          // The property is looked up when the signal arrives, not when the callback runs, because
          // the board does not exist before. The direct connection keeps this inside the emit; a
          // queued call would come after the load had been announced.
          if (auto* active = dynamic_cast<SPropertyBool*>(app.Root().GetProperty(selected + QStringLiteral(".Active"))))
            active->SetValue(0, true);
        }, Qt::DirectConnection);
      spy = std::make_unique<Clicks>(view);
    });
    QCOMPARE(t.view->currentIndex(), t.Index(shown));
    QVERIFY(t.view->selectionModel()->isSelected(t.Index(shown)));
    QStringList expected;
    // The top row is displayed as "ondrel" but stands for the root, which announces itself with an
    // empty path.
    for (int i = 0; i < clicks; ++i)
      expected << (shown == QLatin1String("ondrel") ? QString() : shown);
    QCOMPARE(spy->m_Paths, expected);
    // The stored selection must follow to the digitizer too, not just the highlighted row.
    if (inactive)
      QCOMPARE(t.Selected(), shown);
    QVERIFY(t.view->isExpanded(t.Index(QStringLiteral("Acquisition.Digitizer2"))));
    QVERIFY(!t.view->isExpanded(t.Index(QStringLiteral("Acquisition.Digitizer1"))));
    // A reader of the saved value gets the tree's current expansion.
    t.view->collapse(t.Index(QStringLiteral("Acquisition.Digitizer2")));
    // Only Acquisition is left of "Acquisition,Acquisition.Digitizer2" once Digitizer2 is
    // collapsed.
    QCOMPARE(t.Root().GetString(QStringLiteral("GUI.Hierarchy.Expanded hierarchy")), QStringLiteral("Acquisition"));
  }

  // A memory whose file failed to load is marked on its row with the
  // reason; a loaded one shows its path.
  void FailedMemoryIsMarked() {
    HierarchyTree& t = Plain();
    auto* memory = dynamic_cast<CMemoryManager*>(t.Root().GetObject(QStringLiteral("Memory")));
    QTemporaryDir dir;
    QFile cut(dir.filePath(QStringLiteral("cut.trc")));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    // The reader wants a header of 441 bytes, so 69 are too few whatever they contain, and both
    // numbers return in the message on the row.
    cut.write(QByteArray(69, '\0'));
    // Closing flushes the bytes to disk, so the load below finds all 69.
    cut.close();
    CMemory* node = memory->AddMemory(QString());
    QVERIFY(node);
    // Setting the path is what starts the load. The node stays in the tree although loading fails,
    // which is why it still has a cell to carry the reason.
    node->Set(QStringLiteral("File path"), cut.fileName());
    const QString path = node->Path();
    QVERIFY(t.Cell(path));
    QCOMPARE(t.Cell(path)->text(),
             QStringLiteral("Failed to load: header cut off (69 of 441 bytes) (") + cut.fileName() + QLatin1Char(')'));
    QVERIFY(!t.Row(path)->icon().isNull());
    memory->RemoveMemoryNodes(QStringList(node->Name()));
  }

  // Removing the selected bag or one above it moves the selection to the
  // removed bag's parent.
  void RemovalMovesSelection_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("after");
    QTest::newRow("memory node") << "Memory.M1" << "Memory.M1" << "Memory";
    QTest::newRow("math result") << "Math.F1.Result" << "Math.F1" << "Math";
    // "Math*" is no path but a marker that RemovalMovesSelection turns into the manager's
    // remove-all command.
    QTest::newRow("remove all") << "Math.F1.Result" << "Math*" << "Math";
    QTest::newRow("other bag") << "Math.F1" << "Memory.M1" << "Math.F1";
    // Math.F12 begins with the text Math.F1 without lying below it. A bare prefix comparison would
    // wrongly move the selection here.
    QTest::newRow("same prefix") << "Math.F12" << "Math.F1" << "Math.F12";
    QTest::newRow("digitizer of the channel") << "Acquisition.Digitizer1.A" << "Acquisition.Digitizer1"
                                              << "Acquisition";
  }
  void RemovalMovesSelection() {
    QFETCH(QString, selected);
    QFETCH(QString, removed);
    QFETCH(QString, after);
    HierarchyTree& t = Plain();
    auto* math = dynamic_cast<CMathManager*>(t.Root().GetObject(QStringLiteral("Math")));
    auto* memory = dynamic_cast<CMemoryManager*>(t.Root().GetObject(QStringLiteral("Memory")));
    // Clears what the previous data row left in the shared program, so that the numbering starts
    // again at F1.
    math->m_RemoveAll.Set();
    memory->RemoveMemoryNodes(QStringList(QStringLiteral("M1")));
    // One call and eleven more in the loop give F1 to F12; the twelfth is needed for the "same
    // prefix" row.
    math->AddMath();
    for (int i = 2; i <= 12; ++i)
      math->AddMath();
    AddNamedMemory(*memory, QStringLiteral("M1"), QStringLiteral("/data/one.csv"));
    QVERIFY(t.Row(QStringLiteral("Math.F12")));
    QCOMPARE(t.Cell(QStringLiteral("Memory.M1"))->text(), QStringLiteral("/data/one.csv"));
    t.view->m_SelectedBag.SetValue(selected);
    QCOMPARE(t.view->currentIndex(), t.Index(selected));
    // Connected after the starting selection was made, so the list holds only what the removal
    // announces.
    Clicks spy(t.view);
    if (removed == QLatin1String("Math*"))
      math->m_RemoveAll.Set();
    else if (removed.startsWith(QLatin1String("Math")))
      math->RemoveMath(QStringList(removed));
    else if (removed.startsWith(QLatin1String("Memory")))
      memory->RemoveMemoryNodes(QStringList(removed));
    else
      t.program.m_Acq->RemoveDigitizer(
          dynamic_cast<CDigitizer*>(t.Root().GetObject(QStringLiteral("Acquisition.Digitizer1"))), true);
    QCOMPARE(t.Selected(), after);
    QCOMPARE(t.view->currentIndex(), t.Index(after));
    // One removal gives one announcement, even when the selected bag goes together with the one
    // above it.
    if (after != selected)
      QCOMPARE(spy.m_Paths, QStringList({after}));
    if (removed != QLatin1String("Math*"))
      QVERIFY(!t.Row(removed));
    // The stored selection must name a bag that still exists.
    QVERIFY(t.Root().GetObject(t.Selected()));
    // The shared program has lost Digitizer1, so it is given up and the next test gets a new one.
    if (removed.startsWith(QLatin1String("Acquisition")))
      m_Plain.reset();
  }

  void DragAndDrop() {
    HierarchyTree& t = Plain();
    const QString channel = QStringLiteral("Acquisition.Digitizer1.A");
    // The model hands over ownership of the mime data, hence the unique_ptr.
    std::unique_ptr<QMimeData> drag(t.view->model()->mimeData({t.Index(channel)}));
    // The payload is a comma-separated list of bag paths in UTF-8.
    QVERIFY(drag->data(QStringLiteral("x-itemNames")).split(',').contains(channel.toUtf8()));
    // A drag can start from the name column only, not from the status cell.
    QVERIFY(!(t.Cell(channel)->flags() & Qt::ItemIsDragEnabled));
    QSignalSpy opened(t.view, &CHierarchyView::SigOpenDroppedWfmFile);
    QMimeData files;
    // The names are deliberately not in alphabetical order: the files must be announced in the
    // order dropped, one signal each.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/b.bin")), QUrl::fromLocalFile(QStringLiteral("/data/a.txt"))});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    DropAccess::Drop(t.view, &drop);
    QCOMPARE(opened.count(), 2);
    QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("/data/b.bin"));
    QCOMPARE(opened.at(1).at(0).toString(), QStringLiteral("/data/a.txt"));
    QVERIFY(drop.isAccepted());
  }

  // "Width" sizes the splitter that holds the tree; a drag of the handle
  // is stored back without echo. A narrower splitter squeezes the tree
  // without changing what it keeps, and gives the width back as it widens.
  void Width() {
    HierarchyTree& t = Plain();
    auto* splitter = qobject_cast<CPaneSplitter*>(t.view->parentWidget());
    QVERIFY(splitter && splitter->width() > 400);
    QCOMPARE(t.Root().Set(QStringLiteral("GUI.Hierarchy.Width"), 220), 0);
    QCOMPARE(splitter->sizes().value(0), 220);
    static_cast<SplitterAccess*>(static_cast<QSplitter*>(splitter))->moveSplitter(260, 1);
    QCOMPARE(t.view->width(), 260);
    QCOMPARE(t.view->m_Width.Value(), 260);
    const QSize wide = splitter->size();
    // The 260 pixels are now shared with the other pane, so the tree must shrink below its 260.
    // m_Width has to stay at 260 meanwhile, since it is what the tree returns to when the splitter
    // widens.
    splitter->resize(260, wide.height());
    QVERIFY(t.view->width() < 260);
    splitter->resize(wide);
    QCOMPARE(t.view->width(), 260);
    QCOMPARE(t.view->m_Width.Value(), 260);
  }

  // The first pane keeps its width while the second has what it needs,
  // then gives way down to its own need, then the second down to its
  // least, then the first down to its least.
  void PaneWidths() {
    // The fields follow the argument order of KeptSize; the last one is the expected width of the
    // first pane.
    struct Case {
      int room, wanted, firstNeed, firstLeast, secondNeed, secondLeast, first;
    };
    // In the third case the second pane's need would leave 600 - 400 = 200, less than the first's
    // need of 240, so the first stops at 240 and the second takes 360, above its least of 300. In
    // the fourth, 240 would leave the second only 260, so it is held at 300 and the first gets
    // 200.
    const Case cases[] = {
        {1000, 300, 240, 70, 400, 400, 300}, // room for both
        {600, 300, 240, 70, 400, 400, 200},  // the second's least decides
        {600, 300, 240, 70, 400, 300, 240},  // the first keeps its need
        {500, 300, 240, 70, 400, 300, 200},  // the second at its least
        {300, 300, 240, 70, 400, 300, 70},   // both at their least
        {600, 100, 240, 70, 400, 300, 100},  // a first pane wanted narrow stays so
        {0, 300, 240, 70, 400, 300, 0},
    };
    for (const Case& c : cases)
      QCOMPARE(CPaneSplitter::KeptSize(c.room, c.wanted, c.firstNeed, c.firstLeast, c.secondNeed, c.secondLeast),
               c.first);
  }

  void KeysAndButtons() {
    HierarchyTree& t = Plain();
    const QModelIndex acquisition = t.Index(QStringLiteral("Acquisition"));
    t.view->setCurrentIndex(acquisition);
    // Neither key may move the current row.
    QTest::keyClick(t.view, Qt::Key_Down);
    QTest::keyClick(t.view, Qt::Key_End);
    QCOMPARE(t.view->currentIndex(), acquisition);
    t.view->Header()->ChannelButton()->click();
    QVERIFY(t.view->isExpanded(t.Index(QStringLiteral("Acquisition.Digitizer1"))));
    QVERIFY(!t.view->isExpanded(t.Index(QStringLiteral("Acquisition.Digitizer1.A"))));
    // The order of the two clicks matters: only after the channel button has opened the digitizers
    // can this one show that it closes them again while Acquisition stays open.
    t.view->Header()->DigitizerButton()->click();
    QVERIFY(t.view->isExpanded(acquisition));
    QVERIFY(!t.view->isExpanded(t.Index(QStringLiteral("Acquisition.Digitizer1"))));
  }
};

QTEST_MAIN(HierarchyViewTest)
#include "hierarchy_view_test.moc"

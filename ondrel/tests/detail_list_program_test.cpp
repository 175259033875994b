// The detail list in the program as main starts it with the shipped
// hierarchy: Digitizer1's first channel listed, copied into the second
// channel, written under the setup lock, edited while a run goes on, and
// cleared while the digitizers are replaced.
#include <HangBound.h>
#include <ShippedProgram.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CZYNWorker.h>
#include <math/CMeasure.h>
#include <math/CMeasureManager.h>
#include <shell/Flags.h>
#include <shell/ReadWriteLock.h>
#include <views/CDelegate.h>
#include <views/CSetupDetailList.h>
#include <views/CSourceDialog.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString kFirst = QStringLiteral("Acquisition.Digitizer1.A");
const QString kSecond = QStringLiteral("Acquisition.Digitizer1.B");

struct Program : ShippedProgram {
  explicit Program(bool developer = false) : ShippedProgram(QStringLiteral(ONDREL_HIERARCHY_FILE), developer) {}
  ISBag& Bag(const QString& path) { return *Root().GetObject(path); }
  CDigitizer* Digitizer() {
    return dynamic_cast<CDigitizer*>(Root().GetObject(QStringLiteral("Acquisition.Digitizer1")));
  }
};

// A list in a window of its own, shown and focused on demand; placed in
// the tree as the setup page places it when a page is given.
struct Host {
  QWidget window;
  CSetupDetailList& list = *new CSetupDetailList;
  SBag<ISBag, IBag>* m_Page = nullptr;
  explicit Host(ISBag* page = nullptr) : m_Page(dynamic_cast<SBag<ISBag, IBag>*>(page)) {
    list.setParent(&window);
    window.resize(1500, 600);
    // The page holds a list of its own under the same name.
    if (m_Page) {
      list.SetName(QStringLiteral("HostedDetailList"));
      m_Page->InsertObject(&list, -1);
    }
  }
  ~Host() {
    if (m_Page)
      m_Page->RemoveObject(&list);
  }
  bool Show() {
    window.show();
    window.activateWindow();
    list.setFocus();
    return QTest::qWaitForWindowActive(&window) &&
           QTest::qWaitFor([this] { return list.hasFocus(); }, ondreltest::kHungMs);
  }
  int Row(const QString& name) const {
    for (int r = 0; r < list.rowCount(); ++r)
      if (list.item(r, 0) && list.item(r, 0)->text() == name)
        return r;
    return -1;
  }
  QTableWidgetItem* Cell(const QString& name, int column = 1) const { return list.item(Row(name), column); }
  QRect Rect(const QString& name, int column = 1) const { return list.visualItemRect(Cell(name, column)); }
  void Select(const QString& name, int column) {
    list.clearSelection();
    list.setCurrentCell(Row(name), column);
  }
  // Opens the line editor on the cell, types the text and commits it.
  bool Type(const QString& name, const QString& text) {
    list.editItem(Cell(name));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* editor = list.viewport()->findChild<QLineEdit*>();
    if (editor == nullptr)
      return false;
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
  }
  bool Choose(const QString& name, const QString& text) {
    list.editItem(Cell(name));
    auto* box = list.viewport()->findChild<QComboBox*>();
    if (box == nullptr || box->findText(text) < 0)
      return false;
    box->setCurrentIndex(box->findText(text));
    emit box->activated(box->currentIndex());
    return true;
  }
  // The arrow button of a list cell exists once the cell was painted.
  void ClickButton(const QString& name, int column) {
    list.viewport()->repaint();
    const QRect r = Rect(name, column);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(r.right() - 5, r.center().y()));
  }
  void PressArrow(const QString& name, bool up) {
    const QRect r = Rect(name);
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, QPoint(r.right() - 5, up ? r.top() + 2 : r.bottom() - 2));
  }
};

// Counts the changes of a property made with and without its digitizer's
// setup lock held for writing.
struct LockProbe : SBag<ISBag, IBag> {
  explicit LockProbe(CReadWriteLock* lock) : m_Lock(lock) {}
  int OnPropertyNotify(ISProperty&, int) override {
    if (m_Lock->TryLockForRead()) {
      m_Lock->UnlockRead();
      ++m_Free;
    } else {
      ++m_Held;
    }
    return 0;
  }
  CReadWriteLock* m_Lock;
  int m_Held = 0;
  int m_Free = 0;
};

// A second input range, as a board that offers two reports them, and the
// measured range that makes a change of scale a request to the worker.
void GiveTwoRanges(CChannel& c) {
  c.m_Scale.AddItem(QStringLiteral("2.5 Vpp"), 0);
  c.m_Scale.SetFlag(PropertyFlag::kReadOnly, false);
  c.m_pActualScale = new SPropertyDbl;
  c.InitializeProperty(*c.m_pActualScale, QStringLiteral("Actual scale"), 0.5, 0.1, 5.0, 0.01, QStringLiteral("Vpp"),
                       0x50);
}

} // namespace

class DetailListProgramTest : public QObject {
  Q_OBJECT
private slots:
  void FirstChannelRowsAndColumns_data() {
    QTest::addColumn<bool>("developer");
    QTest::addColumn<bool>("showType");
    QTest::newRow("user, type shown") << false << true;
    QTest::newRow("user, type hidden") << false << false;
    QTest::newRow("developer") << true << true;
  }
  void FirstChannelRowsAndColumns() {
    QFETCH(bool, developer);
    QFETCH(bool, showType);
    Program p(developer);
    Host h;
    h.list.ShowTypeColumn(showType);
    h.list.SetBag(p.Bag(kFirst));
    // Name, Range, Type, editor kind (0: a grey text without an editor).
    const struct {
      const char* name;
      const char* range;
      const char* type;
      int kind;
    } rows[] = {
        {"Channel Id", "", "String", 0},
        {"Name", "", "String", 2},
        {"Enable", "False, True", "Boolean", 3},
        {"Scale", "500 mVpp", "Enum", 0},
        {"DC offset", "[-0.25 .. 0.25] Step 7.62939e-06", "Double", 5},
        {"Impedance", "50 ohm", "Enum", 0},
        {"Enable calibration", "False, True", "Boolean", 3},
        {"Digital gain", "[-32 .. 32] Step 0.001", "Double", 5},
        {"Digital gain volt", "[-16 .. 16] Step 0.0005", "Double", 0},
        {"Digital offset", "[-32768 .. 32767] Step 1", "Int", 5},
        {"Digital offset volt", "[-0.25 .. 0.25] Step 7.62963e-06", "Double", 0},
    };
    QCOMPARE(h.list.rowCount(), int(sizeof(rows) / sizeof(rows[0])));
    for (int r = 0; r < h.list.rowCount(); ++r) {
      QCOMPARE(h.list.item(r, 0)->text(), QLatin1String(rows[r].name));
      QCOMPARE(h.list.item(r, 2)->text(), QLatin1String(rows[r].range));
      QCOMPARE(h.list.item(r, 4)->text(), QLatin1String(rows[r].type));
      QCOMPARE(h.list.item(r, 1)->data(Qt::UserRole + 1).toInt(), rows[r].kind);
      QCOMPARE(h.list.item(r, 1)->foreground().color() == QColor(QStringLiteral("#646464")), rows[r].kind == 0);
    }
    QCOMPARE(h.Cell(QStringLiteral("DC offset"), 6)->text(), QStringLiteral("-0.25"));
    QCOMPARE(h.Cell(QStringLiteral("DC offset"), 9)->text(), QStringLiteral("V"));
    QCOMPARE(h.Cell(QStringLiteral("Digital offset"), 5)->text(), QStringLiteral("0 Codes"));
    QCOMPARE(h.Cell(QStringLiteral("Enable"), 3)->text(), QStringLiteral("17"));
    QCOMPARE(h.list.isColumnHidden(3), !developer);
    QCOMPARE(h.list.isColumnHidden(4), !showType);
    for (int c : {0, 1, 2, 5, 6, 7, 8, 9})
      QVERIFY(!h.list.isColumnHidden(c));

    // The channel's result: name, value, type (as switched) and unit.
    h.list.SetBag(p.Bag(kFirst + QStringLiteral(".Result")));
    QVERIFY(h.list.rowCount() > 0);
    for (int c = 0; c < 10; ++c)
      QCOMPARE(h.list.isColumnHidden(c), !(c == 0 || c == 1 || c == 9 || (c == 4 && showType)));
  }

  void CopyFirstChannelIntoSecond() {
    Program p;
    ISBag& first = p.Bag(kFirst);
    ISBag& second = p.Bag(kSecond);
    first.Set(QStringLiteral("Name"), QStringLiteral("probe 1"));
    first.Set(QStringLiteral("Enable"), QStringLiteral("False"));
    first.Set(QStringLiteral("DC offset"), 0.125);
    first.Set(QStringLiteral("Enable calibration"), QStringLiteral("False"));
    first.Set(QStringLiteral("Digital gain"), 2.5);
    first.Set(QStringLiteral("Digital offset"), 100);
    Host from;
    from.list.SetBag(first);
    QVERIFY(from.Show());
    from.list.setRangeSelected(QTableWidgetSelectionRange(0, 0, from.list.rowCount() - 1, 1), true);
    QTest::keySequence(&from.list, QKeySequence::Copy);
    const QString copied = QApplication::clipboard()->text();
    QVERIFY2(copied.contains(QStringLiteral("\nDC offset\t125.000 mV\n")), qPrintable(copied));

    Host to;
    to.list.SetBag(second);
    QVERIFY(to.Show());
    to.Select(QStringLiteral("Channel Id"), 0);
    QTest::keySequence(&to.list, QKeySequence::Paste);
    for (const char* name : {"Name", "Enable", "DC offset", "Enable calibration", "Digital gain", "Digital gain volt",
                             "Digital offset", "Digital offset volt"}) {
      ISProperty* a = first.GetProperty(QLatin1String(name));
      ISProperty* b = second.GetProperty(QLatin1String(name));
      QCOMPARE(b->ValueStr(true), a->ValueStr(true));
    }
    QCOMPARE(second.GetDbl(QStringLiteral("DC offset")), 0.125);
    QCOMPARE(second.GetString(QStringLiteral("Channel Id")), QStringLiteral("B"));
    QCOMPARE(to.Cell(QStringLiteral("DC offset"))->text(), QStringLiteral("125.000 mV"));
  }

  // Every way the list writes a value takes the digitizer's setup lock.
  void WritesHoldTheSetupLock_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("row");
    QTest::newRow("typed") << "type 0.05"
                           << "DC offset";
    QTest::newRow("stepped") << "up"
                             << "Digital offset";
    QTest::newRow("default button") << "default"
                                    << "Digital gain";
    QTest::newRow("minimum button") << "min"
                                    << "Digital gain";
    QTest::newRow("maximum button") << "max"
                                    << "DC offset";
    QTest::newRow("check box") << "check"
                               << "Enable calibration";
    QTest::newRow("pasted") << "paste probe"
                            << "Name";
    QTest::newRow("combo box") << "choose 2.5 Vpp"
                               << "Scale";
  }
  void WritesHoldTheSetupLock() {
    QFETCH(QString, action);
    QFETCH(QString, row);
    Program p;
    auto* channel = dynamic_cast<CChannel*>(&p.Bag(kFirst));
    GiveTwoRanges(*channel);
    channel->m_DigitalGain.SetValue(2.0);
    Host h;
    h.list.SetBag(*channel);
    QVERIFY(h.Show());
    ISProperty* property = channel->GetProperty(row);
    LockProbe probe(p.Digitizer()->GetSetupLock());
    property->AttachEventSink(&probe);
    const QString before = property->ValueStr(false);
    if (action.startsWith(QLatin1String("type ")))
      QVERIFY(h.Type(row, action.mid(5)));
    else if (action == QLatin1String("up"))
      h.PressArrow(row, true);
    else if (action == QLatin1String("default"))
      h.ClickButton(row, 5);
    else if (action == QLatin1String("min"))
      h.ClickButton(row, 6);
    else if (action == QLatin1String("max"))
      h.ClickButton(row, 7);
    else if (action == QLatin1String("check"))
      QTest::mouseClick(h.list.viewport(), Qt::LeftButton, {}, h.Rect(row).center());
    else if (action.startsWith(QLatin1String("paste "))) {
      QApplication::clipboard()->setText(action.mid(6));
      h.Select(row, 1);
      QTest::keySequence(&h.list, QKeySequence::Paste);
    } else if (action.startsWith(QLatin1String("choose ")))
      QVERIFY(h.Choose(row, action.mid(7)));
    QVERIFY(property->ValueStr(false) != before);
    QVERIFY(probe.m_Held > 0);
    QCOMPARE(probe.m_Free, 0);
  }

  // The scale's change asks the worker for the input range; the request is
  // queued, so the edit returns while a run holds the worker (the run goes
  // on until Stop: an edit that waited for the worker would never return).
  void ScaleChangedWhileRunningReturnsAtOnce() {
    Program p;
    auto* channel = dynamic_cast<CChannel*>(&p.Bag(kFirst));
    GiveTwoRanges(*channel);
    // As in the program: the channel is the selection, so the change of its
    // unlisted "Scale dbl" refills the list inside the write.
    p.Root().Set(QStringLiteral("GUI.Hierarchy.Selected bag"), kFirst);
    Host h;
    h.list.SetBag(*channel);
    QVERIFY(h.Show());
    QSignalSpy requests(p.m_Acq, &CAcquisition::SigSetInputRange);
    p.m_Acq->m_Start.Set();
    QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, ShippedProgram::kProgramWaitMs));
    QPointer<CDelegate> before = h.list.RowDelegate(h.Row(QStringLiteral("Digital gain")));
    QVERIFY(h.Choose(QStringLiteral("Scale"), QStringLiteral("2.5 Vpp")));
    QCOMPARE(channel->m_Scale.ValueStr(false), QStringLiteral("2.5 Vpp"));
    QCOMPARE(channel->m_ScaleDbl.Value(), 2.5);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(h.Cell(QStringLiteral("Scale"))->text(), QStringLiteral("2.5 Vpp"));
    QVERIFY(before && h.list.RowDelegate(h.Row(QStringLiteral("Digital gain"))) != before.data());
    h.list.viewport()->repaint();
    QVERIFY(p.m_Acq->State() != AcqStopped);
    p.m_Acq->m_Stop.Set();
    QVERIFY(p.RestsStopped());
  }

  // The bags go while the list shows them: its map is cleared first, then
  // "Find device" without boards builds simulator mode anew.
  void ClearedListOutlivesReplacedDigitizers() {
    Program p;
    Host h;
    connect(&p.Root(), &CMainApplication::SigClearMap, &h.list, [&h] { h.list.ClearPropertyMap(); });
    h.list.SetBag(p.Bag(kFirst));
    QVERIFY(h.Show());
    h.list.viewport()->repaint();
    QCOMPARE(p.m_App->m_Simulator.m_Texts.size(), 1);
    p.m_Acq->m_FindDevice.Set();
    QVERIFY(QTest::qWaitFor(
        [&] {
          return p.m_App->m_Simulator.m_Texts.size() == 2 && !p.m_Acq->IsDetecting() && p.m_Acq->Worker()->IsIdle();
        },
        ondreltest::kHungMs));
    QCOMPARE(h.list.rowCount(), 0);
    h.list.viewport()->repaint();
    for (int y : {5, 15, 30, 45})
      QTest::mouseClick(h.list.viewport(), Qt::LeftButton, {}, QPoint(h.list.viewport()->width() - 30, y));
    QTest::keySequence(&h.list, QKeySequence::Paste);
    // The new channel lists and steps as before.
    h.list.SetBag(p.Bag(kFirst));
    h.PressArrow(QStringLiteral("Digital offset"), true);
    QCOMPARE(p.Bag(kFirst).GetInt(QStringLiteral("Digital offset")), 1);
    h.list.viewport()->repaint();
  }

  // A source row opens "Select Source": a click on a channel writes its
  // path; a removal of the row's node while the dialog is open closes it
  // without a write, and the list lets go of the node's rows.
  void SourceRowOpensTheSourceDialog_data() {
    QTest::addColumn<bool>("removeWhileOpen");
    QTest::newRow("channel chosen") << false;
    QTest::newRow("node removed while open") << true;
  }
  void SourceRowOpensTheSourceDialog() {
    QFETCH(bool, removeWhileOpen);
    Program p;
    auto* manager = dynamic_cast<CMeasureManager*>(p.Root().GetObject(QStringLiteral("Measure")));
    QVERIFY(manager);
    QPointer<CMeasure> node = manager->AddMeasure(QString());
    QVERIFY(node);
    Host h(p.Root().GetObject(QStringLiteral("GUI.MDI.Setup")));
    h.list.SetBag(*node);
    QVERIFY(h.Show());
    bool opened = false;
    QTimer::singleShot(0, &h.list, [&] {
      auto* dialog = h.list.findChild<CSourceDialog*>();
      if (dialog == nullptr)
        return;
      opened = true;
      QTimer::singleShot(3000, dialog, [dialog] { dialog->done(2); });
      QModelIndex a;
      const QModelIndexList found = dialog->Model()->match(dialog->Model()->index(0, 0), CSourceDialog::kPathRole,
                                                           kFirst, 1, Qt::MatchExactly | Qt::MatchRecursive);
      if (!found.isEmpty())
        a = found.first();
      if (removeWhileOpen)
        p.Root().GetPropertyAction(QStringLiteral("Measure.Remove all"))->Set();
      dialog->OnTreeItemClick(a);
    });
    const QRect r = h.Rect(QStringLiteral("Source"));
    QTest::mousePress(h.list.viewport(), Qt::LeftButton, {}, QPoint(r.right() - 5, r.center().y()));
    QVERIFY(opened);
    QVERIFY(!h.list.findChild<CSourceDialog*>());
    if (removeWhileOpen) {
      QVERIFY(node.isNull());
      QCOMPARE(h.list.rowCount(), 0);
    } else {
      QCOMPARE(node->m_Source.Value(), kFirst);
      QCOMPARE(h.Cell(QStringLiteral("Source"))->text(), kFirst);
    }
    h.list.viewport()->repaint();
    QTest::mouseClick(h.list.viewport(), Qt::LeftButton, {}, QPoint(20, r.center().y()));
  }

  void DestroyedBeforeOrAfterItsBags() {
    {
      auto p = std::make_unique<Program>();
      Host h;
      h.list.SetBag(p->Bag(kFirst));
      QVERIFY(h.Show());
      p.reset();
    }
    {
      Program p;
      auto h = std::make_unique<Host>();
      h->list.SetBag(p.Bag(kFirst));
      QVERIFY(h->Show());
      h.reset();
      p.Bag(kFirst).Set(QStringLiteral("Digital offset"), 5);
      QCOMPARE(p.Bag(kFirst).GetInt(QStringLiteral("Digital offset")), 5);
    }
  }
};

QTEST_MAIN(DetailListProgramTest)
#include "detail_list_program_test.moc"

// The graph list: rows of views with their record-index cells and arrow
// steps, enable boxes, drops of bag paths and files, removal of views and
// the hierarchy's drag payload.
#include <SimulatedBoard.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/CView.h>
#include <graphs/GraphColours.h>
#include <views/CHierarchyView.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A named bag with nothing of its own; the fixture uses it for the root and for the "Acquisition"
// node that the dotted paths start from.
struct Bag : SBag<ISBag, IBag> {
  explicit Bag(const QString& name) : SBag(name) {}
};

// root: Acquisition.Digitizer1.C1 .. C<n>, and "Graph 1" holding the list.
struct Fixture {
  // Declaration order matters here: members are built top down and destroyed bottom up. The
  // digitizer is given the address of tables, so tables must stand before it, and list is read
  // from graph, so graph must be initialised first.
  Bag root{QStringLiteral("root")};
  Bag acquisition{QStringLiteral("Acquisition")};
  CHWDefinition tables;
  std::unique_ptr<CDigitizer> digitizer;
  std::vector<CChannel*> channels;
  CGraph* graph = new CGraph(QRect(0, 0, 550, 400), QStringLiteral("Graph 1"));
  CGraphList* list = graph->List();
  int added = 0;

  explicit Fixture(int count = 4) {
    ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN6"), count);
    digitizer = std::make_unique<CDigitizer>(board, 1, &tables);
    // The vector counts from 0 while the channel names count from 1, so channels[1] is "C2".
    channels = digitizer->m_vecChannel;
    root.InsertObject(&acquisition, -1);
    acquisition.InsertObject(digitizer.get(), -1);
    root.InsertObject(graph, -1);
  }
  // The views go while the list and the graph still stand. The graph and the digitizer are each
  // taken out of their parent bag before they are deleted, the digitizer by its unique_ptr after
  // this body, so that no bag keeps a pointer to a dead child. After the delete, list dangles too.
  ~Fixture() {
    list->RemoveAllViews();
    root.RemoveObject(graph);
    delete graph;
    acquisition.RemoveObject(digitizer.get());
  }
  // What the graph window does for a new view.
  CView* Add(const QString& source, const QString& colour = QString()) {
    // The counter rises on each call, so two views of the same source still get different object
    // names.
    auto* view = new CView(QStringLiteral("View%1").arg(++added));
    graph->InsertObject(view, -1);
    view->m_SourcePath.SetValue(source);
    if (!colour.isEmpty())
      view->m_Color.SetValue(colour);
    // The list becomes a sink only after source and colour are set, so it hears later changes and
    // not this set-up. The tests that change the short path or the enable flag directly rely on
    // this connection.
    for (ISProperty* p : std::initializer_list<ISProperty*>{&view->m_ShortPath, &view->m_Enable, &view->m_Color,
                                                            &view->m_RecordIndex, &view->m_VerticalCenter})
      p->AttachEventSink(list);
    list->OnAddChannels(view);
    return view;
  }
  CView* AddChannel(int i) { return Add(QStringLiteral("Acquisition.Digitizer1.C%1").arg(i)); }
  // A missing cell and an empty one both read as an empty string.
  QString Text(int row, int column) { return list->item(row, column) ? list->item(row, column)->text() : QString(); }
  // Null for a row without a check box; callers use the result unchecked, so ask only for rows
  // that hold a view.
  QCheckBox* Box(int row) { return qobject_cast<QCheckBox*>(list->cellWidget(row, 0)); }
};

// Taking a QByteArray keeps any zero byte inside the payload. The caller owns the result, and Drop
// below deletes it.
QMimeData* Payload(const QByteArray& bytes) {
  auto* data = new QMimeData();
  data->setData(QStringLiteral("x-itemNames"), bytes);
  return data;
}

// The position is in the target's own coordinates, and the handler has run by the time this
// returns.
void Mouse(QWidget* target, QEvent::Type type, QPoint at) {
  QMouseEvent e(type, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

// A drop outside a drag in progress reaches no widget through the event
// loop, so the handler is called as the drop would call it.
struct DropAccess : CGraphList {
  // QWidget declares dropEvent protected, so its address can be named only from a derived class.
  // The member pointer has the type of the base that declares it, so it can be applied to a plain
  // CGraphList without a cast.
  static void Drop(CGraphList* list, QDropEvent* e) { (list->*(&DropAccess::dropEvent))(e); }
};

// Takes over data, which must be on the heap: the event only points to it, so it is deleted once
// the handler has returned.
void Drop(CGraphList* list, QMimeData* data) {
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  DropAccess::Drop(list, &drop);
  delete data;
}

} // namespace

// Each private slot is run as one test and builds its own Fixture, so nothing carries over between
// them.
class GraphListTest : public QObject {
  Q_OBJECT
private slots:
  // Dragging a row packs what the row shows; the view and property it
  // refers to stay behind and nothing is said on stderr.
  void DraggedRowSaysNothing() {
    Fixture f;
    f.AddChannel(1);
    // Static because a message handler is a plain function pointer: the lambda may not capture,
    // but it can reach a static. It outlives the call, hence the clear.
    static QStringList said;
    said.clear();
    const QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      said << text;
    });
    QModelIndexList row;
    for (int c = 0; c < f.list->columnCount(); ++c)
      row << f.list->model()->index(1, c);
    std::unique_ptr<QMimeData> data(f.list->model()->mimeData(row));
    // Put back before the first check, as a failing check returns at once and would leave the
    // capture installed.
    qInstallMessageHandler(old);
    QVERIFY2(said.isEmpty(), qPrintable(said.join(QLatin1Char('\n'))));
    QVERIFY(data);
    const QString format = QStringLiteral("application/x-qabstractitemmodeldatalist");
    QVERIFY(data->hasFormat(format));
    QVERIFY(QString::fromUtf8(data->data(format).toHex()).size() > 0);
  }

  void RowsFillTheHeightThenGrow() {
    Fixture t(19);
    // 18 fillers and the heading in row 0 make 19 rows. Views 1 to 18 take over the blank rows, so
    // the count stays at 19; the 19th finds none left and lands in a new row 19, making 20.
    QCOMPARE(t.list->FillerCount(), 18);
    QCOMPARE(t.list->rowCount(), 19);
    QCOMPARE(t.Text(0, 1), QStringLiteral("Path"));
    QVERIFY(t.list->isColumnHidden(2));
    for (int i = 1; i <= 18; ++i)
      t.AddChannel(i);
    QCOMPARE(t.list->rowCount(), 19);
    t.AddChannel(19);
    QCOMPARE(t.list->rowCount(), 20);
    QCOMPARE(t.Text(19, 1), QStringLiteral("Digitizer1.C19"));
    // The same short path adds no second row.
    CView* twin = t.AddChannel(19);
    QCOMPARE(t.list->rowCount(), 20);
    // The views are keyed by short path, so 20 views made from 19 sources leave 19 entries.
    QCOMPARE(t.list->Views().size(), size_t(19));
    t.graph->RemoveView(twin);
  }

  void RecordIndexCellAndArrows() {
    Fixture t;
    t.AddChannel(1);
    QVERIFY(t.list->isColumnHidden(3));
    QCOMPARE(t.Text(1, 3), QString());
    QVERIFY(!(t.list->item(1, 3)->flags() & Qt::ItemIsEditable));

    // The count is set before the view of C2 is added; the new view then offers records 1 to 3 and
    // the hidden column appears.
    t.channels[1]->m_Result.m_NumRecords.SetValue(3, true);
    CView* view = t.AddChannel(2);
    QVERIFY(!t.list->isColumnHidden(3));
    QCOMPARE(view->m_RecordIndex.Max(), 3);
    QTableWidgetItem* cell = t.list->item(2, 3);
    QVERIFY(cell->flags() & Qt::ItemIsEditable);
    QCOMPARE(cell->text(), QStringLiteral("1"));

    // The cell needs its real place on a shown table before the click points are taken from its
    // rectangle: 5 px from the right edge, near the top to step up and near the bottom to step
    // down.
    t.list->resize(250, 400);
    t.list->show();
    const QRect r = t.list->visualItemRect(cell);
    const QPoint upper(r.right() - 5, r.top() + 2), lower(r.right() - 5, r.bottom() - 2);
    QTest::mouseClick(t.list->viewport(), Qt::LeftButton, Qt::NoModifier, upper);
    QCOMPARE(view->m_RecordIndex.Value(), 2);
    QCOMPARE(cell->text(), QStringLiteral("2"));
    QTest::mouseClick(t.list->viewport(), Qt::LeftButton, Qt::NoModifier, lower);
    QCOMPARE(view->m_RecordIndex.Value(), 1);
    // Left of the arrow area nothing steps.
    QTest::mouseClick(t.list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.right() - 25, r.top() + 2));
    QCOMPARE(view->m_RecordIndex.Value(), 1);
    // A double click there steps once more and opens no editor.
    const int edits = t.list->findChildren<QLineEdit*>().size();
    // Sent by hand to check between the events: press and release step from 1 to 2, the double
    // click from 2 to 3. That is the maximum, which the last click then tries to pass.
    Mouse(t.list->viewport(), QEvent::MouseButtonPress, upper);
    Mouse(t.list->viewport(), QEvent::MouseButtonRelease, upper);
    QCOMPARE(view->m_RecordIndex.Value(), 2);
    Mouse(t.list->viewport(), QEvent::MouseButtonDblClick, upper);
    QCOMPARE(view->m_RecordIndex.Value(), 3);
    QCOMPARE(t.list->findChildren<QLineEdit*>().size(), edits);
    // Stepping beyond the records keeps the last.
    QTest::mouseClick(t.list->viewport(), Qt::LeftButton, Qt::NoModifier, upper);
    QCOMPARE(view->m_RecordIndex.Value(), 3);
  }

  void DropsOfPathsAndFiles() {
    Fixture t;
    QStringList colours;
    // The window adds the views itself.
    QObject::connect(t.list, &CGraphList::SigAddView, [&](QString, QString, QString colour) { colours << colour; });
    // Empty entries between commas are skipped and reading ends at the zero byte, so C1, C2 and C3
    // give three views with colours 0, 1 and 2, while C4 gives none.
    Drop(t.list, Payload(QByteArrayLiteral(",,,,Acquisition.Digitizer1.C1,,Acquisition.Digitizer1.C2,"
                                           "Acquisition.Digitizer1.C3,\0Acquisition.Digitizer1.C4,")));
    QCOMPARE(colours, QStringList({GraphColour(0).name(), GraphColour(1).name(), GraphColour(2).name()}));
    QCOMPARE(t.graph->NumObjects(), 5); // the list, the plot and three views

    // Both signals write to one list, so the comparison also fixes their order: the window's name
    // comes before each file.
    QStringList heard;
    QObject::connect(t.list, &CGraphList::SigDroppedWindowName, [&](QString name) { heard << name; });
    QObject::connect(t.list, &CGraphList::SigListDroppedWfmFile, [&](QString file) { heard << file; });
    auto* files = new QMimeData();
    files->setUrls({QUrl::fromLocalFile(QStringLiteral("/w/a.csv")), QUrl::fromLocalFile(QStringLiteral("/w/b.h5"))});
    Drop(t.list, files);
    QCOMPARE(heard, QStringList({"Graph 1", "/w/a.csv", "Graph 1", "/w/b.h5"}));
  }

  void EnableBoxes() {
    Fixture t;
    CView* a = t.AddChannel(1);
    CView* b = t.AddChannel(2);
    // Three directions are tried: the title box clears every view, a row's box sets its view, and
    // a view's property sets its box.
    t.list->TitleBox()->setChecked(false);
    QVERIFY(!a->m_Enable.Value() && !b->m_Enable.Value());
    QVERIFY(!t.Box(1)->isChecked() && !t.Box(2)->isChecked());
    t.Box(2)->setChecked(true);
    QVERIFY(b->m_Enable.Value());
    a->m_Enable.SetValue(true);
    QVERIFY(t.Box(1)->isChecked());
  }

  void ShortPathChangeKeepsOneEntry() {
    Fixture t;
    CView* view = t.AddChannel(1);
    view->m_ShortPath.SetValue(QStringLiteral("Other.C1"));
    QCOMPARE(t.list->Views().size(), size_t(1));
    // The entry must move to the new key; adding one without dropping the old would leave two.
    QCOMPARE(t.list->Views().begin()->first, QStringLiteral("Other.C1"));
    QCOMPARE(t.Text(1, 1), QStringLiteral("Other.C1"));
  }

  void RemovedNodeRemovesItsRow() {
    Fixture t;
    t.AddChannel(1);
    t.AddChannel(2);
    int before = 0;
    QObject::connect(t.graph, &CGraph::SigBagBeforeRemove, [&](ISBag*) { ++before; });
    // Nodes are named by their full source path, not by the short path the row shows. C2 moves up
    // to row 1, row 2 becomes the next free one, and a blank row keeps the total at fillers plus
    // one.
    t.list->OnRemoveNodes({QStringLiteral("Acquisition.Digitizer1.C1")});
    QCOMPARE(before, 1);
    QCOMPARE(t.Text(1, 1), QStringLiteral("Digitizer1.C2"));
    QCOMPARE(t.list->NextRow(), 2);
    QCOMPARE(t.list->rowCount(), t.list->FillerCount() + 1);
    QCOMPARE(t.graph->NumObjects(), 3);
  }

  // A blank row selected with a view row does not move the next free row
  // onto a row that still holds a view.
  void RemovingWithBlankRowsSelected() {
    Fixture t;
    t.AddChannel(1);
    t.AddChannel(2);
    t.AddChannel(3);
    // In this mode the second selectRow adds to the selection instead of replacing it.
    t.list->setSelectionMode(QAbstractItemView::MultiSelection);
    t.list->selectRow(2);
    t.list->selectRow(10);
    t.list->OnRemoveChannels();
    // Three views less one leave rows 1 and 2 in use, so the next free row is 3. Counting the
    // blank row 10 as well would give 2, and C4 would then overwrite C3.
    QCOMPARE(t.list->NextRow(), 3);
    t.AddChannel(4);
    QCOMPARE(t.Text(1, 1), QStringLiteral("Digitizer1.C1"));
    QCOMPARE(t.Text(2, 1), QStringLiteral("Digitizer1.C3"));
    QCOMPARE(t.Text(3, 1), QStringLiteral("Digitizer1.C4"));
    QCOMPARE(t.list->rowCount(), t.list->FillerCount() + 1);
  }

  void HierarchyPayloadListsResultHolders() {
    Fixture t(3);
    CHierarchyView hierarchy(QRect(0, 0, 200, 300), false);
    t.root.InsertObject(&hierarchy, -1);
    auto* model = new GraphListModel(&hierarchy);
    auto* node = new QStandardItem(QStringLiteral("Digitizer1"));
    // The tooltip role carries the full path that the payload needs; the item's text is only the
    // short name.
    node->setData(QStringLiteral("Acquisition.Digitizer1"), Qt::ToolTipRole);
    for (int i = 1; i <= 3; ++i) {
      auto* child = new QStandardItem(QStringLiteral("C%1").arg(i));
      child->setData(QStringLiteral("Acquisition.Digitizer1.C%1").arg(i), Qt::ToolTipRole);
      node->appendRow(child);
    }
    model->appendRow(node);
    // Dragging the parent node yields its three channels and not the node itself, in the
    // comma-separated form with four leading commas that the drop test feeds to the list.
    std::unique_ptr<QMimeData> data(model->mimeData({model->indexFromItem(node)}));
    QCOMPARE(data->data(QStringLiteral("x-itemNames")),
             QByteArrayLiteral(",,,,Acquisition.Digitizer1.C1,Acquisition.Digitizer1.C2,Acquisition.Digitizer1.C3,"));
    // The hierarchy is a local declared after the fixture and dies first, so it must leave the
    // root before that.
    t.root.RemoveObject(&hierarchy);
  }
};

// Supplies main with the QApplication that the widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(GraphListTest)
#include "graph_list_test.moc"

// The "Measure" window of the program: rows follow the measurement nodes,
// cells their properties; "Remove" names the selected rows; the icon zones
// open the source dialog and the operator list.
#include "ShippedProgram.h"

#include <HangBound.h>

#include <math/CMeasure.h>
#include <math/CMeasureManager.h>
#include <views/CDelegate.h>
#include <views/CMeasureTable.h>
#include <views/CSourceDialog.h>

#include <QComboBox>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Drives the "Measure" table through the running program and reads its cells back. Each test
// builds its own Program, which starts the application, finds the measurement manager and the
// table by their object paths, and brings the table on screen for the mouse tests. Nodes are then
// added, changed or removed through the manager, their properties or the program's actions, and
// the table is expected to have followed by the time the call returns. Mouse tests aim at viewport
// points computed from a cell's right edge, since the icons sit there.
struct Program : ShippedProgram {
  Program() : ShippedProgram(QStringLiteral(ONDREL_HIERARCHY_FILE)) {
    m_Manager = dynamic_cast<CMeasureManager*>(Root().GetObject(QStringLiteral("Measure")));
    m_Table = dynamic_cast<CMeasureTable*>(Root().GetObject(QStringLiteral("GUI.MDI.Measure")));
    QVERIFY(m_Manager && m_Table);
    // Mouse tests need the table on screen: bring its tab forward.
    for (QWidget* w = m_Table->parentWidget(); w; w = w->parentWidget()) {
      if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        // isAncestorOf is false for the widget itself, so a table that is directly a page needs
        // the second test.
        for (int i = 0; i < tabs->count(); ++i)
          if (tabs->widget(i)->isAncestorOf(m_Table) || tabs->widget(i) == m_Table)
            tabs->setCurrentIndex(i);
        break;
      }
    }
  }
  void Add(int n) {
    for (int i = 0; i < n; ++i)
      QCOMPARE(Root().GetPropertyAction(QStringLiteral("Measure.Add"))->Set(), 0);
  }
  // The name is relative to the manager ("P1"), whereas OnRemoveMeasureNodes takes the full path
  // ("Measure.P1").
  CMeasure* Node(const char* name) { return dynamic_cast<CMeasure*>(m_Manager->GetObject(QLatin1String(name))); }
  QStringList Names() {
    QStringList names;
    for (int r = 0; r < m_Table->rowCount(); ++r)
      names << m_Table->item(r, 0)->text();
    return names;
  }
  QString Text(int row, int column) { return m_Table->item(row, column)->text(); }
  // Gives a point in viewport coordinates, as the mouse events need: fromRight pixels left of the
  // cell's last pixel column, at mid height. With 0 it is that last column itself.
  QPoint Inside(int row, int column, int fromRight) {
    const QRect r = m_Table->visualRect(m_Table->model()->index(row, column));
    return QPoint(r.right() - fromRight, r.center().y());
  }
  CMeasureManager* m_Manager = nullptr;
  CMeasureTable* m_Table = nullptr;
};

// Each bound cell carries its property's pointer in the user role; a variant that holds another
// type yields null.
ISProperty* CellProperty(QTableWidgetItem* item) { return item->data(Qt::UserRole).value<ISProperty*>(); }

// A cell's text is shown whole when its column leaves the item view's
// text margins beside it.
bool Whole(CMeasureTable& table, int row, int column) {
  // Qt's item views leave the focus frame margin plus one pixel on both sides of the text. With a
  // metric of 2 that makes 6 pixels, so a 200 pixel column holds a text of up to 194.
  const int margins = 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
  return table.columnWidth(column) >= table.fontMetrics().horizontalAdvance(table.item(row, column)->text()) + margins;
}

} // namespace

class MeasureTableTest : public QObject {
  Q_OBJECT
private slots:
  void LooksAsTheWindowShould() {
    Program p;
    CMeasureTable& t = *p.m_Table;
    QCOMPARE(t.columnCount(), 5);
    const int widths[] = {80, 200, 140, 200, 200};
    const char* titles[] = {"Name", "Source", "Operator", "Value", "Status"};
    for (int c = 0; c < 5; ++c) {
      QCOMPARE(t.columnWidth(c), widths[c]);
      QCOMPARE(t.horizontalHeaderItem(c)->text(), QLatin1String(titles[c]));
    }
    QCOMPARE(t.verticalHeader()->defaultSectionSize(), 19);
    QCOMPARE(t.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QCOMPARE(t.selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(qobject_cast<CDelegate*>(t.itemDelegateForColumn(1)));
    // One delegate object serves both icon columns.
    QCOMPARE(t.itemDelegateForColumn(2), t.itemDelegateForColumn(1));
    QCOMPARE(t.rowCount(), 0);
  }

  void RowsFollowNodesAddedAndRemoved() {
    Program p;
    p.Add(2);
    QCOMPARE(p.Names(), QStringList({QStringLiteral("P1"), QStringLiteral("P2")}));
    p.Add(1);
    QCOMPARE(p.Names(), QStringList({QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")}));
    p.m_Manager->OnRemoveMeasureNodes({QStringLiteral("Measure.P2")});
    QCOMPARE(p.Names(), QStringList({QStringLiteral("P1"), QStringLiteral("P3")}));
    // Rows() must keep the order of the table rows: after P2 has gone, P3 moves up to index 1.
    QCOMPARE(p.m_Table->Rows().at(1), static_cast<ISBag*>(p.Node("P3")));
    // The next node takes the free name and its place among its siblings.
    p.Add(1);
    // P2 has to be inserted between P1 and P3; a table that only appended would show P1, P3, P2.
    QCOMPARE(p.Names(), QStringList({QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")}));
    CMeasure* p2 = p.Node("P2");
    // This P2 is a new object under a used name, so the cells must point at its properties and not
    // at those of the removed node.
    QCOMPARE(CellProperty(p.m_Table->item(1, 1)), static_cast<ISProperty*>(&p2->m_Source));
    QCOMPARE(CellProperty(p.m_Table->item(1, 2)), static_cast<ISProperty*>(&p2->m_Operator));
    QCOMPARE(p.Text(1, 2), QStringLiteral("Codes"));
    // The source is picked in a dialog, so its cell takes no typing and has the grey background;
    // the operator cell stays editable.
    QVERIFY(!(p.m_Table->item(1, 1)->flags() & Qt::ItemIsEditable));
    QVERIFY(!(p.m_Table->item(1, 2)->flags() & Qt::ItemIsUserCheckable));
    QVERIFY(p.m_Table->item(1, 2)->flags() & Qt::ItemIsEditable);
    QCOMPARE(p.m_Table->item(1, 1)->background().color(), QColor(QStringLiteral("#F0F0F0")));
    QVERIFY(!p.m_Table->item(1, 1)->icon().isNull());
    QVERIFY(!p.m_Table->item(1, 2)->icon().isNull());

    // A removed node's properties no longer reach the table.
    QPointer<CMeasure> gone(p.Node("P3"));
    p.m_Manager->OnRemoveMeasureNodes({QStringLiteral("Measure.P3")});
    // QPointer turns null when its object is destroyed, so the node is already deleted when the
    // removal returns, and a pointer kept by the table would dangle.
    QVERIFY(gone.isNull());
    QCOMPARE(p.m_Table->rowCount(), 2);
    ISPropertyAction* removeAll = p.Root().GetPropertyAction(QStringLiteral("Measure.Remove all"));
    QCOMPARE(removeAll->Set(), 0);
    QCOMPARE(p.m_Table->rowCount(), 0);
    QVERIFY(p.m_Table->Rows().isEmpty());
  }

  void CellsFollowTheirProperties() {
    Program p;
    p.Add(3);
    CMeasure* p2 = p.Node("P2");
    // The neighbours' values are kept to show that a write to P2 changes row 1 alone.
    const QStringList before = {p.Text(0, 3), p.Text(2, 3)};
    p2->Result().m_Value.SetValue(QStringLiteral("12.5 dB"));
    QCOMPARE(p.Text(1, 3), QStringLiteral("12.5 dB"));
    QCOMPARE(QStringList({p.Text(0, 3), p.Text(2, 3)}), before);
    // Status is written by property name, the other cells through members; both ways must reach
    // the table.
    p2->Result().SetPropertyValue(QStringLiteral("Status"), QStringLiteral("No data"), false);
    QCOMPARE(p.Text(1, 4), QStringLiteral("No data"));
    p2->m_Source.SetValue(QStringLiteral("Acquisition.Digitizer1.B"));
    QCOMPARE(p.Text(1, 1), QStringLiteral("Acquisition.Digitizer1.B"));
    p2->m_Operator.SetValue(QStringLiteral("SFDR"));
    QCOMPARE(p.Text(1, 2), QStringLiteral("SFDR"));
    QCOMPARE(p.Text(0, 2), QStringLiteral("Codes"));
  }

  // A measurement text wider than its column widens the column; a short
  // one leaves the width it was given.
  void ValueColumnFitsItsText() {
    Program p;
    p.Add(1);
    CMeasure* p1 = p.Node("P1");
    CMeasureTable& t = *p.m_Table;
    p1->Result().m_Value.SetValue(QStringLiteral("1 V"));
    QCOMPARE(t.columnWidth(CMeasureTable::kValue), 200);
    p1->Result().m_Value.SetValue(QStringLiteral(
        "Fund. tone: -3.5 dBFS at frequency 123.457 MHz; SFDR 71.25 dBc limiter at frequency 246.914 MHz"));
    QVERIFY(t.columnWidth(CMeasureTable::kValue) > 200);
    // Growing past 200 is not enough: the new width must hold the entire text with its margins.
    QVERIFY(Whole(t, 0, CMeasureTable::kValue));
  }

  void OperatorBackgroundByEditability() {
    const struct {
      int flag;
      const char* colour;
    } cases[] = {{0, "#FFFFFF"}, {0x2, "#F0F0F0"}, {0x40, "#F0F0F0"}};
    Program p;
    for (const auto& c : cases) {
      auto* node = new CMeasure(QStringLiteral("P1"), p.m_Manager);
      // The flag is set before the node is announced, so the row is built with it already in
      // place.
      node->m_Operator.SetFlag(c.flag, true);
      QCOMPARE(p.m_Manager->InsertObject(node, -1), 0);
      // Sent by hand after the insert, so the node is in the manager by the time the table hears
      // of it.
      emit p.m_Manager->SigBagAdded(node);
      QCOMPARE(p.m_Table->item(0, 2)->background().color(), QColor(QLatin1String(c.colour)));
      // Each round reuses the name P1 and looks at row 0, so the table must be empty again before
      // the next one.
      p.m_Manager->OnRemoveMeasureNodes({QStringLiteral("Measure.P1")});
      QCOMPARE(p.m_Table->rowCount(), 0);
    }
  }

  void RemoveNamesTheSelectedRowsInOrder() {
    Program p;
    p.Add(4);
    QSignalSpy spy(p.m_Table, &CMeasureTable::SigRemoveMeasureFrmTable);
    ISPropertyAction* remove = p.Root().GetPropertyAction(QStringLiteral("Measure.Remove"));
    // Nothing selected: an empty list, still sent.
    p.m_Table->clearSelection();
    QCOMPARE(remove->Set(), 0);
    QCOMPARE(spy.count(), 1);
    // takeFirst also empties the spy, so the next count of 1 means one new signal.
    QCOMPARE(spy.takeFirst().at(0).toStringList(), QStringList());
    QCOMPARE(p.m_Table->rowCount(), 4);
    // Rows 3 and 1 chosen in that order, several cells of row 3.
    QItemSelectionModel* s = p.m_Table->selectionModel();
    // Rows widens the single index to its full row, and Select without Clear keeps earlier
    // choices. Index 3 is P4 and index 1 is P2, yet the list must come in table order, P2 first.
    s->select(p.m_Table->model()->index(3, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    s->select(p.m_Table->model()->index(1, 4), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(remove->Set(), 0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toStringList(),
             QStringList({QStringLiteral("Measure.P2"), QStringLiteral("Measure.P4")}));
    // The application hands the list to the manager.
    QCOMPARE(p.Names(), QStringList({QStringLiteral("P1"), QStringLiteral("P3")}));
  }

  void SourceIconZoneOpensTheDialog() {
    Program p;
    p.Add(1);
    const QString source = p.Node("P1")->m_Source.Value();
    // The zone's edge lies between 23 and 24 pixels from the right: 23 still opens the dialog, 24
    // does not.
    const struct {
      int fromRight;
      bool opens;
    } cases[] = {{30, false}, {24, false}, {23, true}, {10, true}};
    for (const auto& c : cases) {
      // A fresh watcher for each case keeps titles from an earlier click out of the comparison.
      DialogWatcher watcher;
      QTest::mousePress(p.m_Table->viewport(), Qt::LeftButton, Qt::NoModifier, p.Inside(0, 1, c.fromRight));
      QTest::mouseRelease(p.m_Table->viewport(), Qt::LeftButton, Qt::NoModifier, p.Inside(0, 1, c.fromRight));
      QCOMPARE(watcher.m_Titles, c.opens ? QStringList(QStringLiteral("Select Source")) : QStringList());
    }
    // Closed without a choice: the source stays.
    QCOMPARE(p.Node("P1")->m_Source.Value(), source);
  }

  // The dialog's loop runs "Remove all"; the click that follows it, on a
  // channel, must not write the removed node's source.
  void NodesRemovedWhileTheDialogIsOpen() {
    Program p;
    p.Add(2);
    QPointer<CMeasure> p1(p.Node("P1"));
    QTimer poll;
    bool clicked = false;
    // Neither Rejected (0) nor Accepted (1), so a dialog that never finished cannot pass the final
    // check.
    int result = -1;
    // The mouse press does not return while the dialog is open. A zero interval timer fires inside
    // the dialog's own event loop, which lets the test act in there.
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<CSourceDialog*>(QApplication::activeModalWidget());
      // The timer keeps firing before the dialog is up and after the click, so the steps below run
      // once.
      if (dialog == nullptr || clicked)
        return;
      clicked = true;
      connect(dialog, &QDialog::finished, [&](int r) { result = r; });
      QModelIndex channel;
      const QStandardItemModel& m = *dialog->Model();
      // Channels of different digitizers can share the text "A"; the stored path picks the right
      // one.
      for (QStandardItem* item : m.findItems(QStringLiteral("A"), Qt::MatchExactly | Qt::MatchRecursive))
        if (item->data(CSourceDialog::kPathRole).toString() == QLatin1String("Acquisition.Digitizer1.A"))
          channel = item->index();
      QVERIFY(channel.isValid());
      // The removal must come before the click, so that the dialog handles a choice for a node
      // that no longer exists.
      QCOMPARE(p.Root().GetPropertyAction(QStringLiteral("Measure.Remove all"))->Set(), 0);
      dialog->OnTreeItemClick(channel);
      // If the click left the dialog open, this ends its loop so the test cannot hang. The code 2
      // differs from Rejected, so the check on result then fails.
      if (dialog->isVisible())
        dialog->done(2);
    });
    poll.start();
    QTest::mousePress(p.m_Table->viewport(), Qt::LeftButton, Qt::NoModifier, p.Inside(0, 1, 5));
    poll.stop();
    QVERIFY(clicked);
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(p1.isNull());
    QCOMPARE(p.m_Table->rowCount(), 0);
  }

  // The operator list opens from the arrow; the chosen text is written and
  // the cell shows what the property adopted.
  void OperatorComboWritesTheAdoptedValue() {
    // The order matters: "Bogus" is refused and leaves the "Range" adopted in the case before it.
    const struct {
      const char* typed;
      const char* adopted;
    } cases[] = {{"Range", "Range"}, {"Bogus", "Range"}, {"THD", "THD"}};
    Program p;
    p.Add(1);
    CMeasure* node = p.Node("P1");
    for (const auto& c : cases) {
      QSignalSpy iconClick(p.m_Table->Delegate(), &CDelegate::SigIconClick);
      QTest::mousePress(p.m_Table->viewport(), Qt::LeftButton, Qt::NoModifier, p.Inside(0, 2, 5));
      QCOMPARE(iconClick.count(), 1);
      auto* box = p.m_Table->viewport()->findChild<QComboBox*>();
      QVERIFY(box);
      // The cell drops its icon while the list is open and gets it back once a value is written.
      QVERIFY(p.m_Table->item(0, 2)->icon().isNull());
      box->setEditText(QLatin1String(c.typed));
      // Setting the edit text does not emit activated, so the test sends it in place of a user's
      // choice.
      emit box->activated(box->currentIndex());
      QCOMPARE(node->m_Operator.ValueStr(false), QLatin1String(c.adopted));
      QCOMPARE(p.Text(0, 2), QLatin1String(c.adopted));
      QVERIFY(!p.m_Table->item(0, 2)->icon().isNull());
      // The box may outlive the choice until the event loop runs; without this wait the next round
      // could find the old one.
      QTRY_VERIFY_WITH_TIMEOUT(p.m_Table->viewport()->findChild<QComboBox*>() == nullptr, ondreltest::kHungMs);
    }
  }

  // Only the operator column is edited by the mouse (the editing case last).
  void DoubleClicksEditOnlyTheOperator() {
    // An editor opened by one case could disturb the clicks of the next, hence the order.
    const struct {
      int column;
      bool edits;
    } cases[] = {{0, false}, {3, false}, {2, true}};
    Program p;
    p.Add(1);
    for (const auto& c : cases) {
      // A double click follows the press and release of its first click.
      const QPoint at = p.Inside(0, c.column, 40);
      QTest::mouseClick(p.m_Table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      QTest::mouseDClick(p.m_Table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      // indexWidget returns the editor placed on that cell, or null when the double click opened
      // none.
      QCOMPARE(p.m_Table->indexWidget(p.m_Table->model()->index(0, c.column)) != nullptr, c.edits);
    }
  }
};

QTEST_MAIN(MeasureTableTest)
#include "measure_table_test.moc"

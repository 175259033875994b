// The setup table over the program's own setup tree in simulator mode:
// rows per channel, shared columns per bag type, row kinds, the page's
// filters, column-wide edits under the setup lock, and a row copied from
// one digitizer into the other.
#include "SetupPageFixture.h"

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QtTest>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

namespace {

// Climbs from the property's parent bag to the nearest enclosing CDigitizer. A null property, or
// one with no digitizer above it, gives null.
CDigitizer* DigitizerOf(ISProperty* p) {
  for (ISBag* b = p ? p->Parent() : nullptr; b; b = b->Parent())
    if (auto* d = dynamic_cast<CDigitizer*>(b))
      return d;
  return nullptr;
}

// Records, at each notification, whether the property's setup lock was
// held by the writer.
class LockProbe : public ISNotifyProperty {
public:
  // A second thread tries the lock, and a failed try means that it is held. Trying on the
  // notifying thread could mislead if the lock lets its own holder in again. A try that succeeds
  // is undone at once, and the join keeps the notification waiting until the answer is in. A
  // property outside a digitizer records false.
  int OnPropertyNotify(ISProperty& property, int) override {
    CDigitizer* d = DigitizerOf(&property);
    bool held = false;
    if (d)
      std::thread([&] {
        held = !d->m_SetupLock.TryLockForWrite();
        if (!held)
          d->m_SetupLock.UnlockWrite();
      }).join();
    underLock << held;
    return 0;
  }
  QList<bool> underLock;
};

} // namespace

// Each test builds a SetupPage of its own and compares the grid with the properties behind its
// cells. The fixed row numbers rest on the order checked in the first test: Digitizer1's A and B
// in rows 0 and 1, Digitizer2's channels from row 2.
class SetupTableTest : public QObject {
  Q_OBJECT
private slots:
  void RowsColumnsAndKindsOfTheAcquisition() {
    SetupPage t;
    const auto& cells = t.table->Cells();
    // A row per channel, digitizer after digitizer; the digitizer's name
    // stands in the row of its first channel.
    QStringList expectedDigitizers, expectedChannels, owners;
    std::set<int> firstRows;
    for (int d = 0; d < t.program.m_Acq->GetInt(QStringLiteral("Num digitizer")); ++d) {
      auto* digitizer = dynamic_cast<CDigitizer*>(t.program.m_Acq->Object(d));
      QVERIFY(digitizer && !digitizer->m_vecChannel.empty());
      // Taken before this digitizer's channels are added, the list's size is the row of its first
      // channel: 0 for Digitizer1, then 2 once A and B are in.
      firstRows.insert(int(expectedChannels.size()));
      bool first = true;
      for (CChannel* channel : digitizer->m_vecChannel) {
        // An inactive channel (the ZYN5DC's middle input) has no row.
        ISProperty* active = channel->GetProperty(QStringLiteral("Active"));
        // A channel without an "Active" property counts as active.
        if (active && !active->ValueBool())
          continue;
        // The flag falls only at a channel that has a row, so an inactive first channel passes the
        // digitizer's name on to the next active one.
        expectedDigitizers << (first ? digitizer->Name() : QString());
        first = false;
        expectedChannels << channel->Name();
        owners << digitizer->Name();
      }
    }
    const int rows = int(expectedChannels.size());
    QCOMPARE(int(cells.size()), rows);
    QCOMPARE(t.grid.rowCount(), rows);
    QCOMPARE(t.grid.frozenColumns, 2);
    QCOMPARE(t.table->ColumnNames().mid(0, 2), QStringList({"Digitizer Id", "Channel Id"}));
    QStringList digitizers, channels;
    for (int r = 0; r < rows; ++r) {
      digitizers << t.Cell(r, 0).text;
      channels << t.Cell(r, 1).text;
      // The channel's own "Channel Id" is the frozen column's cell.
      QCOMPARE(t.Owner(r, 1).section(QLatin1Char('.'), -2),
               QStringList({owners[r], channels.last()}).join(QLatin1Char('.')));
    }
    QCOMPARE(digitizers, expectedDigitizers);
    QCOMPARE(channels, expectedChannels);
    // The lists above come from the same tree as the table, so this literal fixes the actual
    // channels and their order.
    QCOMPARE(channels.mid(0, 6), QStringList({"A", "B", "A", "B", "C", "D"}));

    // Both digitizers' "Horizontal" bags share one set of columns.
    const auto& ranges = t.grid.groupRanges;
    QVERIFY(ranges.count(QStringLiteral("Horizontal")));
    const GroupRange h = ranges.at(QStringLiteral("Horizontal"));
    QVERIFY(h.last > h.first);
    for (int c = h.first; c <= h.last; ++c) {
      const QString name = t.table->ColumnNames()[c];
      // Only the averaging board's bag has its accumulations.
      if (name == QLatin1String("FWMVR Num accumulations")) {
        // Rows 0 and 2 are the first channels of the two digitizers. A column that a row's bag
        // lacks leaves a cell with a null property.
        QVERIFY(!t.Cell(0, c).property && !t.Cell(2, c).property);
        continue;
      }
      QCOMPARE(t.Owner(0, c), QStringLiteral("Digitizer1.A.Horizontal"));
      QCOMPARE(t.Owner(2, c), QStringLiteral("Digitizer2.A.Horizontal"));
      QCOMPARE(t.Cell(2, c).property->Name(), name);
      ISProperty* p = t.Cell(2, c).property;
      // The order of the cases matters: a property with either bit of 0x14 set shows no text, even
      // if it is of type 4. Type 4 shows its value through the checked role, and the rest as text.
      if (p->Flag() & 0x14)
        QCOMPARE(t.grid.item(2, c)->text(), QString());
      else if (p->Type() == 4)
        QCOMPARE(t.grid.item(2, c)->data(kCheckedRole).toBool(), p->ValueBool());
      else
        QCOMPARE(t.grid.item(2, c)->text(), p->ValueStr(true));
    }
    // A column only the second digitizer's bag has comes right after the
    // group's other columns, and only that digitizer's rows fill it.
    const GroupRange u = ranges.at(QStringLiteral("User Logic Filter"));
    const int fir = t.Column(QStringLiteral("FIR filter"));
    QCOMPARE(fir, u.last);
    QVERIFY(!t.Cell(0, fir).property);
    QCOMPARE(t.Owner(2, fir), QStringLiteral("Digitizer2.A.User Logic Filter"));

    // Row kinds: a digitizer's row 2; the per-channel event bags of the
    // other channels 1; the channels' own cells there 0.
    const GroupRange e = ranges.at(QStringLiteral("Channel Event"));
    QVERIFY(e.perChannel);
    for (int r = 0; r < rows; ++r)
      for (int c = 1; c < int(cells[r].size()); ++c) {
        if (!cells[r][c].property)
          continue;
        // The first-row test comes before the event range. Row 2 is therefore 2 even in an event
        // column, while row 3 is 1 inside that range and 0 outside it.
        const int expected = firstRows.count(r) ? 2 : (c >= e.first && c <= e.last) ? 1 : 0;
        QVERIFY2(cells[r][c].kind == expected, qPrintable(QStringLiteral("row %1 column %2").arg(r).arg(c)));
      }
    // Row 3 is Digitizer2's channel B, yet its event cell belongs to the bag of that name under
    // "Event Source", not to the channel itself.
    QCOMPARE(t.Owner(3, e.first), QStringLiteral("Digitizer2.Event Source.B"));
  }

  void FiltersHideAndShowTheirGroups_data() {
    QTest::addColumn<QString>("filter");
    for (const SetupFilter& f : kSetupFilters)
      QTest::newRow(f.property) << QString::fromLatin1(f.property);
  }
  void FiltersHideAndShowTheirGroups() {
    QFETCH(QString, filter);
    SetupPage t;
    // The groups this filter governs that the table really has; null entries in the key array are
    // skipped. An empty list would leave nothing to check, and keys.first() below needs an entry.
    QStringList keys;
    for (const SetupFilter& f : kSetupFilters)
      if (filter == QLatin1String(f.property))
        for (const char* k : f.keys)
          if (k && t.grid.groupRanges.count(QLatin1String(k)))
            keys << QLatin1String(k);
    QVERIFY(!keys.isEmpty());
    // Columns without any shown cell stay hidden whatever the filter says.
    std::map<int, bool> shown;
    for (const QString& k : keys)
      for (int c = t.grid.groupRanges.at(k).first; c <= t.grid.groupRanges.at(k).last; ++c)
        if (c >= t.grid.frozenColumns)
          shown[c] = !t.grid.isColumnHidden(c);
    // At least one column must be visible at the start, or hiding the groups would prove nothing.
    QVERIFY(std::count_if(shown.begin(), shown.end(), [](auto& e) { return e.second; }) > 0);
    // Compares each column with its state at the start. hidden(false) thus means that this state
    // is back, not that every column is visible; hidden(true) wants all of them hidden.
    auto hidden = [&](bool filteredOut) {
      for (const auto& [c, visible] : shown)
        if (t.grid.isColumnHidden(c) != (filteredOut || !visible))
          return false;
      return true;
    };
    QVERIFY(hidden(false));
    ISProperty* p = t.page->GetProperty(filter);
    p->SetValue(QStringLiteral("False"));
    QCOMPARE(t.table->Filters().at(keys.first()), false);
    QVERIFY(hidden(true));
    // A rebuild, for another bag too, keeps the filter in force.
    t.Select(QStringLiteral("Acquisition.Digitizer2"));
    // The ranges are looked up again by key because the column numbers in the map belong to the
    // table of the whole acquisition. A group this bag's table lacks is passed over.
    for (const QString& k : keys)
      if (auto r = t.grid.groupRanges.find(k); r != t.grid.groupRanges.end())
        for (int c = std::max(r->second.first, t.grid.frozenColumns); c <= r->second.last; ++c)
          QVERIFY(t.grid.isColumnHidden(c));
    t.Select(QStringLiteral("Acquisition"));
    QVERIFY(hidden(true));
    p->SetValue(QStringLiteral("True"));
    QVERIFY(hidden(false));
  }

  void ColumnEditsAndStepsUnderTheLock_data() {
    QTest::addColumn<bool>("step");
    QTest::newRow("step") << true;
    QTest::newRow("edit") << false;
  }
  // Both ways of editing act on one cell, row 3, while six rows are selected, and all six must
  // change.
  void ColumnEditsAndStepsUnderTheLock() {
    QFETCH(bool, step);
    SetupPage t;
    const int column = t.Column(QStringLiteral("DC offset"));
    QVERIFY(column > 1);
    LockProbe probe;
    QList<double> before;
    for (int r = 0; r < 6; ++r) {
      t.Cell(r, column).property->AttachEventSink(&probe);
      before << t.Cell(r, column).property->ValueDbl();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&t.grid));
    t.grid.clearSelection();
    t.grid.setRangeSelected(QTableWidgetSelectionRange(0, column, 5, column), true);
    // The click below needs a point inside the viewport, so the cell is scrolled into view before
    // its rectangle is read.
    t.grid.scrollToItem(t.grid.item(3, column));
    if (step) {
      const QRect rect = t.grid.visualItemRect(t.grid.item(3, column));
      QTest::mouseClick(t.grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.right() - 5, rect.top() + 3));
    } else {
      // NoUpdate moves the current cell and leaves the six-row selection alone; a selecting move
      // would shrink it to row 3.
      t.grid.selectionModel()->setCurrentIndex(t.grid.model()->index(3, column), QItemSelectionModel::NoUpdate);
      QTest::keyClick(&t.grid, Qt::Key_F2);
      auto* editor = t.grid.findChild<QLineEdit*>();
      QVERIFY(editor);
      editor->setText(QStringLiteral("0.125"));
      // setText does not emit editingFinished, so the test emits it to commit the value.
      emit editor->editingFinished();
    }
    for (int r = 0; r < 6; ++r) {
      ISProperty* p = t.Cell(r, column).property;
      // The size of a step is left open, so only a change is asked for; the typed value is checked
      // exactly.
      QVERIFY2(p->ValueDbl() != before[r], qPrintable(p->Path()));
      if (!step)
        QCOMPARE(p->ValueDbl(), 0.125);
      QCOMPARE(t.grid.item(r, column)->text(), p->ValueStr(true));
      p->DetachEventSink(&probe);
    }
    // Six entries for six rows: a second notification from a row would lengthen the list, and a
    // write outside the lock would put a false in it.
    QCOMPARE(probe.underLock, QList<bool>({true, true, true, true, true, true}));
  }

  void RowCopiedIntoTheOtherDigitizer() {
    SetupPage t;
    const QString a = QStringLiteral("Acquisition.Digitizer1.A.");
    const QStringList names = {"Name", "DC offset", "Digital gain", "Horizontal.Num records", "Enable calibration"};
    ISBag& root = t.program.Root();
    root.Set(a + "Name", QStringLiteral("copied"));
    root.Set(a + "DC offset", QStringLiteral("-0.25"));
    root.Set(a + "Horizontal.Num records", QStringLiteral("17"));
    ISProperty* calibration = root.GetProperty(a + "Enable calibration");
    // Flipping the present value makes a difference whatever the default is.
    calibration->SetValue(calibration->ValueBool() ? 0 : 1);
    root.Set(a + "Digital gain", QStringLiteral("1.5"));
    // Each value must differ beforehand, or the comparison after the paste could pass with nothing
    // pasted.
    for (const QString& n : names)
      QVERIFY2(root.GetString("Acquisition.Digitizer2.A." + n) != root.GetString(a + n), qPrintable(n));
    QVERIFY(t.Focus());
    const int last = t.grid.groupRanges.at(QStringLiteral("Horizontal")).last;
    t.grid.clearSelection();
    t.grid.setRangeSelected(QTableWidgetSelectionRange(0, 2, 0, last), true);
    emit t.page->SigCopySetup();
    // Columns 2 to last are last - 1 cells, with one tab between neighbours: if last were 20, 19
    // cells and 18 tabs.
    QCOMPARE(QApplication::clipboard()->text().count(QLatin1Char('\t')), last - 2);
    t.grid.clearSelection();
    // A single cell, the first after the frozen columns in Digitizer2's row A, is the target; the
    // paste must spread right from it over the whole copied width.
    t.grid.setRangeSelected(QTableWidgetSelectionRange(2, 2, 2, 2), true);
    emit t.page->SigPasteSetup();
    for (const QString& n : names)
      QCOMPARE(root.GetString("Acquisition.Digitizer2.A." + n), root.GetString(a + n));
  }
};

QTEST_MAIN(SetupTableTest)
#include "setup_table_test.moc"

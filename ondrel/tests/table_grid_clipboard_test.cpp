// Copy and paste of the table grid as tab-separated text: blocks, bools,
// the overlay's selection, one line over many rows, many lines into one
// cell, a final line feed and short lines.
#include "TableGridFixture.h"

#include <QApplication>
#include <QClipboard>

namespace {

QString Clipboard() { return QApplication::clipboard()->text(); }
void SetClipboard(const QString& text) { QApplication::clipboard()->setText(text); }

void Select(GridFixture& f, int top, int left, int bottom, int right) {
  f.grid->clearSelection();
  f.grid->setRangeSelected(QTableWidgetSelectionRange(top, left, bottom, right), true);
}

QStringList Labels(GridFixture& f) {
  QStringList labels;
  for (RowBag* b : f.rows)
    labels << b->label.Value();
  return labels;
}

} // namespace

class TableGridClipboardTest : public QObject {
  Q_OBJECT
private slots:
  void init() { SetClipboard(QStringLiteral("untouched")); }

  void CopyGivesTabsAndLineFeeds() {
    GridFixture f;
    f.rows[2]->on.SetValue(1);
    f.rows[1]->label.SetValue(QStringLiteral("b"));
    f.Load();
    QVERIFY(f.Show());
    f.grid->setFocus();
    Select(f, 1, kLevel, 2, kLabel);
    f.grid->OnCopy();
    const QString level = f.rows[1]->level.ValueStr(true);
    QCOMPARE(Clipboard(), level + "\tb\n" + level + "\ta");
    // Bool cells copy their state, not their empty text.
    Select(f, 1, kOn, 2, kOn);
    QTest::keySequence(f.grid.get(), QKeySequence::Copy);
    QCOMPARE(Clipboard(), QStringLiteral("false\ntrue"));
    // Nothing selected empties the clipboard.
    f.grid->clearSelection();
    f.grid->OnCopy();
    QCOMPARE(Clipboard(), QString());
  }

  // The overlay's selection is read from the grid's items under it.
  void CopyFromTheOverlay() {
    GridFixture f;
    f.Load();
    QVERIFY(f.Show());
    f.overlay()->setFocus();
    f.overlay()->setCurrentCell(3, 1);
    QTest::keySequence(f.overlay(), QKeySequence::Copy);
    QCOMPARE(Clipboard(), QStringLiteral("C4"));
  }

  void HiddenGridLeavesTheClipboardAlone() {
    GridFixture f;
    f.Load();
    Select(f, 1, kLabel, 1, kLabel);
    f.grid->OnCopy();
    QCOMPARE(Clipboard(), QStringLiteral("untouched"));
    f.grid->OnPaste();
    QCOMPARE(f.rows[1]->label.Value(), QStringLiteral("a"));
  }

  void PasteWritesTheBlock_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom"); // of the selection in "Label"
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("selected");
    QTest::newRow("one cell into five") << "x" << 1 << 5 << QStringList({"a", "x", "x", "x", "x", "x"}) << 5;
    QTest::newRow("three lines into one cell")
        << "x\ny\nz" << 1 << 1 << QStringList({"a", "x", "y", "z", "a", "a"}) << 3;
    QTest::newRow("a final line feed adds no row") << "x\ny\n"
                                                   << 1 << 1 << QStringList({"a", "x", "y", "a", "a", "a"}) << 2;
    QTest::newRow("a lone line feed is one empty field") << "\n"
                                                         << 2 << 2 << QStringList({"a", "a", "", "a", "a", "a"}) << 1;
    QTest::newRow("empty clipboard") << "" << 2 << 2 << QStringList({"a", "a", "", "a", "a", "a"}) << 1;
    QTest::newRow("beyond the last row") << "x\ny\nz" << 4 << 4 << QStringList({"a", "a", "a", "a", "x", "y"}) << 2;
  }
  void PasteWritesTheBlock() {
    QFETCH(QString, text);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(QStringList, labels);
    QFETCH(int, selected);
    GridFixture f;
    f.Load();
    QVERIFY(f.Show());
    f.grid->setFocus();
    Select(f, top, kLabel, bottom, kLabel);
    SetClipboard(text);
    QTest::keySequence(f.grid.get(), QKeySequence::Paste);
    QCOMPARE(Labels(f), labels);
    for (int r = 0; r < 6; ++r)
      QCOMPARE(f.item(r, kLabel)->text(), labels[r]);
    QCOMPARE(f.grid->selectionModel()->selectedIndexes().size(), selected);
    QCOMPARE(QApplication::focusWidget(), f.grid.get());
  }

  void PasteIntoBoolsAndShortLines() {
    GridFixture f;
    f.Load();
    QVERIFY(f.Show());
    f.grid->setFocus();
    // "TRUE" checks, "yes" leaves the state; the second line has no field
    // for "Label", which stays as it was.
    Select(f, 1, kLevel, 1, kLevel);
    SetClipboard(QStringLiteral("2.5\tp\tTRUE\n-1\n0.5\tq\tyes"));
    f.grid->OnPaste();
    QCOMPARE(f.rows[1]->level.Value(), 2.5);
    QCOMPARE(f.rows[1]->label.Value(), QStringLiteral("p"));
    QVERIFY(f.rows[1]->on.Value());
    QVERIFY(f.item(1, kOn)->data(kCheckedRole).toBool());
    QCOMPARE(f.rows[2]->level.Value(), -1.0);
    QCOMPARE(f.rows[2]->label.Value(), QStringLiteral("a"));
    QVERIFY(!f.rows[3]->on.Value());
    // A number cell that cannot read its text shows its value again.
    Select(f, 4, kLevel, 4, kLevel);
    SetClipboard(QStringLiteral("many"));
    f.grid->OnPaste();
    QCOMPARE(f.rows[4]->level.Value(), 1.0);
    QCOMPARE(f.item(4, kLevel)->text(), f.rows[4]->level.ValueStr(true));
    // The pasted block stays selected, frozen cells in the overlay too.
    Select(f, 2, kDigitizerId, 2, kDigitizerId);
    SetClipboard(QStringLiteral("x\ty\tz"));
    f.grid->OnPaste();
    QCOMPARE(f.grid->selectionModel()->selectedIndexes().size(), 3);
    QCOMPARE(f.overlay()->selectionModel()->selectedIndexes().size(), 2);
    QCOMPARE(f.rows[2]->level.Value(), -1.0);
  }

  // A row copied with its display texts, units included, sets another
  // row's properties to the same values.
  void CopiedRowPastesIntoAnotherRow() {
    GridFixture f;
    RowBag& source = *f.rows[1];
    source.level.SetValue(QStringLiteral("-2.5"));
    source.label.SetValue(QStringLiteral("copied"));
    source.on.SetValue(1);
    source.mode.SetValue(QStringLiteral("On"));
    source.count.SetValue(42);
    f.Load();
    QVERIFY(f.Show());
    f.grid->setFocus();
    Select(f, 1, kLevel, 1, kCount);
    f.grid->OnCopy();
    QVERIFY(Clipboard().contains(QStringLiteral("V")));
    Select(f, 4, kLevel, 4, kLevel);
    f.grid->OnPaste();
    RowBag& target = *f.rows[4];
    QCOMPARE(target.level.Value(), -2.5);
    QCOMPARE(target.label.Value(), QStringLiteral("copied"));
    QVERIFY(target.on.Value());
    QCOMPARE(target.mode.Value(), 1);
    QCOMPARE(target.count.Value(), 42);
  }
};

QTEST_MAIN(TableGridClipboardTest)
#include "table_grid_clipboard_test.moc"

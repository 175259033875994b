// The frozen-column overlay of the table grid: moves of the current cell
// across both tables, row and column selection by header presses, scroll
// coupling, and where the overlay lies in the rendered grid.
#include "TableGridFixture.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

// Rows 2, 3 and 5 show a grey "Level"; row 3 names a second digitizer; the
// overlay cell (1, 0) shows a property's value, which names nothing.
void Prepare(GridFixture& f) {
  f.layout.cells[2][kLevel] = {QStringLiteral("grey"), nullptr, 0};
  f.layout.cells[3][kLevel] = {QString(), &f.rows[3]->label, 0};
  f.rows[3]->label.SetFlag(PropertyFlag::kReadOnly, true);
  f.layout.cells[5][kLevel] = SetupCell();
  f.layout.cells[3][kDigitizerId].text = QStringLiteral("Digitizer2");
  f.layout.cells[1][kDigitizerId] = {QString(), &f.rows[1]->mode, 0};
  f.Load();
}

QWidget* Table(GridFixture& f, const QString& name) {
  return name == QLatin1String("O") ? static_cast<QWidget*>(f.overlay()) : f.grid.get();
}

QList<int> SelectedRows(QTableWidget* table, int column) {
  QList<int> rows;
  for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
    if (index.column() == column)
      rows << index.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

QList<int> SelectedColumns(QTableWidget* table, int row) {
  QList<int> columns;
  for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
    if (index.row() == row)
      columns << index.column();
  std::sort(columns.begin(), columns.end());
  return columns;
}

} // namespace

class TableGridNavigationTest : public QObject {
  Q_OBJECT
private slots:
  void KeysMoveAcrossTheOverlay_data() {
    QTest::addColumn<QString>("from"); // "O" overlay, "G" grid
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("toColumn");
    QTest::newRow("Tab out of the last frozen column") << "O" << 2 << 1 << int(Qt::Key_Tab) << "G" << 2 << 2;
    QTest::newRow("Right inside the overlay") << "O" << 2 << 0 << int(Qt::Key_Right) << "O" << 2 << 1;
    QTest::newRow("Left at the overlay's start") << "O" << 2 << 0 << int(Qt::Key_Left) << "O" << 2 << 0;
    QTest::newRow("Backtab into the overlay") << "G" << 2 << 2 << int(Qt::Key_Backtab) << "O" << 2 << 1;
    QTest::newRow("Left into the overlay") << "G" << 4 << 2 << int(Qt::Key_Left) << "O" << 4 << 1;
    QTest::newRow("Right past a hidden column")
        << "G" << 1 << int(kLabel) << int(Qt::Key_Right) << "G" << 1 << int(kMode);
    QTest::newRow("Right never enters the filler")
        << "G" << 1 << int(kCount) << int(Qt::Key_Right) << "G" << 1 << int(kCount);
    QTest::newRow("Down skips grey cells") << "G" << 1 << int(kLevel) << int(Qt::Key_Down) << "G" << 4 << int(kLevel);
    QTest::newRow("Down without a cell below ends on the last row")
        << "G" << 4 << int(kLevel) << int(Qt::Key_Down) << "G" << 5 << int(kLevel);
    QTest::newRow("Down on the last row") << "G" << 5 << int(kLabel) << int(Qt::Key_Down) << "G" << 5 << int(kLabel);
    QTest::newRow("Return moves down") << "G" << 0 << int(kLabel) << int(Qt::Key_Return) << "G" << 1 << int(kLabel);
    QTest::newRow("Up skips grey cells") << "G" << 4 << int(kLevel) << int(Qt::Key_Up) << "G" << 1 << int(kLevel);
    QTest::newRow("Down to the next digitizer") << "O" << 0 << 0 << int(Qt::Key_Down) << "O" << 3 << 0;
    QTest::newRow("Up to the previous digitizer") << "O" << 5 << 0 << int(Qt::Key_Up) << "O" << 3 << 0;
    QTest::newRow("Enter in the channel column") << "O" << 1 << 1 << int(Qt::Key_Enter) << "O" << 2 << 1;
  }
  void KeysMoveAcrossTheOverlay() {
    QFETCH(QString, from);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(QString, to);
    QFETCH(int, toRow);
    QFETCH(int, toColumn);
    GridFixture f;
    Prepare(f);
    f.grid->setColumnHidden(kOn, true);
    QVERIFY(f.Show());
    auto* start = static_cast<QTableWidget*>(Table(f, from));
    start->setFocus();
    start->setCurrentCell(row, column);
    QTest::keyClick(start, Qt::Key(key));
    auto* end = static_cast<QTableWidget*>(Table(f, to));
    auto* other = end == f.grid.get() ? static_cast<QTableWidget*>(f.overlay()) : f.grid.get();
    QCOMPARE(end->currentRow(), toRow);
    QCOMPARE(end->currentColumn(), toColumn);
    QCOMPARE(end->selectionModel()->selectedIndexes(), QModelIndexList({end->model()->index(toRow, toColumn)}));
    QCOMPARE(QApplication::focusWidget(), end);
    if (from != to)
      QVERIFY(other->selectionModel()->selectedIndexes().isEmpty());
  }

  // Backtab in the first grid column that is not frozen would leave it;
  // Left from column 0 of the grid wraps to its end.
  void LeftFromTheGridsFirstColumnWraps() {
    GridFixture f;
    f.Load();
    QVERIFY(f.Show());
    f.grid->setFocus();
    f.grid->setCurrentCell(2, 0);
    QTest::keyClick(f.grid.get(), Qt::Key_Left);
    QCOMPARE(f.grid->currentColumn(), kColumns);
    QCOMPARE(f.grid->horizontalScrollBar()->value(), f.grid->horizontalScrollBar()->maximum());
  }

  void ReturnWithASelectionKeepsTheCurrentCell() {
    GridFixture f;
    f.Load();
    QVERIFY(f.Show());
    f.grid->setFocus();
    f.grid->setCurrentCell(2, kLabel);
    f.grid->setRangeSelected(QTableWidgetSelectionRange(2, kLabel, 4, kLabel), true);
    QTest::keyClick(f.grid.get(), Qt::Key_Return);
    QCOMPARE(f.grid->currentRow(), 2);
    QTest::keyClick(f.grid.get(), Qt::Key_Down);
    QCOMPARE(f.grid->currentRow(), 2);
    QTest::keyClick(f.grid.get(), Qt::Key_Up);
    QCOMPARE(f.grid->currentRow(), 1);
  }

  void ScrollingIsCoupledBothWays() {
    GridFixture f(12);
    f.grid->resize(900, 160);
    f.Load();
    QVERIFY(f.Show());
    QVERIFY(f.grid->verticalScrollBar()->maximum() >= 3);
    f.grid->verticalScrollBar()->setValue(3);
    QCOMPARE(f.overlay()->verticalScrollBar()->value(), 3);
    f.overlay()->verticalScrollBar()->setValue(1);
    QCOMPARE(f.grid->verticalScrollBar()->value(), 1);
  }

  void RowNumbersSelectRowsInBothTables() {
    GridFixture f(10);
    f.Load();
    QVERIFY(f.Show());
    QHeaderView* numbers = f.grid->verticalHeader();
    auto at = [&](int row) { return QPoint(10, numbers->sectionViewportPosition(row) + 9); };
    QTest::mousePress(numbers->viewport(), Qt::LeftButton, Qt::NoModifier, at(4));
    QCOMPARE(SelectedRows(f.grid.get(), kLevel), QList<int>({4}));
    QCOMPARE(SelectedRows(f.overlay(), 1), QList<int>({4}));
    QMouseEvent drag(QEvent::MouseMove, at(7), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(numbers->viewport(), &drag);
    QTest::mouseRelease(numbers->viewport(), Qt::LeftButton, Qt::NoModifier, at(7));
    QCOMPARE(SelectedRows(f.grid.get(), kLevel), QList<int>({4, 5, 6, 7}));
    QCOMPARE(SelectedRows(f.overlay(), 0), QList<int>({4, 5, 6, 7}));
    // Without the left button a move selects nothing new.
    QMouseEvent hover(QEvent::MouseMove, at(9), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(numbers->viewport(), &hover);
    QCOMPARE(SelectedRows(f.grid.get(), kLevel), QList<int>({4, 5, 6, 7}));
  }

  // A group spanning columns 0 to 5 with two frozen columns: 0 and 1 are
  // selected in the overlay, 2 to 5 in the grid.
  void GroupPressSelectsItsColumnsInBothTables() {
    GridFixture f;
    for (int c = 1; c <= 5; ++c)
      f.layout.groups[c].title.clear();
    f.layout.groups[6] = {QStringLiteral("Other"), QStringLiteral("Other")};
    f.Load();
    QVERIFY(f.Show());
    GridTableHeaderView* header = f.grid->ColumnHeader();
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(3) + 10, 5));
    QCOMPARE(SelectedColumns(f.grid.get(), 3), QList<int>({2, 3, 4, 5}));
    QCOMPARE(SelectedColumns(f.overlay(), 3), QList<int>({0, 1}));
    // The overlay's own header selects a frozen column.
    QTest::mousePress(f.overlay()->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 60));
    QCOMPARE(SelectedColumns(f.overlay(), 3), QList<int>({1}));
    QVERIFY(f.grid->selectionModel()->selectedIndexes().isEmpty());
  }

  // Rendered offscreen: the overlay's grey frozen columns end exactly where
  // the grid's first scrolled column begins, also once the grid scrolled;
  // cells show their colours; a merged group paints as one face.
  void OverlayLiesOverTheFrozenColumns() {
    GridFixture f;
    f.grid->resize(600, 300);
    f.rows[1]->label.SetFlag(PropertyFlag::kReadOnly, true);
    f.Load();
    QVERIFY(f.Show());
    const int top = f.grid->viewport()->geometry().top();
    const int y = top + f.grid->rowViewportPosition(1) + 9;
    const int edge = 25 + f.grid->columnViewportPosition(kLevel);
    QCOMPARE(edge, 25 + f.grid->FrozenWidth());
    auto colour = [](const QImage& image, int x, int y) { return image.pixelColor(x, y).name(); };
    for (int scroll : {0, 2}) {
      f.grid->horizontalScrollBar()->setValue(scroll);
      const QImage image = f.grid->grab().toImage();
      // The overlay's last cell and its grid line stay; right of them
      // shows the grid's cell at that place.
      QCOMPARE(colour(image, edge - 2, y), QStringLiteral("#f0f0f0"));
      QVERIFY(qGray(image.pixel(edge - 1, y)) < 0xF0 - 20);
      QTableWidgetItem* under = f.grid->itemAt(QPoint(f.grid->FrozenWidth() + 1, f.grid->rowViewportPosition(1) + 9));
      QVERIFY(under);
      QCOMPARE(colour(image, edge + 1, y), under->background().color().name());
    }
    f.grid->horizontalScrollBar()->setValue(0);
    const QImage image = f.grid->grab().toImage();
    // The read-only "Label" of row 1 is grey, its text "#646464".
    const int label = 25 + f.grid->columnViewportPosition(kLabel);
    QCOMPARE(colour(image, label + 80, y), QStringLiteral("#f0f0f0"));
    bool greyInk = false;
    for (int x = label + 2; x < label + 30; ++x)
      for (int dy = -5; dy <= 5; ++dy)
        greyInk |= colour(image, x, y + dy) == QLatin1String("#646464");
    QVERIFY(greyInk);
    // "Values" spans its five columns in header row 0: no section line in
    // it, while the name row below has them.
    const QRgb first = image.pixel(edge + 3, 3);
    int lines = 0;
    for (int x = edge + 3; x < 25 + f.grid->columnViewportPosition(kMode); ++x)
      lines += qGray(image.pixel(x, 3)) < qGray(first) - 30;
    QCOMPARE(lines, 0);
    int nameLines = 0;
    for (int x = edge + 3; x < 25 + f.grid->columnViewportPosition(kMode); ++x)
      nameLines += qGray(image.pixel(x, 53)) < qGray(image.pixel(edge + 50, 53)) - 30;
    QVERIFY(nameLines > 0);
  }
};

QTEST_MAIN(TableGridNavigationTest)
#include "table_grid_navigation_test.moc"

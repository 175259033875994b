// The grid header: its node tree, the clamped spans of its model, the
// ranges a press reports and merged cells painted as one.
#include <views/GridTableHeaderView.h>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

namespace {

// Both roles hold an int count of sections or rows, and the span tests below write them straight
// through setData.
constexpr int kColumnSpan = GridTableHeaderModel::ColumnSpanDataRole;
constexpr int kRowSpan = GridTableHeaderModel::RowSpanDataRole;

// A table of 7 columns under a three-row header: (0, 2) spans three
// columns, (0, 5) two rows.
struct Header {
  // The table is declared before the header because the header's initializer takes its address as
  // parent. The table then owns the header, so the raw pointer is never deleted here.
  QTableWidget table{2, 7};
  GridTableHeaderView* header = new GridTableHeaderView(Qt::Horizontal, 3, 7, &table);
  Header() {
    table.setHorizontalHeader(header);
    // Three rows of 20 pixels fill the fixed height of 60, so y 30 lies in row 1 and y 45 in row
    // 2.
    for (int r = 0; r < 3; ++r)
      header->setHeaderRowHeight(r, 20);
    header->setFixedHeight(60);
    // With every column 100 pixels wide, x / 100 is the section: x 350 falls in section 3.
    for (int c = 0; c < 7; ++c)
      header->setHeaderColumnWidth(c, 100);
    // The arguments are row, column, row span and column span. The first merge covers x 200 to 499
    // of row 0; the second has a column span of 0, which leaves the cell one column wide.
    header->mergeCells(0, 2, 1, 3);
    header->mergeCells(0, 5, 2, 0);
    table.resize(800, 200);
  }
  QVariant Cell(int r, int c, int role) const { return header->cellModel()->index(r, c).data(role); }
  void Press(QPoint at) { QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, at); }
};

// The style shades a header face; its hue stays.
bool Near(QColor a, QColor b) {
  // Returns 0 for red, 1 for green and 2 for blue. A grey has no strongest channel and falls
  // through to 1.
  auto strongest = [](QColor c) {
    return c.red() > c.blue() ? (c.red() > c.green() ? 0 : 1) : (c.blue() > c.green() ? 2 : 1);
  };
  auto spread = [](QColor c) {
    return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
  };
  // The spread test turns away white and grey faces, where the strongest channel means nothing:
  // (220, 40, 40) has a spread of 180, white 0. Only a is tested, so b must be a strong colour.
  return spread(a) > 60 && strongest(a) == strongest(b);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the one it is named after. As the class is declared in a .cpp file, its moc output has to be
// included at the end.
class GridHeaderTest : public QObject {
  Q_OBJECT
private slots:
  void NodesOwnAndReplaceTheirChildren() {
    HeaderCellNode root(0, 0);
    HeaderCellNode* a = root.addChildNode(1, 2);
    QCOMPARE(a->parent(), &root);
    QCOMPARE(a->row(), 1);
    QCOMPARE(a->column(), 2);
    QCOMPARE(root.childNode(1, 2), a);
    // Swapped coordinates find nothing, so row and column are not interchangeable in the lookup.
    QVERIFY(!root.childNode(2, 1));
    // The grandchild makes the replacement below release a whole subtree, not just one node. From
    // then on a dangles and must not be used.
    a->addChildNode(0, 0)->setRoleValue(7, Qt::DisplayRole);
    // A second node under the same place replaces (and frees) the first.
    HeaderCellNode* b = root.addChildNode(1, 2);
    QCOMPARE(root.childNode(1, 2), b);
    root.setRoleValue(QStringLiteral("kept"), Qt::DisplayRole);
    root.setRoleValue(QStringLiteral("newer"), Qt::DisplayRole);
    // Clearing drops the children but leaves the node's own role values, of which the latest write
    // wins.
    root.clearChildren();
    QVERIFY(!root.childNode(1, 2));
    QCOMPARE(root.roleValue(Qt::DisplayRole).toString(), QStringLiteral("newer"));
    QVERIFY(!root.roleValue(Qt::ToolTipRole).isValid());
  }

  void SpansAreClampedToTheGrid_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("span");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("stored");
    // From column 8 of 12 only 12 - 8 = 4 columns remain, so a span of 10 is stored as 4. The next
    // row does the same for rows: 3 - 1 = 2.
    QTest::newRow("columns past the edge") << 3 << 12 << 0 << 8 << kColumnSpan << 10 << true << QVariant(4);
    QTest::newRow("rows past the edge") << 3 << 12 << 1 << 0 << kRowSpan << 5 << true << QVariant(2);
    QTest::newRow("span inside") << 3 << 12 << 0 << 2 << kColumnSpan << 3 << true << QVariant(3);
    // A span below 1 is accepted, yet reading it back gives an invalid QVariant, the same as a
    // span never set.
    QTest::newRow("span of 0") << 3 << 12 << 0 << 2 << kColumnSpan << 0 << true << QVariant();
    QTest::newRow("negative span") << 3 << 12 << 0 << 2 << kRowSpan << -1 << true << QVariant();
    QTest::newRow("other role unchanged") << 3 << 12 << 0 << 2 << int(Qt::ToolTipRole) << 99 << true << QVariant(99);
    // Row 3 is one past the last of three rows, so the index is invalid and setData must return
    // false.
    QTest::newRow("outside the grid") << 3 << 12 << 3 << 0 << kColumnSpan << 1 << false << QVariant();
  }
  void SpansAreClampedToTheGrid() {
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(int, span);
    QFETCH(bool, accepted);
    QFETCH(QVariant, stored);
    GridTableHeaderModel model(rows, columns);
    const QModelIndex index = model.index(row, column);
    QCOMPARE(model.setData(index, span, role), accepted);
    QCOMPARE(model.data(index, role), stored);
    // The row count is the same whichever index is passed as parent, valid or not.
    QCOMPARE(model.rowCount(index), rows);
    QCOMPARE(model.flags(index),
             index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::ItemFlags());
  }

  void PressReportsTheCellsSections_data() {
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("from"); // -1: no signal
    QTest::addColumn<int>("to");
    QTest::newRow("merged cell, its first section") << QPoint(250, 5) << 2 << 4;
    QTest::newRow("merged cell, middle section") << QPoint(350, 5) << 2 << 4;
    QTest::newRow("merged cell, last section") << QPoint(450, 5) << 2 << 4;
    QTest::newRow("row 1 under the merged cell") << QPoint(350, 30) << 3 << 3;
    // A row's lower boundary still belongs to it: y 20 hits row 0, and row 1 starts at y 21.
    QTest::newRow("boundary of rows 0 and 1 is row 0") << QPoint(350, 20) << 2 << 4;
    QTest::newRow("just below the boundary") << QPoint(350, 21) << 3 << 3;
    QTest::newRow("two-row cell, its lower half") << QPoint(550, 30) << 5 << 5;
    QTest::newRow("plain cell") << QPoint(50, 45) << 0 << 0;
  }
  void PressReportsTheCellsSections() {
    QFETCH(QPoint, at);
    QFETCH(int, from);
    QFETCH(int, to);
    Header h;
    h.table.show();
    // QHeaderView has a sectionPressed signal with one int, so the overload with two must be
    // picked explicitly.
    QSignalSpy pressed(h.header, QOverload<int, int>::of(&GridTableHeaderView::sectionPressed));
    h.Press(at);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.at(0).at(0).toInt(), from);
    QCOMPARE(pressed.at(0).at(1).toInt(), to);
  }

  // A vertical header of two columns: rows 1 and 2 merged in column 0.
  void VerticalHeaderReportsRows_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("merged cell, its lower row") << 20 << 2 << 1 << 2;
    QTest::newRow("merged cell, its upper row") << 20 << 1 << 1 << 2;
    // The merge is confined to column 0; at x 70, in column 1, row 2 reports only itself.
    QTest::newRow("second column of the lower row") << 70 << 2 << 2 << 2;
    QTest::newRow("plain row") << 20 << 3 << 3 << 3;
  }
  void VerticalHeaderReportsRows() {
    QFETCH(int, x);
    QFETCH(int, row);
    QFETCH(int, from);
    QFETCH(int, to);
    QTableWidget table(4, 2);
    auto* header = new GridTableHeaderView(Qt::Vertical, 4, 2, &table);
    table.setVerticalHeader(header);
    for (int c = 0; c < 2; ++c)
      header->setHeaderColumnWidth(c, 50);
    header->setFixedWidth(100);
    for (int r = 0; r < 4; ++r)
      header->setHeaderRowHeight(r, 20);
    header->mergeCells(1, 0, 2, 0);
    table.show();
    QSignalSpy pressed(header, QOverload<int, int>::of(&GridTableHeaderView::sectionPressed));
    // The y is taken from the header after it is shown; 5 pixels down lands inside the 20-pixel
    // row.
    const QPoint at(x, header->sectionViewportPosition(row) + 5);
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.at(0).at(0).toInt(), from);
    QCOMPARE(pressed.at(0).at(1).toInt(), to);
  }

  void PointBelowAllCellsIsNoCell() {
    Header h;
    // The rows end at 60, which leaves a strip 20 pixels high that belongs to no cell.
    h.header->setFixedHeight(80);
    h.table.show();
    QSignalSpy pressed(h.header, QOverload<int, int>::of(&GridTableHeaderView::sectionPressed));
    QVERIFY(!h.header->cellUnderPoint(QPoint(50, 61)).isValid());
    h.Press(QPoint(50, 70));
    QCOMPARE(pressed.count(), 0);
  }

  void ResizingASectionResizesItsCells() {
    Header h;
    h.header->resizeSection(3, 120);
    // The new width reaches the cells of all three rows while their height stays 20; the
    // neighbouring section keeps its 100.
    for (int r = 0; r < 3; ++r)
      QCOMPARE(h.Cell(r, 3, Qt::SizeHintRole).toSize(), QSize(120, 20));
    QCOMPARE(h.Cell(0, 4, Qt::SizeHintRole).toSize(), QSize(100, 20));
    // The other direction: setting a column width through the header also moves the real section.
    h.header->setHeaderColumnWidth(6, 40);
    QCOMPARE(h.header->sectionSize(6), 40);
    QCOMPARE(h.Cell(2, 6, Qt::SizeHintRole).toSize(), QSize(40, 20));
  }

  // Rendered offscreen: the merged cell paints one face over sections 2 to
  // 4, without their section lines; the two-row cell covers row 1 of
  // section 5; a cell with text shows ink, one without none.
  void MergedCellsPaintAsOne() {
    Header h;
    const QColor red(220, 40, 40), blue(40, 40, 220), white(255, 255, 255), black(0, 0, 0);
    auto* model = h.header->cellModel();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 7; ++c) {
        model->setData(model->index(r, c), QBrush(white), Qt::BackgroundRole);
        model->setData(model->index(r, c), QBrush(black), Qt::ForegroundRole);
      }
    // Only the top left cell of each merge is coloured. Cells (0, 3), (0, 4) and (1, 5) stay
    // white, so a covered cell painting its own face would show up.
    model->setData(model->index(0, 2), QBrush(red), Qt::BackgroundRole);
    model->setData(model->index(0, 5), QBrush(blue), Qt::BackgroundRole);
    h.header->putCellText(2, 0, QStringLiteral("Level"));
    h.table.show();
    const QImage image = h.header->grab().toImage();
    // The scan stays 5 pixels off the outer edges but crosses x 300 and 400, where section lines
    // would otherwise run.
    for (int x = 205; x < 495; ++x)
      QVERIFY2(Near(image.pixelColor(x, 10), red), qPrintable(QString::number(x)));
    QVERIFY(!Near(image.pixelColor(350, 30), red));
    QVERIFY(Near(image.pixelColor(550, 10), blue));
    QVERIFY(Near(image.pixelColor(550, 30), blue));
    QVERIFY(!Near(image.pixelColor(550, 50), blue));
    // Counts dark pixels in the cell whose top left corner is given, inset by 5 pixels sideways
    // and 3 vertically so that its borders are not counted.
    auto ink = [&](int left, int top) {
      int n = 0;
      for (int y = top + 3; y < top + 17; ++y)
        for (int x = left + 5; x < left + 95; ++x)
          n += image.pixelColor(x, y).lightness() < 100;
      return n;
    };
    // The threshold is low because the number of dark pixels depends on the font.
    QVERIFY(ink(0, 40) > 10);
    // Cell (2, 1) has the same black foreground but no text, so a count of 0 shows that the face
    // itself adds no ink.
    QCOMPARE(ink(100, 40), 0);
  }
};

QTEST_MAIN(GridHeaderTest)
#include "grid_header_test.moc"

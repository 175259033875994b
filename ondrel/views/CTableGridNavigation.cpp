// The frozen-column overlay of the table grid, the moves of the current
// cell across it and the grid, and the selection by header presses.
#include "CTableGrid.h"

#include "CTableWidget.h"
#include "GridTableHeaderView.h"
#include "TableGridCells.h"

#include <QScrollBar>

using namespace TableGridCells;

// Fills a second table that repeats the leading columns as read-only text, and moves the current
// cell between it and the grid as if they were one. Both use the same row and column numbers, so a
// position carries over unchanged. The move methods read overlayOrigin to learn which table they
// start from and reset it; MoveTo then selects in the target, while the caller clears the other
// table. frozenColumns, headerRows and the row count must be set before the build, and
// PlaceOverlay depends on the column widths it leaves.
void CTableGrid::BuildOverlay(const QList<HeaderItem>& groupRow, const QList<HeaderItem>& subGroupRow,
                              const QStringList& columnNames, const SetupRows& cells) {
  // Drops the items but keeps the row and column counts, which the loops below do not set.
  overlay->clear();
  for (int c = 0; c < frozenColumns; ++c) {
    for (int r = 0; r < rowCount(); ++r) {
      // Rows may be shorter than the table; a missing cell still gets an empty, grey item.
      const SetupCell* cell = r < int(cells.size()) && c < int(cells[r].size()) ? &cells[r][c] : nullptr;
      QString text = cell ? cell->text : QString();
      // Recorded before the property's value can stand in for a missing text. Stop reads this
      // mark, so vertical moves in the overlay pass over cells that only borrow a value.
      const bool ownText = !text.isEmpty();
      if (!ownText && cell && cell->property)
        text = cell->property->ValueStr(true);
      auto* item = new QTableWidgetItem(text);
      item->setData(kOwnTextRole, ownText);
      item->setBackground(QColor("#F0F0F0"));
      item->setFlags(item->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
      overlay->setItem(r, c, item);
    }
  }

  // Each build installs a new header, so the connection, texts and sizes are all set again. The
  // extra last column is given width 0 below.
  auto* header = new GridTableHeaderView(Qt::Horizontal, 3, frozenColumns + 1, overlay);
  connect(header, &GridTableHeaderView::sectionPressed, this, &CTableGrid::OnHorizontalHeaderSectionPressed);
  overlay->setHorizontalHeader(header);
  auto title = [](const QList<HeaderItem>& row, int i) { return i < row.size() ? row[i].title : QString(); };
  for (int c = 0; c < frozenColumns; ++c) {
    if (c == 0)
      header->putCellText(0, 0, title(groupRow, 0));
    const QString name = c < columnNames.size() ? columnNames[c] : QString();
    // A column with neither sub-group nor name shows its group title over all three header rows;
    // any other column has its name in the bottom row.
    if (title(subGroupRow, c).isEmpty() && name.isEmpty()) {
      header->mergeCells(0, c, 3, 1);
      header->putCellText(0, c, title(groupRow, c));
    } else {
      header->putCellText(2, c, name);
    }
    // A new header starts at the style's section size.
    header->setHeaderColumnWidth(c, kFrozenColumnWidth);
  }
  header->setHeaderColumnWidth(frozenColumns, 0);
  header->setHeaderRowHeight(0, kHeaderRowHeight);
  header->setHeaderRowHeight(2, kHeaderRowHeight);
  // The two-row form keeps three logical rows and gives the middle one no height, so names stay in
  // row 2 either way.
  const bool twoRows = headerRows == 2;
  header->setHeaderRowHeight(1, twoRows ? 0 : kHeaderRowHeight);
  header->setFixedHeight(twoRows ? 2 * kHeaderRowHeight : 3 * kHeaderRowHeight);
  header->setSectionResizeMode(QHeaderView::Fixed);
  QFont font;
  font.setPixelSize(13);
  header->setFont(font);

  overlay->show();
  header->show();
  overlay->setFocus(Qt::OtherFocusReason);
  overlay->activateWindow();
  overlay->raise();
}

// Has to run again whenever a frozen column's width or the viewport's height changes.
void CTableGrid::PlaceOverlay() {
  overlay->setGeometry(kRowHeaderWidth, 0, FrozenWidth(), viewport()->height() + 3 * kHeaderRowHeight);
}

// Bounded by both counts, so it yields 0 while the overlay has no columns. Hidden columns add
// nothing.
int CTableGrid::FrozenWidth() const {
  int width = 0;
  for (int c = 0; c < frozenColumns && c < overlay->columnCount(); ++c)
    width += overlay->columnWidth(c);
  return width;
}

// ClearAndSelect replaces the selection of this table only; clearing the other one is left to the
// caller.
void CTableGrid::MoveTo(QTableWidget* table, int row, int column, bool focus) {
  const QModelIndex index = table->model()->index(row, column);
  table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  if (focus)
    table->setFocus(Qt::OtherFocusReason);
}

void CTableGrid::MoveRight() {
  const bool fromOverlay = overlay->overlayOrigin;
  overlay->overlayOrigin = false;
  QTableWidget* from = fromOverlay ? static_cast<QTableWidget*>(overlay) : this;
  int c = from->currentColumn() + 1;
  // The grid's hidden columns decide for both tables. With two frozen columns, a move from overlay
  // column 1 gives 2, or the next visible column, and so lands in the grid.
  while (c < columnCount() && isColumnHidden(c))
    ++c;
  if (c >= frozenColumns) {
    // The last column is the 0-pixel filler.
    if (!fromOverlay && c >= columnCount() - 1)
      return;
    overlay->clearSelection();
    MoveTo(this, from->currentRow(), c, true);
  } else {
    clearSelection();
    MoveTo(overlay, overlay->currentRow(), c, true);
  }
}

void CTableGrid::MoveLeft() {
  const bool fromOverlay = overlay->overlayOrigin;
  overlay->overlayOrigin = false;
  QTableWidget* from = fromOverlay ? static_cast<QTableWidget*>(overlay) : this;
  int c = from->currentColumn() - 1;
  while (c >= 0 && isColumnHidden(c))
    --c;
  // Within the overlay the move ends at the first visible column; there is no wrap to the grid.
  if (fromOverlay) {
    if (c == -1)
      return;
    clearSelection();
    MoveTo(overlay, overlay->currentRow(), c, true);
    return;
  }
  // Stepping off the first unfrozen column: with three frozen columns, grid column 3 leads to
  // overlay column 2 in the same row.
  if (c == frozenColumns - 1) {
    clearSelection();
    MoveTo(overlay, currentRow(), c, true);
  } else if (c == -1) {
    overlay->clearSelection();
    MoveTo(this, overlay->currentRow(), columnCount() - 1, true);
    horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
  } else {
    overlay->clearSelection();
    MoveTo(this, currentRow(), c, true);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - 1);
  }
}

// A row the search may stop at: in the overlay one that names something of
// its own, in the grid one whose cell takes an edit or a click.
static bool Stop(QTableWidget* table, bool overlayTable, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  if (!item)
    return false;
  // Rows whose overlay text is empty or comes from a property are skipped.
  if (overlayTable)
    return item->data(kOwnTextRole).toBool();
  return item->flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
}

void CTableGrid::MoveDown() {
  // Return with several cells selected keeps the current cell.
  if (!storedSelection.isEmpty())
    return;
  const bool fromOverlay = overlay->overlayOrigin;
  overlay->overlayOrigin = false;
  QTableWidget* table = fromOverlay ? static_cast<QTableWidget*>(overlay) : this;
  QTableWidget* other = fromOverlay ? static_cast<QTableWidget*>(this) : overlay;
  const int row = table->currentRow();
  const int column = table->currentColumn();
  if (row >= rowCount() - 1)
    return;
  int r = row + 1;
  // The last row is taken untested: in a table of 10 rows, a move from row 6 tests 7 and 8 and
  // otherwise lands on 9.
  while (r < rowCount() - 1 && !Stop(table, fromOverlay, r, column))
    ++r;
  MoveTo(table, r, column, false);
  other->clearSelection();
}

// Mirrors MoveDown, with row 0 as the untested end, but moves even when several cells are
// selected. No current row (-1) does nothing.
void CTableGrid::MoveUp() {
  const bool fromOverlay = overlay->overlayOrigin;
  overlay->overlayOrigin = false;
  QTableWidget* table = fromOverlay ? static_cast<QTableWidget*>(overlay) : this;
  QTableWidget* other = fromOverlay ? static_cast<QTableWidget*>(this) : overlay;
  const int row = table->currentRow();
  const int column = table->currentColumn();
  if (row <= 0)
    return;
  int r = row - 1;
  while (r > 0 && !Stop(table, fromOverlay, r, column))
    --r;
  MoveTo(table, r, column, false);
  other->clearSelection();
}

void CTableGrid::OnHorizontalHeaderSectionPressed(int beginSection, int endSection) {
  clearSelection();
  overlay->clearSelection();
  // Both tables add each column to the ones before it.
  const SelectionMode mode = selectionMode();
  const SelectionMode overlayMode = overlay->selectionMode();
  // The mode is switched only for the loop, then each table gets its own back.
  setSelectionMode(QAbstractItemView::MultiSelection);
  overlay->setSelectionMode(QAbstractItemView::MultiSelection);
  for (int c = beginSection; c <= endSection; ++c) {
    // Each column is selected in one table only: with two frozen columns, sections 1 to 3 select
    // column 1 in the overlay and 2 and 3 in the grid.
    if (c < frozenColumns)
      overlay->selectColumn(c);
    else
      selectColumn(c);
  }
  setSelectionMode(mode);
  overlay->setSelectionMode(overlayMode);
  multiSelection = true;
}

// Selects in the grid alone and leaves the overlay's selection as it is. Expects beginSection not
// to exceed endSection; otherwise no row is selected.
void CTableGrid::OnVerticalHeaderSectionPressed(int beginSection, int endSection) {
  clearSelection();
  const SelectionMode mode = selectionMode();
  setSelectionMode(QAbstractItemView::MultiSelection);
  for (int r = beginSection; r <= endSection; ++r)
    selectRow(r);
  setSelectionMode(mode);
}

void CTableGrid::OnSelectRow(int row) {
  overlay->selectRow(row);
  selectRow(row);
}

void CTableGrid::OnSelectMultipleRows(int iStart, int iStop) {
  clearSelection();
  overlay->clearSelection();
  // Accepts the ends in either order: 7 and 4 select rows 4 to 7.
  const int first = std::min(iStart, iStop);
  const int last = std::max(iStart, iStop);
  // Goes through the selection model directly, so rows add up whatever the selection mode. The
  // guard skips rows outside the table and a table without columns, where the last column would be
  // -1.
  auto addRow = [](QTableWidget* table, int r) {
    if (table->columnCount() < 1 || r < 0 || r >= table->rowCount())
      return;
    const QItemSelection row(table->model()->index(r, 0), table->model()->index(r, table->columnCount() - 1));
    table->selectionModel()->select(row, QItemSelectionModel::Select);
  };
  for (int r = first; r <= last; ++r) {
    addRow(this, r);
    addRow(overlay, r);
  }
}

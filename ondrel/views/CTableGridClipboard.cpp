// Copy and paste of the table grid: one line per row, one tab-separated
// field per cell, bool cells as "true" or "false". Cells are read and
// written in the grid, also where the overlay shows them.
#include "CTableGrid.h"

#include "CTableWidget.h"
#include "TableClipboard.h"

#include <QApplication>
#include <QClipboard>

void CTableGrid::OnCopy() {
  if (!isVisible())
    return;
  const QList<QTableWidgetSelectionRange> ranges = hasFocus() ? selectedRanges() : overlay->selectedRanges();
  QApplication::clipboard()->setText(CopiedText(*this, ranges));
}

void CTableGrid::OnPaste() {
  if (!isVisible())
    return;
  GetScrollPositions();
  const QStringList lines = PastedLines(QApplication::clipboard()->text());
  const int tabs = lines.first().count(QLatin1Char('\t'));
  const QList<QTableWidgetSelectionRange> ranges = hasFocus() ? selectedRanges() : overlay->selectedRanges();
  if (ranges.isEmpty())
    return;
  const int top = ranges.first().topRow();
  const int left = ranges.first().leftColumn();
  const int n = std::max(ranges.first().rowCount(), int(ranges.size()));
  const bool fill = lines.size() == 1 && n > 1;
  const int pastedRows = fill ? n : int(lines.size());

  refillMark = false;
  for (int i = 0; i < pastedRows && !refillMark; ++i) {
    const int row = top + i;
    const QStringList fields = lines[fill ? 0 : i].split(QLatin1Char('\t'));
    for (int j = 0; j <= tabs && !refillMark; ++j) {
      QTableWidgetItem* cell = item(row, left + j);
      if (!cell)
        continue;
      // A line shorter than the first leaves its missing fields' cells alone.
      if (j >= fields.size())
        continue;
      const QString& field = fields[j];
      if (cell->flags() & Qt::ItemIsEditable) {
        cell->setText(field);
      } else if (cell->flags() & Qt::ItemIsUserCheckable) {
        if (field.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
          cell->setData(kCheckedRole, true);
        else if (field.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
          cell->setData(kCheckedRole, false);
      }
      cell->setSelected(true);
      ApplyCell(row, left + j);
    }
  }

  clearSelection();
  overlay->clearSelection();
  for (int r = 0; r < pastedRows; ++r) {
    for (int j = 0; j <= tabs; ++j) {
      const int row = top + r;
      const int column = left + j;
      if (row >= rowCount() || column >= columnCount())
        continue;
      selectionModel()->select(model()->index(row, column), QItemSelectionModel::Select);
      if (column < frozenColumns)
        overlay->selectionModel()->select(overlay->model()->index(row, column), QItemSelectionModel::Select);
    }
  }
  SetScrollPositions();
  setFocus(Qt::OtherFocusReason);
}

// Copy and paste of the detail list: one line per table row, one
// tab-separated field per cell, boolean cells as "true" or "false".
#include "CSetupDetailList.h"

#include "CDelegate.h"
#include "TableClipboard.h"

#include <QApplication>
#include <QClipboard>

void CSetupDetailList::OnCopy() {
  if (!isVisible())
    return;
  const QList<QTableWidgetSelectionRange> ranges = hasFocus() ? selectedRanges() : QList<QTableWidgetSelectionRange>();
  QApplication::clipboard()->setText(CopiedText(*this, ranges));
}

void CSetupDetailList::OnPaste() {
  if (!isVisible())
    return;
  const QStringList lines = PastedLines(QApplication::clipboard()->text());
  const int tabs = lines.first().count(QLatin1Char('\t'));
  if (!hasFocus())
    return;
  const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
  for (const QTableWidgetSelectionRange& range : ranges) {
    for (int i = 0; i < lines.size(); ++i) {
      const QStringList fields = lines[i].split(QLatin1Char('\t'));
      for (int j = 0; j <= tabs; ++j) {
        const int row = range.topRow() + i;
        const int column = range.leftColumn() + j;
        QTableWidgetItem* cell = item(row, column);
        if (cell == nullptr)
          continue;
        // A line shorter than the first leaves its missing fields' cells
        // as they are.
        if (j >= fields.size())
          continue;
        ISProperty* p = CellProperty(cell);
        if (p != nullptr && (p->Flag() & kNotEditable) != 0)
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
        selectionModel()->select(indexFromItem(cell), QItemSelectionModel::Select);
        ApplyCell(row, column);
      }
    }
  }
}

// Whether a table cell shows its whole text: painted as the view paints it
// (its column less the grid line), it looks as the same cell painted far
// wider does, with no text elided.
#pragma once

#include <QAbstractItemDelegate>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableView>

inline bool CellShownWhole(QTableView& table, int row, int column) {
  const QModelIndex index = table.model()->index(row, column);
  const int height = table.rowHeight(row);
  auto paint = [&](int width) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(&table);
    option.font = table.font();
    option.fontMetrics = table.fontMetrics();
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.rect = QRect(0, 0, width, height);
    table.itemDelegate()->paint(&painter, option, index);
    return image;
  };
  const int width = table.columnWidth(column) - (table.showGrid() ? 1 : 0);
  return width > 0 && height > 0 && paint(width) == paint(width + 300).copy(0, 0, width, height);
}

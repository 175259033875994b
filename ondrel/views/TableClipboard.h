// The clipboard form the setup views share: one line per table row, one
// tab-separated field per cell, bool cells as "true" or "false".
#pragma once

#include "SetupTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTableWidget>

// The selected blocks of a table as clipboard text, the blocks one after
// another, without a line feed after the last line.
inline QString CopiedText(const QTableWidget& table, const QList<QTableWidgetSelectionRange>& ranges) {
  QString text;
  for (const QTableWidgetSelectionRange& range : ranges) {
    for (int r = 0; r <= range.bottomRow() - range.topRow(); ++r) {
      if (r > 0)
        text += QLatin1Char('\n');
      for (int c = 0; c <= range.rightColumn() - range.leftColumn(); ++c) {
        if (c > 0)
          text += QLatin1Char('\t');
        const QTableWidgetItem* cell = table.item(range.topRow() + r, range.leftColumn() + c);
        if (cell == nullptr)
          continue;
        if (cell->flags() & Qt::ItemIsUserCheckable)
          text += cell->data(kCheckedRole).toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else
          text += cell->text();
      }
    }
    text += QLatin1Char('\n');
  }
  const int last = text.lastIndexOf(QLatin1Char('\n'));
  if (last >= 0)
    text.truncate(last);
  return text;
}

// The lines of a pasted text. A final line feed, as other programs copy,
// ends the last line; it does not start an empty one that would erase the
// cell below the block.
inline QStringList PastedLines(QString text) {
  if (text.endsWith(QLatin1Char('\n')))
    text.chop(1);
  return text.split(QLatin1Char('\n'));
}

// The task view's drag payload, "application/vnd.text.list": per index
// four records of (int32 row, int32 column, QVariant), Edit, Display,
// CheckState and User value in this order.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QModelIndexList>
#include <QPair>
#include <QVariant>

struct TaskDragData {
  using Key = QPair<int, int>; // row, column
  QHash<Key, QVariant> m_Edit, m_Display, m_Check, m_User;
  QList<int> m_Rows;    // distinct rows, in order of first appearance
  QList<int> m_Columns; // distinct columns, in order of first appearance
};

QByteArray WriteTaskDragData(const QModelIndexList& Indexes);
// Reads whole groups of four records up to the end of the data or the
// first record that does not read or holds no cell value (a number, text
// or date); a partial group is dropped.
TaskDragData ReadTaskDragData(const QByteArray& Bytes);

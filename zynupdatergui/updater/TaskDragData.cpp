#include "TaskDragData.h"

#include <QDataStream>
#include <QIODevice>
#include <QSet>

namespace {
const int kRoles[] = {Qt::EditRole, Qt::DisplayRole, Qt::CheckStateRole, Qt::UserRole};
}

QByteArray WriteTaskDragData(const QModelIndexList& Indexes) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  for (const QModelIndex& index : Indexes) {
    if (!index.isValid())
      continue;
    for (int role : kRoles)
      stream << qint32(index.row()) << qint32(index.column()) << index.data(role);
  }
  return bytes;
}

TaskDragData ReadTaskDragData(const QByteArray& Bytes) {
  TaskDragData out;
  QDataStream stream(Bytes);
  QSet<int> rowsSeen, columnsSeen;
  QHash<TaskDragData::Key, QVariant>* tables[] = {&out.m_Edit, &out.m_Display, &out.m_Check, &out.m_User};
  while (!stream.atEnd()) {
    qint32 rows[4], columns[4];
    QVariant values[4];
    for (int i = 0; i < 4; ++i)
      stream >> rows[i] >> columns[i] >> values[i];
    if (stream.status() != QDataStream::Ok)
      break;
    for (int i = 0; i < 4; ++i) {
      (*tables[i])[{rows[i], columns[i]}] = values[i];
      if (!rowsSeen.contains(rows[i])) {
        rowsSeen.insert(rows[i]);
        out.m_Rows.append(rows[i]);
      }
      if (!columnsSeen.contains(columns[i])) {
        columnsSeen.insert(columns[i]);
        out.m_Columns.append(columns[i]);
      }
    }
  }
  return out;
}

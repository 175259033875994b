/*
 * Flattens model cells into bytes for a drag and rebuilds them on the drop side. The reader looks
 * at the type id in front of each value before it lets QDataStream build the value, then files
 * complete groups into one hash per role, keyed by row and column.
 */
#include "TaskDragData.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>
#include <QSet>

namespace {
// This order is the stored format: the tables array in ReadTaskDragData matches it by position, so
// both must change together.
const int kRoles[] = {Qt::EditRole, Qt::DisplayRole, Qt::CheckStateRole, Qt::UserRole};

// The cells of a task row hold numbers, texts and dates. Anything else is
// not read: the toolkit sizes a container from its stored count before it
// reads a single entry, so a forged count would allocate at will.
bool CellValueAhead(const QByteArray& bytes, qint64 pos) {
  // A stored QVariant starts with a four-byte type id. With 10 bytes and pos 8 the id would end at
  // 12, so the read is refused.
  if (pos < 0 || pos + 4 > bytes.size())
    return false;
  switch (qFromBigEndian<quint32>(bytes.constData() + pos)) {
  // A cell without a value for a role is written as an invalid QVariant, so this type must be
  // accepted.
  case QMetaType::UnknownType:
  case QMetaType::Bool:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Double:
  case QMetaType::QString:
  case QMetaType::QDate:
  case QMetaType::QTime:
  case QMetaType::QDateTime:
    return true;
  default:
    return false;
  }
}
} // namespace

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
    // The group is buffered so that nothing reaches the tables until all four records are read:
    // seven records yield one group.
    qint32 rows[4], columns[4];
    QVariant values[4];
    bool whole = true;
    for (int i = 0; i < 4 && whole; ++i) {
      stream >> rows[i] >> columns[i];
      whole = stream.status() == QDataStream::Ok && CellValueAhead(Bytes, stream.device()->pos());
      if (whole)
        stream >> values[i];
    }
    if (!whole || stream.status() != QDataStream::Ok)
      break;
    for (int i = 0; i < 4; ++i) {
      (*tables[i])[{rows[i], columns[i]}] = values[i];
      // The sets answer "seen before?" quickly while the lists keep the order: cells (2,0), (2,1),
      // (1,0) give rows 2, 1 and columns 0, 1.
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

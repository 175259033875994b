/*
 * Stores a row's cells as one vector per role, all of the same length, and routes reads and writes
 * through roleData(). Column changes recurse into the children so that the whole subtree keeps one
 * width. Ranges are checked here, but no signals are sent: the model has to wrap structural
 * changes in its begin and end calls.
 */
#include "TreeItem.h"

#include <QColor>

// The given data fills all four roles alike. The icon stays null until setColorName() paints the
// pixmap.
TreeItem::TreeItem(const QVector<QVariant>& data, TreeItem* parent)
    : m_DisplayData(data), m_EditData(data), m_CheckData(data), m_UserData(data), m_Parent(parent),
      m_Pixmap(new QPixmap(5, 5)) {}

TreeItem::~TreeItem() { qDeleteAll(m_Children); }

// TreeModel::index() relies on the null result to turn an out-of-range row into an invalid index.
TreeItem* TreeItem::child(int Row) const { return Row >= 0 && Row < m_Children.size() ? m_Children.at(Row) : nullptr; }

// A linear search in the parent's list, so the answer stays right after insertions and removals
// without a stored number.
int TreeItem::row() const {
  if (m_Parent == nullptr)
    return 0;
  return m_Parent->m_Children.indexOf(const_cast<TreeItem*>(this));
}

QVector<QVariant>* TreeItem::roleData(int Role) {
  switch (Role) {
  case Qt::DisplayRole:
    return &m_DisplayData;
  case Qt::EditRole:
    return &m_EditData;
  case Qt::CheckStateRole:
    return &m_CheckData;
  case Qt::UserRole:
    return &m_UserData;
  default:
    return nullptr;
  }
}

QVariant TreeItem::data(int Column, int Role) const {
  // The cast only lets const code share the lookup; nothing is written through the pointer.
  const QVector<QVariant>* values = const_cast<TreeItem*>(this)->roleData(Role);
  if (values == nullptr || Column < 0 || Column >= values->size())
    return QVariant();
  return values->at(Column);
}

bool TreeItem::setData(int Column, const QVariant& Value, int Role) {
  if (Column < 0 || Column >= columnCount())
    return false;
  QVector<QVariant>* values = roleData(Role);
  // A role without a vector is ignored and still counts as success.
  if (values == nullptr)
    return true;
  (*values)[Column] = Value;
  // The file information follows the shown path of column 1; the model takes a task's size, date
  // and file icon from it.
  if (Role == Qt::DisplayRole && Column == 1)
    m_FileInfo.setFile(Value.toString());
  return true;
}

bool TreeItem::insertChildren(int Position, int Count, int Columns) {
  if (Position < 0 || Position > m_Children.size() || Columns < 0)
    return false;
  for (int i = 0; i < Count; ++i)
    m_Children.insert(Position, new TreeItem(QVector<QVariant>(Columns), this));
  return true;
}

bool TreeItem::removeChildren(int Position, int Count) {
  if (Position < 0 || Count < 0 || Position + Count > m_Children.size())
    return false;
  // Later children slide into the freed place, so the position stays the same: removing two at 1
  // from a, b, c, d deletes b, then c. Each deletion takes the child's own subtree along.
  for (int i = 0; i < Count; ++i)
    delete m_Children.takeAt(Position);
  return true;
}

bool TreeItem::insertColumns(int Position, int Columns) {
  if (Position < 0 || Columns < 0 || Position > columnCount())
    return false;
  // All four vectors must change together, since columnCount() looks at the edit data alone.
  for (QVector<QVariant>* values : {&m_DisplayData, &m_EditData, &m_CheckData, &m_UserData})
    values->insert(Position, Columns, QVariant());
  for (TreeItem* child : m_Children)
    child->insertColumns(Position, Columns);
  return true;
}

bool TreeItem::removeColumns(int Position, int Columns) {
  if (Position < 0 || Columns < 0 || Position + Columns > columnCount())
    return false;
  for (QVector<QVariant>* values : {&m_DisplayData, &m_EditData, &m_CheckData, &m_UserData})
    values->remove(Position, Columns);
  for (TreeItem* child : m_Children)
    child->removeColumns(Position, Columns);
  return true;
}

void TreeItem::setColorName(const QString& Name) {
  m_Pixmap->fill(QColor(Name));
  m_ColorName = Name;
  // The icon holds its own copy of the pixmap, so repainting the pixmap has no effect until the
  // icon is rebuilt.
  m_Icon = QIcon(*m_Pixmap);
}

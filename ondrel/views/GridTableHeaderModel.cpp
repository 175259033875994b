/*
 * Keeps the header cells as children of one root node. index() finds or creates the node for a
 * position and puts its pointer into the QModelIndex, from which data() and setData() reach it
 * without another lookup; such an index must not be used after the model is gone.
 */
#include "GridTableHeaderModel.h"

GridTableHeaderModel::GridTableHeaderModel(int rows, int columns, QObject* parent)
    : QAbstractTableModel(parent), m_RowCount(rows), m_ColumnCount(columns), m_Root(new HeaderCellNode(0, 0)) {}

GridTableHeaderModel::~GridTableHeaderModel() {
  m_Root->clearChildren();
  delete m_Root;
}

QModelIndex GridTableHeaderModel::index(int row, int column, const QModelIndex& parent) const {
  if (!hasIndex(row, column, parent))
    return QModelIndex();
  auto* node = parent.isValid() ? static_cast<HeaderCellNode*>(parent.internalPointer()) : m_Root;
  HeaderCellNode* child = node->childNode(row, column);
  // The tree can grow although the method is const, because only the pointer m_Root is const here,
  // not the node.
  if (!child)
    child = node->addChildNode(row, column);
  return createIndex(row, column, child);
}

int GridTableHeaderModel::rowCount(const QModelIndex&) const { return m_RowCount; }

int GridTableHeaderModel::columnCount(const QModelIndex&) const { return m_ColumnCount; }

QVariant GridTableHeaderModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this || index.row() >= m_RowCount || index.column() >= m_ColumnCount)
    return QVariant();
  return static_cast<HeaderCellNode*>(index.internalPointer())->roleValue(role);
}

bool GridTableHeaderModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.model() != this)
    return false;
  auto* node = static_cast<HeaderCellNode*>(index.internalPointer());
  if (role == ColumnSpanDataRole || role == RowSpanDataRole) {
    int span = value.toInt();
    // The call counts as handled, and a span stored earlier stays in force.
    if (span < 1)
      return true;
    const int start = role == ColumnSpanDataRole ? index.column() : index.row();
    const int count = role == ColumnSpanDataRole ? m_ColumnCount : m_RowCount;
    // In a model of 6 columns a span of 4 at column 4 becomes 2; start is below count, so at least
    // 1 remains.
    if (start + span > count)
      span = count - start;
    node->setRoleValue(span, role);
    return true;
  }
  node->setRoleValue(value, role);
  return true;
}

Qt::ItemFlags GridTableHeaderModel::flags(const QModelIndex& index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

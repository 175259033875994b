// The storage behind a grid header's model: a tree of nodes whose children
// are found by (row, column) and whose data are found by role. A node owns
// its children.
#pragma once

#include <QHash>
#include <QPair>
#include <QVariant>

class HeaderCellNode {
public:
  HeaderCellNode(int row, int column, HeaderCellNode* parent = nullptr);
  ~HeaderCellNode();
  HeaderCellNode(const HeaderCellNode&) = delete;
  HeaderCellNode& operator=(const HeaderCellNode&) = delete;

  // A node already stored under (row, column) is replaced and freed.
  HeaderCellNode* addChildNode(int row, int column);
  HeaderCellNode* childNode(int row, int column) const;
  void setRoleValue(const QVariant& value, int role);
  QVariant roleValue(int role) const;
  // Frees the whole subtree; the node's own data stay.
  void clearChildren();

  HeaderCellNode* parent() const { return m_Parent; }
  int row() const { return m_Row; }
  int column() const { return m_Column; }

private:
  HeaderCellNode* m_Parent;
  int m_Row;
  int m_Column;
  QHash<QPair<int, int>, HeaderCellNode*> m_Children;
  QHash<int, QVariant> m_RoleData;
};

/*
 * Holds a tree of nodes in which deleting a node deletes everything below it; looking up a
 * position without a child gives null.
 */
#include "HeaderCellNode.h"

HeaderCellNode::HeaderCellNode(int row, int column, HeaderCellNode* parent)
    : m_Parent(parent), m_Row(row), m_Column(column) {}

HeaderCellNode::~HeaderCellNode() { clearChildren(); }

HeaderCellNode* HeaderCellNode::addChildNode(int row, int column) {
  auto* node = new HeaderCellNode(row, column, this);
  // A new key starts with a null slot, so the delete has an effect only on replacement.
  HeaderCellNode*& slot = m_Children[qMakePair(row, column)];
  delete slot;
  slot = node;
  return node;
}

HeaderCellNode* HeaderCellNode::childNode(int row, int column) const {
  return m_Children.value(qMakePair(row, column), nullptr);
}

void HeaderCellNode::setRoleValue(const QVariant& value, int role) { m_RoleData.insert(role, value); }

QVariant HeaderCellNode::roleValue(int role) const { return m_RoleData.value(role); }

void HeaderCellNode::clearChildren() {
  const auto children = m_Children;
  // Emptied before the deletes, so m_Children does not hold freed pointers.
  m_Children.clear();
  for (HeaderCellNode* child : children)
    delete child;
}

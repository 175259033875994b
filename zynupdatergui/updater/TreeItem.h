// One row of the firmware task list: four role vectors, owned children,
// the row colour and the enabled flag a running task clears.
#pragma once

#include <QFileInfo>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QVariant>
#include <QVector>

#include <memory>

class TreeItem {
public:
  TreeItem(const QVector<QVariant>& data, TreeItem* parent = nullptr);
  ~TreeItem();
  // The children are owned through raw pointers, so a copied item would delete them a second time.
  TreeItem(const TreeItem&) = delete;
  TreeItem& operator=(const TreeItem&) = delete;

  TreeItem* child(int Row) const;
  int childCount() const { return m_Children.size(); }
  TreeItem* parentItem() const { return m_Parent; }
  int row() const;
  // The edit vector stands for all four, which are kept at equal length.
  int columnCount() const { return m_EditData.size(); }

  QVariant data(int Column, int Role) const;
  bool setData(int Column, const QVariant& Value, int Role);
  bool insertChildren(int Position, int Count, int Columns);
  bool removeChildren(int Position, int Count);
  bool insertColumns(int Position, int Columns);
  bool removeColumns(int Position, int Columns);

  void setColorName(const QString& Name);
  QString colorName() const { return m_ColorName; }
  QIcon icon() const { return m_Icon; }
  void setEnabled(bool Enabled) { m_Enabled = Enabled; }
  bool isEnabled() const { return m_Enabled; }
  // Returned as a changeable reference so that the model can refresh the cached file state while
  // it answers data().
  QFileInfo& fileInfo() { return m_FileInfo; }

private:
  QVector<QVariant>* roleData(int Role);

  QFileInfo m_FileInfo;
  QVector<QVariant> m_DisplayData;
  QVector<QVariant> m_EditData;
  QVector<QVariant> m_CheckData;
  QVector<QVariant> m_UserData;
  // Owned: deleted on removal or together with this item.
  QList<TreeItem*> m_Children;
  // Not owned; null for the root item.
  TreeItem* m_Parent;
  // While false, the model reports a task as not enabled, and the list actions neither move nor
  // remove it.
  bool m_Enabled = true;
  QString m_ColorName;
  // A drawing surface used again for each new colour.
  std::unique_ptr<QPixmap> m_Pixmap;
  QIcon m_Icon;
};

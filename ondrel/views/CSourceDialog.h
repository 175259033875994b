// The modal "Select Source" dialog: the bag tree reduced to the bags that
// hold results, minus the node whose source is being chosen. A click on a
// result owner writes its path into the node's source property and closes.
#pragma once

#include <Pellory.h>

#include <QDialog>
#include <QModelIndex>

class QStandardItem;
class QStandardItemModel;
class QTreeView;

class CSourceDialog : public QDialog {
  Q_OBJECT
public:
  // The parent is a view that is also a bag; the root is reached through it.
  CSourceDialog(QWidget* parent, ISProperty* target);
  ~CSourceDialog() override;

  // The role under which each item carries its bag's path.
  static constexpr int kPathRole = Qt::UserRole + 4;

  QTreeView* Tree() const { return m_Tree; }
  QStandardItemModel* Model() const { return m_Model; }
  // Null once the owner node or a bag above it was announced for removal.
  ISProperty* Target() const { return m_Target; }

public slots:
  void OnTreeItemClick(QModelIndex index);
  // Called before any bag leaves the tree: when it is the owner node or
  // lies above it, the target is about to be freed and the dialog gives up.
  void OnBagBeforeRemove(ISBag* pBag);

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  void Fill(ISBag& bag, QStandardItem& item, const QString& current, QList<QStandardItem*>& open);
  void WatchRemovals(ISBag* root);

  QTreeView* m_Tree;
  QStandardItemModel* m_Model;
  ISProperty* m_Target;
  ISBag* m_Owner;
  ISBag* m_ViewBag;
};

/*
 * Lets the user pick a result owner for one source property. The constructor fills a tree model
 * from the bag root, each item carrying its bag's path instead of a pointer, and a click resolves
 * that path again, writes it to the target and accepts. If the target's owner is announced for
 * removal while the dialog is open, the target is dropped and the dialog rejects itself.
 */
#include "CSourceDialog.h"

#include "../data/IResultContainer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>

namespace {

// A result bag is named "Result" or "Result <x>"; a bag holds results when
// one lies anywhere below it.
bool HasResultBelow(ISBag& bag) {
  // Looks at children only: for "C1" with the child "Result", "C1" gives true, while "Result"
  // itself gives false unless it has results below it.
  for (int i = 0; i < bag.NumObjects(); ++i) {
    ISBag* child = bag.Object(i);
    if (child == nullptr)
      continue;
    if (child->Name().contains(QLatin1String("Result")) || HasResultBelow(*child))
      return true;
  }
  return false;
}

QStandardItem* ItemFor(const QString& name, const QString& path) {
  auto* item = new QStandardItem(name);
  item->setData(path, CSourceDialog::kPathRole);
  item->setEditable(false);
  return item;
}

} // namespace

CSourceDialog::CSourceDialog(QWidget* parent, ISProperty* target)
    : QDialog(parent), m_Tree(new QTreeView(this)), m_Model(new QStandardItemModel(0, 1, this)), m_Target(target),
      m_Owner(target ? target->Parent() : nullptr), m_ViewBag(dynamic_cast<ISBag*>(parent)) {
  m_Tree->setModel(m_Model);
  ISBag* root = m_ViewBag ? m_ViewBag->Root() : (m_Owner ? m_Owner->Root() : nullptr);
  if (root) {
    // The root's item has an empty path, so a click on it resolves to no bag and does nothing.
    QStandardItem* top = ItemFor(root->Name(), QString());
    m_Model->appendRow(top);
    const QString current = m_Target ? m_Target->ValueStr(false) : QString();
    // Fill collects the items that lead to the current source, outer ones first, and they are
    // expanded once the tree is complete.
    QList<QStandardItem*> open;
    Fill(*root, *top, current, open);
    m_Tree->expand(top->index());
    for (QStandardItem* item : open)
      m_Tree->expand(item->index());
  }
  m_Tree->setHeaderHidden(true);
  m_Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWindowTitle(tr("Select Source"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(300, 300), screen));
  connect(m_Tree, &QTreeView::clicked, this, &CSourceDialog::OnTreeItemClick);
  WatchRemovals(root);
}

CSourceDialog::~CSourceDialog() {
  // The view goes before the model it shows.
  delete m_Tree;
  delete m_Model;
}

void CSourceDialog::WatchRemovals(ISBag* root) {
  // The application root announces every removal; a bare tree without that
  // signal removes nothing while a dialog is open.
  auto* announcer = dynamic_cast<QObject*>(root);
  // The signal is looked up by its text, since the root's class is not known here; testing first
  // avoids Qt's runtime warning about a missing signal.
  if (announcer == nullptr || announcer->metaObject()->indexOfSignal("SigBagBeforeRemove(ISBag*)") < 0)
    return;
  connect(announcer, SIGNAL(SigBagBeforeRemove(ISBag*)), this, SLOT(OnBagBeforeRemove(ISBag*)));
}

void CSourceDialog::Fill(ISBag& bag, QStandardItem& item, const QString& current, QList<QStandardItem*>& open) {
  for (int i = 0; i < bag.NumObjects(); ++i) {
    ISBag* child = bag.Object(i);
    // Skipping the owner leaves out everything below it as well, so a node cannot choose itself as
    // its source.
    if (child == nullptr || child == m_Owner)
      continue;
    QStandardItem* under = &item;
    if (HasResultBelow(*child)) {
      const QString path = child->Path();
      under = ItemFor(child->Name(), path);
      item.appendRow(under);
      // The added dot separates similar names: the source "Math.F10.Result" opens "Math.F10" but
      // not "Math.F1".
      if (current.contains(path + QLatin1Char('.')))
        open << under;
    }
    if (child->NumObjects() > 0)
      Fill(*child, *under, current, open);
  }
}

void CSourceDialog::OnTreeItemClick(QModelIndex index) {
  if (m_Target == nullptr || !index.isValid())
    return;
  const QString path = index.data(kPathRole).toString();
  ISBag* root = m_ViewBag ? m_ViewBag->Root() : (m_Owner ? m_Owner->Root() : nullptr);
  // A bag that has gone since the tree was filled yields null here. A bag that is no container, or
  // has no first result, leaves the dialog open.
  ISBag* object = root && !path.isEmpty() ? root->GetObject(path) : nullptr;
  auto* container = dynamic_cast<IResultContainer*>(object);
  if (container == nullptr || container->Result(0) == nullptr)
    return;
  // Written before accept, so the caller finds the new value once the dialog has closed.
  m_Target->SetValue(path);
  accept();
}

void CSourceDialog::OnBagBeforeRemove(ISBag* pBag) {
  if (m_Target == nullptr || pBag == nullptr)
    return;
  // Walks from the owner up to the root, so the removal of any ancestor counts. Both pointers are
  // cleared before reject, and the return ends the walk, which would otherwise go on through bags
  // about to leave.
  for (ISBag* above = m_Owner; above != nullptr; above = above->Parent()) {
    if (above == pBag) {
      m_Target = nullptr;
      m_Owner = nullptr;
      reject();
      return;
    }
  }
}

void CSourceDialog::resizeEvent(QResizeEvent* e) {
  // The dialog has no layout, so the tree is sized by hand.
  m_Tree->setGeometry(0, 0, width(), height());
  QDialog::resizeEvent(e);
}

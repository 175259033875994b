// The bag tree, bag "Hierarchy". Stand-in: one top item and the two
// properties that the shell reads and watches.
#pragma once

#include <Pellory.h>

#include <QStringList>
#include <QTreeWidget>

class CHierarchyView : public QTreeWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CHierarchyView(const QRect& geometry, bool developerMode) : SBag(QStringLiteral("Hierarchy")) {
    Q_UNUSED(developerMode);
    SetFlag(0x18, true);
    setGeometry(geometry);
    setHeaderHidden(true);
    m_Top = new QTreeWidgetItem(this, QStringList(QStringLiteral("ondrel")));
    InitializeProperty(m_ShowAllInternal, QStringLiteral("Show all internal"), false, {}, 0x200);
    InitializeProperty(m_SelectedBag, QStringLiteral("Selected bag"), QString(), 0);
  }
  ~CHierarchyView() override = default;

  void MarkSimulatorMode() {
    const QString text = m_Top->text(0);
    if (!text.contains(QLatin1String("Simulator")))
      m_Top->setData(0, Qt::EditRole, text + QStringLiteral("(Simulator)"));
  }
  QTreeWidgetItem* TopItem() const { return m_Top; }

  // The bag at the root-relative path has a direct child named with "Result".
  bool HasResultNode(const QString& path) {
    ISBag* root = Root();
    ISBag* bag = root && !path.isEmpty() ? root->GetObject(path) : nullptr;
    for (int i = 0; bag && i < bag->NumObjects(); ++i)
      if (bag->Object(i)->Name().contains(QLatin1String("Result")))
        return true;
    return false;
  }

  SPropertyBool m_ShowAllInternal;
  SPropertyStr m_SelectedBag;

signals:
  void SigDeviceTreeItemClick(ISBag& bag);
  void SigViewInGraphOnTree(QStringList items);
  void SigRemoveMemoryNodes(QStringList nodes);
  void SigRemoveMeasureNodes(QStringList nodes);
  void SigOpenDroppedWfmFile(QString file);
  void SigHierarchyCreated();

private:
  QTreeWidgetItem* m_Top;
};

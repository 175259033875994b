// The bag tree on the left of the main window, bag "Hierarchy" under "GUI":
// one row per listed bag with its status, "Enable" check boxes, the shared
// selection "Selected bag", the saved expansion, drags of result holders
// into graphs, file drops, and the node actions of its menu and Delete key.
#pragma once

#include <Pellory.h>

#include <QMap>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QTreeView>

class CHeader;
class GraphListModel;
class QStandardItem;

class CHierarchyView : public QTreeView, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CHierarchyView(const QRect& geometry, bool developerMode);
  ~CHierarchyView() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  // The bag at the root-relative path has a direct child named with "Result".
  bool HasResultNode(const QString& path);
  // Marks the acquisition row "(Simulator)"; the mark outlives rebuilds of
  // the tree until ClearSimulatorMode, once boards are found.
  void MarkSimulatorMode();
  void ClearSimulatorMode();

  QStandardItem* TopItem() const;
  // The column-0 item of the row showing the bag at that path; null when
  // none does.
  QStandardItem* ItemOf(const QString& path) const;
  CHeader* Header() const { return m_Header; }
  // The width to keep from now on (a drag of the splitter's handle), saved
  // as "Width" once a setup is loaded.
  void KeepWidth(int width);
  // The width the tree shows its header buttons whole in.
  int NeededWidth() const;

  SPropertyBool m_ShowAllInternal;
  SPropertyStr m_SelectedBag;
  SPropertyStr m_ExpandedHierarchy;
  SPropertyInt m_Width;

signals:
  void SigDeviceTreeItemClick(ISBag& bagObj);
  void SigViewInGraphOnTree(QStringList items);
  void SigRemoveMemoryNodes(QStringList strList);
  void SigOpenDroppedWfmFile(QString strFilename);
  void SigHierarchyCreated();
  void SigRemoveMeasureNodes(QStringList strList);

private slots:
  void OnChannelBtnClick();
  void OnDigitizerBtnClick();
  void OnTreeItemClick(const QModelIndex& index);
  void OnEnablePropChange(QStandardItem* item);
  void OnSetupLoaded();
  void OnBagAdded(ISBag* pBag);
  void OnBagRemoved(QString path);
  void OnRowsRemoved(const QModelIndex& parent, int start, int end);
  void OnBagBeforeRemove(ISBag* pBag);

public slots:
  void OnShowDeviceTree();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void ConnectSignals();
  QStandardItem* CreateItem(ISBag* bag, QStandardItem* parent, int row, bool force);
  void AddChildren(ISBag* bag, QStandardItem* parent);
  void AddBag(ISBag* bag, QStandardItem* parent, bool force);
  void ForgetItem(QStandardItem* item);
  static bool HasResultChild(ISBag* bag, bool skipDirect, bool recursive);
  void CollectExpanded(const QModelIndex& index);
  void SaveExpanded();
  void FitColumns();
  void RestoreExpanded();
  void RestoreSelection();
  void GetSelectedPaths(QStringList& paths);
  void ApplySimulatorMark();
  // Makes the row's bag the selection and announces it, as a click does.
  void SelectItem(QStandardItem* item);
  void SetBlocked(ISProperty& property, const QString& value);
  QModelIndex FindNode(const QString& nodePath) const;
  // The acquisition's stopped state, as the ribbon's Stop button keeps it.
  bool IsStopped();

  GraphListModel* m_Model;
  CHeader* m_Header;
  // Bag path (a row's tool tip) to its column-0 item.
  QMap<QString, QPersistentModelIndex> m_Index;
  QString m_Expanded;
  bool m_SetupLoaded = false;
  bool m_CheckToggled = false;
  bool m_SimulatorMark = false;
};

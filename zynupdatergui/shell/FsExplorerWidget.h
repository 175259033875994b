// The small file browser in the Open button's drop-down: it lists one
// folder and hands chosen files to the plot tool, the task list, a text
// editor or an external program.
#pragma once

#include <QPersistentModelIndex>
#include <QStringList>
#include <QWidget>

class FileSystemModel;
class QAction;
class QComboBox;
class QFileSystemModel;
class QMenu;
class QToolButton;
class QTreeView;
class QtVarn;
class TreeComboBox;

class FsExplorerWidget : public QWidget {
  Q_OBJECT
public:
  explicit FsExplorerWidget(QWidget* parent = nullptr);

  static QString loadMostRecentPath();
  static void saveMostRecentPath(const QString& path);

signals:
  void PlotRequest(QStringList FilePathList, bool VirtualItem);
  void TaskQueueRequest(QStringList FilePathList);
  void OpenTextRequest(QStringList& FilePathList);
  void RunExtApp(QString FilePath);

protected:
  void changeEvent(QEvent*) override {}

private slots:
  void onItemCellMouseOver(QModelIndex index);
  void onFileTreeViewContextMenuRequest(QPoint point);
  void onPlotAsMenuTriggered(QAction* action);
  void onPlotItemsViewContextMenuTriggered(QAction* action);
  void onFilterTextChanged(QString text);
  void onCurrentPathCbxIndexActivated(int index);
  void onCurrentPathCbxTextChanged(QString newPath);
  void onChangeCurrentPathActTriggered();
  void onFsFileModelRootPathChanged(QString newPath);
  void onParentBtnClicked();
  void onFileModelDirectoryLoaded(QString path);
  void onDirModelDirectoryLoaded(QString path);
  void onFileTreeViewDoubleClicked(QModelIndex index);
  void onHomeBtnClicked();

private:
  void connectSignals();
  void retranslateUi();
  void showFolder(const QString& folder);
  QStringList actionPaths() const;

  QtVarn* m_QtVarn = nullptr;
  FileSystemModel* m_DirModel = nullptr;
  QFileSystemModel* m_FileModel = nullptr;
  TreeComboBox* m_CurrentPathCbx = nullptr;
  QToolButton* m_HomeBtn = nullptr;
  QToolButton* m_ParentBtn = nullptr;
  QComboBox* m_FilterCbx = nullptr;
  QTreeView* m_DirTreeView = nullptr;
  QTreeView* m_FileTreeView = nullptr;
  QMenu* m_ContextMenu = nullptr;
  QMenu* m_PlotAsMenu = nullptr;
  QAction* m_PlotAct = nullptr;
  QAction* m_AddToFilesTaskAct = nullptr;
  QAction* m_OpenAsTextAct = nullptr;
  QAction* m_RunAct = nullptr;
  QAction* m_CopyPathsAct = nullptr;
  QAction* m_ChangeCurrentPathAct = nullptr;
  QPersistentModelIndex m_HoveredIndex;
  friend class FsExplorerTest;
};

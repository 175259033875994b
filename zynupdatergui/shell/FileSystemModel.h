// A file-system model that shows branch arrows only for folders with
// entries, can display whole native paths for completion, and keeps an
// optional set of checked files.
#pragma once

#include <QFileSystemModel>
#include <QSet>
#include <QStringList>

class FileSystemModel : public QFileSystemModel {
  Q_OBJECT
public:
  // Check boxes appear only when flags is exactly Qt::ItemIsUserCheckable; 0 gives a plain model.
  FileSystemModel(QObject* parent, int flags);

  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Hides the base function, which is not virtual, as does setNameFilters(): a call through a
  // QFileSystemModel pointer skips the RowCountUpdated signal.
  QModelIndex setRootPath(const QString& path);
  void setNameFilters(const QStringList& filters);
  // Emits nothing: views show the other form when they next ask for the text.
  void setShowFullPath(const bool& show) { m_ShowFullPath = show; }
  int checkedPathCount() const { return m_CheckedPathSet.size(); }
  void checkPaths(const QSet<QString>& paths);
  void uncheckPaths(const QSet<QString>& paths);
  int checkedInCurrentFolder() const;

signals:
  void CheckStateChanged(QSet<QString> PathSet, int NumOfItems);
  void RowCountUpdated(QStringList PathList, int m_NumOfItems);

public slots:
  int NumOfItems() { return m_NumOfItems; }
  void CheckAll();
  void CheckNone();
  void SyncPathList(QStringList newPathList);
  int UpdateCurrentFolderFileSet();

private:
  // An equality test and not a bit test: a value combined with further flags turns checking off.
  bool checkable() const { return m_Flags == Qt::ItemIsUserCheckable; }

  int m_Flags;
  // May hold paths from many folders, unlike m_CurrentFolderFileSet, which is cleared on each
  // rebuild.
  QSet<QString> m_CheckedPathSet;
  QSet<QString> m_CurrentFolderFileSet;
  int m_NumOfItems = 0;
  bool m_ShowFullPath = false;
};

/*
 * Extends Qt's file-system model with a set of checked paths that outlives a change of folder. Two
 * sets work together: the checked paths, and the files that UpdateCurrentFolderFileSet() last
 * gathered under the root, through which CheckAll() and CheckNone() act. Apart from
 * SyncPathList(), changes to the checked set are announced with CheckStateChanged.
 */
#include "shell/FileSystemModel.h"

#include <QDir>
#include <QDirIterator>

FileSystemModel::FileSystemModel(QObject* parent, int flags) : QFileSystemModel(parent), m_Flags(flags) {
  // A direct connection made first of all: the folder's file set is rebuilt before the emit
  // returns and before slots connected later run.
  connect(this, &FileSystemModel::RowCountUpdated, this, &FileSystemModel::UpdateCurrentFolderFileSet,
          Qt::DirectConnection);
}

bool FileSystemModel::hasChildren(const QModelIndex& parent) const {
  // The model() test comes first because an invalid index has no model; it goes on to the path
  // test below and counts as having children.
  if (parent.model() && (parent.flags() & Qt::ItemNeverHasChildren))
    return false;
  const QString path = filePath(parent);
  if (path.isEmpty())
    return true;
  // Stops at the first entry found, so a large folder costs no full listing. The model's own
  // filter applies: with folders only, a folder that holds just files gets no arrow.
  QDirIterator it(path, filter() | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  return it.hasNext();
}

QVariant FileSystemModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::DisplayRole && index.column() == 0 && m_ShowFullPath) {
    QString path = QDir::toNativeSeparators(filePath(index));
    // On Windows the drive "C:/" becomes "C:\" and is shown as "C:".
    if (path.endsWith(QDir::separator()))
      path.chop(1);
    return path;
  }
  return QFileSystemModel::data(index, role);
}

Qt::ItemFlags FileSystemModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QFileSystemModel::flags(index);
  // Folders never get a check box, so the checked set gathers file paths only from the view.
  if (index.isValid() && index.column() == 0 && !isDir(index) && checkable())
    f |= Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  return f;
}

bool FileSystemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role == Qt::CheckStateRole && checkable() && index.isValid() && index.column() == 0) {
    if (value == QVariant(int(Qt::Checked)))
      m_CheckedPathSet.insert(filePath(index));
    else
      m_CheckedPathSet.remove(filePath(index));
    // An empty role list tells the views that any role may have changed.
    emit dataChanged(index, index, {});
    emit CheckStateChanged(m_CheckedPathSet, m_NumOfItems);
    return true;
  }
  emit dataChanged(index, index, {});
  return QFileSystemModel::setData(index, value, role);
}

QModelIndex FileSystemModel::setRootPath(const QString& path) {
  m_NumOfItems = 0;
  emit RowCountUpdated(m_CheckedPathSet.values(), m_NumOfItems);
  return QFileSystemModel::setRootPath(path);
}

void FileSystemModel::setNameFilters(const QStringList& filters) {
  m_NumOfItems = 0;
  QFileSystemModel::setNameFilters(filters);
  emit RowCountUpdated(m_CheckedPathSet.values(), m_NumOfItems);
}

int FileSystemModel::UpdateCurrentFolderFileSet() {
  if (!checkable())
    return 0;
  m_CurrentFolderFileSet.clear();
  // rowCount() below covers just the entries the model has read so far. With two folders and three
  // files read, the result is 3.
  const QModelIndex root = index(rootPath(), 0);
  for (int row = 0; row < rowCount(root); ++row) {
    const QModelIndex at = index(row, 0, root);
    if (!isDir(at))
      m_CurrentFolderFileSet.insert(filePath(at));
  }
  return m_CurrentFolderFileSet.size();
}

void FileSystemModel::CheckAll() {
  m_CheckedPathSet.unite(m_CurrentFolderFileSet);
  emit CheckStateChanged(m_CheckedPathSet, m_NumOfItems);
}

void FileSystemModel::CheckNone() {
  // Removes only this folder's files: paths checked in other folders stay checked.
  m_CheckedPathSet.subtract(m_CurrentFolderFileSet);
  emit CheckStateChanged(m_CheckedPathSet, m_NumOfItems);
}

void FileSystemModel::SyncPathList(QStringList newPathList) {
  // Replaces the whole set, dropping duplicates, and emits no signal, so a receiver of
  // CheckStateChanged can call it without starting a loop.
  m_CheckedPathSet = QSet<QString>(newPathList.begin(), newPathList.end());
}

void FileSystemModel::checkPaths(const QSet<QString>& paths) {
  if (!paths.isEmpty())
    m_CheckedPathSet.unite(paths);
  emit CheckStateChanged(m_CheckedPathSet, m_NumOfItems);
}

void FileSystemModel::uncheckPaths(const QSet<QString>& paths) {
  m_CheckedPathSet.subtract(paths);
  emit CheckStateChanged(m_CheckedPathSet, m_NumOfItems);
}

// With A, B and Z checked and A, B and C in the folder, the result is 2.
int FileSystemModel::checkedInCurrentFolder() const {
  int n = 0;
  for (const QString& path : m_CurrentFolderFileSet)
    n += m_CheckedPathSet.contains(path) ? 1 : 0;
  return n;
}

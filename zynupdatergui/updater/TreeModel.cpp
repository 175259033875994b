/*
 * Serves the task list to a tree view: tasks are top-level rows, and the last top-level row holds
 * the recent tasks as its children. Indexes carry TreeItem pointers, and a task's path, size and
 * date come from its file information instead of stored text. Rows can be removed only while
 * m_RemovalAllowed is set, which the methods that change the list do for a short time. Bulk writes
 * block signals and then report the change once, and RenumberTasks() restores numbers and colours
 * afterwards.
 */
#include "TreeModel.h"

#include "TaskDragData.h"
#include "TreeItem.h"
#include "shell/ProgramSettings.h"

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

namespace {

const QString kDragType = QStringLiteral("application/vnd.text.list");
const QString kRecentGroup = QStringLiteral("RecentFiles");
// The recent-task lists, parallel: entry i of each describes recent task i.
const char* const kRecentKeys[] = {"RecentMCSPaths", "RecentMacros",   "RecentDevices",
                                   "RecentFileSize", "RecentFileDate", "RecentFileUploadDate"};
constexpr int kMaxRecentTasks = 6;
// The largest size still accepted: a file of 500000000 bytes is skipped.
constexpr qint64 kMaxTaskFileSize = 499999999;

QString NativePath(TreeItem* item) { return QDir::toNativeSeparators(item->fileInfo().filePath()); }

} // namespace

// Built once on first use. RenumberBelow() takes colours from it by running number and starts over
// at the end of the list.
const QStringList& TreeModel::ColorNames() {
  static const QStringList names = {
      "Red", "Lime", "Blue", "Cyan", "Magenta", "Gray", "Green", "Black", "Aqua", "Blueviolet", "Brown",
      "Burlywood", "Cadetblue", "Chartreuse", "Chocolate", "Coral", "Cornflowerblue", "Crimson", "Deeppink",
      "Deepskyblue", "Dimgray", "Dodgerblue", "Firebrick", "Forestgreen", "Fuchsia", "Gainsboro", "Gold",
      "Goldenrod", "Gray", "Green", "Greenyellow", "Hotpink", "Indianred", "Indigo", "Lawngreen", "Lightblue",
      "Lightcoral", "Lightgreen", "Lightgrey", "Lightpink", "Lightsalmon", "Lightseagreen", "Lightskyblue",
      "Lightslategray", "Lightsteelblue", "Lime", "Limegreen", "Linen", "Magenta", "Maroon", "Mediumauqamarine",
      "Mediumblue", "Mediumorchid", "Mediumpurple", "Mediumseagreen", "Mediumslateblue", "Mediumspringgreen",
      "Mediumturquoise", "Mediumvioletred", "Midnightblue", "Mistyrose", "Moccasin", "Navajowhite", "Navy",
      "Olive", "Olivedrab", "Orange", "Orangered", "Orchid", "Palegreen", "Paleturquoise", "Palevioletred",
      "Peachpuff", "Peru", "Pink", "Plum", "Powderblue", "Purple", "Rosybrown", "Royalblue", "Saddlebrown",
      "Salmon", "Sandybrown", "Seagreen", "Sienna", "Silver", "Skyblue", "Slateblue", "Slategray", "Springgreen",
      "Steelblue", "Tan", "Teal", "Thistle", "Tomato", "Turquoise", "Violet", "Wheat", "YellowGreen", "Darkblue",
      "Darkcyan", "Darkgoldenrod", "Darkgray", "Darkgreen", "Darkkhaki", "Darkmagenta", "DarkYellow",
      "Darkolivegreen", "Darkorange", "Darkorchid", "Darkred", "Darksalmon", "Darkseagreen", "Darkslateblue",
      "Darkslategray", "Darkturquoise", "Darkviolet", "LightSalmon", "SteelBlue", "Fuchsia", "PaleGreen",
      "PaleTurquoise", "HotPink", "Peru", "Maroon", "mynewsupercolorfularray"};
  return names;
}

TreeModel::TreeModel(const QStringList& Headers, const QString&, QTreeView* View)
    : QAbstractItemModel(View), m_View(View) {
  setObjectName(QStringLiteral("Custom Tree Model"));
  QVector<QVariant> headers;
  for (const QString& header : Headers)
    headers << header;
  // The root holds the headers and sets the width of all rows, so it must exist before rows are
  // inserted. The macros must be loaded before the recent tasks, whose templates are looked up by
  // name.
  m_RootItem = new TreeItem(headers);
  LoadMacroList();
  LoadRecentFileTasks();
}

TreeModel::~TreeModel() { delete m_RootItem; }

// An invalid index stands for the root, so callers can pass QModelIndex() for the top level.
TreeItem* TreeModel::itemAt(const QModelIndex& Index) const {
  if (Index.isValid())
    return static_cast<TreeItem*>(Index.internalPointer());
  return m_RootItem;
}

// The recent row is known by its position alone, which is why nothing may be inserted below it.
bool TreeModel::IsLastTopRow(const QModelIndex& Index) const {
  return Index.isValid() && !Index.parent().isValid() && Index.row() == rowCount() - 1;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0)
    return QModelIndex();
  TreeItem* child = itemAt(parent)->child(row);
  return child != nullptr ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TreeModel::parent(const QModelIndex& index) const {
  if (!index.isValid())
    return QModelIndex();
  TreeItem* parentItem = itemAt(index)->parentItem();
  // The root has no index of its own, so top-level rows report an invalid parent.
  if (parentItem == nullptr || parentItem == m_RootItem)
    return QModelIndex();
  return createIndex(parentItem->row(), 0, parentItem);
}

int TreeModel::rowCount(const QModelIndex& parent) const { return itemAt(parent)->childCount(); }

int TreeModel::columnCount(const QModelIndex&) const { return m_RootItem->columnCount(); }

QVariant TreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid())
    return QVariant();
  TreeItem* item = itemAt(index);
  const int column = index.column();
  const bool last = IsLastTopRow(index);
  const bool topLevel = !index.parent().isValid();
  switch (role) {
  case Qt::DisplayRole:
    // The recent row shows just its title. The title was stored as the display text of column 1,
    // so it comes back through the file information like a path.
    if (last)
      return column == 1 ? QVariant(NativePath(item)) : QVariant();
    if (column == 1)
      return NativePath(item);
    // A task's size is read from disk each time it is shown, and the edit value is brought up to
    // date without a change signal. Recent tasks skip this and show the text saved in the
    // settings.
    if (column == 4 && topLevel) {
      item->fileInfo().refresh();
      const qint64 size = item->fileInfo().size();
      if (item->data(4, Qt::EditRole) != QVariant(size))
        item->setData(4, size, Qt::EditRole);
      return FileSizeText(size);
    }
    if (column == 5 && topLevel) {
      item->fileInfo().refresh(); // a cached answer would miss a removed file
      if (item->fileInfo().exists())
        return item->fileInfo().lastModified();
      return tr("File Not Found!");
    }
    return item->data(column, Qt::DisplayRole);
  case Qt::DecorationRole:
    if (last)
      return QVariant();
    if (column == 0)
      return item->icon();
    if (column == 1) {
      if (!topLevel)
        return QIcon();
      QIcon icon = m_IconProvider.icon(item->fileInfo());
      // Falls back to a generic icon when the platform has none for this file.
      if (icon.isNull())
        icon = m_IconProvider.icon(item->fileInfo().isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
      return icon;
    }
    return QVariant();
  case Qt::EditRole:
  case Qt::CheckStateRole:
  case Qt::UserRole:
    return item->data(column, role);
  case Qt::ToolTipRole:
    // The macro column explains itself with the command template behind the name; the others show
    // the full path.
    return column == 2 ? item->data(2, Qt::EditRole) : QVariant(NativePath(item));
  case Qt::BackgroundRole:
    // Grey marks the recent row, the one row without the selectable flag.
    return (flags(index) & Qt::ItemIsSelectable) ? QVariant() : QVariant(QColor(QStringLiteral("GAINSBORO")));
  case Qt::ForegroundRole:
    return (flags(index) & Qt::ItemIsEnabled) ? QVariant() : QVariant(QColor(Qt::darkGray));
  default:
    return QVariant();
  }
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
  // The empty area below the rows must accept drops, or files could not be dropped there.
  if (!index.isValid())
    return Qt::ItemIsDropEnabled;
  // Recent tasks can be selected for re-use but neither dragged nor edited.
  if (index.parent().isValid())
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
  if (IsLastTopRow(index))
    return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  // The path, macro and device columns are the ones with cell editors.
  if (index.column() >= 1 && index.column() <= 3)
    f |= Qt::ItemIsEditable;
  if (!itemAt(index)->isEnabled())
    f &= ~Qt::ItemIsEnabled;
  return f;
}

bool TreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::UserRole)
    return false;
  // An invalid index leads to the root, but its column is -1, so the write fails and the headers
  // stay intact.
  if (!itemAt(index)->setData(index.column(), value, role))
    return false;
  emit dataChanged(index, index);
  return true;
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Titles are read from the edit role because setHeaderData() writes them there.
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return m_RootItem->data(section, Qt::EditRole);
  return QVariant();
}

bool TreeModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
  if (orientation != Qt::Horizontal || role != Qt::EditRole)
    return false;
  if (!m_RootItem->setData(section, value, Qt::EditRole))
    return false;
  emit headerDataChanged(Qt::Horizontal, section, section);
  return true;
}

bool TreeModel::insertRows(int position, int rows, const QModelIndex& parent) {
  // A position equal to the row count is allowed and appends.
  if (rows <= 0 || position < 0 || position > rowCount(parent))
    return false;
  // Qt expects the first and last row, both included: two rows at 3 are announced as 3 to 4.
  beginInsertRows(parent, position, position + rows - 1);
  const bool done = itemAt(parent)->insertChildren(position, rows, m_RootItem->columnCount());
  endInsertRows();
  if (done && !parent.isValid())
    for (int i = 0; i < rows; ++i)
      m_RowKeys.insert(position + i, QString());
  return done;
}

bool TreeModel::removeRows(int position, int rows, const QModelIndex& parent) {
  // After a drag with a move action, Qt's view itself asks the model to remove the dragged rows.
  // dropMimeData() has already moved them, so without this check that request would delete other
  // rows that now stand in their place.
  if (!m_RemovalAllowed)
    return false;
  if (rows <= 0 || position < 0 || position + rows > rowCount(parent))
    return false;
  beginRemoveRows(parent, position, position + rows - 1);
  const bool done = itemAt(parent)->removeChildren(position, rows);
  endRemoveRows();
  // Keys go from the bottom up so that the remaining positions hold. The bounds check is needed
  // because ClearItems() empties the list and leaves fewer keys than rows.
  if (!parent.isValid())
    for (int i = position + rows - 1; i >= position; --i)
      if (i < m_RowKeys.size())
        m_RowKeys.removeAt(i);
  return done;
}

// The parent is ignored because all rows share one width; the root passes the change down to every
// item.
bool TreeModel::insertColumns(int position, int columns, const QModelIndex&) {
  if (columns <= 0 || position < 0 || position > columnCount())
    return false;
  beginInsertColumns(QModelIndex(), position, position + columns - 1);
  const bool done = m_RootItem->insertColumns(position, columns);
  endInsertColumns();
  return done;
}

bool TreeModel::removeColumns(int position, int columns, const QModelIndex&) {
  if (columns <= 0 || position < 0 || position + columns > columnCount())
    return false;
  beginRemoveColumns(QModelIndex(), position, position + columns - 1);
  const bool done = m_RootItem->removeColumns(position, columns);
  endRemoveColumns();
  if (m_RootItem->columnCount() == 0)
    removeRows(0, rowCount());
  return done;
}

void TreeModel::ClearItems() {
  // One row means that only the recent row is left. Otherwise everything above it goes, disabled
  // tasks included, unlike in the panel's clear action.
  if (rowCount() <= 1)
    return;
  m_RemovalAllowed = true;
  removeRows(0, rowCount() - 1);
  m_RemovalAllowed = false;
  m_RowKeys.clear();
  RenumberTasks();
  emit modelChanged(this);
}

void TreeModel::AppendRows(QStringList PathList) {
  // The set drops duplicate paths but also their order, so the new rows may not follow the list.
  QSet<QString> paths(PathList.begin(), PathList.end());
  AppendRow(paths);
}

void TreeModel::AppendRow(QSet<QString>& Paths) {
  for (const QString& key : qAsConst(m_RowKeys))
    Paths.remove(key);
  if (!Paths.isEmpty()) {
    // New tasks go above the recent row: with 3 rows the first one lands at row 2.
    int row = rowCount() > 0 ? rowCount() - 1 : 0;
    QStringList skipped;
    for (const QString& path : qAsConst(Paths)) {
      const QFileInfo info(path);
      const qint64 size = info.size();
      // Skipped files are collected so that the user gets one message instead of one per file.
      if (size > kMaxTaskFileSize) {
        skipped << QDir::toNativeSeparators(path) + QStringLiteral(" - ") + FileSizeText(size) +
                       QStringLiteral("\n");
        continue;
      }
      if (!insertRows(row, 1))
        continue;
      // Blocked after insertRows(), whose row signals must reach the view or it would lose count
      // of the rows. The cell writes that follow are reported together.
      blockSignals(true);
      // This write also sets the item's file information, which data() needs for the path, size
      // and date.
      setData(index(row, 1), path, Qt::DisplayRole);
      setData(index(row, 1), info.fileName(), Qt::EditRole);
      setData(index(row, 2), tr("Choose Macro"), Qt::DisplayRole);
      setData(index(row, 2), QString(), Qt::EditRole);
      // Fewer than two entries means that no device is known, since UpdateDeviceList() treats the
      // first entry as a prompt.
      setData(index(row, 3), m_DeviceList.size() < 2 ? tr("Please Refresh") : tr("Choose Device"),
              Qt::DisplayRole);
      setData(index(row, 4), FileSizeText(size), Qt::DisplayRole);
      setData(index(row, 5), info.lastModified(), Qt::DisplayRole);
      blockSignals(false);
      emit dataChanged(index(row, 0), index(row, 1));
      ++row;
    }
    if (!skipped.isEmpty())
      emit OversizedFilesSkipped(skipped);
    emit ItemCountUpdated();
  }
  RenumberTasks();
}

void TreeModel::InsertTaskRows(int Row, int Count, const QModelIndex& Parent) {
  m_RemovalAllowed = true;
  insertRows(Row, Count, Parent);
  m_RemovalAllowed = false;
  // The rows are still blank here, and numbers and colours are not updated; CopyRow() does that
  // once it has filled a row.
  for (int i = 0; i < Count; ++i)
    emit dataChanged(index(Row + i, 0, Parent), index(Row + i, 5, Parent));
}

bool TreeModel::RemoveTaskRows(int Row, int Count, const QModelIndex& Parent) {
  m_RemovalAllowed = true;
  const bool done = removeRows(Row, Count, Parent);
  m_RemovalAllowed = false;
  RenumberTasks();
  return done;
}

// The target row must already exist and is overwritten. Both row numbers count after its
// insertion, so a source below it is one further down. Children and the enabled flag are not
// copied.
void TreeModel::CopyRow(int FromRow, const QModelIndex& FromParent, int ToRow, const QModelIndex& ToParent) {
  const QModelIndex from = index(FromRow, 0, FromParent);
  const QModelIndex to = index(ToRow, 0, ToParent);
  if (!from.isValid() || !to.isValid())
    return;
  TreeItem* source = itemAt(from);
  TreeItem* target = itemAt(to);
  blockSignals(true);
  // Writes to the items directly, because setData() refuses the check state. Column 1 brings the
  // target's file information along.
  for (int column = 0; column < columnCount(); ++column)
    for (int role : {Qt::DisplayRole, Qt::EditRole, Qt::CheckStateRole, Qt::UserRole})
      target->setData(column, source->data(column, role), role);
  blockSignals(false);
  emit dataChanged(from, to);
  RenumberTasks();
}

void TreeModel::RenumberTasks() {
  m_TaskCounter = 0;
  // Columns are fitted while the list holds at most one task beside the recent row; with more
  // tasks the widths are left as they are.
  if (rowCount() < 3)
    ResizeColumns();
  RenumberBelow(QModelIndex());
}

// Walks the tree depth first with one running number, which picks the colour and becomes the edit
// value of column 0. The shown number counts among siblings instead, upwards for tasks and
// downwards for recent tasks. Two tasks and three recent ones get running numbers 1, 2, 3 for the
// recent row and 4, 5, 6, and show 1, 2 and 3, 2, 1.
void TreeModel::RenumberBelow(const QModelIndex& Parent) {
  const QStringList& colors = ColorNames();
  const int rows = rowCount(Parent);
  for (int row = 0; row < rows; ++row) {
    const QModelIndex at = index(row, 0, Parent);
    TreeItem* item = itemAt(at);
    item->setColorName(colors.at(m_TaskCounter % colors.size()));
    ++m_TaskCounter;
    item->setData(0, m_TaskCounter, Qt::EditRole);
    if (item->childCount() > 0)
      RenumberBelow(at);
    else
      item->setData(0, Parent.isValid() ? rows - row : row + 1, Qt::DisplayRole);
  }
}

void TreeModel::ResizeColumns() {
  if (m_View == nullptr)
    return;
  m_View->viewport()->update();
  const int columns = columnCount();
  const QString family = QFontInfo(m_View->font()).family();
  if (columns > 0) {
    m_View->resizeColumnToContents(0);
    m_View->setColumnWidth(0, m_View->columnWidth(0) + 8);
  }
  if (columns > 1) {
    // Starts from the present width, so measuring can only widen the column.
    int width = m_View->columnWidth(1);
    const QFontMetrics metrics(QFont(family, 11));
    // Measures the edit value, which is the file name, and not the longer path that is shown.
    auto widest = [&](const QModelIndex& parent) {
      for (int row = 0; row < rowCount(parent); ++row)
        width = std::max(width, metrics.horizontalAdvance(itemAt(index(row, 0, parent))->data(1, Qt::EditRole).toString()));
    };
    const QModelIndex recent = index(rowCount() - 1, 0);
    // With tasks present just the top-level rows are measured; otherwise the recent tasks decide,
    // and without those the view's own fitting does.
    if (rowCount() > 1)
      widest(QModelIndex());
    else if (rowCount(recent) > 0 && recent.isValid())
      widest(recent);
    else
      m_View->resizeColumnToContents(1);
    if (m_View->columnWidth(1) < width)
      m_View->setColumnWidth(1, width);
  }
  if (columns > 2) {
    const QFontMetrics metrics(QFont(family, 10));
    int width = 0;
    for (const QString& name : qAsConst(m_MacroNames))
      width = std::max(width, metrics.horizontalAdvance(name));
    if (width + 10 > m_View->columnWidth(2))
      m_View->setColumnWidth(2, width + 10);
  }
  // Covers columns 3 to 6, or fewer if the model has fewer.
  for (int column = 3; column < std::min(columns, 7); ++column)
    m_View->resizeColumnToContents(column);
  // No column narrower than its header's text.
  QHeaderView* header = m_View->header();
  for (int column = 0; column < columns; ++column)
    if (m_View->columnWidth(column) < header->sectionSizeHint(column))
      m_View->setColumnWidth(column, header->sectionSizeHint(column));
}

void TreeModel::UpdateDeviceList(const QStringList& DeviceList) {
  m_DeviceList = DeviceList;
  // Two entries mean one real device, which is then chosen for the user: the text comes from entry
  // 1 and the edit value is 1. With one or three entries all rows go back to entry 0, and an empty
  // list gives an empty text. Earlier choices are overwritten in both cases; recent tasks keep
  // theirs.
  const bool single = m_DeviceList.size() == 2;
  const QString text = single ? m_DeviceList.at(1) : m_DeviceList.value(0);
  blockSignals(true);
  for (int row = 0; row < rowCount(); ++row) {
    setData(index(row, 3), text, Qt::DisplayRole);
    setData(index(row, 3), single ? 1 : 0, Qt::EditRole);
  }
  blockSignals(false);
  if (m_View != nullptr && columnCount() > 3) {
    const QFontMetrics metrics(QFont(QFontInfo(m_View->font()).family(), 10));
    int width = 0;
    for (const QString& entry : qAsConst(m_DeviceList))
      width = std::max(width, metrics.horizontalAdvance(entry));
    if (m_View->columnWidth(3) < width + 38)
      m_View->setColumnWidth(3, width + 38);
  }
  // Sent before DeviceListUpdated, so listeners to that signal find the rows already changed.
  emit dataChanged(index(0, 3), index(rowCount() - 1, 3));
  emit DeviceListUpdated(m_DeviceList);
}

QString TreeModel::FileSizeText(qint64 Bytes) {
  const QLocale locale;
  constexpr qint64 kb = 1024, mb = kb * 1024, gb = mb * 1024, tb = gb * 1024;
  // Uses the texts of Qt's own file system model, so Qt's translations apply.
  auto text = [](const char* form) { return QCoreApplication::translate("QFileSystemModel", form); };
  // Units are tested from the largest down, with fewer decimals as they shrink: 1572864 bytes give
  // 1.5 MB. KB uses whole division, so 1536 bytes give 1 KB.
  if (Bytes >= tb)
    return text("%1 TB").arg(locale.toString(double(Bytes) / double(tb), 'f', 3));
  if (Bytes >= gb)
    return text("%1 GB").arg(locale.toString(double(Bytes) / double(gb), 'f', 2));
  if (Bytes >= mb)
    return text("%1 MB").arg(locale.toString(double(Bytes) / double(mb), 'f', 1));
  if (Bytes < kb)
    return text("%1 bytes").arg(locale.toString(Bytes));
  return text("%1 KB").arg(locale.toString(Bytes / kb));
}

void TreeModel::LoadRecentFileTasks() {
  // The model is still empty, so this row becomes the last top-level row; tasks are later inserted
  // above it.
  insertRows(0, 1);
  blockSignals(true);
  setData(index(0, 0), QString(), Qt::EditRole);
  setData(index(0, 1), tr("Recent File Tasks"), Qt::DisplayRole);
  setData(index(0, 2), QString(), Qt::DisplayRole);
  setData(index(0, 2), QString(), Qt::EditRole);
  for (int column = 3; column <= 6; ++column)
    setData(index(0, column), QString(), Qt::DisplayRole);
  blockSignals(false);
  emit dataChanged(index(0, 0), index(0, 5));

  QList<QStringList> lists;
  {
    // The inner block ends the settings object before any recent task is built.
    ProgramSettings settings;
    settings.beginGroup(kRecentGroup);
    for (const char* key : kRecentKeys) {
      QStringList list = settings.value(QLatin1String(key), QStringList()).toStringList();
      // Cuts from the end, so a list of 8 keeps its first 6 entries. The shortened list is written
      // back at once.
      while (list.size() > kMaxRecentTasks)
        list.removeLast();
      settings.setValue(QLatin1String(key), list);
      lists << list;
    }
    settings.endGroup();
  }

  const QModelIndex recent = index(rowCount() - 1, 0);
  const QStringList& paths = lists.at(0);
  // The paths decide how many recent tasks there are. The other lists may be shorter, so each is
  // checked before it is read, and a missing entry leaves its cell empty.
  const int n = paths.size();
  if (n > 0)
    insertRows(0, n, recent);
  for (int i = 0; i < n; ++i) {
    blockSignals(true);
    setData(index(i, 0, recent), QString(), Qt::EditRole);
    setData(index(i, 1, recent), paths.at(i), Qt::DisplayRole);
    setData(index(i, 1, recent), QFileInfo(paths.at(i)).fileName(), Qt::EditRole);
    if (i < lists.at(1).size()) {
      setData(index(i, 2, recent), lists.at(1).at(i), Qt::DisplayRole);
      setData(index(i, 2, recent), MacroTemplate(lists.at(1).at(i)), Qt::EditRole);
    }
    // List column - 1 belongs to a column: device 2, size 3, file date 4 and upload date 5 fill
    // columns 3 to 6.
    for (int column = 3; column <= 6; ++column)
      if (i < lists.at(column - 1).size())
        setData(index(i, column, recent), lists.at(column - 1).at(i), Qt::DisplayRole);
    blockSignals(false);
    emit dataChanged(index(i, 0, recent), index(i, 5, recent));
  }
  RenumberTasks();
}

QStringList TreeModel::mimeTypes() const { return {kDragType}; }

QMimeData* TreeModel::mimeData(const QModelIndexList& indexes) const {
  // Remembers this model as the source, so that dropMimeData() can tell its own drag from a
  // foreign one. The caller owns the returned object.
  auto* data = new TaskMimeData(this);
  data->setData(kDragType, WriteTaskDragData(indexes));
  return data;
}

bool TreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
  if (data == nullptr)
    return false;
  const QList<QUrl> urls = data->urls();
  // A single folder refuses the whole drop. A drag of task rows carries no URLs and passes.
  return std::none_of(urls.begin(), urls.end(), [](const QUrl& url) { return QFileInfo(url.toLocalFile()).isDir(); });
}

Qt::DropActions TreeModel::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

void TreeModel::FillMovedRow(int Row, int From, const TaskDragData& Drag, const QModelIndex& Parent) {
  blockSignals(true);
  for (int j = 0; j < Drag.m_Columns.size(); ++j) {
    const int column = Drag.m_Columns.at(j);
    const QModelIndex at = index(Row, column, Parent);
    // Values are looked up by the row number at the start of the drag, whatever has moved since.
    const TaskDragData::Key key(From, column);
    // The first dragged column keeps its edit value out of the copy; if it is column 0, that value
    // is the running number, which RenumberTasks() assigns anew.
    if (j != 0)
      setData(at, Drag.m_Edit.value(key), Qt::EditRole);
    setData(at, Drag.m_Display.value(key), Qt::DisplayRole);
    setData(at, Drag.m_Check.value(key), Qt::CheckStateRole);
    setData(at, Drag.m_User.value(key), Qt::UserRole);
  }
  blockSignals(false);
  emit dataChanged(index(Row, 0, Parent), index(Row, 5, Parent));
}

bool TreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, 0, parent))
    return false;
  if (action == Qt::IgnoreAction)
    return true;

  // A set, so that a file listed twice is added once.
  QSet<QString> firmware;
  QStringList unsupported;
  for (const QUrl& url : data->urls()) {
    const QString path = url.toLocalFile();
    if (path.endsWith(QLatin1String(".mcs"), Qt::CaseInsensitive) ||
        path.endsWith(QLatin1String(".mmcs"), Qt::CaseInsensitive) ||
        path.endsWith(QLatin1String(".bit"), Qt::CaseInsensitive))
      firmware.insert(path);
    else
      unsupported << path;
  }
  if (!unsupported.isEmpty())
    emit UnsupportedFilesDropped(unsupported);

  // Only this model's own drag moves rows, and only rows that are tasks;
  // any other payload names rows that need not exist.
  const int last = rowCount() - 1;
  TaskDragData drag;
  auto* own = qobject_cast<const TaskMimeData*>(data);
  if (own != nullptr && own->source() == this && data->hasFormat(kDragType)) {
    drag = ReadTaskDragData(data->data(kDragType));
    // last is the recent row, so with 4 rows only 0 to 2 count as tasks.
    const bool tasks = std::all_of(drag.m_Rows.begin(), drag.m_Rows.end(), [last](int r) { return r >= 0 && r < last; }) &&
                       std::all_of(drag.m_Columns.begin(), drag.m_Columns.end(),
                                   [this](int c) { return c >= 0 && c < columnCount(); });
    // One bad row or column discards the whole payload, and the drop is then treated as a plain
    // file drop.
    if (!tasks)
      drag = TaskDragData();
  }

  // Dropped files ignore the drop position and go above the recent row.
  if (drag.m_Rows.isEmpty()) {
    AppendRow(firmware);
    return true;
  }

  // Rows land between tasks or onto a task; anywhere else (below the list,
  // onto or among the recent tasks) they go just above "Recent File Tasks",
  // which must stay last.
  int target = last;
  if (!parent.isValid()) {
    if (row >= 0 && row <= last)
      target = row;
  } else if (row == -1 && !parent.parent().isValid()) {
    target = parent.row();
  }
  const QModelIndex top;
  QList<int> sorted = drag.m_Rows;
  std::sort(sorted.begin(), sorted.end());
  m_RemovalAllowed = true;
  int insertAt = target;
  // Contents come from the payload, so a row may be removed before its copy is filled. Rows are
  // removed in ascending order, while the copies follow the order of the drag.
  for (int i = 0; i < sorted.size(); ++i) {
    const int source = sorted.at(i);
    const int from = drag.m_Rows.at(i);
    if (source < target) {
      // For a source above the target each round inserts at the target and removes one row above
      // it, which lifts earlier copies by one. Hence source - i: moving A and B of A, B, C, D to 3
      // gives B, C, A, D and then C, A, B, D.
      insertRows(target, 1, top);
      FillMovedRow(target, from, drag, top);
      removeRows(source - i, 1, top);
    } else {
      // A source at or below the target has not shifted, since each earlier round removed and
      // inserted one row above it. Copies line up from insertAt on: moving C and D of A, B, C, D
      // to 1 gives A, C, B, D and then A, C, D, B.
      removeRows(source, 1, top);
      insertRows(insertAt, 1, top);
      FillMovedRow(insertAt, from, drag, top);
      ++insertAt;
    }
  }
  m_RemovalAllowed = false;
  RenumberTasks();
  return true;
}

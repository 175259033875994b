#include "QtVarnPlotItemsModel.h"

#include "PlotGlobals.h"
#include "QtVarnDspWorker.h"
#include "QtVarnPlotDataReader.h"
#include "SampleFormats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QThread>
#include <QTreeView>

#include <algorithm>
#include <limits>

namespace {

QString QFileSystemModelText(const char* text) { return QCoreApplication::translate("QFileSystemModel", text); }

bool IsDataColumn(int c) { return c == 1 || c == 2 || c == 4 || c == 5 || c == 6 || c == 12; }
bool MovesSpan(int c) { return c == 2 || c == 4 || c == 5 || c == 6; }

// The edit value range of a column under "Link Increment": the 64-bit
// columns keep 64 bits, the rest are whole numbers of an int.
void ColumnRange(int column, qint64* low, qint64* high) {
  const bool wide = column == 4 || column == 5 || column == 6 || column == 12;
  *low = column == 3 ? 1 : 0;
  *high = wide ? std::numeric_limits<qint64>::max() : std::numeric_limits<int>::max();
}

// A cell's value as a whole number: doubles are truncated (1.5 is 1), and
// held within 64 bits.
qint64 WholeNumber(const QVariant& v) {
  if (v.userType() == QMetaType::Double || v.userType() == QMetaType::Float) {
    const double d = v.toDouble();
    if (!(d == d))
      return 0;
    if (d >= 9.2e18)
      return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
      return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
  }
  return v.toLongLong();
}

} // namespace

QtVarnPlotItemsModel::QtVarnPlotItemsModel(const QStringList& headers, const QString& data, QTreeView* view)
    : QAbstractItemModel(view), m_View(view) {
  setObjectName(QStringLiteral("Custom Tree Model"));
  m_FormatList = zynplot::SampleFormatNames();
  m_LinkPattern = QStringLiteral("%1 #");
  QVector<QVariant> root;
  for (const QString& h : headers)
    root << h;
  m_Root = new QtVarnPlotItem(root);
  // The initial tree text: one item per line, columns by tabs; nesting is
  // not needed by any caller, so every line becomes a top-level row.
  for (const QString& line : data.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList cols = line.trimmed().split(QLatin1Char('\t'));
    const int row = m_Root->childCount();
    m_Root->insertChildren(row, 1, m_Root->columnCount());
    for (int c = 0; c < cols.size() && c < m_Root->columnCount(); ++c)
      m_Root->child(row)->setData(c, cols.at(c), Qt::EditRole);
    m_PathList << QString();
  }
  m_Watcher = new QFileSystemWatcher(this);
  connect(m_Watcher, &QFileSystemWatcher::fileChanged, this, &QtVarnPlotItemsModel::onWatchedItemChanged);
  m_RefreshIcon = QIcon(QStringLiteral("://Images/refreshfile.png"));
  m_DeletedIcon = QIcon(QStringLiteral("://Images/deletedfile.png"));
  m_LockedIcon = QIcon(QStringLiteral("://Images/lockedfile.png"));
  for (int c = 0; c < m_Root->columnCount(); ++c)
    m_LinkSets.append(QSet<QPersistentModelIndex>());

  m_ReaderThread = new QThread;
  m_ReaderThread->setObjectName(QStringLiteral("FileReaderThread"));
  m_Reader = new QtVarnPlotDataReader(m_FormatList);
  m_Reader->setObjectName(QStringLiteral("FileReaderWorker"));
  m_Reader->moveToThread(m_ReaderThread);
  m_DspThread = new QThread;
  m_DspThread->setObjectName(QStringLiteral("DspWorkerThread"));
  m_DspWorker = new QtVarnDspWorker;
  m_DspWorker->setObjectName(QStringLiteral("DspWorker"));
  m_DspWorker->moveToThread(m_DspThread);

  connect(this, &QtVarnPlotItemsModel::restartFileReader, m_Reader, &QtVarnPlotDataReader::enable);
  connect(this, &QtVarnPlotItemsModel::restartFileReader, m_ReaderThread,
          [this] { m_ReaderThread->start(QThread::InheritPriority); });
  connect(this, &QtVarnPlotItemsModel::dataChanged, this, &QtVarnPlotItemsModel::UpdateFileData);
  connect(this, &QtVarnPlotItemsModel::itemChanged, m_Reader,
          QOverload<const qulonglong&, QtVarnPlotItem*, const QString&, const bool&, const bool&, const int&,
                    const bool&>::of(&QtVarnPlotDataReader::readFile));
  connect(this, &QtVarnPlotItemsModel::PlotItemDefaultValueChanged, m_Reader,
          &QtVarnPlotDataReader::onPlotItemDefaultValueChanged);
  connect(this, &QtVarnPlotItemsModel::SignalPlotEnableChanged, m_Reader,
          &QtVarnPlotDataReader::onSignalPlotEnableChanged);
  connect(this, QOverload<QtVarnPlotItem*, bool>::of(&QtVarnPlotItemsModel::ReplicateToBinFile), m_Reader,
          &QtVarnPlotDataReader::onReplicateToBinFile);
  connect(m_Reader, &QtVarnPlotDataReader::ReplicateToBinFileFinished, this,
          &QtVarnPlotItemsModel::onReplicateToBinFileFinished);
  connect(m_Reader, &QtVarnPlotDataReader::itemProcessed, this, &QtVarnPlotItemsModel::FileDataUpdateResult);
  connect(m_Reader, &QtVarnPlotDataReader::DataReadError, this, &QtVarnPlotItemsModel::onAsciiReadError);
  connect(m_Reader, &QtVarnPlotDataReader::finished, m_ReaderThread, &QThread::quit);
  connect(m_DspWorker, &QtVarnDspWorker::DSPDone, this, &QtVarnPlotItemsModel::DSPDataUpdateResult);
  m_ReaderThread->start(QThread::InheritPriority);
}

QtVarnPlotItemsModel::~QtVarnPlotItemsModel() {
  stopReader();
  delete m_Reader;
  delete m_ReaderThread;
  stopDsp();
  delete m_DspWorker;
  delete m_DspThread;
  qDeleteAll(m_Retired);
  qDeleteAll(m_Dying);
  delete m_Root;
}

void QtVarnPlotItemsModel::stopReader() {
  m_Reader->disable();
  m_ReaderThread->quit();
  m_ReaderThread->wait();
}

void QtVarnPlotItemsModel::stopDsp() {
  for (const QPersistentModelIndex& i : qAsConst(m_Numbering))
    getItem(i)->raiseDspAbort();
  // The worker's slot-wait ends on the interruption, so quit is heard.
  m_DspThread->requestInterruption();
  m_DspThread->quit();
  m_DspThread->wait();
}

void QtVarnPlotItemsModel::releaseRetired() {
  // Only with both workers stopped: requests still queued for them are
  // dropped (the callers ask again for the items that stay), and results
  // already queued back to the model are taken before the deletion runs.
  if (m_ReaderThread->isRunning() || m_DspThread->isRunning() || m_Retired.isEmpty())
    return;
  QCoreApplication::removePostedEvents(m_Reader);
  QCoreApplication::removePostedEvents(m_DspWorker);
  const QList<QtVarnPlotItem*> retired = m_Retired;
  m_Retired.clear();
  m_Dying += retired;
  QMetaObject::invokeMethod(
      this,
      [this, retired] {
        for (QtVarnPlotItem* item : retired) {
          m_Dying.removeOne(item);
          delete item;
        }
      },
      Qt::QueuedConnection);
}

QtVarnPlotItem* QtVarnPlotItemsModel::getItem(const QModelIndex& index) const {
  if (index.isValid()) {
    auto* item = static_cast<QtVarnPlotItem*>(index.internalPointer());
    if (item != nullptr)
      return item;
  }
  return m_Root;
}

QModelIndex QtVarnPlotItemsModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= columnCount())
    return QModelIndex();
  QtVarnPlotItem* child = getItem(parent)->child(row);
  return child != nullptr ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex QtVarnPlotItemsModel::parent(const QModelIndex& index) const {
  if (!index.isValid())
    return QModelIndex();
  QtVarnPlotItem* p = getItem(index)->parent();
  if (p == nullptr || p == m_Root)
    return QModelIndex();
  return createIndex(p->childNumber(), 0, p);
}

int QtVarnPlotItemsModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0)
    return 0;
  return getItem(parent)->childCount();
}

int QtVarnPlotItemsModel::columnCount(const QModelIndex&) const { return m_Root->columnCount(); }

QString QtVarnPlotItemsModel::formatByteSize(qint64 n) {
  const QLocale locale;
  if (n > 1099511627775LL)
    return QFileSystemModelText("%1 TB").arg(locale.toString(double(n) / double(1LL << 40), 'f', 3));
  if (n > 1073741823LL)
    return QFileSystemModelText("%1 GB").arg(locale.toString(double(n) / double(1LL << 30), 'f', 2));
  if (n > 1048575LL)
    return QFileSystemModelText("%1 MB").arg(locale.toString(double(n) / double(1LL << 20), 'f', 1));
  if (n < 1024)
    return QFileSystemModelText("%1 bytes").arg(locale.toString(n));
  return QFileSystemModelText("%1 KB").arg(locale.toString(n / 1024));
}

QString QtVarnPlotItemsModel::formatFrequency(double f) {
  const QLocale c = QLocale::c();
  struct Unit {
    double scale;
    const char* text;
    int decimals;
  };
  static const Unit kUnits[] = {{1e12, "%1 THz", 12}, {1e9, "%1 GHz", 10}, {1e6, "%1 MHz", 7}, {1e3, "%1 kHz", 4}};
  for (const Unit& u : kUnits)
    if (f >= u.scale)
      return QFileSystemModelText(u.text).arg(c.toString(f / u.scale, 'f', u.decimals));
  return QFileSystemModelText("%1 Hz").arg(c.toString(f, 'g', 6));
}

QVariant QtVarnPlotItemsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid())
    return QVariant();
  QtVarnPlotItem* item = getItem(index);
  const int c = index.column();
  const QString path = item->cachedFileInfo().filePath();
  switch (role) {
  case Qt::UserRole:
  case Qt::EditRole:
  case Qt::CheckStateRole: return item->data(c, role);
  case Qt::ToolTipRole:
    if (c == 0)
      return QStringLiteral("Set Plot Visibility");
    if (c == 5)
      return QStringLiteral("Revers offset uses end of file as offset reference");
    return QDir::toNativeSeparators(path);
  case Qt::DecorationRole:
    if (c == 0) {
      if (!CurveColourList().isEmpty() && item->data(0, Qt::EditRole).toLongLong() <= qint64(m_PlottedCurveCount))
        return item->icon();
      return QVariant();
    }
    if (c == 1) {
      if (item->isVirtual())
        return m_LockedIcon;
      if (item->fileModified())
        return item->fileExists() ? m_RefreshIcon : m_DeletedIcon;
      const QFileInfo info = item->cachedFileInfo();
      const QIcon icon = m_IconProvider.icon(info);
      if (!icon.isNull())
        return icon;
      return m_IconProvider.icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    return QVariant();
  case Qt::DisplayRole: break;
  default: return QVariant();
  }
  QVariant v;
  switch (c) {
  case 1: {
    const QString native = QDir::toNativeSeparators(path);
    if (QFileInfo::exists(path))
      v = native + (item->fileModified() ? QStringLiteral("*") : QString());
    else if (item->isVirtual())
      v = item->data(1, Qt::EditRole);
    else
      v = native + QStringLiteral(" [Not Found!]");
    break;
  }
  case 2: v = item->data(2, Qt::DisplayRole); break;
  case 8: v = formatFrequency(item->data(8, Qt::EditRole).toDouble()); break;
  case 12:
    if (item->isVirtual()) {
      v = formatByteSize(item->data(12, Qt::EditRole).toLongLong());
    } else {
      const qint64 size = item->liveFileInfo().size();
      if (item->data(12, Qt::EditRole).toLongLong() != size)
        item->setData(12, size, Qt::EditRole);
      v = formatByteSize(size);
    }
    break;
  default: v = item->data(c, Qt::EditRole); break;
  }
  if (item->data(c, Qt::UserRole).toBool())
    return m_LinkPattern.arg(v.toString());
  return v;
}

Qt::ItemFlags QtVarnPlotItemsModel::flags(const QModelIndex& index) const {
  if (!index.isValid())
    return Qt::ItemIsDropEnabled;
  const Qt::ItemFlags base = QAbstractItemModel::flags(index);
  const QtVarnPlotItem* item = getItem(index);
  const int c = index.column();
  const Qt::ItemFlags dnd = Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable;
  if (!item->isVirtual() && item->fileExists()) {
    if (c == 7)
      return Qt::ItemIsEnabled | Qt::ItemIsEditable;
    if ((c >= 2 && c <= 6) || (c >= 8 && c <= 11))
      return base | Qt::ItemIsEditable | dnd;
    return base | dnd;
  }
  if (!item->isStatic()) {
    if (c == 0)
      return base | Qt::ItemIsUserCheckable;
    if (c >= 8 && c <= 11)
      return base | Qt::ItemIsEditable;
    return base;
  }
  if (c == 0 || c == 1)
    return base | Qt::ItemIsUserCheckable;
  if (c == 2 || c == 3 || (c >= 5 && c <= 11))
    return base | Qt::ItemIsEditable;
  return base;
}

void QtVarnPlotItemsModel::announceCell(const QModelIndex& index, int role) {
  QtVarnPlotItem* item = getItem(index);
  if (role != Qt::UserRole && MovesSpan(index.column())) {
    const QModelIndex span = index.sibling(index.row(), 7);
    if (!signalsBlocked() && m_View != nullptr)
      item->updateSpanGeometry(m_View->visualRect(span));
    emit dataChanged(index, span);
  } else {
    emit dataChanged(index, index);
  }
}

bool QtVarnPlotItemsModel::storeCell(const QModelIndex& index, QtVarnPlotItem* item, const QVariant& value,
                                     int role) {
  if (!item->setData(index.column(), value, role))
    return false;
  if (role == Qt::DisplayRole && index.column() == 1 && !index.parent().isValid() && index.row() < m_PathList.size())
    m_PathList[index.row()] = item->data(1, Qt::DisplayRole).toString();
  return true;
}

bool QtVarnPlotItemsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid())
    return false;
  QtVarnPlotItem* item = getItem(index);
  const int c = index.column();
  if (role == Qt::UserRole) {
    if (!setLink(index, item, value.toBool()))
      return false;
    emit dataChanged(index, index);
    return true;
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole)
    return false;
  if (role == Qt::CheckStateRole && c != 0 && c != 1 && c != 5)
    return false;
  // Computed in 64 bits: the offsets and sizes pass 2^31.
  const qint64 now = WholeNumber(item->data(c, Qt::EditRole));
  const qint64 wanted = WholeNumber(value);
  qint64 delta = 0;
  if (__builtin_sub_overflow(wanted, now, &delta))
    delta = wanted > now ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  if (!storeCell(index, item, value, role))
    return false;
  item->newDataReadWorkId(nextDataReadWorkId());
  m_LinkSize = 0;
  if (role == Qt::CheckStateRole && c == 1 && value.toInt() == 0) {
    m_RemovalPermitted = true;
    const bool removed = removeRows(index.row(), 1, index.parent());
    if (removed)
      emit PathListChanged(m_PathList);
    m_RemovalPermitted = false;
    renumberItems();
    setTargetPlotCount(m_TargetPlotCount);
    return false;
  }
  const bool group = spreadToGroup(index, value, role, delta);
  announceCell(index, role);
  return group;
}

bool QtVarnPlotItemsModel::setLink(const QModelIndex& index, QtVarnPlotItem* item, bool on) {
  const int c = index.column();
  if (!item->setData(c, on, Qt::UserRole))
    return false;
  const QPersistentModelIndex span(index.sibling(index.row(), 7));
  if (on) {
    m_LinkSets[c].insert(QPersistentModelIndex(index));
    if (c == 5 || c == 6) {
      m_LinkSets[7].insert(span);
      item->setData(7, true, Qt::UserRole);
    }
    return true;
  }
  m_LinkSets[c].remove(QPersistentModelIndex(index));
  if (c == 5 || c == 6) {
    const int other = c == 5 ? 6 : 5;
    if (!m_LinkSets[other].contains(QPersistentModelIndex(index.sibling(index.row(), other)))) {
      m_LinkSets[7].remove(span);
      item->setData(7, false, Qt::UserRole);
    }
  }
  return true;
}

bool QtVarnPlotItemsModel::spreadToGroup(const QModelIndex& index, const QVariant& value, int role, qint64 delta) {
  const int c = index.column();
  if (c >= m_LinkSets.size())
    return true;
  QSet<QPersistentModelIndex>& set = m_LinkSets[c];
  if (std::any_of(set.begin(), set.end(), [](const QPersistentModelIndex& p) { return !p.isValid(); }))
    rebuildLinkSet(c);
  if (!set.contains(QPersistentModelIndex(index)))
    return true;
  m_LinkSize = set.size();
  const quint64 batch = getItem(index)->dataReadWorkId();
  bool ok = true;
  const QSet<QPersistentModelIndex> members = set;
  for (const QPersistentModelIndex& m : members) {
    if (m == QPersistentModelIndex(index))
      continue;
    QtVarnPlotItem* other = getItem(m);
    if (ok) {
      QVariant stored = value;
      if (role != Qt::CheckStateRole && c != 2 && m_LinkMode != 0) {
        // Whole numbers in this mode, also for the double columns; clamped
        // to the column's range instead of wrapping.
        qint64 low = 0, high = 0;
        ColumnRange(c, &low, &high);
        const qint64 old = WholeNumber(other->data(c, Qt::EditRole));
        qint64 next = 0;
        if (__builtin_add_overflow(old, delta, &next))
          next = delta > 0 ? high : low;
        next = std::min(std::max(next, low), high);
        stored = high > std::numeric_limits<int>::max() ? QVariant(next) : QVariant(int(next));
      }
      ok = storeCell(m, other, stored, role);
      other->setDataReadWorkId(batch);
      if (ok) {
        if (role == Qt::CheckStateRole || (c != 2 && c != 3))
          announceCell(m, role);
        else
          emit dataChanged(m, m);
      }
    } else {
      other->setDataReadWorkId(batch);
    }
  }
  return ok;
}

QSet<QPersistentModelIndex> QtVarnPlotItemsModel::linkedIndexes(int column) const {
  return column >= 0 && column < m_LinkSets.size() ? m_LinkSets.at(column) : QSet<QPersistentModelIndex>();
}

void QtVarnPlotItemsModel::collectLinks(QtVarnPlotItem* parent, int column) {
  for (int r = 0; r < parent->childCount(); ++r) {
    QtVarnPlotItem* child = parent->child(r);
    if (child->data(column, Qt::UserRole).toBool())
      m_LinkSets[column].insert(QPersistentModelIndex(createIndex(r, column, child)));
    collectLinks(child, column);
  }
}

void QtVarnPlotItemsModel::rebuildLinkSet(int column) {
  if (column < 0 || column >= m_LinkSets.size())
    return;
  m_LinkSets[column].clear();
  collectLinks(m_Root, column);
}

QVariant QtVarnPlotItemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return m_Root->data(section, Qt::EditRole);
  return QVariant();
}

bool QtVarnPlotItemsModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                         int role) {
  if (orientation != Qt::Horizontal || role != Qt::EditRole)
    return false;
  const bool ok = m_Root->setData(section, value, Qt::EditRole);
  if (ok)
    emit headerDataChanged(Qt::Horizontal, section, section);
  return ok;
}

Qt::DropActions QtVarnPlotItemsModel::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

QStringList QtVarnPlotItemsModel::mimeTypes() const { return {QStringLiteral("application/vnd.text.list")}; }

bool QtVarnPlotItemsModel::insertRows(int position, int rows, const QModelIndex& parent) {
  QtVarnPlotItem* p = getItem(parent);
  if (position < 0 || position > p->childCount() || rows < 0)
    return false;
  beginInsertRows(parent, position, position + rows - 1);
  const bool ok = p->insertChildren(position, rows, m_Root->columnCount());
  endInsertRows();
  if (ok && p == m_Root && rows > 0)
    for (int i = 0; i < rows; ++i)
      m_PathList.insert(position, QString());
  return ok;
}

bool QtVarnPlotItemsModel::removeRows(int position, int rows, const QModelIndex& parent) {
  QtVarnPlotItem* p = getItem(parent);
  if (!m_RemovalPermitted || position < 0 || rows <= 0 || position + rows > p->childCount())
    return false;
  for (int r = position; r < position + rows; ++r) {
    QtVarnPlotItem* item = p->child(r);
    if (!item->isVirtual()) {
      const QString path = item->cachedFileInfo().absoluteFilePath();
      if (!path.isEmpty())
        m_Watcher->removePath(path);
    }
  }
  beginRemoveRows(parent, position, position + rows - 1);
  for (int r = 0; r < rows; ++r) {
    QtVarnPlotItem* item = p->takeChild(position);
    // Queued reads and results may still name it.
    item->raiseDspAbort();
    m_Retired.append(item);
  }
  endRemoveRows();
  if (p == m_Root)
    for (int r = position + rows - 1; r >= position; --r)
      if (r < m_PathList.size())
        m_PathList.removeAt(r);
  return true;
}

bool QtVarnPlotItemsModel::insertColumns(int position, int columns, const QModelIndex& parent) {
  beginInsertColumns(parent, position, position + columns - 1);
  const bool ok = m_Root->insertColumns(position, columns);
  endInsertColumns();
  return ok;
}

bool QtVarnPlotItemsModel::removeColumns(int position, int columns, const QModelIndex& parent) {
  beginRemoveColumns(parent, position, position + columns - 1);
  const bool ok = m_Root->removeColumns(position, columns);
  endRemoveColumns();
  return ok;
}

void QtVarnPlotItemsModel::renumber(QtVarnPlotItem* parent, const QModelIndex& parentIndex) {
  const QStringList& colours = CurveColourList();
  for (int r = 0; r < parent->childCount(); ++r) {
    QtVarnPlotItem* child = parent->child(r);
    child->setData(0, m_NumberCounter + 1, Qt::EditRole);
    if (!colours.isEmpty())
      child->setColor(colours.at(m_NumberCounter % colours.size()));
    ++m_NumberCounter;
    const QModelIndex idx = index(r, 0, parentIndex);
    m_Numbering.append(QPersistentModelIndex(idx));
    renumber(child, idx);
  }
}

void QtVarnPlotItemsModel::renumberItems() {
  m_Numbering.clear();
  m_NumberCounter = 0;
  renumber(m_Root, QModelIndex());
  if (rowCount() < 20)
    refreshViewColumnWidth();
}

int QtVarnPlotItemsModel::itemNumber(const QtVarnPlotItem* item) const {
  return item->data(0, Qt::EditRole).toInt();
}

void QtVarnPlotItemsModel::UpdateFileData(QModelIndex topLeft, QModelIndex bottomRight) {
  QtVarnPlotItem* item = getItem(topLeft);
  if (item == m_Root)
    return;
  item->setFileModified(false);
  if (getItem(bottomRight) != item)
    return;
  if (IsDataColumn(topLeft.column()) || IsDataColumn(bottomRight.column())) {
    const bool estimateOnly = m_TargetPlotCount < itemNumber(item);
    const bool blocked = blockSignals(false);
    emit itemChanged(item->dataReadWorkId(), item, m_DSP, m_MemMappedRead, m_ReInit, m_LinkSize, estimateOnly);
    blockSignals(blocked);
    return;
  }
  if (m_LinkSize != 0) {
    if (m_CoalesceCount == 0 || m_LinkSize != m_LastCoalesceLinkSize) {
      m_CoalesceCount = 1;
      m_LastCoalesceLinkSize = m_LinkSize;
    } else {
      ++m_CoalesceCount;
    }
    if (quint32(m_CoalesceCount) % quint32(m_LinkSize) != 0)
      return;
    m_CoalesceCount = 0;
  }
  if (topLeft.column() != 0 && bottomRight.column() != 0) {
    emit AxisPropertiesChanged();
    return;
  }
  if (m_SignalPlotEnable)
    emit modelChanged(this);
  if (!m_DSP.isEmpty())
    emit DSPDone(this);
}

void QtVarnPlotItemsModel::joinBatch(QtVarnPlotItem* item, bool first, quint64& batch) {
  if (first)
    batch = item->newDataReadWorkId(nextDataReadWorkId());
  else
    item->setDataReadWorkId(batch);
}

void QtVarnPlotItemsModel::giveBackDataSlot(QtVarnPlotItem* item) {
  if (item->readyDataSlots().tryAcquire(1))
    item->freeDataSlots().release();
}

void QtVarnPlotItemsModel::giveBackDspSlot(QtVarnPlotItem* item) {
  if (item->readyDspSlots().tryAcquire(1))
    item->freeDspSlots().release();
}

void QtVarnPlotItemsModel::releasePacing() { ReleasePacing(!m_DSP.isEmpty()); }

bool QtVarnPlotItemsModel::countBatchResult(int& count, quint64& lastId, quint64 id, int linkSize, bool& early) {
  early = false;
  if (count == 0)
    lastId = id;
  if (id == lastId) {
    ++count;
  } else {
    early = true;
    count = 1;
    lastId = id;
  }
  if (count % linkSize != 0)
    return false;
  count = 0;
  return true;
}

void QtVarnPlotItemsModel::FileDataUpdateResult(qulonglong DataReadWorkID, QtVarnPlotItem* item, QString,
                                                int LinkSize) {
  if (rowCount() == 0 || item == nullptr)
    return;
  // The read set the row's percentage text in the reader's thread; nothing
  // else repaints the table when no curve comes or goes.
  if (m_View != nullptr)
    m_View->viewport()->update();
  const int n = itemNumber(item);
  if (LinkSize == 0) {
    if (n > m_TargetPlotCount) {
      giveBackDataSlot(item);
    } else if (m_SignalPlotEnable) {
      emit modelChanged(this);
    } else {
      giveBackDataSlot(item);
      releasePacing();
    }
    return;
  }
  bool early = false;
  const bool complete = countBatchResult(m_FileBatchCount, m_LastFileWorkId, DataReadWorkID, LinkSize, early);
  if (early) {
    if (m_SignalPlotEnable) {
      emit modelChanged(this);
    } else {
      giveBackDataSlot(item);
      releasePacing();
    }
  }
  if (n > m_TargetPlotCount || !m_SignalPlotEnable)
    giveBackDataSlot(item);
  if (complete) {
    if (m_SignalPlotEnable) {
      emit modelChanged(this);
    } else {
      giveBackDataSlot(item);
      releasePacing();
    }
  }
}

void QtVarnPlotItemsModel::DSPDataUpdateResult(qulonglong DSPWorkID, QtVarnPlotItem* item, int LinkSize) {
  if (rowCount() == 0 || item == nullptr)
    return;
  const int n = itemNumber(item);
  if (LinkSize == 0) {
    if (n > m_TargetPlotCount)
      giveBackDspSlot(item);
    else
      emit DSPDone(this);
    return;
  }
  bool early = false;
  const bool complete = countBatchResult(m_DspBatchCount, m_LastDspWorkId, DSPWorkID, LinkSize, early);
  if (early)
    emit DSPDone(this);
  if (n > m_TargetPlotCount)
    giveBackDspSlot(item);
  if (complete) {
    if (!m_DSP.isEmpty())
      emit DSPDone(this);
    else
      giveBackDspSlot(item);
  }
}

void QtVarnPlotItemsModel::setDSP(QString DSP) {
  const QStringList parts = DSP.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  const QString first = parts.isEmpty() ? QStringLiteral("Select") : parts.first();
  if (!first.contains(QLatin1String("Select"))) {
    if (!m_DspThread->isRunning()) {
      connect(m_Reader, &QtVarnPlotDataReader::itemProcessed, m_DspWorker, &QtVarnDspWorker::doDSP,
              Qt::UniqueConnection);
      connect(this, &QtVarnPlotItemsModel::requestDSP, m_DspWorker, &QtVarnDspWorker::doDSP, Qt::UniqueConnection);
      m_DspThread->start(QThread::InheritPriority);
    }
    m_DSP = DSP;
    return;
  }
  if (m_DspThread->isRunning()) {
    stopDsp();
    disconnect(m_Reader, &QtVarnPlotDataReader::itemProcessed, m_DspWorker, &QtVarnDspWorker::doDSP);
    disconnect(this, &QtVarnPlotItemsModel::requestDSP, m_DspWorker, &QtVarnDspWorker::doDSP);
  }
  m_DSP.clear();
}

void QtVarnPlotItemsModel::runDSP(QString DSP) {
  setDSP(DSP);
  const int k = m_Numbering.size();
  const int m = m_SignalPlotEnable ? std::min<qint64>(m_PlottedCurveCount, k) : std::min(m_TargetPlotCount, k);
  m_LinkSize = m;
  quint64 batch = 0;
  for (int i = 0; i < m; ++i) {
    QtVarnPlotItem* item = getItem(m_Numbering.at(i));
    joinBatch(item, i == 0, batch);
    emit requestDSP(item->dataReadWorkId(), item, m_DSP, m_LinkSize);
  }
}

void QtVarnPlotItemsModel::setTargetPlotCount(int TargetCurveCount) {
  const int old = m_TargetPlotCount;
  m_TargetPlotCount = TargetCurveCount;
  const int t = TargetCurveCount;
  const int k = m_Numbering.size();
  if (t < old) {
    m_LinkSize = t - old;
    emit modelChanged(this);
    emit DSPDone(this);
    return;
  }
  if (k == 0) {
    emit modelChanged(this);
    emit DSPDone(this);
    return;
  }
  const int e = std::min(t, k);
  if (t > old) {
    m_LinkSize = e - old;
    for (int i = old; i < e; ++i)
      UpdateFileData(m_Numbering.at(i), m_Numbering.at(i).sibling(m_Numbering.at(i).row(), 1));
    return;
  }
  m_LinkSize = e;
  for (int i = 0; i < e; ++i)
    emit dataChanged(m_Numbering.at(i), m_Numbering.at(i).sibling(m_Numbering.at(i).row(), 1));
}

void QtVarnPlotItemsModel::UpdatePlottedCurvesCount(uint PlottedCurveCount) {
  m_PlottedCurveCount = PlottedCurveCount;
  if (m_View != nullptr)
    m_View->viewport()->update();
}

void QtVarnPlotItemsModel::setPlotItemDefaults(const QtVarnPlotItemDefaults& defaults) {
  m_Defaults = defaults;
  emit PlotItemDefaultValueChanged(m_Defaults);
}

void QtVarnPlotItemsModel::setLinkMode(int mode) {
  m_LinkMode = mode;
  m_LinkPattern = mode != 0 ? QStringLiteral("%1 Δ") : QStringLiteral("%1 #");
}

void QtVarnPlotItemsModel::setSignalPlotEnable(bool on) {
  m_SignalPlotEnable = on;
  emit SignalPlotEnableChanged(on);
}

void QtVarnPlotItemsModel::resumeSignalPlotting() {
  setSignalPlotEnable(true);
  m_LiveStartMs = -1;
  m_LinkSize = m_Numbering.size();
  quint64 batch = 0;
  for (int i = 0; i < m_Numbering.size(); ++i) {
    QtVarnPlotItem* item = getItem(m_Numbering.at(i));
    joinBatch(item, i == 0, batch);
    UpdateFileData(m_Numbering.at(i), m_Numbering.at(i).sibling(m_Numbering.at(i).row(), 12));
  }
}

qint64 QtVarnPlotItemsModel::totalSampleCount(const QModelIndex& index) const {
  return getItem(index)->totalSampleCount();
}

QString QtVarnPlotItemsModel::filePath(const QModelIndex& index) const {
  if (!index.isValid())
    return QStringLiteral("%1 %2 %3: Invalid index!").arg(QFileInfo(QStringLiteral(__FILE__)).fileName()).arg(__LINE__)
        .arg(QStringLiteral("filePath"));
  return getItem(index)->data(1, Qt::EditRole).toString();
}

qint64 QtVarnPlotItemsModel::sampleTotal(const QModelIndex& idx) const {
  QtVarnPlotItem* item = getItem(idx);
  const QString path = item->data(1, Qt::DisplayRole).toString();
  if (item->data(2, Qt::DisplayRole).toString() == QLatin1String("Ascii"))
    return countAsciiSamples(path);
  const qint64 bytes = item->data(2, Qt::EditRole).toLongLong();
  return bytes > 0 ? QFileInfo(path).size() / bytes : 0;
}

void QtVarnPlotItemsModel::ReInitiateItem(QModelIndex idx) {
  QtVarnPlotItem* item = getItem(idx);
  if (item == m_Root || item->isVirtual())
    return;
  const qint64 total = sampleTotal(idx);
  const bool blocked = blockSignals(true);
  setData(idx.sibling(idx.row(), 5), qint64(0), Qt::EditRole);
  blockSignals(blocked);
  m_ReInit = true;
  setData(idx.sibling(idx.row(), 6), int(std::min<qint64>(total, std::numeric_limits<int>::max())), Qt::EditRole);
  m_ReInit = false;
}

void QtVarnPlotItemsModel::ReInitiateAllItems() {
  if (m_Numbering.isEmpty())
    return;
  const quint64 batch = getItem(m_Numbering.first())->dataReadWorkId();
  const QList<QPersistentModelIndex> items = m_Numbering;
  for (const QPersistentModelIndex& i : items) {
    QtVarnPlotItem* item = getItem(i);
    if (item->isVirtual())
      continue;
    const qint64 total = sampleTotal(i);
    const qint64 plotted = std::min(total, m_Defaults.MaxPlotSize);
    const bool blocked = blockSignals(true);
    setData(i.sibling(i.row(), 5), m_Defaults.DataOffset, Qt::EditRole);
    setData(i.sibling(i.row(), 6), plotted, Qt::EditRole);
    setData(i.sibling(i.row(), 7), total > 0 ? double(plotted) / double(total) : 0.0, Qt::EditRole);
    setData(i.sibling(i.row(), 12), quint64(QFileInfo(item->data(1, Qt::DisplayRole).toString()).size()),
            Qt::EditRole);
    blockSignals(blocked);
  }
  for (const QPersistentModelIndex& i : items) {
    m_LinkSize = items.size();
    getItem(i)->setDataReadWorkId(batch);
    m_ReInit = true;
    UpdateFileData(i, i.sibling(i.row(), 1));
    m_ReInit = false;
  }
}

void QtVarnPlotItemsModel::refreshViewColumnWidth() {
  if (m_View == nullptr)
    return;
  m_View->viewport()->update();
  QFont font(m_View->font().family(), 12);
  const QFontMetrics metrics(font);
  for (int c = 0; c < columnCount() && c <= 13; ++c) {
    if (c == 0) {
      m_View->resizeColumnToContents(0);
      m_View->setColumnWidth(0, m_View->columnWidth(0) + 8);
    } else if (c == 1) {
      int width = m_View->columnWidth(1);
      for (int r = 0; r < rowCount(); ++r)
        width = std::max(width, metrics.horizontalAdvance(index(r, 1).data(Qt::EditRole).toString()) + 70);
      m_View->setColumnWidth(1, width);
    } else if (c == 7) {
      m_View->setColumnWidth(7, m_View->width() / 4);
    } else {
      m_View->resizeColumnToContents(c);
    }
  }
  // No column narrower than its header's text, with or without rows.
  QHeaderView* header = m_View->header();
  for (int c = 0; c < columnCount(); ++c)
    if (m_View->columnWidth(c) < header->sectionSizeHint(c))
      m_View->setColumnWidth(c, header->sectionSizeHint(c));
}

void QtVarnPlotItemsModel::onWatchedItemChanged(QString path) {
  for (const QPersistentModelIndex& i : qAsConst(m_Numbering)) {
    QtVarnPlotItem* item = getItem(i);
    if (item->data(1, Qt::DisplayRole).toString() != path)
      continue;
    item->setFileModified(true);
    item->setData(1, path, Qt::DisplayRole); // refreshes the cached file view
    if (!QFileInfo::exists(path))
      item->setFileExists(false);
    const bool blocked = blockSignals(true);
    for (int c = 0; c < columnCount(); ++c)
      setData(i.sibling(i.row(), c), false, Qt::UserRole);
    blockSignals(blocked);
  }
  refreshViewColumnWidth();
  if (m_View != nullptr)
    m_View->viewport()->update();
}

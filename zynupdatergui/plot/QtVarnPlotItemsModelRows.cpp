// Rows entering and leaving the plot items model: files, virtual items,
// drag and drop inside the view, replicas and removals.
#include "OwnMemoryRegions.h"
#include "PlotGlobals.h"
#include "QtVarnPlotDataReader.h"
#include "QtVarnPlotItemsModel.h"
#include "SampleFormats.h"
#include "VirtualItemParameters.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QTreeView>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace {

const char kMimeType[] = "application/vnd.text.list";
// Marks the drags this model itself started, so that only they move rows.
const char kDragOwner[] = "zynPlotItemsModel";

struct FormatCell {
  qint64 bytes;
  QString name;
};

FormatCell FormatCellOf(const QString& lower) {
  if (lower == QLatin1String("text/plain") || lower == QLatin1String("asc") || lower == QLatin1String("ascii"))
    return {8, QStringLiteral("Ascii")};
  for (unsigned i = 0; i < zynplot::kFormatCount; ++i) {
    const QString& name = zynplot::SampleFormatNames().at(int(i));
    if (name.toLower() == lower)
      return {zynplot::SampleFormatBytes(i), name};
  }
  return {2, QStringLiteral("Int16")};
}

bool IsSeparator(char c) {
  static const char kSeparators[] = ";:!+=,/#?";
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ||
         std::find(kSeparators, kSeparators + sizeof kSeparators - 1, c) != kSeparators + sizeof kSeparators - 1;
}

QString Tr(const char* text) { return QCoreApplication::translate("QtVarnPlotItemsModel", text); }

void ShowMessage(QMessageBox::Icon icon, const QString& title, const QString& text, const QString& details) {
  QMessageBox box;
  box.setIcon(icon);
  box.setWindowTitle(title);
  box.setText(text);
  if (!details.isEmpty())
    box.setDetailedText(details);
  box.addButton(Tr("OK"), QMessageBox::AcceptRole);
  box.exec();
}

} // namespace

void QtVarnPlotItemsModel::AppendRows(QStringList PathList, bool VirtualItem) {
  QSet<QString> paths(PathList.begin(), PathList.end());
  AppendItems(paths, VirtualItem);
}

void QtVarnPlotItemsModel::addItemToWatcher(QtVarnPlotItem* item) {
  const QString path = item->cachedFileInfo().absoluteFilePath();
  if (!item->isVirtual() && QFileInfo::exists(path) && !m_Watcher->files().contains(path))
    m_Watcher->addPath(path);
}

void QtVarnPlotItemsModel::AppendItems(QSet<QString>& paths, bool virtualItem) {
  for (auto it = paths.begin(); it != paths.end();)
    it = m_PathList.contains(*it) ? paths.erase(it) : std::next(it);
  if (paths.isEmpty()) {
    renumberItems();
    return;
  }
  const int r0 = rowCount();
  int k = 0;
  int updates = 0;
  quint64 batch = 0;
  bool batchStarted = false;
  bool updateStarted = false;
  quint64 updateBatch = 0;
  QString refused;
  zynplot::VirtualItemFields fields;
  fields.values = m_Defaults;
  const int entries = paths.size();
  for (const QString& p : qAsConst(paths)) {
    QString key = p, itemName, format;
    qint64 size = 0;
    QDateTime date = QDateTime::currentDateTime();
    if (!virtualItem) {
      const QFileInfo info(p);
      itemName = info.fileName();
      date = info.lastModified();
      size = info.size();
      format = m_Defaults.Format.toLower();
      fields.values = m_Defaults;
    } else {
      // Fewer than four fields name no item: the text is left alone.
      if (!zynplot::ReadVirtualItemFields(p, m_FormatList, m_Defaults, fields)) {
        ++updates;
        continue;
      }
      key = QStringLiteral("%1 %2/%3").arg(fields.processId).arg(fields.processPath, fields.memoryName);
      itemName = fields.memoryName + QLatin1Char('@') + fields.pointerText;
      format = fields.format;
      const int row = m_PathList.indexOf(key);
      if (row >= 0) {
        QtVarnPlotItem* item = m_Root->child(row);
        item->setPendingParameters(p);
        m_LinkSize = entries;
        joinBatch(item, !updateStarted, updateBatch);
        updateStarted = true;
        if (m_LiveStartMs >= 0 && m_Clock->NowMs() - m_LiveStartMs <= 1000) {
          UpdateFileData(index(row, 0), index(row, 12));
        } else {
          emit dataChanged(index(row, 0), index(row, 12));
          m_LiveStartMs = m_Clock->NowMs();
        }
        if (++updates == entries)
          return;
        continue;
      }
      const qint64 sample = zynplot::MemoryFormatBytes(format);
      const quint64 wanted = quint64(std::max<qint64>(fields.values.MaxPlotSize, 0)) * quint64(sample);
      size = qint64(std::min<quint64>(std::min(wanted, fields.blockSize), quint64(std::numeric_limits<qint64>::max())));
    }
    if (size >= kSizeLimit) {
      refused += QDir::toNativeSeparators(key) + QStringLiteral(" - ") + formatByteSize(size) + QLatin1Char('\n');
      continue;
    }
    const int row = r0 + k;
    insertRows(row, 1, QModelIndex());
    QtVarnPlotItem* item = m_Root->child(row);
    const bool blocked = blockSignals(true);
    if (virtualItem) {
      item->setVirtual(true);
      item->setStatic(false);
      item->setProcessId(fields.processId);
      bool ok = false;
      item->setMemoryAddress(fields.pointerText.toULongLong(&ok, 16));
      m_LiveStartMs = m_Clock->NowMs();
    }
    const FormatCell cell = FormatCellOf(format);
    setData(index(row, 0), flatRowNumber(row), Qt::EditRole);
    setData(index(row, 0), Qt::Checked, Qt::CheckStateRole);
    setData(index(row, 1), itemName, Qt::EditRole);
    setData(index(row, 1), key, Qt::DisplayRole);
    setData(index(row, 1), Qt::Checked, Qt::CheckStateRole);
    setData(index(row, 2), cell.bytes, Qt::EditRole);
    setData(index(row, 2), cell.name, Qt::DisplayRole);
    const qint64 total = cell.name == QLatin1String("Ascii") ? countAsciiSamples(key) : size / cell.bytes;
    const qint64 plotted = std::min(fields.values.MaxPlotSize, total);
    setData(index(row, 3), fields.values.Step, Qt::EditRole);
    setData(index(row, 4), fields.values.FileOffset, Qt::EditRole);
    setData(index(row, 5), fields.values.DataOffset, Qt::EditRole);
    setData(index(row, 5), Qt::Unchecked, Qt::CheckStateRole);
    setData(index(row, 6), plotted, Qt::EditRole);
    setData(index(row, 7), total > 0 ? double(plotted) / double(total) : 0.0, Qt::EditRole);
    setData(index(row, 8), fields.values.SampleRate, Qt::EditRole);
    setData(index(row, 9), fields.values.SampleResolution, Qt::EditRole);
    setData(index(row, 10), fields.values.InputRange, Qt::EditRole);
    setData(index(row, 11), fields.values.Gain, Qt::EditRole);
    if (virtualItem) {
      setData(index(row, 12), fields.blockSize, Qt::EditRole);
      item->setMemorySize(fields.blockSize);
    } else {
      setData(index(row, 12), size, Qt::EditRole);
    }
    setData(index(row, 13), date, Qt::EditRole);
    blockSignals(blocked);
    m_LinkSize = entries;
    addItemToWatcher(item);
    joinBatch(item, !batchStarted, batch);
    batchStarted = true;
    emit dataChanged(index(row, 0), index(row, 12));
    ++k;
  }
  if (!refused.isEmpty()) {
    showLargeFileWarning(refused);
    emit PathListChanged(m_PathList);
  }
  emit ItemCountUpdated();
  renumberItems();
}

int QtVarnPlotItemsModel::flatRowNumber(int row) const { return row + 1; }

void QtVarnPlotItemsModel::showLargeFileWarning(const QString& list) {
  const QString limit = formatByteSize(kSizeLimit);
  ShowMessage(QMessageBox::Warning, Tr("Large File Warning!"),
              Tr("One or more files have been ignored because the file size is too large.\nPlotting such large files "
                 "may cause application to hang or crash due to\nthe large number of data points that need to be "
                 "calculated and painted.\n\nThe maximum allowed file size is %1.")
                  .arg(limit),
              Tr("Files exceeded limit size %1:\n\n").arg(limit) + list);
}

qint64 QtVarnPlotItemsModel::countAsciiSamples(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() == 0)
    return 0;
  uchar* map = file.map(0, file.size());
  if (map == nullptr)
    return 0;
  qint64 count = 0;
  bool inValue = false;
  for (qint64 i = 0; i < file.size(); ++i) {
    const bool separator = IsSeparator(char(map[i]));
    if (!separator && !inValue)
      ++count;
    inValue = !separator;
  }
  file.unmap(map);
  return count;
}

QMimeData* QtVarnPlotItemsModel::mimeData(const QModelIndexList& indexes) const {
  auto* mime = new QMimeData;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  for (const QModelIndex& i : indexes) {
    if (!i.isValid())
      continue;
    for (int role : {int(Qt::EditRole), int(Qt::DisplayRole), int(Qt::CheckStateRole), int(Qt::UserRole)})
      out << qint32(i.row()) << qint32(i.column()) << getItem(i)->data(i.column(), role);
  }
  mime->setData(QLatin1String(kMimeType), bytes);
  mime->setProperty(kDragOwner, QVariant::fromValue(quintptr(this)));
  return mime;
}

bool QtVarnPlotItemsModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                           const QModelIndex& parent) const {
  if (data == nullptr)
    return false;
  for (const QUrl& url : data->urls())
    if (QFileInfo(url.toLocalFile()).isDir())
      return false;
  if (m_View != nullptr && m_View->selectionModel() != nullptr)
    for (const QModelIndex& i : m_View->selectionModel()->selectedRows())
      if (i.parent() != parent.parent())
        return false;
  return true;
}

bool QtVarnPlotItemsModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                        const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent))
    return false;
  if (action == Qt::IgnoreAction)
    return true;
  QSet<QString> files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile())
      files.insert(url.toLocalFile());
  const int target = row != -1 ? row : parent.isValid() ? parent.row() : rowCount();
  // Rows move only in a drag this model started, and only rows it holds.
  std::map<std::pair<int, int>, QVariant> tables[4];
  QList<int> rows, cols;
  if (data->property(kDragOwner).value<quintptr>() == quintptr(this)) {
    QByteArray bytes = data->data(QLatin1String(kMimeType));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    while (!in.atEnd()) {
      for (auto& table : tables) {
        qint32 r = 0, c = 0;
        QVariant v;
        in >> r >> c >> v;
        if (in.status() != QDataStream::Ok || r < 0 || r >= rowCount() || c < 0 || c >= columnCount())
          continue;
        table[{r, c}] = v;
        if (!rows.contains(r))
          rows << r;
        if (!cols.contains(c))
          cols << c;
      }
      if (in.status() != QDataStream::Ok)
        break;
    }
  }
  std::sort(rows.begin(), rows.end());
  if (rows.isEmpty() || tables[0].empty()) {
    AppendItems(files, false);
    return true;
  }
  m_RemovalPermitted = true;
  const int roles[4] = {Qt::EditRole, Qt::DisplayRole, Qt::CheckStateRole, Qt::UserRole};
  auto fill = [&](int from, int to) {
    const bool blocked = blockSignals(true);
    for (int c : qAsConst(cols)) {
      for (int t = 0; t < 4; ++t) {
        const auto it = tables[t].find({from, c});
        if (it == tables[t].end())
          continue;
        const QVariant v = t == 0 && c == cols.first() ? QVariant(flatRowNumber(to)) : it->second;
        setData(index(to, c), v, roles[t]);
      }
    }
    blockSignals(blocked);
  };
  int upTarget = target;
  quint64 batch = 0;
  bool batchStarted = false;
  auto join = [&](QtVarnPlotItem* item) {
    m_LinkSize = rows.size();
    joinBatch(item, !batchStarted, batch);
    batchStarted = true;
  };
  for (int k = 0; k < rows.size(); ++k) {
    const int r = rows.at(k);
    if (r < target) {
      insertRows(target, 1);
      fill(r, target);
      QtVarnPlotItem* moved = m_Root->child(target);
      removeRows(r - k, 1);
      // The old row's removal took the path off the watcher.
      addItemToWatcher(moved);
      join(moved);
      const int now = moved->childNumber();
      emit dataChanged(index(now, 0), index(now, 1));
    } else {
      removeRows(r, 1);
      insertRows(upTarget, 1);
      fill(r, upTarget);
      QtVarnPlotItem* moved = m_Root->child(upTarget);
      join(moved);
      addItemToWatcher(moved);
      emit dataChanged(index(upTarget, 0), index(upTarget, 1));
      ++upTarget;
    }
  }
  m_RemovalPermitted = false;
  renumberItems();
  return true;
}

void QtVarnPlotItemsModel::clearItems() {
  stopReader();
  // Queued requests of every item go, the ones that stay included.
  QCoreApplication::removePostedEvents(m_Reader);
  if (rowCount() > 0) {
    m_RemovalPermitted = true;
    removeRows(0, rowCount());
    m_RemovalPermitted = false;
  }
  releaseRetired();
  m_PathList.clear();
  emit PathListChanged(m_PathList);
  renumberItems();
  m_LiveStartMs = -1;
  emit modelChanged(this);
  emit DSPDone(this);
  emit restartFileReader();
}

void QtVarnPlotItemsModel::clearVirtualItems() {
  QSet<QString> names;
  for (const QPersistentModelIndex& i : qAsConst(m_Numbering))
    if (getItem(i)->isVirtual())
      names.insert(filePath(i));
  m_LiveStartMs = -1;
  removeItemsByName(names);
  m_LinkSize = 0;
}

void QtVarnPlotItemsModel::removeItemsByName(const QSet<QString>& names) {
  stopReader();
  // The rows that stay are asked for again below (the target count).
  QCoreApplication::removePostedEvents(m_Reader);
  m_RemovalPermitted = true;
  for (int r = rowCount() - 1; r >= 0; --r)
    if (names.contains(index(r, 1).data(Qt::EditRole).toString()))
      removeRows(r, 1);
  m_RemovalPermitted = false;
  releaseRetired();
  renumberItems();
  emit restartFileReader();
  setTargetPlotCount(m_TargetPlotCount);
}

bool QtVarnPlotItemsModel::removeIndexes(const QModelIndexList& indexes) {
  QList<int> rows;
  for (const QModelIndex& i : indexes)
    if (i.isValid() && !rows.contains(i.row()))
      rows << i.row();
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  m_RemovalPermitted = true;
  bool ok = true;
  for (int r : qAsConst(rows))
    if (!(ok = removeRows(r, 1)))
      break;
  m_RemovalPermitted = false;
  renumberItems();
  setTargetPlotCount(m_TargetPlotCount);
  return ok;
}

void QtVarnPlotItemsModel::ReplicateToBinFile(bool FullReplica) {
  if (m_View == nullptr || m_View->selectionModel() == nullptr)
    return;
  for (const QModelIndex& i : m_View->selectionModel()->selectedRows(0))
    emit ReplicateToBinFile(getItem(i), FullReplica);
}

void QtVarnPlotItemsModel::onReplicateToBinFileFinished(QtVarnPlotItem* Item, QString NewFilePath) {
  const QtVarnPlotItemDefaults kept = m_Defaults;
  QString format = Item->data(2, Qt::DisplayRole).toString();
  if (format.toLower() == QLatin1String("ascii"))
    format = QStringLiteral("Double");
  m_Defaults.Format = format;
  m_Defaults.FileOffset = Item->data(4, Qt::EditRole).toLongLong();
  m_Defaults.DataOffset = Item->data(5, Qt::EditRole).toLongLong();
  m_Defaults.MaxPlotSize = Item->data(6, Qt::EditRole).toLongLong();
  AppendRows({NewFilePath}, false);
  m_Defaults = kept;
}

void QtVarnPlotItemsModel::ConvertVirtualToFile() {
  QString home = QString::fromLocal8Bit(qgetenv("HOME"));
  if (home.isEmpty()) {
    const passwd* pw = getpwuid(getuid());
    home = pw != nullptr ? QString::fromLocal8Bit(pw->pw_dir) : QString();
  }
  const QString folder = QStringLiteral("%1/.local/share/Temp/").arg(home.left(511));
  QDir().mkpath(folder);
  QList<QPersistentModelIndex> converted;
  const bool blocked = blockSignals(true);
  for (int r = 0; r < rowCount(); ++r) {
    QtVarnPlotItem* item = m_Root->child(r);
    if (!item->isVirtual() || item->processId() != qint64(getpid()))
      continue;
    // Only this program's own snapshot buffers, never past their end.
    if (!zynplot::IsOwnRegion(item->memoryAddress(), item->memorySize()))
      continue;
    converted << QPersistentModelIndex(index(r, 0));
    const QString name = item->data(1, Qt::EditRole).toString();
    const QString tail = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const QString pattern = folder + tail + QStringLiteral("%1.bin");
    QString candidate = pattern.arg(QString());
    for (int n = 1; QFileInfo::exists(candidate); ++n)
      candidate = pattern.arg(QStringLiteral("copy_%1").arg(n));
    QFile file(candidate);
    if (!file.open(QIODevice::WriteOnly)) {
      ShowMessage(QMessageBox::Critical, Tr("Item replication Error!"),
                  Tr("Unable to replicate item at location: %1\n. Path or Access permission issue?").arg(candidate),
                  QString());
      converted.removeLast();
      continue;
    }
    const quint64 bytes = item->memorySize();
    const bool written =
        file.write(reinterpret_cast<const char*>(uintptr_t(item->memoryAddress())), qint64(bytes)) == qint64(bytes);
    file.close();
    if (!written) {
      file.remove();
      converted.removeLast();
      continue;
    }
    item->setVirtual(false);
    item->setStatic(true);
    const QString absolute = QFileInfo(candidate).absoluteFilePath();
    item->setData(1, QFileInfo(candidate).fileName(), Qt::EditRole);
    item->setData(1, absolute, Qt::DisplayRole);
    m_PathList[r] = absolute;
    addItemToWatcher(item);
  }
  blockSignals(blocked);
  if (m_View != nullptr && m_View->selectionModel() != nullptr)
    m_View->selectionModel()->clearSelection();
  m_LiveStartMs = -1;
  m_LinkSize = converted.size();
  quint64 batch = 0;
  for (int i = 0; i < converted.size(); ++i) {
    joinBatch(getItem(converted.at(i)), i == 0, batch);
    UpdateFileData(converted.at(i), converted.at(i).sibling(converted.at(i).row(), 1));
  }
}

void QtVarnPlotItemsModel::onAsciiReadError(QtVarnPlotItem* Item, QString Details, QString Message) {
  ShowMessage(QMessageBox::Critical, Tr("%1 - File read Error!").arg(QStringLiteral("zynassist")), Message, Details);
  if (Item != nullptr && Item->isVirtual() && RemoteMemProcessed.available() == 0)
    RemoteMemProcessed.release();
}

// The model behind the plot items table: one row per plot item (a data file,
// a block of a traced process's memory, or a snapshot). Every cell change
// becomes a re-read by the data reader or a redraw request, and the results
// of a batch of items are collected so the plots redraw once per batch.
#pragma once

#include "QtVarnPlotItem.h"
#include "QtVarnPlotItemDefaults.h"

#include <monitor/MonitorClock.h>

#include <QAbstractItemModel>
#include <QFileIconProvider>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStringList>

class QFileSystemWatcher;
class QThread;
class QTreeView;
class QtVarnDspWorker;
class QtVarnPlotDataReader;

class QtVarnPlotItemsModel : public QAbstractItemModel {
  Q_OBJECT
public:
  // A size at or above this refuses a new item.
  static constexpr qint64 kSizeLimit = 500000000;

  QtVarnPlotItemsModel(const QStringList& headers, const QString& data, QTreeView* view);
  ~QtVarnPlotItemsModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                     int role = Qt::EditRole) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  Qt::DropActions supportedDropActions() const override;
  bool insertRows(int position, int rows, const QModelIndex& parent = QModelIndex()) override;
  bool insertColumns(int position, int columns, const QModelIndex& parent = QModelIndex()) override;
  bool removeRows(int position, int rows, const QModelIndex& parent = QModelIndex()) override;
  bool removeColumns(int position, int columns, const QModelIndex& parent = QModelIndex()) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  QtVarnPlotItem* getItem(const QModelIndex& index) const;
  QStringList formatList() const { return m_FormatList; }
  int targetPlotCount() const { return m_TargetPlotCount; }
  QString dsp() const { return m_DSP; }
  QtVarnPlotItemDefaults plotItemDefaults() const { return m_Defaults; }
  void setPlotItemDefaults(const QtVarnPlotItemDefaults& defaults);
  void setLinkMode(int mode);
  void setSignalPlotEnable(bool on);
  void setReInit(bool on) { m_ReInit = on; }
  void setLinkSize(int size) { m_LinkSize = size; }
  int linkSize() const { return m_LinkSize; }
  QSet<QPersistentModelIndex> linkedIndexes(int column) const;
  void rebuildLinkSet(int column);
  qint64 totalSampleCount(const QModelIndex& index) const;
  QString filePath(const QModelIndex& index) const;
  quint64 nextDataReadWorkId() { return ++m_WorkIdCounter; }
  void renumberItems();
  // The 1-based number of a top-level row in tree order.
  int flatRowNumber(int row) const;
  void resumeSignalPlotting();
  QList<QPersistentModelIndex> numberingList() const { return m_Numbering; }
  QStringList pathList() const { return m_PathList; }

  void AppendItems(QSet<QString>& paths, bool virtualItem);
  void removeItemsByName(const QSet<QString>& names);
  bool removeIndexes(const QModelIndexList& indexes);
  static qint64 countAsciiSamples(const QString& path);
  void showLargeFileWarning(const QString& list);

  static QString formatByteSize(qint64 bytes);
  static QString formatFrequency(double hz);

  QtVarnPlotDataReader* dataReader() const { return m_Reader; }
  QThread* readerThread() const { return m_ReaderThread; }
  QThread* dspThread() const { return m_DspThread; }
  QFileSystemWatcher* fileWatcher() const { return m_Watcher; }
  // The clock that paces the view updates of live virtual items.
  void setClock(zynmon::MonitorClock* clock) { m_Clock = clock; }

public slots:
  void setDSP(QString DSP);
  void clearItems();
  void clearVirtualItems();
  void UpdateFileData(QModelIndex topLeft, QModelIndex bottomRight);
  void FileDataUpdateResult(qulonglong DataReadWorkID, QtVarnPlotItem* item, QString DSP, int LinkSize);
  void DSPDataUpdateResult(qulonglong DSPWorkID, QtVarnPlotItem* item, int LinkSize);
  void onAsciiReadError(QtVarnPlotItem* Item, QString Details, QString Message);
  void setMemMapRead(bool MemMappedRead) { m_MemMappedRead = MemMappedRead; }
  void ReInitiateAllItems();
  void ReInitiateItem(QModelIndex idx);
  void runDSP(QString DSP);
  void setTargetPlotCount(int TargetCurveCount);
  void refreshViewColumnWidth();
  void UpdatePlottedCurvesCount(uint PlottedCurveCount);
  void AppendRows(QStringList PathList, bool VirtualItem = false);
  void ConvertVirtualToFile();
  void ReplicateToBinFile(bool FullReplica);
  void onReplicateToBinFileFinished(QtVarnPlotItem* Item, QString NewFilePath);

signals:
  void PathListChanged(QStringList PathList);
  void itemChanged(qulonglong DataReadWorkID, QtVarnPlotItem* item, QString DSP, bool MemMappedRead, bool ReInit,
                   int LinkSize, bool estimateOnly = false);
  void requestDSP(qulonglong DSPWorkID, QtVarnPlotItem* item, QString DSP, int LinkSize);
  void modelChanged(const QtVarnPlotItemsModel* model);
  void AxisPropertiesChanged();
  void restartFileReader();
  void DSPDone(const QtVarnPlotItemsModel* model);
  void ItemCountUpdated();
  void SignalPlotEnableChanged(bool SignalPlotEnable);
  void ReplicateToBinFile(QtVarnPlotItem* Item, bool FullReplica);
  void PlotItemDefaultValueChanged(QtVarnPlotItemDefaults DefaultValues);

private slots:
  void onWatchedItemChanged(QString path);

private:
  bool storeCell(const QModelIndex& index, QtVarnPlotItem* item, const QVariant& value, int role);
  bool setLink(const QModelIndex& index, QtVarnPlotItem* item, bool on);
  bool spreadToGroup(const QModelIndex& index, const QVariant& value, int role, qint64 delta);
  void announceCell(const QModelIndex& index, int role);
  // The first item of a batch gets a new work id, every further one that id.
  void joinBatch(QtVarnPlotItem* item, bool first, quint64& batch);
  void giveBackDataSlot(QtVarnPlotItem* item);
  void giveBackDspSlot(QtVarnPlotItem* item);
  void releasePacing();
  // Counts one result of a batch; true when the batch is complete. A new
  // batch that began before the last one completed is reported in early.
  bool countBatchResult(int& count, quint64& lastId, quint64 id, int linkSize, bool& earlyBatch);
  void stopReader();
  void stopDsp();
  void releaseRetired();
  void addItemToWatcher(QtVarnPlotItem* item);
  int itemNumber(const QtVarnPlotItem* item) const;
  void renumber(QtVarnPlotItem* parent, const QModelIndex& parentIndex);
  void collectLinks(QtVarnPlotItem* parent, int column);
  qint64 sampleTotal(const QModelIndex& index) const;

  QList<QPersistentModelIndex> m_Numbering;
  QFileIconProvider m_IconProvider;
  QtVarnPlotItem* m_Root;
  bool m_RemovalPermitted = false;
  QStringList m_PathList;
  qint32 m_NumberCounter = 0;
  qint32 m_TargetPlotCount = 0;
  quint32 m_PlottedCurveCount = 0;
  qint32 m_LinkMode = 0;
  QString m_LinkPattern;
  qint32 m_CoalesceCount = 0, m_LastCoalesceLinkSize = 0;
  qint32 m_FileBatchCount = 0;
  quint64 m_LastFileWorkId = 0;
  qint32 m_DspBatchCount = 0;
  quint64 m_LastDspWorkId = 0;
  quint64 m_WorkIdCounter = 0;
  QThread* m_ReaderThread;
  QThread* m_DspThread;
  QList<QSet<QPersistentModelIndex>> m_LinkSets;
  QtVarnPlotDataReader* m_Reader;
  QtVarnDspWorker* m_DspWorker;
  QTreeView* m_View;
  bool m_MemMappedRead = false;
  bool m_ReInit = false;
  bool m_SignalPlotEnable = true;
  QString m_DSP;
  qint32 m_LinkSize = 0;
  QStringList m_FormatList;
  QtVarnPlotItemDefaults m_Defaults;
  QFileSystemWatcher* m_Watcher;
  QIcon m_RefreshIcon, m_DeletedIcon, m_LockedIcon;
  // Paces the view updates of live virtual items; -1 when not running.
  zynmon::MonitorClock* m_Clock = &zynmon::SystemClock();
  int64_t m_LiveStartMs = -1;
  // Removed items the workers may still hold queued requests for: deleted
  // only while both worker threads are stopped.
  QList<QtVarnPlotItem*> m_Retired;
  // Retired items whose deletion is queued behind the results naming them.
  QList<QtVarnPlotItem*> m_Dying;
};
Q_DECLARE_METATYPE(const QtVarnPlotItemsModel*)

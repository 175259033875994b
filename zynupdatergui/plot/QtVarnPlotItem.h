// One row of the plot-item tree: a data file or a block of another
// process's memory. Besides its column values it carries two rings of five
// slots, the samples written by the data reader and the derived curve
// written by the spectrum worker, each published by a pointer swap under a
// lock and paced by a free/ready pair of semaphores (four permits for five
// slots, so a published slot is never rewritten while a consumer may still
// use it).
#pragma once

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QPixmap>
#include <QPointF>
#include <QReadWriteLock>
#include <QRect>
#include <QRectF>
#include <QSemaphore>
#include <QString>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <limits>

class QtVarnPlotItem {
public:
  static constexpr int kSlots = 5;
  static constexpr int kColumnCount = 14;

  QtVarnPlotItem(const QVector<QVariant>& data, QtVarnPlotItem* parent = nullptr);
  ~QtVarnPlotItem();
  QtVarnPlotItem(const QtVarnPlotItem&) = delete;
  QtVarnPlotItem& operator=(const QtVarnPlotItem&) = delete;

  // Tree and columns (GUI thread; data() from any thread).
  QtVarnPlotItem* child(int row) const;
  int childCount() const;
  int childNumber() const;
  int columnCount() const;
  QtVarnPlotItem* parent() const { return m_Parent; }
  bool insertChildren(int position, int count, int columns);
  bool removeChildren(int position, int count);
  // Detaches a child without deleting it; null for a row out of range.
  QtVarnPlotItem* takeChild(int row);
  bool insertColumns(int position, int columns);
  bool removeColumns(int position, int columns);
  QVariant data(int column, int role) const;
  bool setData(int column, const QVariant& value, int role);
  void updateFormat();
  unsigned format() const { return m_FormatIndex.load(); }

  // A fresh, uncached view of the item's file, for the reader's thread.
  QFileInfo liveFileInfo() const;
  // The cached view, for the GUI thread.
  QFileInfo cachedFileInfo() const;

  bool isVirtual() const { return m_Virtual.load(); }
  void setVirtual(bool on) { m_Virtual.store(on); }
  bool isStatic() const { return m_Static.load(); }
  void setStatic(bool on) { m_Static.store(on); }
  bool fileModified() const { return m_ChangedOnDisk.load(); }
  void setFileModified(bool on) { m_ChangedOnDisk.store(on); }
  bool fileExists() const { return m_FileExists.load(); }
  void setFileExists(bool on) { m_FileExists.store(on); }
  qint64 processId() const { return m_ProcessId.load(); }
  void setProcessId(qint64 pid) { m_ProcessId.store(pid); }
  quint64 memoryAddress() const { return m_MemoryAddress.load(); }
  void setMemoryAddress(quint64 address) { m_MemoryAddress.store(address); }
  quint64 memorySize() const { return m_MemorySize.load(); }
  void setMemorySize(quint64 size) { m_MemorySize.store(size); }

  void setPendingParameters(const QString& text);
  QString takePendingParameters();

  quint64 newDataReadWorkId(quint64 counter);
  void setDataReadWorkId(quint64 id);
  quint64 dataReadWorkId() const;

  // Data ring, writer side (the reader's thread only).
  // sampleBytes: the size each sample of the slot was read with; 0 takes
  // the format's. Whoever reads the slot later as another format gets no
  // more samples than its bytes hold.
  int advanceDataSlot(int sampleBytes = 0);
  int dataSlot() const { return m_DataSlot; }
  void setSlotSampleCount(qint64 count) { m_SlotCount[m_DataSlot] = count; }
  void setSlotDataPointer(void* p) { m_SlotPointer[m_DataSlot] = p; }
  void* slotDataPointer() const { return m_SlotPointer[m_DataSlot]; }
  qint64 slotSampleCount() const { return m_SlotCount[m_DataSlot]; }
  QByteArray& rawBuffer() { return m_Raw[m_DataSlot]; }
  QFile& slotFile() { return m_Files[m_DataSlot]; }
  template <typename T>
  void computeSlotStatistics(const T* samples);
  // The member chosen by a format name: the table's own type, signed 16-bit
  // for a name outside it.
  void computeSlotStatisticsFor(const QString& formatName);
  void publishDataSlot();

  // DSP ring, writer side (the spectrum worker's thread only).
  int advanceDspSlot();
  int dspSlot() const { return m_DspSlot; }
  QByteArray& dspBuffer() { return m_Dsp[m_DspSlot]; }
  void setDspSlotSampleCount(qint64 count) { m_DspCount[m_DspSlot] = count; }
  void setDspSlotFftLength(qint64 n) { m_DspFftLength[m_DspSlot] = n; }
  void setDspSlotResultPointer(void* p) { m_DspPointer[m_DspSlot] = p; }
  double* dspSlotResultPointer() const { return static_cast<double*>(m_DspPointer[m_DspSlot]); }
  qint64 dspSlotSampleCount() const { return m_DspCount[m_DspSlot]; }
  void setDspSlotStatistics(const QRectF& rect, const QPointF& maxPoint, const QPointF& minPoint);
  void setDspSlotRect(const QRectF& rect) { m_DspRect[m_DspSlot] = rect; }
  void publishDspSlot();

  // DSP handshake: single bytes changed by atomic exchange.
  char raiseDspAbort() { return m_DspAbort.exchange(1); }
  bool isDspAbortRaised() const { return m_DspAbort.load(std::memory_order_relaxed) != 0; }
  void clearDspAbort() { m_DspAbort.exchange(0); }
  bool isDspIdle() const { return m_DspIdle.load() != 0; }
  void setDspIdle(bool idle) { m_DspIdle.exchange(idle ? 1 : 0); }

  // Published results, each read under its lock. Counts are samples of the
  // format at the call (returned through format), bounded by the bytes read.
  void* dataPointer() const;
  quint64 sampleCount() const;
  QRectF boundingRect() const;
  void getDataInfo(void** samples, void** maxHold, void** minHold, quint64* count, QRectF* rect, QPointF* maxPoint,
                   QPointF* minPoint, unsigned* format = nullptr) const;
  double* dspResultPointer() const;
  qint64 dspSampleCount() const;
  qint64 dspFftLength() const;
  QRectF dspBoundingRect() const;
  void getDspResultInfo(double** result, qint64* count, qint64* fftLength, QRectF* rect, QPointF* maxPoint,
                        QPointF* minPoint) const;

  QSemaphore& freeDataSlots() { return m_FreeData; }
  QSemaphore& readyDataSlots() { return m_ReadyData; }
  QSemaphore& freeDspSlots() { return m_FreeDsp; }
  QSemaphore& readyDspSlots() { return m_ReadyDsp; }

  // Read bookkeeping: written by the reader, read on the GUI thread.
  QString lastPath() const { return m_LastPath; } // reader's thread only
  void setLastPath(const QString& path) { m_LastPath = path; }
  QDateTime lastModified() const { return m_LastModified; } // reader's thread only
  void setLastModified(const QDateTime& time) { m_LastModified = time; }
  qint64 lastByteOffset() const { return m_LastByteOffset.load(); }
  void setLastByteOffset(qint64 offset) { m_LastByteOffset.store(offset); }
  qint64 sourceSize() const { return m_SourceSize.load(); }
  void setSourceSize(qint64 size) { m_SourceSize.store(size); }
  // -1: unknown, forces a recount.
  qint64 rawTotalSampleCount() const { return m_TotalSamples.load(); }
  void setTotalSampleCount(qint64 total) { m_TotalSamples.store(total); }
  qint64 totalSampleCount() const;
  bool lastReadMapped() const { return m_LastReadMapped.load(); }
  void setLastReadMapped(bool on) { m_LastReadMapped.store(on); }

  bool maximumHold() const { return m_MaxHold.load(); }
  void setMaximumHold(bool on) { m_MaxHold.store(on); }
  bool minimumHold() const { return m_MinHold.load(); }
  void setMinimumHold(bool on) { m_MinHold.store(on); }

  // Presentation.
  void setColor(const QString& name);
  QString colorName() const { return m_ColorName; }
  QIcon icon();
  void setPlotProgress(const double& plotted, const double& fraction);
  QString progressText() const;
  double plottedFraction() const;
  void updateSpanGeometry(const QRect& cell);
  void updateSpanGeometryIfMoved(const QRect& cell);
  QRect grooveRect() const;
  QRect spanRect() const;
  double byteOffsetPixels() const;

private:
  template <typename T>
  void buildEnvelope(const T* samples, qint64 n, bool maximum);
  quint64 publishedCountLocked(unsigned format) const;
  void spanGeometryLocked(const QRect& cell, double total, double start, double byteOffset, double sourceSize);

  QReadWriteLock m_ParameterLock;
  QString m_PendingParameters;

  QVector<QByteArray> m_Raw, m_MaxHoldBuffers, m_MinHoldBuffers, m_Dsp;
  qint64 m_SlotCount[kSlots] = {};
  int m_SlotSampleBytes[kSlots] = {};
  void* m_SlotPointer[kSlots] = {};
  qint64 m_DspCount[kSlots] = {};
  qint64 m_DspFftLength[kSlots] = {};
  void* m_DspPointer[kSlots] = {};
  QRectF m_SlotRect[kSlots], m_DspRect[kSlots];
  QPointF m_SlotMax[kSlots], m_SlotMin[kSlots], m_DspMax[kSlots], m_DspMin[kSlots];
  QFile m_Files[kSlots];

  // Columns and file views: the GUI thread writes them while the reader
  // reads them.
  mutable QReadWriteLock m_ColumnLock;
  QString m_FilePath;
  QFileInfo m_CachedInfo;

  QString m_LastPath;
  std::atomic<qint64> m_LastByteOffset{0};
  QDateTime m_LastModified;
  std::atomic<qint64> m_SourceSize{0};
  std::atomic<qint64> m_TotalSamples{-1};
  std::atomic<bool> m_LastReadMapped{false};

  QSemaphore m_FreeData{4}, m_ReadyData{0}, m_FreeDsp{4}, m_ReadyDsp{0};
  std::atomic<char> m_DspAbort{1};
  std::atomic<char> m_DspIdle{1};

  QList<QtVarnPlotItem*> m_Children;
  QVector<QVariant> m_Edit, m_Display, m_CheckState, m_User;
  QtVarnPlotItem* m_Parent;

  mutable QReadWriteLock m_DataLock;
  void* m_PubSamples = nullptr;
  quint64 m_PubCount = 0, m_PubBytes = 0;
  QRectF m_PubRect;
  QPointF m_PubMax, m_PubMin;
  void* m_PubMaxHold = nullptr;
  void* m_PubMinHold = nullptr;

  mutable QReadWriteLock m_DspLock;
  double* m_PubDsp = nullptr;
  qint64 m_PubDspCount = 0;
  QRectF m_PubDspRect;
  QPointF m_PubDspMax, m_PubDspMin;

  int m_DspSlot = 0;
  qint64 m_PubFftLength = 0;
  int m_DataSlot = 0;

  QString m_ColorName;
  QPixmap m_Swatch;
  QIcon m_Icon;
  qint8 m_ReplotCountdown = 0;

  // The progress bar: written by the reader's thread, painted on the GUI's.
  mutable QMutex m_PresentationLock;
  double m_PlottedFraction = 0.0;
  QString m_ProgressText;
  QRect m_CellRect, m_GrooveRect, m_SpanRect;
  double m_ByteOffsetPixels = 0.0;

  quint64 m_WorkIdBase;
  mutable QReadWriteLock m_WorkIdLock;
  quint64 m_WorkId = 0;

  std::atomic<bool> m_Virtual{false}, m_Static{true};
  std::atomic<qint64> m_ProcessId{0};
  std::atomic<quint64> m_MemoryAddress{0}, m_MemorySize{0};
  std::atomic<bool> m_ChangedOnDisk{false}, m_FileExists{true};
  std::atomic<unsigned> m_FormatIndex{1};
  std::atomic<bool> m_MaxHold{false}, m_MinHold{false};
};

Q_DECLARE_METATYPE(QtVarnPlotItem*)

template <typename T>
void QtVarnPlotItem::computeSlotStatistics(const T* samples) {
  const int s = m_DataSlot;
  const qint64 n = qMin<qint64>(m_SlotCount[s], m_SlotCount[s] * m_SlotSampleBytes[s] / qint64(sizeof(T)));
  if (n <= 0 || samples == nullptr) {
    m_SlotRect[s] = QRectF(0, 0, 1, 1);
    return;
  }
  QPointF maxPoint(0, static_cast<double>(samples[0]));
  QPointF minPoint = maxPoint;
  for (qint64 i = 0; i < n; ++i) {
    const double v = static_cast<double>(samples[i]);
    if (v > maxPoint.y())
      maxPoint = QPointF(static_cast<double>(i), v);
    if (v < minPoint.y())
      minPoint = QPointF(static_cast<double>(i), v);
  }
  m_SlotMax[s] = maxPoint;
  m_SlotMin[s] = minPoint;
  if (m_MaxHold.load())
    buildEnvelope(samples, n, true);
  if (m_MinHold.load())
    buildEnvelope(samples, n, false);
  double height = maxPoint.y() - minPoint.y();
  double width = static_cast<double>(n - 1);
  if (height == 0.0)
    height = 1.0;
  if (width == 0.0)
    width = 1.0;
  m_SlotRect[s] = QRectF(0.0, minPoint.y(), width, height);
}

template <typename T>
void QtVarnPlotItem::buildEnvelope(const T* samples, qint64 n, bool maximum) {
  const int s = m_DataSlot;
  const int previous = s == 0 ? kSlots - 1 : s - 1;
  QVector<QByteArray>& buffers = maximum ? m_MaxHoldBuffers : m_MinHoldBuffers;
  const qint64 bytes = n * static_cast<qint64>(sizeof(T));
  if (bytes > std::numeric_limits<int>::max())
    return;
  const QByteArray& before = buffers[previous];
  QByteArray& envelope = buffers[s];
  envelope = before.isEmpty() ? QByteArray(reinterpret_cast<const char*>(samples), static_cast<int>(bytes)) : before;
  // Past the previous envelope the new samples are their own envelope.
  if (envelope.size() < bytes)
    envelope.append(reinterpret_cast<const char*>(samples) + envelope.size(), static_cast<int>(bytes) - envelope.size());
  T* held = reinterpret_cast<T*>(envelope.data());
  for (qint64 i = 0; i < n; ++i) {
    if (maximum ? samples[i] > held[i] : samples[i] < held[i])
      held[i] = samples[i];
  }
}

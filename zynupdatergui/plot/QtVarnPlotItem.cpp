#include "QtVarnPlotItem.h"

#include "SampleFormats.h"

#include <QColor>
#include <QReadLocker>
#include <QWriteLocker>

#include <cmath>

namespace {
constexpr int kDisplayRole = Qt::DisplayRole;
constexpr int kEditRole = Qt::EditRole;
constexpr int kCheckRole = Qt::CheckStateRole;
constexpr int kUserRole = Qt::UserRole;
} // namespace

QtVarnPlotItem::QtVarnPlotItem(const QVector<QVariant>& data, QtVarnPlotItem* parent)
    : m_Raw(kSlots), m_MaxHoldBuffers(kSlots), m_MinHoldBuffers(kSlots), m_Dsp(kSlots), m_Edit(data), m_Display(data),
      m_CheckState(data), m_User(data), m_Parent(parent), m_Swatch(5, 5),
      m_WorkIdBase(static_cast<quint64>(reinterpret_cast<uintptr_t>(this))) {
  if (m_Display.size() > 1)
    m_FilePath = m_Display.at(1).toString();
  m_CachedInfo.setFile(m_FilePath);
  updateFormat();
}

QtVarnPlotItem::~QtVarnPlotItem() { qDeleteAll(m_Children); }

QtVarnPlotItem* QtVarnPlotItem::child(int row) const {
  return row < 0 || row >= m_Children.size() ? nullptr : m_Children.at(row);
}

int QtVarnPlotItem::childCount() const { return m_Children.size(); }

int QtVarnPlotItem::childNumber() const {
  if (m_Parent == nullptr)
    return 0;
  return m_Parent->m_Children.indexOf(const_cast<QtVarnPlotItem*>(this));
}

int QtVarnPlotItem::columnCount() const {
  QReadLocker lock(&m_ColumnLock);
  return m_Edit.size();
}

bool QtVarnPlotItem::insertChildren(int position, int count, int columns) {
  if (position < 0 || position > m_Children.size() || count < 0)
    return false;
  for (int row = 0; row < count; ++row)
    m_Children.insert(position, new QtVarnPlotItem(QVector<QVariant>(columns), this));
  return true;
}

bool QtVarnPlotItem::removeChildren(int position, int count) {
  if (position < 0 || count < 0 || position + count > m_Children.size())
    return false;
  for (int row = 0; row < count; ++row)
    delete m_Children.takeAt(position);
  return true;
}

QtVarnPlotItem* QtVarnPlotItem::takeChild(int row) {
  if (row < 0 || row >= m_Children.size())
    return nullptr;
  QtVarnPlotItem* c = m_Children.takeAt(row);
  c->m_Parent = nullptr;
  return c;
}

bool QtVarnPlotItem::insertColumns(int position, int columns) {
  {
    QWriteLocker lock(&m_ColumnLock);
    if (position < 0 || position > m_Edit.size() || columns < 0)
      return false;
    for (QVector<QVariant>* v : {&m_Edit, &m_Display, &m_CheckState, &m_User})
      v->insert(position, columns, QVariant());
  }
  for (QtVarnPlotItem* c : qAsConst(m_Children))
    c->insertColumns(position, columns);
  return true;
}

bool QtVarnPlotItem::removeColumns(int position, int columns) {
  {
    QWriteLocker lock(&m_ColumnLock);
    if (position < 0 || columns < 0 || position + columns > m_Edit.size())
      return false;
    for (QVector<QVariant>* v : {&m_Edit, &m_Display, &m_CheckState, &m_User})
      v->remove(position, columns);
  }
  for (QtVarnPlotItem* c : qAsConst(m_Children))
    c->removeColumns(position, columns);
  return true;
}

QVariant QtVarnPlotItem::data(int column, int role) const {
  QReadLocker lock(&m_ColumnLock);
  const QVector<QVariant>* v = nullptr;
  switch (role) {
  case kDisplayRole: v = &m_Display; break;
  case kEditRole: v = &m_Edit; break;
  case kCheckRole: v = &m_CheckState; break;
  case kUserRole: v = &m_User; break;
  default: return QVariant();
  }
  return column < 0 || column >= v->size() ? QVariant() : v->at(column);
}

bool QtVarnPlotItem::setData(int column, const QVariant& value, int role) {
  bool formatChanged = false;
  {
    QWriteLocker lock(&m_ColumnLock);
    if (column < 0 || column >= m_Edit.size())
      return false;
    switch (role) {
    case kDisplayRole:
      m_Display[column] = value;
      if (column == 1) {
        m_FilePath = value.toString();
        m_CachedInfo.setFile(m_FilePath);
      }
      formatChanged = column == 2;
      break;
    case kEditRole:
      m_Edit[column] = value;
      if (column == 12 && m_Virtual.load())
        m_MemorySize.store(value.toULongLong());
      break;
    case kCheckRole: m_CheckState[column] = value; break;
    case kUserRole: m_User[column] = value; break;
    default: break;
    }
  }
  if (formatChanged)
    updateFormat();
  return true;
}

void QtVarnPlotItem::updateFormat() {
  const int index = zynplot::SampleFormatIndex(data(2, kDisplayRole).toString());
  m_FormatIndex.store(index < 0 ? zynplot::kFormatInt16 : static_cast<unsigned>(index));
}

QFileInfo QtVarnPlotItem::liveFileInfo() const {
  QString path;
  {
    QReadLocker lock(&m_ColumnLock);
    path = m_FilePath;
  }
  QFileInfo info(path);
  info.setCaching(false);
  return info;
}

QFileInfo QtVarnPlotItem::cachedFileInfo() const {
  QReadLocker lock(&m_ColumnLock);
  return m_CachedInfo;
}

void QtVarnPlotItem::setPendingParameters(const QString& text) {
  QWriteLocker lock(&m_ParameterLock);
  m_PendingParameters = text;
}

QString QtVarnPlotItem::takePendingParameters() {
  QWriteLocker lock(&m_ParameterLock);
  QString text;
  text.swap(m_PendingParameters);
  return text;
}

quint64 QtVarnPlotItem::newDataReadWorkId(quint64 counter) {
  QWriteLocker lock(&m_WorkIdLock);
  m_WorkId = m_WorkIdBase + counter;
  return m_WorkId;
}

void QtVarnPlotItem::setDataReadWorkId(quint64 id) {
  QWriteLocker lock(&m_WorkIdLock);
  m_WorkId = id;
}

quint64 QtVarnPlotItem::dataReadWorkId() const {
  QReadLocker lock(&m_WorkIdLock);
  return m_WorkId;
}

int QtVarnPlotItem::advanceDataSlot(int sampleBytes) {
  m_DataSlot = (m_DataSlot + 1) % kSlots;
  m_SlotSampleBytes[m_DataSlot] = sampleBytes > 0 ? sampleBytes : zynplot::SampleFormatBytes(format());
  return m_DataSlot;
}

void QtVarnPlotItem::computeSlotStatisticsFor(const QString& formatName) {
  const int index = zynplot::SampleFormatIndex(formatName);
  zynplot::VisitSampleType(index < 0 ? static_cast<int>(zynplot::kFormatInt16) : index, [this](auto tag) {
    using T = decltype(tag);
    computeSlotStatistics(static_cast<const T*>(slotDataPointer()));
  });
}

void QtVarnPlotItem::publishDataSlot() {
  QWriteLocker lock(&m_DataLock);
  const int s = m_DataSlot;
  m_PubSamples = m_SlotPointer[s];
  m_PubMaxHold = m_MaxHoldBuffers[s].data();
  m_PubMinHold = m_MinHoldBuffers[s].data();
  m_PubCount = m_SlotCount[s] < 0 ? 0 : static_cast<quint64>(m_SlotCount[s]);
  m_PubBytes = m_PubCount * static_cast<quint64>(m_SlotSampleBytes[s]);
  m_PubRect = m_SlotRect[s];
  m_PubMax = m_SlotMax[s];
  m_PubMin = m_SlotMin[s];
}

int QtVarnPlotItem::advanceDspSlot() {
  m_DspSlot = (m_DspSlot + 1) % kSlots;
  return m_DspSlot;
}

void QtVarnPlotItem::setDspSlotStatistics(const QRectF& rect, const QPointF& maxPoint, const QPointF& minPoint) {
  m_DspRect[m_DspSlot] = rect;
  m_DspMax[m_DspSlot] = maxPoint;
  m_DspMin[m_DspSlot] = minPoint;
}

void QtVarnPlotItem::publishDspSlot() {
  QWriteLocker lock(&m_DspLock);
  const int d = m_DspSlot;
  m_PubDsp = static_cast<double*>(m_DspPointer[d]);
  m_PubDspCount = m_DspCount[d];
  m_PubFftLength = m_DspFftLength[d];
  m_PubDspRect = m_DspRect[d];
  m_PubDspMax = m_DspMax[d];
  m_PubDspMin = m_DspMin[d];
}

void* QtVarnPlotItem::dataPointer() const {
  QReadLocker lock(&m_DataLock);
  return m_PubSamples;
}

quint64 QtVarnPlotItem::publishedCountLocked(unsigned format) const {
  const int bytes = zynplot::SampleFormatBytes(format);
  return bytes > 0 ? qMin(m_PubCount, m_PubBytes / static_cast<quint64>(bytes)) : 0;
}

quint64 QtVarnPlotItem::sampleCount() const {
  QReadLocker lock(&m_DataLock);
  return publishedCountLocked(m_FormatIndex.load());
}

QRectF QtVarnPlotItem::boundingRect() const {
  QReadLocker lock(&m_DataLock);
  return m_PubRect;
}

void QtVarnPlotItem::getDataInfo(void** samples, void** maxHold, void** minHold, quint64* count, QRectF* rect,
                                 QPointF* maxPoint, QPointF* minPoint, unsigned* format) const {
  QReadLocker lock(&m_DataLock);
  const unsigned formatNow = m_FormatIndex.load();
  if (format)
    *format = formatNow;
  if (samples)
    *samples = m_PubSamples;
  if (maxHold)
    *maxHold = m_MaxHold.load() ? m_PubMaxHold : nullptr;
  if (minHold)
    *minHold = m_MinHold.load() ? m_PubMinHold : nullptr;
  if (count)
    *count = publishedCountLocked(formatNow);
  if (rect)
    *rect = m_PubRect;
  if (maxPoint)
    *maxPoint = m_PubMax;
  if (minPoint)
    *minPoint = m_PubMin;
}

double* QtVarnPlotItem::dspResultPointer() const {
  QReadLocker lock(&m_DspLock);
  return m_PubDsp;
}

qint64 QtVarnPlotItem::dspSampleCount() const {
  QReadLocker lock(&m_DspLock);
  return m_PubDspCount;
}

qint64 QtVarnPlotItem::dspFftLength() const {
  QReadLocker lock(&m_DspLock);
  return m_PubFftLength;
}

QRectF QtVarnPlotItem::dspBoundingRect() const {
  QReadLocker lock(&m_DspLock);
  return m_PubDspRect;
}

void QtVarnPlotItem::getDspResultInfo(double** result, qint64* count, qint64* fftLength, QRectF* rect,
                                      QPointF* maxPoint, QPointF* minPoint) const {
  QReadLocker lock(&m_DspLock);
  if (result)
    *result = m_PubDsp;
  if (count)
    *count = m_PubDspCount;
  if (fftLength)
    *fftLength = m_PubFftLength;
  if (rect)
    *rect = m_PubDspRect;
  if (maxPoint)
    *maxPoint = m_PubDspMax;
  if (minPoint)
    *minPoint = m_PubDspMin;
}

qint64 QtVarnPlotItem::totalSampleCount() const {
  const qint64 total = m_TotalSamples.load();
  return total < 1 ? 1 : total;
}

void QtVarnPlotItem::setColor(const QString& name) {
  QColor colour;
  colour.setNamedColor(name);
  m_Swatch.fill(colour);
  m_ColorName = name;
  m_Icon = QIcon(m_Swatch);
}

QIcon QtVarnPlotItem::icon() {
  if (m_ReplotCountdown > 0) {
    --m_ReplotCountdown;
    return QIcon(QStringLiteral("://Images/ReplotFile.png"));
  }
  return m_Icon;
}

void QtVarnPlotItem::setPlotProgress(const double& plotted, const double& fraction) {
  const double size = static_cast<double>(m_SourceSize.load());
  const double offset = static_cast<double>(m_LastByteOffset.load());
  // An empty source has nothing left of an offset: the share is the fraction.
  const double p = size > 0.0 ? (size - offset) / size * fraction : fraction;
  const QString text = QStringLiteral("%3%  [%1/%2]")
                           .arg(static_cast<quint64>(plotted < 0.0 ? 0.0 : plotted))
                           .arg(totalSampleCount())
                           .arg(p * 100.0, 0, 'f', 2);
  QRect cell;
  {
    QMutexLocker lock(&m_PresentationLock);
    m_PlottedFraction = fraction;
    m_ProgressText = text;
    cell = m_CellRect;
  }
  updateSpanGeometry(cell);
}

QString QtVarnPlotItem::progressText() const {
  QMutexLocker lock(&m_PresentationLock);
  return m_ProgressText;
}

double QtVarnPlotItem::plottedFraction() const {
  QMutexLocker lock(&m_PresentationLock);
  return m_PlottedFraction;
}

void QtVarnPlotItem::updateSpanGeometry(const QRect& cell) {
  // Columns first: the column lock and the presentation lock are never held
  // together.
  const double total = static_cast<double>(totalSampleCount());
  double start = data(5, kEditRole).toDouble();
  const double end = qMin(total, start + data(6, kEditRole).toDouble());
  if (data(5, kCheckRole).toInt() == Qt::Checked)
    start = qMax(0.0, total - end);
  const double byteOffset = data(4, kEditRole).toDouble();
  spanGeometryLocked(cell, total, start, byteOffset, static_cast<double>(m_SourceSize.load()));
}

void QtVarnPlotItem::spanGeometryLocked(const QRect& cell, double total, double start, double byteOffset,
                                        double sourceSize) {
  QMutexLocker lock(&m_PresentationLock);
  m_CellRect = cell;
  QRect groove = cell;
  groove.setRight(groove.right() - 1);
  groove.setBottom(groove.bottom() - 1);
  m_GrooveRect = groove;
  QRect span = groove;
  span.setTop(groove.top() + 1);
  span.setBottom(groove.bottom() - 1);
  const int width = groove.right() - groove.left() + 1;
  // A source of size 0 has no offset to show.
  // An offset past the source's end takes the whole cell, not more.
  m_ByteOffsetPixels = sourceSize > 0.0 ? qBound(0.0, byteOffset / sourceSize, 1.0) * width : 0.0;
  const int n = qRound(width - m_ByteOffsetPixels);
  const double left = span.left() + m_ByteOffsetPixels + (total > 0.0 ? qBound(0.0, start / total, 1.0) : 0.0) * n;
  span.setLeft(static_cast<int>(left));
  span.setRight(span.left() + static_cast<int>(std::floor(n * m_PlottedFraction)) - 1);
  if (!groove.contains(span))
    span = QRect(QPoint(0, 0), QPoint(-1, -1));
  m_SpanRect = span;
}

void QtVarnPlotItem::updateSpanGeometryIfMoved(const QRect& cell) {
  QRect stored;
  {
    QMutexLocker lock(&m_PresentationLock);
    stored = m_CellRect;
  }
  if (cell != stored)
    updateSpanGeometry(cell);
}

QRect QtVarnPlotItem::grooveRect() const {
  QMutexLocker lock(&m_PresentationLock);
  return m_GrooveRect;
}

QRect QtVarnPlotItem::spanRect() const {
  QMutexLocker lock(&m_PresentationLock);
  return m_SpanRect;
}

double QtVarnPlotItem::byteOffsetPixels() const {
  QMutexLocker lock(&m_PresentationLock);
  return m_ByteOffsetPixels;
}

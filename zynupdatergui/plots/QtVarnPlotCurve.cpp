/*
 * Binds an item's sample array to a typed level-of-detail series and turns the index lists of that
 * series into what is drawn. setPlotItem picks the array and its element type, and later typed
 * work finds that type again through m_Format. updateLodData has the series build a list and then
 * reduces it per pixel column, publishLodData brings the reduction forward together with its list,
 * and drawSeries paints from it. The highlight and persistence images are painted off screen from
 * the latest list, each under its own lock. A highlight request is recognised by its series
 * pointer and work id, and a change of either makes it stale.
 */
#include "QtVarnPlotCurve.h"

#include "QtVarnPixels.h"
#include "QtVarnSampleTypes.h"

#include <plot/PlotGlobals.h>
#include <plot/QtVarnPlotItem.h>

#include <QPainter>
#include <qwt_painter.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace {
// The plot title that selects the item's samples in setPlotItem; any other title selects the DSP
// result.
const QString kSignal = QStringLiteral("Signal");

// Colours repeat once the list is used up: with 10 names, index 12 takes entry 2. The index must
// not be negative and the list must not be empty, as its size is the divisor.
QColor CurveColour(int index) {
  const QStringList& names = CurveColourList();
  QColor c;
  c.setNamedColor(names.at(index % names.size()));
  return c;
}
} // namespace

// The work id counts up from the object's address instead of zero, so two live curves start from
// different ids. Without load the curve has no series yet, which is why the methods below test
// m_Series for null.
QtVarnPlotCurve::QtVarnPlotCurve(const QString& plotTitle, const int& curveIndex, QtVarnPlotItem* item,
                                 const bool& load)
    : QwtPlotCurve(QString()), m_CurveIndex(curveIndex), m_PlotTitle(plotTitle),
      m_CurveWorkId(static_cast<quint64>(reinterpret_cast<uintptr_t>(this))) {
  if (load)
    setPlotItem(item);
}

// Only the symbol copy is deleted here. The series belongs to the Qwt store it was handed to by
// setData, and the symbol given to setSymbol belongs to the Qwt base.
QtVarnPlotCurve::~QtVarnPlotCurve() { delete m_SymbolCopy; }

// A null item leaves the old binding untouched, and returns before the render lock is taken. From
// stopRendering to resumeRendering that lock is held, so an early return added in between would
// leave it locked.
void QtVarnPlotCurve::setPlotItem(QtVarnPlotItem* item) {
  if (item == nullptr)
    return;
  stopRendering();
  QtVarnSeriesDataBase* made = nullptr;
  QPointF maxPoint, minPoint;
  if (m_PlotTitle == kSignal) {
    void* samples = nullptr;
    unsigned format = 0;
    item->getDataInfo(&samples, nullptr, nullptr, &m_NofSamples, &m_BoundingRect, &maxPoint, &minPoint, &format);
    m_Format = static_cast<int>(format);
    m_DataPointer = samples;
    // The callback runs only for a known format index; for any other one made stays null and the
    // fallback below supplies an empty series.
    zynplots::WithSampleType(m_Format, [&](auto tag) {
      using T = typename decltype(tag)::type;
      const T* typed = static_cast<const T*>(m_DataPointer);
      made = new QtVarnSeriesData<T>(typed, m_NofSamples, m_BoundingRect);
    });
  } else {
    // Later casts derive the element type from this index, while the series built below holds
    // double, so the two must agree.
    m_Format = 5;
    double* result = nullptr;
    qint64 count = 0, step = 0;
    item->getDspResultInfo(&result, &count, &step, &m_BoundingRect, &maxPoint, &minPoint);
    m_DataPointer = result;
    // Negative counts are cut to zero before the unsigned conversion, which would turn -1 into
    // 18446744073709551615 and defeat the bounds check in sampleAt.
    m_NofSamples = count > 0 ? static_cast<quint64>(count) : 0;
    m_DspXStep = step > 0 ? static_cast<quint64>(step) : 0;
    const double* typed = result;
    made = new QtVarnSeriesData<double>(typed, m_NofSamples, m_BoundingRect);
  }
  if (made == nullptr) { // a format index above 10: nothing to draw
    m_NofSamples = 0;
    m_DataPointer = nullptr;
    const double* none = nullptr;
    made = new QtVarnSeriesData<double>(none, m_NofSamples, QRectF());
  }
  {
    QMutexLocker lock(&m_ValuesLock);
    m_MaxPoint = maxPoint;
    m_MinPoint = minPoint;
  }
  // Settled here, in the GUI thread, before any worker reads it.
  made->boundingRect();
  {
    QMutexLocker lock(&m_DrawnLock); // the old series' lists go with it
    m_DrawnBack = Drawn();
    m_DrawnFront = Drawn();
  }
  {
    // The pointers change where a starting weed pass compares them.
    QWriteLocker lock(&m_CurveWorkIdLock);
    m_Series = made;
    m_SeriesData = made;
    // The store deletes the previous series here, so both raw pointers have to move to the new one
    // within the same locked step.
    setData(made);
  }
  const QFileInfo info = item->cachedFileInfo();
  setCurveTitle(info.exists() ? info.fileName() : QStringLiteral("File Not Found!"));
  m_Highlighted.store(false);
  m_PlotItem = item;
  resumeRendering();
}

// The number shown is one above the index: index 0 and "a.bin" give "1. a.bin". The name is filled
// in last, so a "%1" inside a file name stays as text.
void QtVarnPlotCurve::setCurveTitle(const QString& name) {
  setTitle(QStringLiteral("%1. %2").arg(m_CurveIndex + 1).arg(name));
}

// Keeps a copy for the persistence painting and passes the rect on to the series. The values lock
// is released first, so it is not held while the series does its own work.
void QtVarnPlotCurve::setRectOfInterest(const QRectF& rect) {
  {
    QMutexLocker lock(&m_ValuesLock);
    m_RectOfInterest = rect;
  }
  if (m_Series != nullptr)
    m_Series->setRectOfInterest(rect);
}

QRectF QtVarnPlotCurve::rectOfInterest() const {
  QMutexLocker lock(&m_ValuesLock);
  return m_RectOfInterest;
}

// The colour is mirrored in m_PenColour, because the persistence painting runs outside the GUI
// thread and takes it under the values lock instead of reading the Qwt pen.
void QtVarnPlotCurve::setPen(const QColor& color, qreal width, Qt::PenStyle style) {
  QwtPlotCurve::setPen(color, width, style);
  QMutexLocker lock(&m_ValuesLock);
  m_PenColour = color;
}
void QtVarnPlotCurve::setPen(const QPen& pen) {
  QwtPlotCurve::setPen(pen);
  QMutexLocker lock(&m_ValuesLock);
  m_PenColour = pen.color();
}

QColor QtVarnPlotCurve::penColour() const {
  QMutexLocker lock(&m_ValuesLock);
  return m_PenColour;
}

// Returns with the render lock held for writing, so each call needs a resumeRendering after it.
// The flag is raised before the lock is requested, since that request blocks until the present
// holders let go.
void QtVarnPlotCurve::stopRendering() {
  m_RenderStop.store(true);
  m_ProfileRenderLock.lockForWrite();
}

void QtVarnPlotCurve::resumeRendering() {
  m_ProfileRenderLock.unlock();
  m_RenderStop.store(false);
}

// A render copies the symbol at its claim, under the values lock, and is
// not stopped: a resize gives every curve a new one, and a render stopped
// then would leave the profiles unpainted until the next replot.
void QtVarnPlotCurve::setSymbol(QwtSymbol* symbol) {
  QwtPlotCurve::setSymbol(symbol);
  // The Qwt base owns the symbol passed in and may delete it at the next change, so readers in
  // other threads get a copy of their own. It carries style, brush, pen and size and nothing else
  // of the symbol.
  QwtSymbol* copy = nullptr;
  if (symbol != nullptr)
    copy = new QwtSymbol(symbol->style(), symbol->brush(), symbol->pen(), symbol->size());
  {
    QMutexLocker lock(&m_ValuesLock);
    delete m_SymbolCopy;
    m_SymbolCopy = copy;
  }
}

QwtSymbol::Style QtVarnPlotCurve::symbolStyle() const {
  QMutexLocker lock(&m_ValuesLock);
  return m_SymbolCopy != nullptr ? m_SymbolCopy->style() : QwtSymbol::NoSymbol;
}

// Without a symbol the size is invalid, with a width of -1, so callers test symbolStyle first.
QSize QtVarnPlotCurve::symbolSize() const {
  QMutexLocker lock(&m_ValuesLock);
  return m_SymbolCopy != nullptr ? m_SymbolCopy->size() : QSize();
}

QPointF QtVarnPlotCurve::maxPoint() const {
  QMutexLocker lock(&m_ValuesLock);
  return m_MaxPoint;
}

QPointF QtVarnPlotCurve::minPoint() const {
  QMutexLocker lock(&m_ValuesLock);
  return m_MinPoint;
}

const void* QtVarnPlotCurve::seriesData() const {
  QReadLocker lock(&m_CurveWorkIdLock);
  return m_SeriesData;
}

// The x value is the index itself: sample 3 holding 7 gives (3, 7). An unknown format also ends in
// (-1, -1), whose x no real sample can have. No lock is taken, so the binding must not change
// during the call.
QPointF QtVarnPlotCurve::sampleAt(quint64 index) const {
  if (index >= m_NofSamples || m_DataPointer == nullptr)
    return QPointF(-1, -1);
  QPointF p(-1, -1);
  zynplots::WithSampleType(m_Format, [&](auto tag) {
    using T = typename decltype(tag)::type;
    p = QPointF(static_cast<double>(index), QtVarnSampleValue(static_cast<const T*>(m_DataPointer)[index]));
  });
  return p;
}

// Defines a setter and getter pair under the values lock. The decay turns const QString& into
// QString, so the getter returns a copy made while the lock is held and not a reference that
// outlives it.
#define ZYN_CURVE_VALUE(Type, Set, Get, Member)                                                                       \
  void QtVarnPlotCurve::Set(Type v) {                                                                                 \
    QMutexLocker lock(&m_ValuesLock);                                                                                 \
    Member = v;                                                                                                       \
  }                                                                                                                   \
  std::decay_t<Type> QtVarnPlotCurve::Get() const {                                                                   \
    QMutexLocker lock(&m_ValuesLock);                                                                                 \
    return Member;                                                                                                    \
  }
ZYN_CURVE_VALUE(double, setXScale, xScale, m_XScale)
ZYN_CURVE_VALUE(double, setYScale, yScale, m_YScale)
ZYN_CURVE_VALUE(const QString&, setXUnit, xUnit, m_XUnit)
ZYN_CURVE_VALUE(const QString&, setYUnit, yUnit, m_YUnit)
#undef ZYN_CURVE_VALUE

void QtVarnPlotCurve::clearHighlightPixmap() {
  QWriteLocker lock(&m_HighlightLock);
  m_HighlightPixmap = QImage();
}

// The returned image shares its pixels until one side is painted on; a later pass then detaches,
// so the caller's copy does not change under it.
QImage QtVarnPlotCurve::highlightImage() const {
  QReadLocker lock(&m_HighlightLock);
  return m_HighlightPixmap;
}

QVector<QPointF> QtVarnPlotCurve::lodWeedPoints() const { return m_LodWeedPoints; }

bool QtVarnPlotCurve::buildLodWeedData(const void* seriesDataPointer, quint64 curveWorkId, const QwtScaleMap& xMap,
                                       const QwtScaleMap& yMap, const QSize& canvasSize) {
  // The abort flag is cleared before the id is checked, and cancelLodWeed advances the id before
  // it raises the flag. A cancel that comes before the check therefore makes the id stale, and one
  // that comes after it leaves the flag raised for the loops below.
  m_AbortLodWeed.store(false);
  m_LodWeedIdle.store(false);
  {
    // Comparing and advancing under one write lock lets a request be claimed once: a request with
    // id 41 moves the counter to 42, and a second one with 41 is refused.
    QWriteLocker lock(&m_CurveWorkIdLock);
    if (seriesDataPointer != m_SeriesData || curveWorkId != m_CurveWorkId) {
      lock.unlock();
      m_AbortLodWeed.store(true);
      m_LodWeedIdle.store(true);
      return false;
    }
    ++m_CurveWorkId;
  }
  const auto pixel = [&](quint64 index) {
    const QPointF s = sampleAt(index);
    return ToPixelOrFar(QPointF(xMap.transform(s.x()), yMap.transform(s.y())));
  };
  QReadWriteLock* seriesLock = lodLock();
  if (seriesLock != nullptr)
    seriesLock->lockForRead();
  // The series lock is held from here until the last index is read, because the list is fetched by
  // the call that does not lock for itself.
  m_LodWeedPoints.clear();
  const QtVarnLodList list = m_Series != nullptr ? m_Series->latestLodIndicesUnlocked() : QtVarnLodList();
  if (list && !list->empty()) {
    const size_t n = list->size();
    QPoint first = pixel((*list)[0]);
    int column = first.x(), lo = first.y(), hi = first.y();
    for (size_t k = 1; k < n; ++k) {
      if (m_AbortLodWeed.load()) {
        {
          QWriteLocker lock(&m_HighlightLock);
          m_HighlightPixmap = QImage();
        }
        seriesLock->unlock();
        m_LodWeedIdle.store(true);
        return false;
      }
      const QPoint p = pixel((*list)[k]);
      // The last index falls through even in the same column, so the final column is written out
      // too. Pixels (10,5), (10,2), (10,9), (11,4), (11,4) become (10,2), (10,9), (11,4): a column
      // gives its lowest and highest y, or one point when they are equal.
      if (p.x() == column && k < n - 1) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
        continue;
      }
      if (lo != hi)
        m_LodWeedPoints.append(QPointF(column, lo));
      m_LodWeedPoints.append(QPointF(column, hi));
      // The last point is added by itself unless the point just appended is the same pixel, so the
      // line ends where the data ends.
      if (k == n - 1 && (p.y() != hi || p.x() != column))
        m_LodWeedPoints.append(QPointF(p));
      column = p.x();
      lo = hi = p.y();
    }
  }
  if (seriesLock != nullptr)
    seriesLock->unlock();

  const int count = m_LodWeedPoints.size();
  if (count >= 1 && canvasSize.width() >= 1 && canvasSize.height() >= 1) {
    QWriteLocker lock(&m_HighlightLock);
    m_HighlightPixmap = QImage(canvasSize, QImage::Format_ARGB32_Premultiplied);
    m_HighlightPixmap.fill(Qt::transparent);
    QPainter painter(&m_HighlightPixmap);
    // The halo is translucent and its segments overlap at the joints. In this mode a pixel painted
    // twice keeps the alpha of 90, where painting source over destination would raise it to about
    // 148 and show the joints as darker spots.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationAtop);
    const auto segments = [&]() {
      for (int k = 0; k + 1 < count && !m_AbortLodWeed.load(); ++k)
        painter.drawLine(m_LodWeedPoints.at(k), m_LodWeedPoints.at(k + 1));
    };
    QColor halo = pen().color();
    halo.setAlpha(90);
    painter.setPen(QPen(QBrush(halo), 10, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    segments();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(QBrush(QColor(QStringLiteral("Black"))), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    segments();
    if (symbolStyle() != QwtSymbol::NoSymbol) {
      painter.setBrush(QBrush(QColor(QStringLiteral("Dimgray"))));
      const double w = symbolSize().width();
      for (int k = 0; k < count && !m_AbortLodWeed.load(); ++k) {
        const QPointF& p = m_LodWeedPoints.at(k);
        painter.drawEllipse(QRectF(p.x() - w / 2, p.y() - w / 2, w, w));
      }
    }
    // The painter must be finished before the image it paints on can be replaced. An aborted pass
    // then drops its half-drawn image.
    painter.end();
    if (m_AbortLodWeed.load())
      m_HighlightPixmap = QImage();
  }
  // Idle is reported after the highlight lock is released, so whoever waits for it finds the image
  // complete or dropped.
  m_LodWeedIdle.store(true);
  return !m_AbortLodWeed.load();
}

quint64 QtVarnPlotCurve::curveWorkId() const {
  QReadLocker lock(&m_CurveWorkIdLock);
  return m_CurveWorkId;
}

quint64 QtVarnPlotCurve::nextCurveWorkId() {
  QWriteLocker lock(&m_CurveWorkIdLock);
  return ++m_CurveWorkId;
}

// Advancing the id refuses requests still waiting, and the flag ends a pass already running. The
// order matters to the start of buildLodWeedData.
void QtVarnPlotCurve::cancelLodWeed() {
  {
    QWriteLocker lock(&m_CurveWorkIdLock);
    ++m_CurveWorkId;
  }
  m_AbortLodWeed.store(true);
}

QReadWriteLock* QtVarnPlotCurve::lodLock() const { return m_Series != nullptr ? &m_Series->lodLock() : nullptr; }

quint64 QtVarnPlotCurve::lodWorkId() const { return m_Series != nullptr ? m_Series->lodWorkId() : 0; }

void QtVarnPlotCurve::setLodWorkId(quint64 replotWorkId) {
  {
    QWriteLocker lock(&m_ProfileWorkIdLock);
    m_ProfileWorkId = replotWorkId;
  }
  if (m_Series != nullptr)
    m_Series->setLodWorkId(replotWorkId);
}

quint64 QtVarnPlotCurve::cancelLodWork() {
  if (m_Series == nullptr)
    return 0;
  m_Series->cancelLod();
  return m_Series->lodWorkId();
}

// A curve without a series counts as idle but not as valid: there is no build to wait for and no
// list to use.
bool QtVarnPlotCurve::isLodIdle() const { return m_Series == nullptr || m_Series->isLodIdle(); }
bool QtVarnPlotCurve::isLodValid() const { return m_Series != nullptr && m_Series->isLodValid(); }

// True without a series, as nothing is left to publish, so a caller that repeats the call until it
// succeeds can stop.
bool QtVarnPlotCurve::publishLodData() {
  if (m_Series == nullptr)
    return true;
  if (!m_Series->publishLodData())
    return false;
  QMutexLocker lock(&m_DrawnLock);
  // The reduction comes forward only if it was made from the list now published. Otherwise the
  // front is emptied, and paints go back to the list itself instead of showing indices of another
  // build.
  m_DrawnFront = m_DrawnBack.source.get() == m_Series->frontLodList() ? m_DrawnBack : Drawn();
  return true;
}

namespace {
// Below this many listed points per canvas column the list is drawn as it is.
constexpr size_t kReduceFactor = 8;
} // namespace

// Runs after a successful build and keeps at most four indices per pixel column. On a canvas 1000
// wide, a list of up to 8000 indices is left as it is and a longer one shrinks to about 4000.
template <typename T> void QtVarnPlotCurve::reduceForDrawing() {
  QtVarnCanvasView view;
  {
    QMutexLocker lock(&m_ValuesLock);
    view = m_CanvasView;
  }
  Drawn drawn;
  const T* S = static_cast<const T*>(m_DataPointer);
  QReadWriteLock& seriesLock = m_Series->lodLock();
  seriesLock.lockForRead();
  const QtVarnLodList list = m_Series->backLodListUnlocked();
  const int width = view.size.width();
  if (list && S != nullptr && width >= 1 && list->size() > kReduceFactor * size_t(width)) {
    auto out = std::make_shared<QtVarnLodIndices>();
    out->reserve(4 * size_t(width) + 4);
    const size_t n = list->size();
    // Columns as a paint rounds the points to them; an index past the
    // samples ends the list.
    auto columnOf = [&](quint64 i) { return std::floor(view.xMap.transform(double(i)) + 0.5); };
    size_t k = 0;
    bool aborted = false;
    while (k < n && !aborted) {
      // One turn handles one column: the inner loop runs on while indices fall into the same
      // column, and k then jumps to the first index of the next. This relies on the list being in
      // ascending order.
      const quint64 first = (*list)[k];
      if (first >= m_NofSamples)
        break;
      const double column = columnOf(first);
      quint64 lo = first, hi = first, last = first;
      size_t j = k + 1;
      for (; j < n; ++j) {
        const quint64 i = (*list)[j];
        if (i >= m_NofSamples || columnOf(i) != column)
          break;
        // NaNs compare false and are never a column's extreme.
        if (S[i] < S[lo])
          lo = i;
        if (S[i] > S[hi])
          hi = i;
        last = i;
        // The abort is polled only when j is a multiple of the block size, to keep the loop cheap.
        // The mask works only for a block size that is a power of two.
        if ((j & (QtVarnSeriesDataBase::kAbortBlock - 1)) == 0 && m_Series->lodAborted()) {
          aborted = true;
          break;
        }
      }
      // Sorted by index, so the line visits the extremes in the order of the samples. Indices 20
      // to 24 with values 5, 9, 1, 4, 3 give 20, 21, 22, 24. The strict comparison below drops
      // repeats, so a column with one index gives one pick.
      quint64 picks[4] = {first, std::min(lo, hi), std::max(lo, hi), last};
      for (quint64 p : picks)
        if (out->empty() || out->back() < p)
          out->push_back(p);
      k = j;
    }
    if (!aborted) {
      drawn.indices = std::move(out);
      drawn.source = list;
    }
  }
  seriesLock.unlock();
  // Stored even when empty, after an abort or for a short list, so a reduction of an earlier build
  // does not stay behind. The series lock is already released, so the two locks are not held
  // together.
  QMutexLocker lock(&m_DrawnLock);
  m_DrawnBack = std::move(drawn);
}

// A reduction is handed out through keep, which holds it after the drawn lock is released. When
// the published list itself is returned keep stays empty, and only the caller's curve lock
// preserves the list.
const QtVarnLodIndices* QtVarnPlotCurve::drawnListLocked(QtVarnLodList& keep) const {
  if (m_Series == nullptr)
    return nullptr;
  {
    QMutexLocker lock(&m_DrawnLock);
    if (m_DrawnFront.indices && m_DrawnFront.source.get() == m_Series->frontLodList())
      keep = m_DrawnFront.indices;
  }
  return keep ? keep.get() : m_Series->frontLodList();
}

QtVarnLodIndices QtVarnPlotCurve::drawnIndices() const {
  QMutexLocker lock(&m_DrawnLock);
  if (m_DrawnFront.indices && m_Series != nullptr && m_DrawnFront.source.get() == m_Series->frontLodList())
    return *m_DrawnFront.indices;
  return QtVarnLodIndices();
}

void QtVarnPlotCurve::drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                 const QRectF& canvasRect, int from, int to) const {
  // Holding the shared list for the whole paint keeps it alive should the front reduction be
  // replaced meanwhile.
  QtVarnLodList drawn;
  {
    QMutexLocker lock(&m_DrawnLock);
    if (m_DrawnFront.indices && m_Series != nullptr && m_DrawnFront.source.get() == m_Series->frontLodList())
      drawn = m_DrawnFront.indices;
  }
  const bool plain = style() == QwtPlotCurve::Lines || style() == QwtPlotCurve::NoCurve;
  // With empty bins the short published list is drawn here too: Qwt would
  // draw them off the scale. It is never one a build writes.
  const QtVarnLodIndices* list = drawn ? drawn.get()
                                 : std::isfinite(levelFloor()) && m_Series != nullptr ? m_Series->frontLodList()
                                                                                      : nullptr;
  // The list spans the whole series, so a partial range goes to Qwt, as do styles other than lines
  // or none. With 100 samples, to = 99 or a negative value means the whole curve, and to = 98 a
  // part.
  if (list == nullptr || !plain || from != 0 || (to >= 0 && size_t(to) + 1 < m_Series->size())) {
    QwtPlotCurve::drawSeries(painter, xMap, yMap, canvasRect, from, to);
    return;
  }
  // Rounded to pixels as a paint of every point rounds them.
  const bool round = QwtPainter::roundingAlignment(painter) && !testRenderHint(QwtPlotItem::RenderAntialiased);
  QPolygonF points;
  points.reserve(int(list->size()));
  // An empty bin lies thousands of dB below what the scale spans: it is
  // drawn on the scale's bottom, where it stays in sight.
  const double floor = levelFloor();
  for (quint64 i : *list) {
    const QPointF s = sampleAt(i);
    // With a floor of -1000 and a scale from -120 to 0, a value of -1000 is drawn at -120. A value
    // of -130 lies above the floor and is mapped unchanged, below the visible scale.
    const double x = xMap.transform(s.x()), y = yMap.transform(drawnLevel(s.y(), floor, yMap));
    points.append(round ? QPointF(qRound(x), qRound(y)) : QPointF(x, y));
  }
  if (points.isEmpty())
    return;
  painter->save();
  if (style() == QwtPlotCurve::Lines) {
    painter->setPen(pen());
    painter->setRenderHint(QPainter::Antialiasing, testRenderHint(QwtPlotItem::RenderAntialiased));
    QwtPainter::drawPolyline(painter, points);
  }
  // Symbols come after the line so that they lie on top of it. With the style for no curve they
  // are all that is painted.
  if (symbol() != nullptr && symbol()->style() != QwtSymbol::NoSymbol)
    symbol()->drawSymbols(painter, points);
  painter->restore();
}

QtVarnLodList QtVarnPlotCurve::latestLodIndices() const {
  return m_Series != nullptr ? m_Series->latestLodIndices() : QtVarnLodList();
}

bool QtVarnPlotCurve::updateLodData(const QRectF& rectOfInterest, quint64 replotWorkId) {
  if (m_Series == nullptr)
    return false;
  bool built = false;
  const bool known = zynplots::WithSampleType(m_Format, [&](auto tag) {
    using T = typename decltype(tag)::type;
    // The unchecked cast holds because setPlotItem creates the series with the type that m_Format
    // selects. The reduction runs only after a successful build, since it reads the back list that
    // build wrote.
    built = static_cast<QtVarnSeriesData<T>*>(m_Series)->updateLodData(rectOfInterest, this, replotWorkId);
    if (built)
      reduceForDrawing<T>();
  });
  return known && built;
}

void QtVarnPlotCurve::updatePovPixmap(const QwtSeriesData<QPointF>* series) {
  // A call on behalf of a series that has since been replaced is ignored, as its list does not
  // belong to the present samples.
  if (series != m_SeriesData)
    return;
  if (m_PovEnable.load()) {
    // An unknown format comes with a null data pointer, so the fallback type reads no samples; the
    // call merely renews the image when the rect or canvas size has changed.
    if (!zynplots::WithSampleType(m_Format, [&](auto tag) { paintPovPixmap<typename decltype(tag)::type>(); }))
      paintPovPixmap<short>();
    return;
  }
  QWriteLocker lock(&m_PovLock);
  m_PovPixmap = QImage();
  m_PovRect = QRectF(0, 0, 0, 0);
}


void QtVarnPlotCurve::updateMarkers(const QwtScaleMap& xMap, const QwtScaleMap& yMap) {
  QWriteLocker lock(&m_MarkerLock);
  // The marker images depend only on the curve index, which is constant, so they are painted once
  // and later calls just move the rects.
  if (m_MaxMarkerPixmap.isNull()) {
    const QColor colour = CurveColour(m_CurveIndex);
    const auto image = [&](QwtSymbol::Style style) {
      QwtSymbol symbol(style, QBrush(colour),
                       QPen(QBrush(QColor(QStringLiteral("Black"))), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin),
                       QSize(18, 18));
      const QRect r = symbol.boundingRect();
      QImage out(r.size(), QImage::Format_ARGB32_Premultiplied);
      out.fill(Qt::transparent);
      QPainter p(&out);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      symbol.drawSymbol(&p, QRectF(0, 0, r.width(), r.height()));
      return out;
    };
    m_MaxMarkerPixmap = image(QwtSymbol::DTriangle);
    m_MinMarkerPixmap = image(QwtSymbol::UTriangle);
  }
  const QPointF maxP = maxPoint(), minP = minPoint();
  const QPointF P(xMap.transform(maxP.x()), yMap.transform(maxP.y()));
  const QPointF Q(xMap.transform(minP.x()), yMap.transform(minP.y()));
  // The markers stand clear of their points, the maximum above and the minimum below. Without a
  // symbol, a maximum at pixel (100, 50) gets the corner (95, 38) and the opposite corner (106,
  // 49), just above the point. A symbol widens both marker and gap by its own size.
  int w = 11, h = 11;
  double gap = 7.0;
  if (symbolStyle() != QwtSymbol::NoSymbol) {
    const QSize s = symbolSize();
    w = s.width() + 11;
    h = s.height() + 11;
    gap = s.height() + 12;
  }
  const int dx = -(w / 2), dy = -(h / 2);
  const QPoint maxCorner = ToPixelOrFar(P - QPointF(0, gap)) + QPoint(dx, dy);
  const QPoint minCorner = ToPixelOrFar(Q + QPointF(0, gap)) + QPoint(dx, dy);
  m_MaxMarkerRect = QRect(maxCorner, maxCorner + QPoint(w, h));
  m_MinMarkerRect = QRect(minCorner, minCorner + QPoint(w, h));
}

QRect QtVarnPlotCurve::maxMarkerRect() const {
  QReadLocker lock(&m_MarkerLock);
  return m_MaxMarkerRect;
}

QRect QtVarnPlotCurve::minMarkerRect() const {
  QReadLocker lock(&m_MarkerLock);
  return m_MinMarkerRect;
}

void QtVarnPlotCurve::setProfileEnable(const bool& maxProfile, const bool& minProfile) {
  m_MaxProfileEnable.store(maxProfile);
  m_MinProfileEnable.store(minProfile);
}

void QtVarnPlotCurve::abortRendering(const quint64& workId) {
  // Raises the stored id but never lowers it: with 9 stored, a late call with 7 changes nothing. A
  // failed exchange reloads newest, so the loop ends once another thread has stored an equal or
  // higher id.
  quint64 newest = m_AbandonedWorkId.load();
  while (newest < workId && !m_AbandonedWorkId.compare_exchange_weak(newest, workId)) {
  }
  // After the id: a render that sees the flag sees the id.
  m_RenderAbort.exchange(true);
}

// With both profiles off no render will take the queued ids, so the queue is emptied instead of
// growing with each build.
void QtVarnPlotCurve::addProfileWorkId(const quint64& replotWorkId) {
  std::unique_lock<std::shared_mutex> lock(m_ProfileWorkIdsLock);
  if (m_MaxProfileEnable.load() || m_MinProfileEnable.load())
    m_ProfileWorkIds.append(replotWorkId);
  else
    m_ProfileWorkIds.clear();
  // After the append: a render that sees this id ended sees it queued.
  m_LastPassEnded.store(replotWorkId);
}

QVector<quint64> QtVarnPlotCurve::profileWorkIds() const {
  std::shared_lock<std::shared_mutex> lock(m_ProfileWorkIdsLock);
  return m_ProfileWorkIds;
}

void QtVarnPlotCurve::setCanvasView(const QtVarnCanvasView& view) {
  QMutexLocker lock(&m_ValuesLock);
  m_CanvasView = view;
}

// Called inside the build, which holds the list's lock: the newest list is
// read without it.
template <typename T> void QtVarnPlotCurve::paintPovPixmap() {
  QtVarnCanvasView view;
  QRectF rect;
  QwtSymbol::Style style = QwtSymbol::NoSymbol;
  QBrush brush;
  QPen pen;
  QSize size;
  QColor line;
  {
    // Everything that the GUI thread can change is copied in one locked step, so the image is
    // painted from a single state and the lock is not held during the painting.
    QMutexLocker lock(&m_ValuesLock);
    view = m_CanvasView;
    rect = m_RectOfInterest;
    if (m_SymbolCopy != nullptr) {
      style = m_SymbolCopy->style();
      brush = m_SymbolCopy->brush();
      pen = m_SymbolCopy->pen();
      size = m_SymbolCopy->size();
    }
    line = m_PenColour;
  }
  if (view.size.width() < 1 || view.size.height() < 1)
    return;
  QWriteLocker lock(&m_PovLock);
  // With the same rect and canvas size the old image is kept and painted over, which is how
  // successive builds pile up. A new rect or size starts from a transparent image.
  if (rect != m_PovRect || m_PovPixmap.size() != view.size) {
    m_PovPixmap = QImage(view.size, QImage::Format_ARGB32_Premultiplied);
    m_PovPixmap.fill(Qt::transparent);
  }
  // A low alpha lets repeated hits stand out: a pixel at 30 reaches about 56 when it is painted a
  // second time. Symbols use 190 and are strong from the first build on.
  const int alpha = style == QwtSymbol::NoSymbol ? 30 : 190;
  QColor b = brush.color(), p = pen.color();
  b.setAlpha(alpha);
  p.setAlpha(alpha);
  line.setAlpha(alpha);
  brush.setColor(b);
  pen.setColor(p);
  QwtSymbol symbol(style, brush, pen, size);
  QVector<QPoint> points;
  const T* S = static_cast<const T*>(m_DataPointer);
  const QtVarnLodList list = m_Series != nullptr ? m_Series->latestLodIndicesUnlocked() : QtVarnLodList();
  if (list && S != nullptr) {
    points.reserve(int(std::min<size_t>(list->size(), size_t(INT_MAX / 2))));
    for (size_t k = 0; k < list->size() && points.size() < INT_MAX / 2; ++k) {
      const quint64 i = (*list)[k];
      if (i >= m_NofSamples)
        break;
      QPoint at;
      // A point that cannot be given as a pixel is left out, and the line then joins its
      // neighbours directly.
      if (ToPixel(QPointF(view.xMap.transform(double(i)), view.yMap.transform(QtVarnSampleValue(S[i]))), at))
        points.append(at);
    }
  }
  {
    QPainter painter(&m_PovPixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(QBrush(line, Qt::SolidPattern), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    for (int k = 1; k < points.size(); ++k) {
      const QLineF segment(points.at(k - 1), points.at(k));
      painter.drawLines(&segment, 1);
    }
    if (style != QwtSymbol::NoSymbol)
      for (const QPoint& at : qAsConst(points))
        symbol.drawSymbols(&painter, QPolygonF(QVector<QPointF>{QPointF(at)}));
  }
  // Remembered for the comparison in the next build, which decides whether to add to this image or
  // to start afresh.
  m_PovRect = rect;
}

// The null image no longer matches the canvas size, so the next persistence painting starts from
// an empty one.
void QtVarnPlotCurve::clearPovPixmap() {
  QWriteLocker lock(&m_PovLock);
  m_PovPixmap = QImage();
  m_PovRect = QRectF(0, 0, 0, 0);
}

QImage QtVarnPlotCurve::povImage() const {
  QReadLocker lock(&m_PovLock);
  return m_PovPixmap;
}

QRectF QtVarnPlotCurve::povRect() const {
  QReadLocker lock(&m_PovLock);
  return m_PovRect;
}

// Profiles have their own image lock, so reading this image does not wait for a highlight or
// persistence painting.
QImage QtVarnPlotCurve::profileImage() const {
  QReadLocker lock(&m_ProfileLock);
  return m_ProfilePixmap;
}

// The max and min profiles of a curve: the largest and smallest value seen
// at every sample index, folded on a profiler thread into back buffers and
// published once the level-of-detail build of the same replot has ended.
#include "QtVarnPlotCurve.h"

#include "QtVarnPixels.h"
#include "QtVarnSampleTypes.h"

#include <QPainter>
#include <QSet>
#include <QThread>

#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A build that has not ended by then is stuck; the render gives up.
constexpr int64_t kPassWaitMs = 30000;
// The stop flags are read once per block, not per sample.
constexpr quint64 kBlock = 4096;

// From this size on a fold streams its output past the caches: a profile
// this long is not read again before the next render, and a store that
// misses the cache reads its line in before it writes it.
constexpr quint64 kStreamBytes = quint64(1) << 20;

// One value of a fold: a select, not a branch, so that it vectorises; a
// NaN on either side compares false and keeps the profile's value.
template <typename T> T Folded(T s, T c, bool greater) {
  if (greater)
    return s > c ? s : c;
  return s < c ? s : c;
}

// Sixteen bytes of a fold in SSE2, for the types it has a max and min of
// with the select's meaning (maxps(s, c) is s > c ? s : c, NaN included).
template <typename T> struct FoldLanes {
  static constexpr bool kHas = false;
};
#if defined(__SSE2__)
inline __m128i LoadBytes(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void StreamBytes(void* p, __m128i v) { _mm_stream_si128(static_cast<__m128i*>(p), v); }
template <> struct FoldLanes<short> {
  static constexpr bool kHas = true;
  static constexpr quint64 kCount = 8;
  static void Fold(short* p, const short* s, const short* c, bool greater) {
    const __m128i a = LoadBytes(s), b = LoadBytes(c);
    StreamBytes(p, greater ? _mm_max_epi16(a, b) : _mm_min_epi16(a, b));
  }
};
template <> struct FoldLanes<unsigned char> {
  static constexpr bool kHas = true;
  static constexpr quint64 kCount = 16;
  static void Fold(unsigned char* p, const unsigned char* s, const unsigned char* c, bool greater) {
    const __m128i a = LoadBytes(s), b = LoadBytes(c);
    StreamBytes(p, greater ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b));
  }
};
template <> struct FoldLanes<float> {
  static constexpr bool kHas = true;
  static constexpr quint64 kCount = 4;
  static void Fold(float* p, const float* s, const float* c, bool greater) {
    const __m128 a = _mm_loadu_ps(s), b = _mm_loadu_ps(c);
    _mm_stream_ps(p, greater ? _mm_max_ps(a, b) : _mm_min_ps(a, b));
  }
};
template <> struct FoldLanes<double> {
  static constexpr bool kHas = true;
  static constexpr quint64 kCount = 2;
  static void Fold(double* p, const double* s, const double* c, bool greater) {
    const __m128d a = _mm_loadu_pd(s), b = _mm_loadu_pd(c);
    _mm_stream_pd(p, greater ? _mm_max_pd(a, b) : _mm_min_pd(a, b));
  }
};
#endif

// p[i] = the fold of s[i] and c[i] for i below k. stream: in non-temporal
// stores where the type has lanes; the caller fences once at the end.
template <typename T> void FoldRange(T* p, const T* s, const T* c, quint64 k, bool greater, bool stream) {
  quint64 i = 0;
  if constexpr (FoldLanes<T>::kHas) {
    if (stream) {
      for (; i < k && (reinterpret_cast<uintptr_t>(p + i) & 15) != 0; ++i)
        p[i] = Folded(s[i], c[i], greater);
      for (; i + FoldLanes<T>::kCount <= k; i += FoldLanes<T>::kCount)
        FoldLanes<T>::Fold(p + i, s + i, c + i, greater);
    }
  }
  if (greater)
    for (; i < k; ++i)
      p[i] = Folded(s[i], c[i], true);
  else
    for (; i < k; ++i)
      p[i] = Folded(s[i], c[i], false);
}

void StreamDone() {
#if defined(__SSE2__)
  _mm_sfence(); // the streamed stores are weakly ordered
#endif
}

template <typename T> double AsDouble(T v) { return static_cast<double>(v); }

// Keeps a point outside the band only where a segment to a neighbour
// reaches into or across it.
bool Kept(double v, const double* prev, const double* next, double low, double high) {
  if (v >= low && v <= high)
    return true;
  const auto in = [&](const double* x) { return x != nullptr && *x >= low && *x <= high; };
  if (prev != nullptr && next != nullptr)
    return in(prev) || in(next) || (v >= high && (*prev <= low || *next <= low)) ||
           (v <= low && (*prev >= high || *next >= high));
  if (next != nullptr)
    return (v >= high && *next <= high) || (v <= low && *next >= low);
  if (prev != nullptr)
    return (v >= high && *prev <= high) || (v <= low && *prev >= low);
  return false;
}

} // namespace

QByteArray QtVarnPlotCurve::maxProfile() const {
  QReadLocker lock(&m_ProfileRenderLock);
  const QtVarnProfileBytes& p = m_MaxProfiles[size_t(m_ProfileIndex)];
  return QByteArray(p.data(), int(p.size()));
}

QByteArray QtVarnPlotCurve::minProfile() const {
  QReadLocker lock(&m_ProfileRenderLock);
  const QtVarnProfileBytes& p = m_MinProfiles[size_t(m_ProfileIndex)];
  return QByteArray(p.data(), int(p.size()));
}

bool QtVarnPlotCurve::updateProfilePixmap(const QRectF& rect, quint64 replotWorkId, const QtVarnCanvasView& view,
                                          zynmon::MonitorClock& clock) {
  if (!m_MaxProfileEnable.load() && !m_MinProfileEnable.load()) {
    QWriteLocker lock(&m_ProfileLock);
    m_ProfilePixmap = QImage(view.size, QImage::Format_ARGB32_Premultiplied);
    m_ProfilePixmap.fill(Qt::transparent);
    return false;
  }
  // The format and samples are read under the render lock, which a
  // rebinding takes.
  if (!m_ProfileRenderLock.tryLockForWrite())
    return false;
  bool result = false;
  if (!zynplots::WithSampleType(m_Format, [&](auto tag) {
        result = paintProfilePixmap<typename decltype(tag)::type>(rect, replotWorkId, view, clock);
      }))
    result = paintProfilePixmap<short>(rect, replotWorkId, view, clock);
  return result;
}

template <typename T>
bool QtVarnPlotCurve::paintProfilePixmap(const QRectF& rect, quint64 replotWorkId, const QtVarnCanvasView& view,
                                         zynmon::MonitorClock& clock) {
  const auto giveUp = [this] {
    m_ProfileRenderLock.unlock();
    return false;
  };
  if (m_RenderStop.load())
    return giveUp();
  {
    QWriteLocker lock(&m_ProfileWorkIdLock);
    if (m_ProfileWorkId != replotWorkId)
      return giveUp();
    m_ProfileWorkId = lodWorkId();
  }
  m_RenderAbort.exchange(false);
  const T* S = static_cast<const T*>(m_DataPointer);
  const quint64 n = S != nullptr ? m_NofSamples : 0;
  const bool maxOn = m_MaxProfileEnable.load(), minOn = m_MinProfileEnable.load();
  QwtSymbol::Style style = QwtSymbol::NoSymbol;
  QBrush symbolBrush;
  QPen symbolPen;
  QSize symbolSize;
  {
    QMutexLocker lock(&m_ValuesLock);
    if (m_SymbolCopy != nullptr) {
      style = m_SymbolCopy->style();
      symbolBrush = m_SymbolCopy->brush();
      symbolPen = m_SymbolCopy->pen();
      symbolSize = m_SymbolCopy->size();
    }
  }
  // Sizes in 64 bits: a product in 32 would wrap and the copies overrun.
  const quint64 B = n * sizeof(T);
  if (n > quint64(INT_MAX) / sizeof(T)) {
    // Beyond what a profile buffer holds: no profile for this curve.
    std::unique_lock<std::shared_mutex> ids(m_ProfileWorkIdsLock);
    m_ProfileWorkIds.clear();
    return giveUp();
  }
  const int cur = m_ProfileIndex, back = (cur + 1) % 2;
  // The oldest queued id not older than ours, 0 for none. Older ones were
  // queued by builds whose renders never ran (or gave up) and are dropped:
  // kept, every later render would take its predecessor's id and fail.
  // Newer ones are left for their own renders.
  const auto firstQueued = [&] {
    std::unique_lock<std::shared_mutex> lock(m_ProfileWorkIdsLock);
    while (!m_ProfileWorkIds.isEmpty() && m_ProfileWorkIds.first() < replotWorkId)
      m_ProfileWorkIds.removeFirst();
    return m_ProfileWorkIds.isEmpty() ? quint64(0) : m_ProfileWorkIds.first();
  };
  // The build of this replot, or of a newer one, was abandoned. An older
  // one's late report is not ours to stop for.
  const auto abandoned = [&] { return m_RenderAbort.load() && m_AbandonedWorkId.load() >= replotWorkId; };
  // False when the render must stop: a rebinding, or an abandoned build
  // whose id is not ours.
  const auto mayGoOn = [&] {
    if (m_RenderStop.load())
      return false;
    if (abandoned()) {
      if (firstQueued() != replotWorkId)
        return false;
      m_RenderAbort.exchange(false);
    }
    return true;
  };
  // One pass: the back buffer gets the fold of the current profile and the
  // samples; a tail the current profile lacks starts as the samples, one
  // the samples lack (they shrank) is kept as it was.
  const auto fold = [&](std::array<QtVarnProfileBytes, 2>& buffers, bool greater) {
    const QtVarnProfileBytes& current = buffers[size_t(cur)];
    const quint64 L = quint64(current.size());
    const quint64 N = std::max(L, B);
    QtVarnProfileBytes& out = buffers[size_t(back)];
    if (out.capacity() < N)
      QtVarnProfileBytes().swap(out); // all of it is written below: nothing to carry over
    out.resize(N);
    char* dst = out.data();
    if (L > B)
      std::memcpy(dst + B, current.data() + B, L - B);
    const T* C = reinterpret_cast<const T*>(current.data());
    const quint64 known = L / sizeof(T);
    const bool stream = N >= kStreamBytes;
    for (quint64 i0 = 0; i0 < n; i0 += kBlock) {
      if (!mayGoOn())
        return false;
      const quint64 m = std::min(n, i0 + kBlock) - i0, k = std::min(m, known > i0 ? known - i0 : 0);
      T* P = reinterpret_cast<T*>(dst) + i0;
      if (k > 0)
        FoldRange(P, S + i0, C + i0, k, greater, stream);
      if (k < m)
        std::memcpy(P + k, S + i0 + k, (m - k) * sizeof(T));
    }
    if (stream)
      StreamDone();
    return true;
  };
  if (maxOn && !fold(m_MaxProfiles, true))
    return giveUp();
  if (minOn && !fold(m_MinProfiles, false))
    return giveUp();

  const int64_t until = clock.NowMs() + kPassWaitMs;
  for (;;) {
    if (m_RenderStop.load())
      return giveUp();
    // Read before the queue: what a build did before these reads shows
    // in the queue read after them.
    const quint64 current = lodWorkId();
    const quint64 started = m_LastPassStarted.load();
    const quint64 ended = m_LastPassEnded.load();
    const quint64 first = firstQueued();
    if (first == replotWorkId)
      break;
    // Only a newer build queued, or ours was abandoned.
    if (first != 0 || abandoned())
      return giveUp();
    // The build ended without queueing its id (profiles were switched
    // off), or will not run: the curve's id moved on before it started.
    // Its own start moves the id on too, which is no reason to stop.
    if (ended >= replotWorkId || (current != replotWorkId && started != replotWorkId) ||
        clock.NowMs() >= until)
      return giveUp();
    QThread::yieldCurrentThread();
  }
  {
    std::unique_lock<std::shared_mutex> lock(m_ProfileWorkIdsLock);
    const quint64 taken = m_ProfileWorkIds.isEmpty() ? 0 : m_ProfileWorkIds.takeFirst();
    if (taken != replotWorkId) {
      lock.unlock();
      return giveUp();
    }
  }
  m_ProfileIndex = back;

  const int alpha = style == QwtSymbol::NoSymbol ? 50 : 80;
  QColor brushColour = symbolBrush.color(), penColour = symbolPen.color(), line = this->penColour();
  brushColour.setAlpha(alpha);
  penColour.setAlpha(alpha);
  line.setAlpha(alpha);
  symbolBrush.setColor(brushColour);
  symbolPen.setColor(penColour);
  QwtSymbol symbol(style, symbolBrush, symbolPen, symbolSize);
  {
    QWriteLocker lock(&m_ProfileLock);
    m_ProfilePixmap = QImage(view.size, QImage::Format_ARGB32_Premultiplied);
    m_ProfilePixmap.fill(Qt::transparent);
    if (!m_ProfilePixmap.isNull()) {
      QPainter painter(&m_ProfilePixmap);
      if (maxOn)
        paintProfile<T>(painter, m_MaxProfiles[size_t(m_ProfileIndex)], S, n, rect, view, &symbol, line);
      if (minOn)
        paintProfile<T>(painter, m_MinProfiles[size_t(m_ProfileIndex)], S, n, rect, view, &symbol, line);
    }
  }
  m_ProfileRenderLock.unlock();
  return true;
}

template <typename T>
void QtVarnPlotCurve::paintProfile(QPainter& painter, const QtVarnProfileBytes& profile, const T* S, quint64 n,
                                   const QRectF& rect, const QtVarnCanvasView& view, QwtSymbol* symbol,
                                   const QColor& line) const {
  const T* P = reinterpret_cast<const T*>(profile.data());
  const quint64 len = quint64(profile.size()) / sizeof(T);
  const quint64 limit = std::min(n, len);
  // The index range: one sample past the right edge, within the data.
  const auto bound = [&](double x) -> quint64 {
    if (!std::isfinite(x) || x < 0)
      return 0;
    return x >= double(limit) ? limit : std::min(limit, quint64(x));
  };
  const double firstX = std::floor(rect.x()), lastX = std::floor(rect.x() + rect.width()) + 2;
  const quint64 start = bound(firstX), end = bound(lastX);
  QSet<qint64> ticks;
  for (double t : view.xTicks)
    if (std::isfinite(t) && std::fabs(t) < 9.0e18)
      ticks.insert(static_cast<qint64>(t));
  const double low = rect.y(), high = rect.y() + rect.height();
  const auto pixel = [&](quint64 i, double v, QPoint& out) {
    return ToPixel(QwtScaleMap::transform(view.xMap, view.yMap, QPointF(double(i), v)), out);
  };
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setPen(QPen(QBrush(line, Qt::SolidPattern), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  QVector<QPoint> kept;
  if (rect.width() > 0 && rect.width() < 1e7)
    kept.reserve(int(rect.width()));
  for (quint64 i = start; i < end; ++i) {
    const double v = AsDouble(P[i]);
    QPoint p, q;
    if (!pixel(i, v, p))
      continue; // a NaN profile value is not drawn
    if (ticks.remove(qint64(i)) && pixel(i, AsDouble(S[i]), q))
      painter.drawLine(p, q);
    double prev = 0, next = 0;
    const bool hasPrev = i > 0 && n >= 2, hasNext = i + 1 < n && n >= 2;
    if (hasPrev)
      prev = AsDouble(P[i - 1]);
    if (hasNext)
      next = AsDouble(P[i + 1]);
    if (Kept(v, hasPrev ? &prev : nullptr, hasNext ? &next : nullptr, low, high))
      kept.append(p);
  }
  if (symbol->style() != QwtSymbol::NoSymbol)
    for (const QPoint& p : qAsConst(kept))
      symbol->drawSymbols(&painter, QPolygonF(QVector<QPointF>{QPointF(p)}));
  painter.setPen(QPen(QBrush(line, Qt::SolidPattern), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
  painter.setCompositionMode(QPainter::CompositionMode_DestinationAtop);
  for (int k = 1; k < kept.size(); ++k)
    painter.drawLine(kept.at(k - 1), kept.at(k));
}

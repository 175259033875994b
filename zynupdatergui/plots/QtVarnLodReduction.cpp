// The level-of-detail build: the indices of the samples that matter in a
// rect of interest, per sample type. A sample is listed when it lies in the
// rect's vertical window (widened by 4 % of its height on both sides) or
// when its line to a neighbour enters or crosses that window.
#include "QtVarnSeriesData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace {

// Per sample: above the window, below it, NaN; 0 inside.
enum : uint8_t { kAbove = 1, kBelow = 2, kNaN = 4 };

// Integers of up to 32 bits are exact as doubles, so the window becomes two
// integer thresholds and the comparisons vectorise.
template <typename T, bool Exact = std::is_integral<T>::value && (sizeof(T) <= 4)> struct Window {
  using W = std::conditional_t<(sizeof(T) < 4), int32_t, int64_t>;
  W lo, hi; // v < lo: below; v > hi: above
  Window(double lower, double upper) {
    const double tmin = double(std::numeric_limits<T>::min()) - 1.0;
    const double tmax = double(std::numeric_limits<T>::max()) + 1.0;
    hi = static_cast<W>(std::clamp(std::floor(upper), tmin, tmax));
    lo = static_cast<W>(std::clamp(std::ceil(lower), tmin, tmax));
  }
  bool above(T s) const { return W(s) > hi; }
  bool below(T s) const { return W(s) < lo; }
  bool inside(T s) const { return W(s) >= lo && W(s) <= hi; }
};

template <typename T> struct Window<T, false> {
  double lower, upper;
  Window(double l, double u) : lower(l), upper(u) {}
  bool above(T s) const { return QtVarnSampleValue(s) > upper; }
  bool below(T s) const { return QtVarnSampleValue(s) < lower; }
  bool inside(T s) const {
    const double v = QtVarnSampleValue(s);
    return v >= lower && v <= upper;
  }
};

template <typename T> inline uint8_t Class(const Window<T>& w, T s) {
  return w.inside(s) ? 0 : w.above(s) ? kAbove : w.below(s) ? kBelow : kNaN;
}

// A sample outside the window is listed when a neighbour is on the window's
// side of it (inside, or beyond its other edge); a NaN only when a neighbour
// is inside. Boundary samples have one neighbour and a NaN there is not
// listed.
inline bool Listed(uint8_t p, uint8_t v, uint8_t n) {
  switch (v) {
  case 0:
    return true;
  case kAbove:
    return (p & (kAbove | kNaN)) == 0 || (n & (kAbove | kNaN)) == 0;
  case kBelow:
    return (p & (kBelow | kNaN)) == 0 || (n & (kBelow | kNaN)) == 0;
  default:
    return p == 0 || n == 0;
  }
}
inline bool ListedEdge(uint8_t v, uint8_t neighbour) {
  if (v == kNaN)
    return false;
  return Listed(v, v, neighbour);
}

inline void AppendRange(QtVarnLodIndices& out, quint64 from, quint64 to) {
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(to - from));
  quint64* p = out.data() + at;
  for (quint64 i = from; i < to; ++i)
    *p++ = i;
}

// Samples are looked at in runs of this many: a run whose samples and
// neighbours all lie beyond the same edge of the window lists nothing, one
// wholly inside lists every index; only the others are looked at one by one.
constexpr quint64 kRun = 256;

// How a run and its two neighbours lie against the window.
enum class RunFate { kNone, kAll, kLook };

template <typename T> RunFate Fate(const T* s, quint64 r, quint64 t, const Window<T, true>& w) {
  using W = typename Window<T, true>::W;
  T lo = s[r], hi = s[r];
  for (quint64 i = r + 1; i < t; ++i) {
    lo = std::min(lo, s[i]);
    hi = std::max(hi, s[i]);
  }
  const W p = s[r - 1], n = s[t];
  if ((W(lo) > w.hi && p > w.hi && n > w.hi) || (W(hi) < w.lo && p < w.lo && n < w.lo))
    return RunFate::kNone;
  return W(lo) >= w.lo && W(hi) <= w.hi ? RunFate::kAll : RunFate::kLook;
}

template <typename T> RunFate Fate(const T* s, quint64 r, quint64 t, const Window<T, false>& w) {
  unsigned above = 0, below = 0, inside = 0;
  for (quint64 i = r - 1; i <= t; ++i) {
    above += w.above(s[i]);
    below += w.below(s[i]);
  }
  for (quint64 i = r; i < t; ++i)
    inside += w.inside(s[i]);
  const unsigned span = static_cast<unsigned>(t - r + 2);
  if (above == span || below == span)
    return RunFate::kNone;
  return inside == t - r ? RunFate::kAll : RunFate::kLook;
}

template <typename T>
void ScanSamples(const T* s, quint64 count, quint64 b, quint64 e, const Window<T>& w, QtVarnLodIndices& out) {
  for (quint64 r = b; r < e; r += kRun) {
    const quint64 t = std::min(e, r + kRun);
    if (r > 0 && t < count) {
      const RunFate fate = Fate(s, r, t, w);
      if (fate == RunFate::kNone)
        continue;
      if (fate == RunFate::kAll) {
        AppendRange(out, r, t);
        continue;
      }
    }
    for (quint64 i = r; i < t; ++i) {
      const uint8_t v = Class(w, s[i]);
      bool listed;
      if (count == 1)
        listed = v == 0;
      else if (i == 0)
        listed = ListedEdge(v, Class(w, s[1]));
      else if (i == count - 1)
        listed = ListedEdge(v, Class(w, s[i - 1]));
      else
        listed = v == 0 || Listed(Class(w, s[i - 1]), v, Class(w, s[i + 1]));
      if (listed)
        out.push_back(i);
    }
  }
}

template <typename T>
bool Scan(const T* samples, quint64 count, quint64 first, quint64 end, double lower, double upper, bool whole,
          const std::atomic<bool>& abort, QtVarnLodIndices& out) {
  constexpr quint64 kBlock = QtVarnSeriesDataBase::kAbortBlock;
  if (whole)
    out.reserve(static_cast<size_t>(end - first));
  const Window<T> window(lower, upper);
  for (quint64 b = first; b < end; b += kBlock) {
    if (abort.load(std::memory_order_relaxed))
      return false;
    const quint64 e = std::min(end, b + kBlock);
    if (whole)
      AppendRange(out, b, e);
    else
      ScanSamples(samples, count, b, e, window, out);
  }
  return true;
}

// A whole number (or an infinity) as an index in [0, limit].
quint64 ClampIndex(double f, quint64 limit) {
  if (!(f > 0.0))
    return 0;
  if (f >= static_cast<double>(limit))
    return limit;
  return std::min(limit, static_cast<quint64>(f));
}

bool Finite(const QRectF& r) {
  return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace

template <typename ScanFn>
bool QtVarnSeriesDataBase::buildLod(const QRectF& rect, QtVarnLodHooks* curve, quint64 workId, ScanFn&& scan) {
  m_LodIdle.store(false);
  m_AbortLod.store(false);
  m_LodValid.store(false);
  {
    // One step: a cancel lands either before the check or after the
    // advance, never between them.
    QWriteLocker lock(&m_WorkIdLock);
    if (m_WorkId != workId) {
      lock.unlock();
      m_AbortLod.store(true);
      m_LodIdle.store(true);
      curve->abortRendering(workId);
      return false;
    }
    // Before the advance: whoever sees the id moved on sees the mark.
    curve->lodPassStarted(workId);
    ++m_WorkId;
  }
  const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  const double margin = 0.04 * h;
  // What the build lists: the rect, and down to the floor (an item of
  // empty bins only lies wholly below a level view, yet is drawn).
  const double floor = curve->lodFloor();
  const bool floored = std::isfinite(floor) && floor < y;
  const double lower = floored ? std::min(y - margin, floor) : y - margin, upper = y + h + margin;
  const QRectF reach = floored ? QRectF(x, floor, w, y + h - floor) : rect;
  // Neither a window nor an index range can be taken from such a rect.
  if (!Finite(rect) || std::isnan(lower) || std::isnan(upper)) {
    m_LodIdle.store(true);
    curve->abortRendering(workId);
    return false;
  }
  // A flat or one-sample item has a rect of no height or width, which
  // neither contains nor meets anything, and Qwt's look at an empty list
  // leaves an invalid one: the item's own rect stands, widened to the
  // one-unit band its bounding rect would show.
  QRectF bounds = cachedBounds();
  if (!(bounds.width() > 0.0 && bounds.height() > 0.0))
    bounds = m_ItemBounds;
  if (bounds.width() == 0.0)
    bounds.setWidth(1.0);
  if (bounds.height() == 0.0) {
    bounds.setY(bounds.y() - 0.5);
    bounds.setHeight(1.0);
  }
  if (reach.contains(bounds) && m_LodBuffers[static_cast<size_t>(m_BackIndex)]->size() == m_NofSamples) {
    curve->addProfileWorkId(workId);
    curve->updatePovPixmap(this);
    m_LodIdle.store(true);
    return true;
  }
  if (!reach.intersects(bounds)) {
    m_LodLock.lockForWrite();
    m_BackIndex = m_BackLodIndex = 1 - m_FrontIndex;
    writableBack();
    m_LodLock.unlock();
    curve->addProfileWorkId(workId);
    m_LodIdle.store(true);
    return true;
  }
  const quint64 first = ClampIndex(std::floor(x), m_NofSamples);
  const quint64 end = ClampIndex(std::floor(x + w) + 2.0, m_NofSamples);

  m_LodLock.lockForWrite();
  const int previousBack = m_BackIndex;
  // Never the list the GUI thread draws, also when the last build was not
  // published.
  m_BackIndex = m_BackLodIndex = 1 - m_FrontIndex;
  const QRectF prev = prevRectOfInterest();
  const bool zoomOut = rect.contains(prev) || w * h > prev.width() * prev.height();
  bool reused = false;
  if (zoomOut) {
    while (!m_RoiHistory.isEmpty() && !(m_RoiHistory.last() == rect))
      popHistory();
    if (!m_RoiHistory.isEmpty()) {
      m_LodBuffers[static_cast<size_t>(m_BackLodIndex)] = m_LodHistory.back();
      reused = true;
    }
  }
  if (!reused) {
    QtVarnLodIndices& list = writableBack();
    if (!scan(first, end, lower, upper, zoomOut && reach.contains(bounds), list)) {
      m_BackIndex = previousBack;
      list.clear();
      m_LodLock.unlock();
      m_LodIdle.store(true);
      curve->abortRendering(workId);
      return false;
    }
    pushHistory(rect);
  }
  curve->addProfileWorkId(workId);
  curve->updatePovPixmap(this);
  m_LodLock.unlock();
  storeRectOfInterest(rect);
  m_LodIdle.store(true);
  return true;
}

template <typename T>
bool QtVarnSeriesData<T>::updateLodData(const QRectF& rect, QtVarnLodHooks* curve, const quint64& workId) {
  return buildLod(rect, curve, workId,
                  [this](quint64 first, quint64 end, double lower, double upper, bool whole, QtVarnLodIndices& out) {
                    return Scan(m_Samples, m_NofSamples, first, end, lower, upper, whole, m_AbortLod, out);
                  });
}

#define ZYN_LOD_INSTANCE(T)                                                                                           \
  template bool QtVarnSeriesData<T>::updateLodData(const QRectF&, QtVarnLodHooks*, const quint64&);
ZYN_LOD_INSTANCE(signed char)
ZYN_LOD_INSTANCE(short)
ZYN_LOD_INSTANCE(int)
ZYN_LOD_INSTANCE(long long)
ZYN_LOD_INSTANCE(float)
ZYN_LOD_INSTANCE(double)
ZYN_LOD_INSTANCE(unsigned char)
ZYN_LOD_INSTANCE(unsigned short)
ZYN_LOD_INSTANCE(unsigned int)
ZYN_LOD_INSTANCE(unsigned long long)

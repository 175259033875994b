// The level-of-detail build: the indices of the samples that matter in a
// rect of interest, per sample type. A sample is listed when it lies in the
// rect's vertical window (widened by 4 % of its height on both sides) or
// when its line to a neighbour enters or crosses that window.
#include "QtVarnSeriesData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// Per sample: above the window, below it, NaN; 0 inside.
enum : uint8_t { kAbove = 1, kBelow = 2, kNaN = 4 };

// Integers of up to 32 bits are exact as doubles, so the window becomes two
// integer thresholds and the classification vectorises.
template <typename T, bool Exact = std::is_integral<T>::value && (sizeof(T) <= 4)> struct Classifier {
  using W = std::conditional_t<(sizeof(T) < 4), int32_t, int64_t>;
  W lo, hi; // v < lo: below; v > hi: above
  Classifier(double lower, double upper) {
    const double tmin = double(std::numeric_limits<T>::min()) - 1.0;
    const double tmax = double(std::numeric_limits<T>::max()) + 1.0;
    hi = static_cast<W>(std::clamp(std::floor(upper), tmin, tmax));
    lo = static_cast<W>(std::clamp(std::ceil(lower), tmin, tmax));
  }
  void operator()(const T* s, size_t n, uint8_t* f) const {
    for (size_t i = 0; i < n; ++i) {
      const W v = s[i];
      f[i] = static_cast<uint8_t>((v > hi) | ((v < lo) << 1));
    }
  }
};

template <typename T> struct Classifier<T, false> {
  double lower, upper;
  Classifier(double l, double u) : lower(l), upper(u) {}
  void operator()(const T* s, size_t n, uint8_t* f) const {
    for (size_t i = 0; i < n; ++i) {
      const double v = QtVarnSampleValue(s[i]);
      f[i] = static_cast<uint8_t>((v > upper) | ((v < lower) << 1) | ((v != v) << 2));
    }
  }
};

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

inline uint64_t Load8(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

template <typename T>
bool Scan(const T* samples, quint64 count, quint64 first, quint64 end, double lower, double upper, bool whole,
          const std::atomic<bool>& abort, QtVarnLodIndices& out) {
  constexpr quint64 kBlock = QtVarnSeriesDataBase::kAbortBlock;
  if (whole) {
    out.reserve(static_cast<size_t>(end - first));
    for (quint64 b = first; b < end; b += kBlock) {
      if (abort.load(std::memory_order_relaxed))
        return false;
      const quint64 e = std::min(end, b + kBlock);
      for (quint64 i = b; i < e; ++i)
        out.push_back(i);
    }
    return true;
  }
  const Classifier<T> classify(lower, upper);
  uint8_t flags[kBlock + 2];
  constexpr uint64_t kLow2 = 0x0303030303030303ull, kOnes = 0x0101010101010101ull;
  for (quint64 b = first; b < end; b += kBlock) {
    if (abort.load(std::memory_order_relaxed))
      return false;
    const quint64 e = std::min(end, b + kBlock);
    const quint64 fb = b > 0 ? b - 1 : 0;
    const quint64 fe = std::min(count, e + 1);
    classify(samples + fb, static_cast<size_t>(fe - fb), flags);
    const uint8_t* f = flags - fb; // f[i] is sample i's class
    quint64 i = b;
    if (i == 0) {
      if (count == 1 ? f[0] == 0 : ListedEdge(f[0], f[1]))
        out.push_back(0);
      ++i;
    }
    const quint64 last = count - 1;
    const quint64 inner = std::min(e, last); // interior samples end here
    while (i < inner) {
      // Eight at a time: a sample with both neighbours beyond the same edge
      // of the window is never listed.
      if (i + 8 <= inner && i + 9 <= fe) {
        uint64_t x = Load8(f + i - 1) & Load8(f + i) & Load8(f + i + 1) & kLow2;
        if (((x | (x >> 1)) & kOnes) == kOnes) {
          i += 8;
          continue;
        }
        for (const quint64 stop = i + 8; i < stop; ++i)
          if (Listed(f[i - 1], f[i], f[i + 1]))
            out.push_back(i);
        continue;
      }
      if (Listed(f[i - 1], f[i], f[i + 1]))
        out.push_back(i);
      ++i;
    }
    if (i == last && i < e && last > 0 && ListedEdge(f[last], f[last - 1]))
      out.push_back(last);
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
    QReadLocker lock(&m_WorkIdLock);
    if (m_WorkId != workId) {
      lock.unlock();
      m_AbortLod.store(true);
      m_LodIdle.store(true);
      curve->abortRendering();
      return false;
    }
  }
  {
    QWriteLocker lock(&m_WorkIdLock);
    ++m_WorkId;
  }
  const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  const double margin = 0.04 * h;
  const double lower = y - margin, upper = y + h + margin;
  // Neither a window nor an index range can be taken from such a rect.
  if (!Finite(rect) || std::isnan(lower) || std::isnan(upper)) {
    m_LodIdle.store(true);
    curve->abortRendering();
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
  if (rect.contains(bounds) && m_LodBuffers[static_cast<size_t>(m_BackIndex)]->size() == m_NofSamples) {
    curve->addProfileWorkId(workId);
    curve->updatePovPixmap(this);
    m_LodIdle.store(true);
    return true;
  }
  if (!rect.intersects(bounds)) {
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
    while (!m_RoiHistory.isEmpty() && !(m_RoiHistory.last() == rect)) {
      m_RoiHistory.removeLast();
      m_LodHistory.pop_back();
    }
    if (!m_RoiHistory.isEmpty()) {
      m_LodBuffers[static_cast<size_t>(m_BackLodIndex)] = m_LodHistory.back();
      reused = true;
    }
  }
  if (!reused) {
    QtVarnLodIndices& list = writableBack();
    if (!scan(first, end, lower, upper, zoomOut && rect.contains(bounds), list)) {
      m_BackIndex = previousBack;
      list.clear();
      m_LodLock.unlock();
      m_LodIdle.store(true);
      curve->abortRendering();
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

// The series a curve hands to Qwt: the raw samples of one plot item, read
// as T, shown only through the current level-of-detail list (the sample
// indices that matter in the visible rectangle). It also carries the
// level-of-detail state of its curve: two index buffers, a zoom history,
// the rects of interest, a work id with its abort and idle flags.
#pragma once

#include "QtVarnLodHooks.h"

#include <qwt_series_data.h>

#include <QMutex>
#include <QReadWriteLock>
#include <QRectF>
#include <QVector>

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

// Grows without zeroing what is written next anyway. A list of a full view
// runs to hundreds of megabytes: it is asked for in huge pages, where the
// system offers them, since faulting it in page by page cost more than
// writing it.
template <typename T> struct QtVarnUninitialised : std::allocator<T> {
  template <typename U> struct rebind { using other = QtVarnUninitialised<U>; };
  using std::allocator<T>::allocator;
  static constexpr size_t kHugePage = size_t(2) << 20;
  static constexpr size_t kHugeFrom = size_t(64) << 20;
  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T) - kHugePage)
      throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (bytes < kHugeFrom)
      return std::allocator<T>::allocate(n);
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p == nullptr)
      throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    ::madvise(p, rounded, MADV_HUGEPAGE); // advice only: ordinary pages otherwise
#endif
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < kHugeFrom)
      std::allocator<T>::deallocate(p, n);
    else
      std::free(p);
  }
  template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
  template <typename U, typename... A> void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
// Ascending sample indices. Not a QVector: the full view of a 500 M-sample
// item lists more indices than a Qt 5 container can hold.
using QtVarnLodIndices = std::vector<quint64, QtVarnUninitialised<quint64>>;
// Lists are shared between the buffers and the zoom history; whoever
// writes a list that is shared replaces it by a fresh one first.
using QtVarnLodList = std::shared_ptr<QtVarnLodIndices>;

// What every sample type shares; the build itself is per type.
class QtVarnSeriesDataBase : public QwtSeriesData<QPointF> {
public:
  static constexpr int kHistoryDepth = 6;
  // The abort flag is looked at once per block of this many samples.
  static constexpr quint64 kAbortBlock = 4096;

  QtVarnSeriesDataBase(quint64 nofSamples, const QRectF& bounds);

  size_t size() const override;
  QRectF boundingRect() const override;
  void setRectOfInterest(const QRectF& rect) override;

  // Stops a running build and makes its work id stale.
  void cancelLod();
  void setLodWorkId(quint64 id);
  quint64 lodWorkId() const;
  bool isLodIdle() const { return m_LodIdle.load(); }
  bool isLodValid() const { return m_LodValid.load(); }
  // GUI thread, after a batch: the list last built becomes the one drawn.
  // False when a build holds the lists right now.
  bool publishLodData();
  // The newest list of the zoom history (that of the current rect), or
  // null when there is none.
  QtVarnLodList latestLodIndices() const;
  // The same, for a caller that holds lodLock() already.
  QtVarnLodList latestLodIndicesUnlocked() const { return m_LodHistory.empty() ? QtVarnLodList() : m_LodHistory.back(); }
  QReadWriteLock& lodLock() const { return m_LodLock; }
  // The list a build just wrote (under lodLock()) and the one published.
  QtVarnLodList backLodListUnlocked() const { return m_LodBuffers[static_cast<size_t>(m_BackLodIndex)]; }
  const QtVarnLodIndices* frontLodList() const { return m_FrontLod.load(std::memory_order_acquire); }
  bool lodAborted() const { return m_AbortLod.load(std::memory_order_relaxed); }

  // For tests and the pipeline's checks: the list last built, a copy of
  // the history's rects, the buffer index.
  QtVarnLodIndices backLodIndices() const;
  QVector<QRectF> roiHistory() const;
  int backIndex() const;
  QRectF rectOfInterest() const;
  QRectF prevRectOfInterest() const;
  void raiseLodAbort() { m_AbortLod.store(true); }

protected:
  // The index of the published list's i-th entry.
  quint64 frontIndexAt(size_t i) const { return (*m_FrontLod.load(std::memory_order_acquire))[i]; }
  QRectF cachedBounds() const;
  // The build's common steps, around the per-type scan. scan fills the
  // list with the indices of [first, end) and returns false on an abort.
  template <typename Scan>
  bool buildLod(const QRectF& rect, QtVarnLodHooks* curve, quint64 workId, Scan&& scan);

  const quint64 m_NofSamples;
  const QRectF m_ItemBounds;
  std::atomic<bool> m_AbortLod{false};

private:
  QtVarnLodIndices& writableBack();
  void pushHistory(const QRectF& rect);
  void popHistory();
  // A list nobody holds any more is kept for the next build: its memory is
  // already there.
  void keepSpare(QtVarnLodList list);
  void storeRectOfInterest(const QRectF& rect);

  mutable QMutex m_BoundsLock; // the cached rect while it is degenerate
  mutable QReadWriteLock m_LodLock;
  QVector<QRectF> m_RoiHistory;
  std::vector<QtVarnLodList> m_LodHistory;
  std::array<QtVarnLodList, 2> m_LodBuffers;
  QtVarnLodList m_Spare;
  // Its own lock: the GUI thread sets the rect while a build holds the lists.
  mutable QMutex m_RectLock;
  QRectF m_RectOfInterest;
  QRectF m_PrevRectOfInterest;
  std::atomic<bool> m_LodIdle{true};
  mutable QReadWriteLock m_WorkIdLock;
  quint64 m_WorkId;
  std::atomic<bool> m_LodValid{false};
  int m_BackIndex = 0;
  int m_BackLodIndex = 1; // the entry the back list is
  int m_FrontIndex = 0;   // never written by a build
  std::atomic<const QtVarnLodIndices*> m_FrontLod;
};

template <typename T> class QtVarnSeriesData : public QtVarnSeriesDataBase {
public:
  QtVarnSeriesData(const T* const& samples, const quint64& nofSamples, QRectF bounds)
      : QtVarnSeriesDataBase(nofSamples, bounds), m_Samples(samples) {}

  QPointF sample(size_t i) const override;
  // Rebuilds the list for rect when workId is still current; true when the
  // back list holds the rect's data, false when stale or aborted.
  bool updateLodData(const QRectF& rect, QtVarnLodHooks* curve, const quint64& workId);

private:
  const T* m_Samples;
};

// The value of a sample as drawn and compared.
template <typename T> inline double QtVarnSampleValue(T v) { return static_cast<double>(v); }

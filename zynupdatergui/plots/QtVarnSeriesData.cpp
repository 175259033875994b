/*
 * Serves Qwt the points named by the published index list and manages the lists behind it: two
 * buffers, a short zoom history and one spare. A build fills the back buffer, publishLodData()
 * turns it into the front one, and size() and sample() read that front without a lock. The list
 * helpers at the end take no lock themselves, while the rects, the bounds and the work id each
 * have their own.
 */
#include "QtVarnSeriesData.h"

#include <cstdint>

// The front pointer is set at once because size() dereferences it unchecked; its list is empty, so
// there are no points before the first publish.
QtVarnSeriesDataBase::QtVarnSeriesDataBase(quint64 nofSamples, const QRectF& bounds)
    : m_NofSamples(nofSamples), m_ItemBounds(bounds), m_WorkId(static_cast<quint64>(reinterpret_cast<uintptr_t>(this))) {
  d_boundingRect = bounds;
  m_LodBuffers[0] = std::make_shared<QtVarnLodIndices>();
  m_LodBuffers[1] = std::make_shared<QtVarnLodIndices>();
  m_FrontLod.store(m_LodBuffers[0].get());
}

size_t QtVarnSeriesDataBase::size() const { return m_FrontLod.load(std::memory_order_acquire)->size(); }

QRectF QtVarnSeriesDataBase::cachedBounds() const {
  QMutexLocker lock(&m_BoundsLock);
  return d_boundingRect;
}

QRectF QtVarnSeriesDataBase::boundingRect() const {
  QMutexLocker lock(&m_BoundsLock);
  QRectF& r = d_boundingRect;
  if (r.width() <= 0.0 || r.height() <= 0.0)
    r = qwtBoundingRect(*this, 0, -1);
  if (r.width() <= 0.0 || r.height() <= 0.0) {
    // A flat line lies in the middle of a one-unit band.
    if (r.width() == 0.0)
      r.setWidth(1.0);
    // Flat at 5: setY(4.5) moves only the top edge and leaves a height of 0.5, so setHeight(1.0)
    // must follow, giving 4.5 to 5.5. A negative size, Qwt's result for an empty series, stays and
    // is computed anew next time.
    if (r.height() == 0.0) {
      r.setY(r.y() - 0.5);
      r.setHeight(1.0);
    }
  }
  return r;
}

void QtVarnSeriesDataBase::setRectOfInterest(const QRectF& rect) {
  QMutexLocker lock(&m_RectLock);
  if (rect == m_RectOfInterest) // fuzzy, per value
    return;
  m_PrevRectOfInterest = m_RectOfInterest;
  m_RectOfInterest = rect;
  m_LodValid.store(false);
}

void QtVarnSeriesDataBase::cancelLod() {
  QWriteLocker lock(&m_WorkIdLock);
  // The new id marks a build as stale, the flag stops one that is already scanning.
  ++m_WorkId;
  m_AbortLod.store(true);
}

void QtVarnSeriesDataBase::setLodWorkId(quint64 id) {
  QWriteLocker lock(&m_WorkIdLock);
  m_WorkId = id;
}

quint64 QtVarnSeriesDataBase::lodWorkId() const {
  QReadLocker lock(&m_WorkIdLock);
  return m_WorkId;
}

bool QtVarnSeriesDataBase::publishLodData() {
  // Does not wait: while a build writes, the old list stays in view.
  if (!m_LodLock.tryLockForRead())
    return false;
  m_FrontIndex = m_BackLodIndex;
  // Pairs with the acquire in size() and frontIndexAt(), so a reader of the new pointer also sees
  // the list's contents.
  m_FrontLod.store(m_LodBuffers[static_cast<size_t>(m_BackLodIndex)].get(), std::memory_order_release);
  m_LodValid.store(true);
  m_LodLock.unlock();
  return true;
}

QtVarnLodList QtVarnSeriesDataBase::latestLodIndices() const {
  QReadLocker lock(&m_LodLock);
  return m_LodHistory.empty() ? QtVarnLodList() : m_LodHistory.back();
}

QtVarnLodIndices QtVarnSeriesDataBase::backLodIndices() const {
  QReadLocker lock(&m_LodLock);
  return *m_LodBuffers[static_cast<size_t>(m_BackLodIndex)];
}

QVector<QRectF> QtVarnSeriesDataBase::roiHistory() const {
  QReadLocker lock(&m_LodLock);
  return m_RoiHistory;
}

int QtVarnSeriesDataBase::backIndex() const {
  QReadLocker lock(&m_LodLock);
  return m_BackIndex;
}

QRectF QtVarnSeriesDataBase::rectOfInterest() const {
  QMutexLocker lock(&m_RectLock);
  return m_RectOfInterest;
}

QRectF QtVarnSeriesDataBase::prevRectOfInterest() const {
  QMutexLocker lock(&m_RectLock);
  return m_PrevRectOfInterest;
}

void QtVarnSeriesDataBase::storeRectOfInterest(const QRectF& rect) {
  QMutexLocker lock(&m_RectLock);
  m_RectOfInterest = rect;
}

QtVarnLodIndices& QtVarnSeriesDataBase::writableBack() {
  QtVarnLodList& entry = m_LodBuffers[static_cast<size_t>(m_BackLodIndex)];
  // Clearing a list the history still holds would empty a remembered zoom step.
  if (entry.use_count() > 1)
    entry = m_Spare ? std::move(m_Spare) : std::make_shared<QtVarnLodIndices>();
  entry->clear();
  return *entry;
}

void QtVarnSeriesDataBase::keepSpare(QtVarnLodList list) {
  // A count of 1 means the parameter is the last owner, so callers must move their list in.
  if (list.use_count() == 1 && (!m_Spare || list->capacity() > m_Spare->capacity()))
    m_Spare = std::move(list);
}

void QtVarnSeriesDataBase::popHistory() {
  // Needs a non-empty history; rects and lists are paired by position and shrink together.
  m_RoiHistory.removeLast();
  QtVarnLodList newest = std::move(m_LodHistory.back());
  m_LodHistory.pop_back();
  keepSpare(std::move(newest));
}

void QtVarnSeriesDataBase::pushHistory(const QRectF& rect) {
  if (m_RoiHistory.size() >= kHistoryDepth) {
    m_RoiHistory.removeFirst();
    QtVarnLodList oldest = std::move(m_LodHistory.front());
    m_LodHistory.erase(m_LodHistory.begin());
    keepSpare(std::move(oldest));
  }
  m_RoiHistory.append(rect);
  m_LodHistory.push_back(m_LodBuffers[static_cast<size_t>(m_BackLodIndex)]);
}

// With 0, 7, 20 published, sample(1) lies at x = 7 with the value of raw sample 7; past the end it
// is (0, 0).
template <typename T> QPointF QtVarnSeriesData<T>::sample(size_t i) const {
  if (i >= size())
    return QPointF();
  const quint64 k = frontIndexAt(i);
  return QPointF(static_cast<double>(k), QtVarnSampleValue(m_Samples[k]));
}

template class QtVarnSeriesData<signed char>;
template class QtVarnSeriesData<short>;
template class QtVarnSeriesData<int>;
template class QtVarnSeriesData<long long>;
template class QtVarnSeriesData<float>;
template class QtVarnSeriesData<double>;
template class QtVarnSeriesData<unsigned char>;
template class QtVarnSeriesData<unsigned short>;
template class QtVarnSeriesData<unsigned int>;
template class QtVarnSeriesData<unsigned long long>;

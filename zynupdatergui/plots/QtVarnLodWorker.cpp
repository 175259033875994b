/*
 * Reduces curves for a plot off the GUI thread. The plot's replot id rejects stale batches, write
 * locks taken without waiting split the curves between workers, and a report of how many were done
 * lets the plot judge when a batch is complete. Rebuilt static curves are passed on for highlight
 * data; weed requests and pointer moves arrive through slots of their own.
 */
#include "QtVarnLodWorker.h"

#include "QtVarnLodWeeder.h"
#include "QtVarnPlotCurve.h"

#include <plot/QtVarnPlotItem.h>

#include <QTimer>

// Queued signals copy these types between threads, which Qt can do only for registered ones; the
// plot's constructor therefore calls this before it connects anything.
void RegisterLodPipelineTypes() {
  qRegisterMetaType<QtVarnCurveRef>("QtVarnCurveRef");
  qRegisterMetaType<QtVarnLodBatch>("QtVarnLodBatch");
  qRegisterMetaType<QtVarnCanvasView>("QtVarnCanvasView");
  qRegisterMetaType<QVector<QtVarnCurveRef>>("QVector<QtVarnCurveRef>");
}

void QtVarnLodWorker::setReplotWorkID(quint64 id) {
  QWriteLocker lock(&m_ReplotWorkIDLock);
  m_ReplotWorkID = id;
}

quint64 QtVarnLodWorker::replotWorkID() const {
  QReadLocker lock(&m_ReplotWorkIDLock);
  return m_ReplotWorkID;
}

void QtVarnLodWorker::cancelAllCurves(const QVector<QtVarnCurveRef>& curves) {
  for (const QtVarnCurveRef& c : curves) {
    c->cancelLodWeed();
    c->cancelLodWork();
  }
}

void QtVarnLodWorker::onRectOfInterestChanged(QtVarnLodBatch batch) {
  if (replotWorkID() != batch.replotWorkId)
    return; // a newer replot has happened
  // Read before the build, so a cancel during it makes the weeder drop the request emitted below.
  const quint64 batchId = m_Weeder != nullptr ? m_Weeder->batchWorkId() : 0;
  QVector<QtVarnCurveRef> order;
  if (batch.selected)
    order.append(batch.selected);
  for (const QtVarnCurveRef& c : qAsConst(batch.curves))
    if (c != batch.selected)
      order.append(c);
  QVector<QReadWriteLock*> held;
  quint32 count = 0;
  for (const QtVarnCurveRef& c : qAsConst(order)) {
    // Never waits: a curve another thread holds is skipped.
    if (!c->curveLock()->tryLockForWrite())
      continue;
    // Stays locked until the count is out, also when the next test skips the curve, so both paths
    // end in the unlock loop.
    held.append(c->curveLock());
    c->setCanvasView(batch.view);
    if (c->lodWorkId() != batch.replotWorkId || !c->updateLodData(batch.rectOfInterest, batch.replotWorkId))
      continue;
    if (c->plotItem() != nullptr && c->plotItem()->isStatic()) {
      c->updateMarkers(batch.view.xMap, batch.view.yMap);
      const quint64 weedId = c->nextCurveWorkId();
      emit CurveLodDataUpdated(batchId, c, c->seriesData(), weedId, batch.view);
    }
    ++count;
  }
  // Of five stale curves one worker may report 3 and the other 2.
  if (count > 0)
    emit LodDataUpdated(count, batch.replotWorkId, batch.batchSize);
  for (QReadWriteLock* lock : qAsConst(held))
    lock->unlock();
}

void QtVarnLodWorker::updateLodWeedData(QtVarnCurveRef curve, const void* SeriesDataPointer, quint64 WorkID,
                                        QtVarnCanvasView view) {
  if (!curve || !curve->curveLock()->tryLockForWrite())
    return;
  // Checked under the lock: a request whose id is no longer the curve's current one builds
  // nothing.
  if (curve->curveWorkId() == WorkID &&
      curve->buildLodWeedData(SeriesDataPointer, WorkID, view.xMap, view.yMap, view.size) && curve->isHighlighted())
    emit LodWeedDataUpdated();
  curve->curveLock()->unlock();
}

void QtVarnLodWorker::onPovSettingsChanged(QVector<QtVarnCurveRef> curves, bool PovEnable, bool MaxProfileEnable,
                                           bool MinProfileEnable) {
  for (const QtVarnCurveRef& c : qAsConst(curves)) {
    c->setPovEnable(PovEnable);
    c->setProfileEnable(MaxProfileEnable, MinProfileEnable);
  }
}

void QtVarnLodWorker::onMouseMoved(QtVarnPlotCanvas* PlotCanvas, QtVarnHoverRequest request) {
  if (PlotCanvas == nullptr)
    return;
  bool held = false;
  if (PlotCanvas->processMouseOver(request, &held))
    emit MouseMoveProcessed(request.pos);
  // A pointer that rests on a curve being rebuilt gets its hover once the
  // build is done; a newer move makes this request stale.
  if (held)
    QTimer::singleShot(kHeldRetryMs, this, [this, PlotCanvas, request] { onMouseMoved(PlotCanvas, request); });
}

/*
 * Keeps a lock-protected batch counter that outdates queued weed passes, issues weed requests for
 * a list of curves, and builds one curve's highlight data, announcing it if that curve is
 * highlighted.
 */
#include "QtVarnLodWeeder.h"

#include "QtVarnPlotCurve.h"

void QtVarnLodWeeder::cancelBatch() {
  QWriteLocker lock(&m_BatchWorkIDLock);
  ++m_BatchWorkID;
}

quint64 QtVarnLodWeeder::batchWorkId() const {
  QReadLocker lock(&m_BatchWorkIDLock);
  return m_BatchWorkID;
}

void QtVarnLodWeeder::onLodWeedDataRequest(QVector<QtVarnCurveRef> curves, QtVarnCanvasView view) {
  for (const QtVarnCurveRef& c : qAsConst(curves)) {
    c->cancelLodWeed();
    c->updateMarkers(view.xMap, view.yMap);
    const quint64 weedId = c->nextCurveWorkId();
    emit LodWeedDataRequest(c, c->seriesData(), weedId, view);
  }
  emit LodWeedDataUpdated();
}

void QtVarnLodWeeder::updateLodWeedData(quint64 BatchWorkID, QtVarnCurveRef curve, const void* SeriesDataPointer,
                                        quint64 CurveWorkID, QtVarnCanvasView view) {
  // A pass queued under batch 4 is dropped once cancelBatch has raised the counter to 5.
  if (batchWorkId() != BatchWorkID || !curve)
    return;
  curve->buildLodWeedData(SeriesDataPointer, CurveWorkID, view.xMap, view.yMap, view.size);
  if (curve->isHighlighted())
    emit LodWeedDataUpdated();
}

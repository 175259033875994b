/*
 * Drops a batch whose work id is no longer current, offers the selected curve its render before
 * the others, and emits one signal for the batch if at least one update returned true.
 */
#include "QtVarnBoundingProfiler.h"

#include "QtVarnLodWorker.h"
#include "QtVarnPlotCurve.h"

void QtVarnBoundingProfiler::cancelAllCurves(const QVector<QtVarnCurveRef>& curves) {
  QtVarnLodWorker::cancelAllCurves(curves);
}

void QtVarnBoundingProfiler::onRectOfInterestChanged(QtVarnLodBatch batch) {
  if (replotWorkID() != batch.replotWorkId)
    return; // a newer replot has happened
  zynmon::MonitorClock& clock = *m_Clock.load();
  int count = 0;
  if (batch.selected && batch.selected->updateProfilePixmap(batch.rectOfInterest, batch.replotWorkId, batch.view, clock))
    count = 1;
  // The selected curve had its turn above.
  for (const QtVarnCurveRef& c : qAsConst(batch.curves))
    if (c != batch.selected && c->updateProfilePixmap(batch.rectOfInterest, batch.replotWorkId, batch.view, clock))
      ++count;
  if (count > 0)
    emit MaxMinProfileUpdated();
}

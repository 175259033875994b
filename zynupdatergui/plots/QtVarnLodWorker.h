// One of a plot's two level-of-detail workers: reduces the stale curves of
// a batch it can lock, reports how many it did, and weeds curves on
// request. Both workers get every batch; a curve goes to whichever locks it
// first while its work id still matches.
#pragma once

#include "QtVarnLodBatch.h"
#include "QtVarnPlotCanvas.h"

#include <QObject>
#include <QReadWriteLock>

class QtVarnLodWeeder;

class QtVarnLodWorker : public QObject {
  Q_OBJECT
public:
  explicit QtVarnLodWorker(QtVarnLodWeeder* weeder, QObject* parent = nullptr)
      : QObject(parent), m_Weeder(weeder) {}
  void setReplotWorkID(quint64 id);
  quint64 replotWorkID() const;
  // GUI thread, without waiting: every curve's weed pass and build stop.
  static void cancelAllCurves(const QVector<QtVarnCurveRef>& curves);

signals:
  void CurveLodDataUpdated(quint64 BatchWorkID, QtVarnCurveRef curve, const void* SeriesDataPointer,
                           quint64 LodWeedWorkID, QtVarnCanvasView view);
  void LodDataUpdated(quint32 curves, quint64 ReplotWorkID, quint32 BatchSize);
  void LodWeedDataUpdated();
  void MouseMoveProcessed(const QPoint& MousePos);
  void finished();

public slots:
  void onMouseMoved(QtVarnPlotCanvas* PlotCanvas, QtVarnHoverRequest request);
  void onRectOfInterestChanged(QtVarnLodBatch batch);
  void updateLodWeedData(QtVarnCurveRef curve, const void* SeriesDataPointer, quint64 WorkID,
                         QtVarnCanvasView view);
  // Stores the switches in the curves. Not connected to the plot, which
  // stores them itself before its batch leaves: a worker's late store
  // would undo a newer switch.
  void onPovSettingsChanged(QVector<QtVarnCurveRef> curves, bool PovEnable, bool MaxProfileEnable,
                            bool MinProfileEnable);

private:
  static constexpr int kHeldRetryMs = 1;
  QtVarnLodWeeder* m_Weeder;
  mutable QReadWriteLock m_ReplotWorkIDLock;
  quint64 m_ReplotWorkID = 0;
};

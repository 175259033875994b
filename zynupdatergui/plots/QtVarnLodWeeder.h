// Turns fresh level-of-detail lists of static items into the highlight
// polylines of their curves, in its own thread; batches overtaken by a
// reset or a removal are dropped by their batch work id.
#pragma once

#include "QtVarnLodBatch.h"

#include <QObject>
#include <QReadWriteLock>

class QtVarnLodWeeder : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  void cancelBatch();
  quint64 batchWorkId() const;

signals:
  void LodWeedDataRequest(QtVarnCurveRef curve, const void* SeriesDataPointer, quint64 LodWeedWorkID,
                          QtVarnCanvasView view);
  void LodWeedDataUpdated();
  void finished();

public slots:
  void onLodWeedDataRequest(QVector<QtVarnCurveRef> curves, QtVarnCanvasView view);
  void updateLodWeedData(quint64 BatchWorkID, QtVarnCurveRef curve, const void* SeriesDataPointer,
                         quint64 CurveWorkID, QtVarnCanvasView view);

private:
  mutable QReadWriteLock m_BatchWorkIDLock;
  quint64 m_BatchWorkID = 0;
};

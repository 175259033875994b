// A plot's bounding profiler: renders the max and min profiles of the
// curves of a batch once their reduction finished. So far it only keeps
// the replot work id that the plot hands it; the rendering is still to come.
#pragma once

#include "QtVarnLodBatch.h"

#include <QObject>
#include <QReadWriteLock>

class QtVarnBoundingProfiler : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  void setReplotWorkID(quint64 id) {
    QWriteLocker lock(&m_ReplotWorkIDLock);
    m_ReplotWorkID = id;
  }
  quint64 replotWorkID() const {
    QReadLocker lock(&m_ReplotWorkIDLock);
    return m_ReplotWorkID;
  }

signals:
  void MaxMinProfileUpdated();
  void finished();

public slots:
  void onRectOfInterestChanged(QtVarnLodBatch) {}

private:
  mutable QReadWriteLock m_ReplotWorkIDLock;
  quint64 m_ReplotWorkID = 0;
};

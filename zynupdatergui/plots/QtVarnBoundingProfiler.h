// A plot's bounding profiler: renders the max and min profiles of the
// curves of a batch once their reduction of the same replot has ended. Both
// profilers get every batch; a curve's render lock lets one of them in.
#pragma once

#include "QtVarnLodBatch.h"

#include <monitor/MonitorClock.h>

#include <QObject>
#include <QReadWriteLock>

#include <atomic>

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
  // GUI thread, without waiting: the curves' builds stop, and with them
  // the renders that wait for them.
  static void cancelAllCurves(const QVector<QtVarnCurveRef>& curves);
  // The clock that bounds a render's wait for its build.
  void setClock(zynmon::MonitorClock* clock) { m_Clock.store(clock ? clock : &zynmon::SystemClock()); }

signals:
  void MaxMinProfileUpdated();
  void finished();

public slots:
  void onRectOfInterestChanged(QtVarnLodBatch batch);

private:
  mutable QReadWriteLock m_ReplotWorkIDLock;
  quint64 m_ReplotWorkID = 0;
  std::atomic<zynmon::MonitorClock*> m_Clock{&zynmon::SystemClock()};
};

// What a level-of-detail build asks of the curve it runs for. The curve
// implements it; the series data needs nothing else of the curve.
#pragma once

#include <QPointF>
#include <QtGlobal>

#include <limits>

template <typename T> class QwtSeriesData;

class QtVarnLodHooks {
public:
  virtual ~QtVarnLodHooks() = default;
  // The build of this id has passed its id check, so it ends in one of the
  // two calls below: a render waiting for it keeps waiting.
  virtual void lodPassStarted(const quint64& workId) = 0;
  // The max and min profiles wait for this id before they render.
  virtual void addProfileWorkId(const quint64& workId) = 0;
  // Persistence of vision paints the list just built.
  virtual void updatePovPixmap(const QwtSeriesData<QPointF>* series) = 0;
  // The build of this id was abandoned: a renderer waiting for it, or for
  // an older one, stops.
  virtual void abortRendering(const quint64& workId) = 0;
  // Samples at or below it (a spectrum's empty bins) are drawn on the
  // view's bottom, so the build lists them as in view.
  virtual double lodFloor() const { return -std::numeric_limits<double>::infinity(); }
};

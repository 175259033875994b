// A plot point as a canvas pixel. Samples may be NaN or far beyond the
// canvas; rounding such a value to int is undefined, so they are refused
// or held at a distance no painter reaches.
#pragma once

#include <QPoint>
#include <QtGlobal>
#include <QPointF>

#include <cmath>

inline bool ToPixel(const QPointF& p, QPoint& out) {
  if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
    return false;
  constexpr double kFar = 1 << 30;
  const auto clamp = [](double v) { return v < -kFar ? -kFar : v > kFar ? kFar : v; };
  out = QPoint(qRound(clamp(p.x())), qRound(clamp(p.y())));
  return true;
}

// Where no point can be drawn: far outside any canvas.
inline QPoint ToPixelOrFar(const QPointF& p) {
  QPoint out(-(1 << 30), -(1 << 30));
  ToPixel(p, out);
  return out;
}

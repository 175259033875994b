/*
 * Zooms the plot about the mouse: the wheel handler stores the mouse position in plot coordinates,
 * then Qwt's base handler calls rescale, which sets new bounds on the enabled axes and replots
 * once at the end.
 */
#include "PlotMagnifier.h"

#include <qwt_plot.h>
#include <qwt_scale_div.h>

#include <QWheelEvent>

#include <cmath>

void PlotMagnifier::widgetWheelEvent(QWheelEvent* event) {
  // Must come before the base handler, which rescales about m_MousePos.
  if (const QwtPlot* p = plot()) {
    const QPoint at = event->position().toPoint();
    m_MousePos = QPointF(p->canvasMap(QwtPlot::xBottom).invTransform(at.x()),
                         p->canvasMap(QwtPlot::yLeft).invTransform(at.y()));
  }
  QwtPlotMagnifier::widgetWheelEvent(event);
}

void PlotMagnifier::rescale(double factor) {
  QwtPlot* p = plot();
  if (p == nullptr)
    return;
  factor = std::fabs(factor);
  if (factor == 1.0 || factor == 0.0)
    return;
  const bool autoReplot = p->autoReplot();
  p->setAutoReplot(false);
  bool handled = false;
  double offset = 0;
  for (int axis : {QwtPlot::yLeft, QwtPlot::yRight, QwtPlot::xBottom, QwtPlot::xTop}) {
    if (!isAxisEnabled(axis))
      continue;
    const QwtScaleDiv& div = p->axisScaleDiv(axis);
    const double L = div.lowerBound(), U = div.upperBound(), R = U - L;
    if (std::fabs(R) > 0) {
      m_LowerBounds[axis] = L;
      m_UpperBounds[axis] = U;
    }
    const double c = L + R / 2;
    if (axis == QwtPlot::yLeft)
      offset = c - m_MousePos.y();
    else if (axis == QwtPlot::xBottom)
      offset = c - m_MousePos.x();
    const double h0 = std::fabs(c - L), h = (R / 2) * factor;
    if (std::fabs(h) > 0) {
      // Range 0 to 10, mouse at 2, factor 0.5: c = 5, offset = 3, h = 2.5, so c2 = 3.5 and the new
      // range is 1 to 6; 2 stays a fifth of the way along.
      const double c2 = c - (offset / h - offset / h0) * h;
      p->setAxisScale(axis, c2 - h, c2 + h);
    } else if (factor > 1) {
      p->setAxisScale(axis, m_LowerBounds[axis], m_UpperBounds[axis]);
    }
    handled = true;
  }
  p->setAutoReplot(autoReplot);
  if (handled)
    p->replot();
}

/*
 * Locks axes by putting the current extent of a locked bottom or left axis back into the rectangle
 * before QwtPlotZoomer zooms to it.
 */
#include "QtVarnPlotZoomer.h"

#include <qwt_plot.h>

QtVarnPlotZoomer::QtVarnPlotZoomer(QWidget* canvas, bool doReplot) : QwtPlotZoomer(canvas, doReplot) {}

void QtVarnPlotZoomer::setAxisZoomEnabled(int axis, bool on) {
  if (axis >= 0 && axis < 4)
    m_AxisZoomEnabled[axis] = on;
}

bool QtVarnPlotZoomer::isAxisZoomEnabled(int axis) const { return axis >= 0 && axis < 4 && m_AxisZoomEnabled[axis]; }

// With x locked at 0 to 100, a band of x 20 to 40 and y 1 to 2 zooms to x 0 to 100 and y 1 to 2.
void QtVarnPlotZoomer::zoom(const QRectF& rect) {
  const QRectF cur = zoomRect();
  QRectF r = rect;
  if (!m_AxisZoomEnabled[QwtPlot::xBottom]) {
    r.setLeft(cur.left());
    r.setRight(cur.right());
  }
  if (!m_AxisZoomEnabled[QwtPlot::yLeft]) {
    r.setTop(cur.top());
    r.setBottom(cur.bottom());
  }
  QwtPlotZoomer::zoom(r);
}

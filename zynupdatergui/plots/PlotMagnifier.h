// Wheel zoom about the mouse: the value under the mouse keeps its place;
// an axis whose range has collapsed gets its last non-empty range back on
// zooming out.
#pragma once

#include <qwt_plot_magnifier.h>

#include <QPointF>
#include <QVector>

class PlotMagnifier : public QwtPlotMagnifier {
public:
  explicit PlotMagnifier(QWidget* canvas) : QwtPlotMagnifier(canvas) {}
  ~PlotMagnifier() override = default;
  void rescale(double factor) override;
  // Where the next rescale zooms about, in plot coordinates.
  void setMousePos(const QPointF& p) { m_MousePos = p; }

protected:
  void widgetWheelEvent(QWheelEvent* event) override;

private:
  QPointF m_MousePos{0, 0};
  QVector<double> m_LowerBounds = QVector<double>(4, 0.0);
  QVector<double> m_UpperBounds = QVector<double>(4, 0.0);
};

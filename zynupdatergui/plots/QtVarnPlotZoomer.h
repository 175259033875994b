// The rubber-band zoomer of a plot: a locked axis keeps its extent.
#pragma once

#include <qwt_plot_zoomer.h>

class QtVarnPlotZoomer : public QwtPlotZoomer {
  Q_OBJECT
public:
  QtVarnPlotZoomer(QWidget* canvas, bool doReplot);
  // Indexed by the plot's axis id (left, right, bottom, top).
  void setAxisZoomEnabled(int axis, bool on);
  bool isAxisZoomEnabled(int axis) const;

public slots:
  void zoom(const QRectF& rect) override;
  void zoom(int offset) override { QwtPlotZoomer::zoom(offset); }

private:
  bool m_AxisZoomEnabled[4] = {true, true, true, true};
};

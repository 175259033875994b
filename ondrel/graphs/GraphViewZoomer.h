// The rubber-band zoomer of a graph plot, as far as the plot drives it: the
// calls it makes. The zoom steps halve or double the scales around their
// centres; there is no rubber band yet.
#pragma once

#include <qwt_plot.h>

class GraphView;

class GraphViewZoomer {
public:
  explicit GraphViewZoomer(GraphView* plot) : m_Plot(plot) {}
  GraphView* Plot() const { return m_Plot; }
  void Rebuild(int count, bool common) {
    m_Stacks = common ? 1 : count;
    m_Common = common;
  }
  // Spectrum rubber bands are offered only beside time traces.
  void SetPickerEnabled(bool on) { m_PickerEnabled = on; }
  bool PickerEnabled() const { return m_PickerEnabled; }
  int Stacks() const { return m_Stacks; }
  bool Common() const { return m_Common; }
  void SetTimeZoomBase() {}
  void SetAxisZoomBase(int) {}
  void SetSpectrumZoomBase() {}
  void ReapplyZoom(int) {}
  void AbortRubberBand(bool) {}
  void ZoomHorizontalIn() { Scale(QwtPlot::xBottom, 0.5); }
  void ZoomHorizontalOut() { Scale(QwtPlot::xBottom, 2.0); }
  void ZoomVerticalIn() { Scale(QwtPlot::yLeft, 0.5); }
  void ZoomVerticalOut() { Scale(QwtPlot::yLeft, 2.0); }

private:
  void Scale(int position, double factor);

  GraphView* m_Plot;
  bool m_PickerEnabled = false;
  int m_Stacks = 1;
  bool m_Common = true;
};

// The cursor panel and the rubber-band zoomer of a graph plot, as far as the
// plot drives them: their switches and the calls it makes. They place no
// cursor and zoom nothing yet.
#pragma once

#include <qwt_plot.h>

class GraphView;

class GraphViewCursor {
public:
  explicit GraphViewCursor(GraphView* plot) : m_Plot(plot) {}
  GraphView* Plot() const { return m_Plot; }
  void SetCursorsEnabled(bool on) { m_Enabled = on; }
  bool Enabled() const { return m_Enabled; }
  void SetCursorValueLabels(bool on) { m_ValueLabels = on; }
  bool ValueLabels() const { return m_ValueLabels; }
  void RefreshCursors() {}
  void SetCursorPosition(int line, double value) {
    if (line >= 0 && line < 4)
      m_Positions[line] = value;
  }
  double CursorPosition(int line) const { return line >= 0 && line < 4 ? m_Positions[line] : 0.0; }
  void UpdateCursorLines() {}
  void UpdateCursorPanel() {}
  void UpdateCursors() {}
  // Whether a click takes a cursor line; none is placed yet.
  bool GrabCursor(double, double, double, double) { return false; }
  void EndCursorDrag() {}

private:
  GraphView* m_Plot;
  bool m_Enabled = false;
  bool m_ValueLabels = true;
  double m_Positions[4] = {2.5e-7, 7.5e-7, -1.25, 1.25};
};

class GraphViewZoomer {
public:
  explicit GraphViewZoomer(GraphView* plot) : m_Plot(plot) {}
  GraphView* Plot() const { return m_Plot; }
  void SetPickerEnabled(bool on) { m_PickerEnabled = on; }
  bool PickerEnabled() const { return m_PickerEnabled; }
  void SetZoomAxesCount(int n, bool common) {
    m_Stacks = common ? 1 : n;
    m_Common = common;
  }
  int Stacks() const { return m_Stacks; }
  bool Common() const { return m_Common; }
  void SetSpectrumZoom(bool spectrum) { m_Spectrum = spectrum; }
  bool SpectrumZoom() const { return m_Spectrum; }
  void TakeSpectrumBase() {}
  void ResetZoomBase() {}
  void ResetAxisZoom(int) {}
  void CancelRubberBand(bool) {}
  // Halve or double the spans of every scale of a position around its centre.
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
  bool m_Spectrum = false;
};

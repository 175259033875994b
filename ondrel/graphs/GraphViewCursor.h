// The four measurement cursors of a graph plot and their read-out panel, as
// far as the plot drives them: the switches and the calls it makes. They
// place no line yet.
#pragma once

#include <QRect>

class GraphView;

class GraphViewCursor {
public:
  explicit GraphViewCursor(GraphView* plot) : m_Plot(plot) {}
  GraphView* Plot() const { return m_Plot; }
  void SetCursorsEnabled(bool on) { m_Enabled = on; }
  bool Enabled() const { return m_Enabled; }
  void SetShowValues(bool on) { m_ShowValues = on; }
  bool ShowValues() const { return m_ShowValues; }
  void ResetCursors() {}
  void SetCursorPosition(double value, int number) {
    if (number >= 0 && number < 4)
      m_Values[number] = value;
  }
  double Value(int number) const { return number >= 0 && number < 4 ? m_Values[number] : 0.0; }
  void UpdateReadouts() {}
  void UpdateEdgeMarkers() {}
  void RestoreFromScreenPositions() {}
  void PlacePanel(const QRect&) {}
  // Whether a click takes a cursor line; none is placed yet.
  bool HitTest(double, double, double, double) { return false; }
  void ClearDrag() {}

private:
  GraphView* m_Plot;
  bool m_Enabled = false;
  bool m_ShowValues = true;
  double m_Values[4] = {2.5e-7, 7.5e-7, -1.25, 1.25};
};

// The axes of a graph plot: a position (bottom, left, top, right) holds one
// or more axes. Index 0 of each position is the plot's own axis; a higher
// index is a per-view scale through which that view's items are mapped. The
// left axis on screen shows index 0 or the one per-view left axis shown.
#pragma once

#include <QString>
#include <qwt_interval.h>
#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>

#include <utility>
#include <vector>

class PlotAxes {
public:
  explicit PlotAxes(QwtPlot* plot);
  QwtPlot* Plot() const { return m_Plot; }

  // At least one axis per position; the scales of dropped indexes go.
  void SetAxesCount(int position, int count);
  int AxesCount(int position) const;
  bool Has(int position, int index) const;

  // An index beyond the count is ignored.
  void SetScaleDiv(int position, int index, const QwtScaleDiv& div);
  QwtScaleDiv ScaleDiv(int position, int index) const;
  QwtInterval Interval(int position, int index) const;

  void SetShown(int position, int index, bool shown);
  bool IsShown(int position, int index) const;
  // The left index drawn on the plot's left axis.
  int DisplayedLeft() const { return m_DisplayedLeft; }

  // The canvas map of a per-view scale: its interval on the pixels of the
  // plot's axis of the same position.
  QwtScaleMap CanvasMap(int position, int index) const;

private:
  struct Scale {
    QwtScaleDiv div{0.0, 1.0};
    bool shown = false;
  };
  void ShowOnPlot(int position);

  QwtPlot* m_Plot;
  std::vector<Scale> m_Scales[QwtPlot::axisCnt];
  int m_DisplayedLeft = 0;
};

struct PlotFrame {
  double xLow = 0;
  double xHigh = 0;
  double yLow = 0;
  double yHigh = 0;
};

struct AxisFrameEntry {
  double yLow = 0;
  double yHigh = 0;
  double xLow = 0;
  double xHigh = 0;
  int axisIndex = 0;
};

// What setting the axis ranges reads of the plot.
struct AxisLayout {
  bool fixedDivisions = false;
  bool independent = false;
  int spectrumCount = 0;
  PlotFrame timeFrame;
  PlotFrame spectrumFrame;
  std::vector<AxisFrameEntry> axisFrames; // the axis frame table, in order
  std::vector<int> traceAxes;             // axis index of every trace, in table order
  int selectedAxis = 0;                   // 0: no view selected
};

// A vertical centre to write: axis index of the trace and the value text.
using CentreWrite = std::pair<int, QString>;

QwtScaleDiv MakeScaleDiv(double low, double high, bool vertical, bool fixedDivisions);

// Sets the ranges of the axes from the lists or, where they are empty, from
// the frames, and returns the per-view vertical centres that follow.
std::vector<CentreWrite> RecomputeAxes(PlotAxes& axes, const AxisLayout& layout, const std::vector<double>& xLow,
                                       const std::vector<double>& xHigh, const std::vector<double>& yLow,
                                       const std::vector<double>& yHigh, bool horizontal, bool vertical,
                                       bool selectedOnly);

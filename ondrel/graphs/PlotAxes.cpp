/*
 * Keeps several scales for each Qwt axis position, where the plot itself has room for one, and
 * mirrors one of them onto the real axis. Index 0 is the common scale and higher indexes belong to
 * single views; only the left position can mirror a higher one. RecomputeAxes chooses the ranges
 * to write and passes them through SetScaleDiv, which updates the Qwt axis when the mirrored scale
 * is affected. CanvasMap lets a caller map through a scale that Qwt is not showing.
 */
#include "PlotAxes.h"

#include "PlotTicks.h"

#include <algorithm>

// Every position starts with one scale copied from the plot, so index 0 exists from the beginning.
PlotAxes::PlotAxes(QwtPlot* plot) : m_Plot(plot) {
  for (int p = 0; p < QwtPlot::axisCnt; ++p) {
    m_Scales[p].resize(1);
    m_Scales[p][0].div = m_Plot->axisScaleDiv(p);
    m_Scales[p][0].shown = m_Plot->axisEnabled(p);
  }
}

void PlotAxes::SetAxesCount(int position, int count) {
  if (position < 0 || position >= QwtPlot::axisCnt)
    return;
  // A count below 1 still leaves index 0, which ShowOnPlot reads without a check.
  m_Scales[position].resize(static_cast<size_t>(std::max(count, 1)));
  // If left index 3 is displayed and the count drops to 3, only 0 to 2 remain, so the display
  // falls back to 0.
  if (position == QwtPlot::yLeft && m_DisplayedLeft >= AxesCount(position)) {
    m_DisplayedLeft = 0;
    ShowOnPlot(position);
  }
}

int PlotAxes::AxesCount(int position) const {
  if (position < 0 || position >= QwtPlot::axisCnt)
    return 0;
  return static_cast<int>(m_Scales[position].size());
}

bool PlotAxes::Has(int position, int index) const { return index >= 0 && index < AxesCount(position); }

void PlotAxes::SetScaleDiv(int position, int index, const QwtScaleDiv& div) {
  if (!Has(position, index))
    return;
  m_Scales[position][index].div = div;
  // Writing left index 0 while index 2 is displayed stores the new scale but puts index 2 on the
  // plot again.
  if (index == 0 || (position == QwtPlot::yLeft && index == m_DisplayedLeft))
    ShowOnPlot(position);
}

QwtScaleDiv PlotAxes::ScaleDiv(int position, int index) const {
  return Has(position, index) ? m_Scales[position][index].div : QwtScaleDiv();
}

// An unknown index gives the interval 0 to 0, not an error; ask Has first where the difference
// matters.
QwtInterval PlotAxes::Interval(int position, int index) const { return ScaleDiv(position, index).interval(); }

void PlotAxes::SetShown(int position, int index, bool shown) {
  if (!Has(position, index))
    return;
  m_Scales[position][index].shown = shown;
  // The left scale shown last takes over the Qwt axis. Hiding it returns to index 0, even if
  // another view's scale is still marked as shown; hiding any other one leaves the display alone.
  if (position == QwtPlot::yLeft && index > 0) {
    if (shown)
      m_DisplayedLeft = index;
    else if (m_DisplayedLeft == index)
      m_DisplayedLeft = 0;
  }
  ShowOnPlot(position);
}

bool PlotAxes::IsShown(int position, int index) const {
  return Has(position, index) && m_Scales[position][index].shown;
}

void PlotAxes::ShowOnPlot(int position) {
  const int index = position == QwtPlot::yLeft ? m_DisplayedLeft : 0;
  const Scale& scale = m_Scales[position][index];
  m_Plot->setAxisScaleDiv(position, scale.div);
  m_Plot->enableAxis(position, scale.shown);
}

// The pixel range comes from Qwt's map and only the scale interval is replaced. An unknown index
// leaves the map of Qwt's own axis.
QwtScaleMap PlotAxes::CanvasMap(int position, int index) const {
  QwtScaleMap map = m_Plot->canvasMap(position);
  if (Has(position, index)) {
    const QwtInterval interval = Interval(position, index);
    map.setScaleInterval(interval.minValue(), interval.maxValue());
  }
  return map;
}

QwtScaleDiv MakeScaleDiv(double low, double high, bool vertical, bool fixedDivisions) {
  QList<double> ticks;
  PlotTicks::BuildMajorTicks(ticks, vertical, low, high, fixedDivisions);
  return QwtScaleDiv(low, high, QList<double>(), QList<double>(), ticks);
}

namespace {

// Places beyond the list read as 0.0, so an axis without an element in either list is given the
// range 0 to 0.
double At(const std::vector<double>& list, int k) {
  return k >= 0 && k < static_cast<int>(list.size()) ? list[static_cast<size_t>(k)] : 0.0;
}

QString CentreText(double low, double high) { return QString::number((low + high) * 0.5, 'g', 6); }

} // namespace

// With several pairs, element k belongs to axis k + 1. Empty lists mean the stored frames are used
// instead. The returned texts cover only the independent left axes set from the lists.
std::vector<CentreWrite> RecomputeAxes(PlotAxes& axes, const AxisLayout& layout, const std::vector<double>& xLow,
                                       const std::vector<double>& xHigh, const std::vector<double>& yLow,
                                       const std::vector<double>& yHigh, bool horizontal, bool vertical,
                                       bool selectedOnly) {
  std::vector<CentreWrite> centres;
  const bool fixed = layout.fixedDivisions;
  const PlotFrame& frame = layout.spectrumCount == 0 ? layout.timeFrame : layout.spectrumFrame;
  auto left = [&](int index, double low, double high) {
    axes.SetScaleDiv(QwtPlot::yLeft, index, MakeScaleDiv(low, high, true, fixed));
  };
  auto bottom = [&](int index, double low, double high) {
    axes.SetScaleDiv(QwtPlot::xBottom, index, MakeScaleDiv(low, high, false, fixed));
  };
  const bool selected = layout.selectedAxis > 0;

  if (vertical) {
    // With independent axes a lone pair goes to the selected view alone, whatever selectedOnly
    // says.
    const bool single = yLow.size() == 1 && yHigh.size() == 1;
    if (!layout.independent) {
      if (!yLow.empty() && !yHigh.empty())
        left(0, yLow[0], yHigh[0]);
      else
        left(0, frame.yLow, frame.yHigh);
    } else if (yLow.empty() || yHigh.empty()) {
      for (const AxisFrameEntry& e : layout.axisFrames)
        left(e.axisIndex, e.yLow, e.yHigh);
    } else if ((selected && selectedOnly) || single) {
      // Without a selected view there is no axis to set: it stays.
      if (selected) {
        left(layout.selectedAxis, yLow[0], yHigh[0]);
        centres.emplace_back(layout.selectedAxis, CentreText(yLow[0], yHigh[0]));
      }
    } else {
      for (int index : layout.traceAxes) {
        const double low = At(yLow, index - 1);
        const double high = At(yHigh, index - 1);
        // For axis 3 this reads element 2; a range of -80 to 5 gives the text "-37.5".
        centres.emplace_back(index, CentreText(low, high));
        left(index, low, high);
      }
    }
  }

  if (horizontal) {
    const bool single = xLow.size() == 1 && xHigh.size() == 1;
    if (!layout.independent) {
      if (!xLow.empty() && !xHigh.empty())
        bottom(0, xLow[0], xHigh[0]);
      else
        bottom(0, frame.xLow, frame.xHigh);
    } else if (xLow.empty() || xHigh.empty()) {
      for (int index : layout.traceAxes)
        bottom(index, layout.timeFrame.xLow, layout.timeFrame.xHigh);
      // Index 0 is written as well, because the Qwt bottom axis mirrors that scale and no view's
      // own.
      bottom(0, layout.timeFrame.xLow, layout.timeFrame.xHigh);
    } else if ((!selected || !selectedOnly) && !single) {
      for (int index : layout.traceAxes)
        bottom(index, At(xLow, index - 1), At(xHigh, index - 1));
      bottom(0, xLow[0], xHigh[0]);
    } else {
      // Unlike the vertical case, one horizontal pair is spread over every trace axis, selected or
      // not.
      for (int index : layout.traceAxes)
        bottom(index, xLow[0], xHigh[0]);
      bottom(0, xLow[0], xHigh[0]);
    }
  }
  axes.Plot()->replot();
  return centres;
}

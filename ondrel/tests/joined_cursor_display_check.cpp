// Graph 1's cursors on a real display when a view joins it zoomed, with an
// axis for each view: the program as main starts it beside the shipped
// hierarchy; Graph 1, set to one axis per view, draws a Single of its
// channels, is zoomed in both directions and its cursors switched on. An
// averaging math node then joins it by "View In Graph"; after the next
// Single the window is made narrower and a channel selected again. Before
// the join, after it, after the Single and after the narrowing, the screen
// (saved to the path of the first argument) shows the four white cursor
// lines on the same data of the channels there, redrawn where the canvas
// now puts that data, and the cursor properties keep their values.
// Run by graph_display_test.sh under xvfb-run.
#include "DisplayCheckDriver.h"
#include "support/HangBound.h"

#include <acquisition/CAcquisition.h>
#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/CView.h>
#include <graphs/GraphView.h>
#include <graphs/GraphViewCursor.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <shell/CMDIMgr.h>
#include <shell/CMainApplication.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// What a cursor line is drawn on: the data of a view there, on its own axis.
using OnData = std::map<CView*, std::vector<double>>;

QwtScaleMap Map(GraphView* plot, int number, int index) {
  return plot->Axes().CanvasMap(number < GraphViewCursor::VerStart ? QwtPlot::xBottom : QwtPlot::yLeft, index);
}

// The lines are drawn on the index-0 scales, each view's curve on its own.
OnData Under(GraphView* plot) {
  OnData under;
  for (const auto& entry : plot->Traces())
    for (int n = 0; n < GraphViewCursor::Count; ++n) {
      const QwtPlotMarker* line = plot->Cursor()->Marker(n);
      const double at = Map(plot, n, 0).transform(n < GraphViewCursor::VerStart ? line->xValue() : line->yValue());
      under[entry.first].push_back(Map(plot, n, entry.second->axisIndex).invTransform(at));
    }
  return under;
}

std::vector<double> Properties(CGraph* graph) {
  return {graph->m_CursorHorStart.Value(), graph->m_CursorHorStop.Value(), graph->m_CursorVerStart.Value(),
          graph->m_CursorVerStop.Value()};
}

// What is wrong with the cursors on screen against the data they were on
// and the values they had, or nothing.
QStringList Problems(GraphView* plot, CGraph* graph, const OnData& was, const std::vector<double>& values,
                     const QString& when) {
  QStringList problems;
  const std::vector<double> now = Properties(graph);
  QWidget* canvas = plot->Plot()->canvas();
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  const QImage area = screen.copy(QRect(canvas->mapToGlobal(QPoint(0, 0)), canvas->size()));
  for (int n = 0; n < GraphViewCursor::Count; ++n) {
    const bool vertical = n < GraphViewCursor::VerStart;
    if (!qFuzzyCompare(now[size_t(n)], values[size_t(n)]))
      problems << QStringLiteral("%1: cursor %2 reads %3 for %4")
                      .arg(when)
                      .arg(n)
                      .arg(now[size_t(n)])
                      .arg(values[size_t(n)]);
    for (const auto& entry : was) {
      const TraceRecord* trace = plot->Trace(entry.first);
      if (!trace)
        continue;
      const int at = int(std::lround(Map(plot, n, trace->axisIndex).transform(entry.second[size_t(n)])));
      const double lit = std::max(LitShare(area, vertical, at), LitShare(area, vertical, at + 1));
      if (lit < 0.25)
        problems << QStringLiteral("%1: cursor %2 is not drawn at pixel %3 on %4's data (lights %5 there)")
                        .arg(when)
                        .arg(n)
                        .arg(at)
                        .arg(entry.first->Name())
                        .arg(lit);
    }
  }
  return problems;
}

} // namespace

int main(int argc, char** argv) {
  DisplayCheck display(argc, argv);
  if (!display.Ready())
    return 1;
  int stage = 0;
  QElapsedTimer since;
  QImage screen;
  QStringList problems;
  OnData was;
  std::vector<double> values;
  QString joining;
  int canvasWidth = 0;
  const char* const kWhen[] = {"",
                               "",
                               "",
                               "before the join",
                               "after the join",
                               "after the next Single",
                               "",
                               "after the window narrowed and a channel was selected again"};
  const int code = display.Run("Graph 1 did not show its cursors in time", [&](CMainApplication& root) {
    auto* graph = dynamic_cast<CGraph*>(root.GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    auto* math = dynamic_cast<CMathManager*>(root.GetObject(QStringLiteral("Math")));
    auto* windows = dynamic_cast<CMDIMgr*>(root.GetObject(QStringLiteral("GUI.MDI")));
    if (!graph || !math || !windows)
      return Failed("the program made no Graph 1, math manager or window manager");
    GraphView* plot = graph->Plot();
    if (stage == 0) {
      graph->m_VerticalAxis.SetValue(QStringLiteral("Independent"));
      root.Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Graph 1"));
      root.Acquisition()->m_Single.Set();
      since.start();
      stage = 1;
      return Round::Again;
    }
    const bool late = since.elapsed() >= ondreltest::kHungMs;
    bool drawn = graph->isVisible() && plot->Traces().size() >= 2 && root.Acquisition()->State() == AcqStopped;
    for (const auto& t : plot->Traces())
      drawn = drawn && (stage < 5 && t.first->m_SourcePath.Value() == joining ? true : t.second->curve.dataSize() > 0);
    if (!drawn && !late)
      return Round::Again;
    if (!drawn)
      return Failed(stage == 5 ? "the Single after the join drew nothing in time" : "Graph 1 drew no Single in time");
    if (stage == 1) {
      graph->m_HorizontalZoomIn.Set();
      graph->m_VerticalZoomIn.Set();
      graph->m_CursorEnable.SetValue(true);
      stage = 2;
      return Round::Again;
    }
    if (stage == 2) {
      // The zoom and the read-out panel laid out before the lines are read.
      plot->Plot()->updateLayout();
      was = Under(plot);
      values = Properties(graph);
      stage = 3;
      return Round::Again;
    }
    if (stage == 6) {
      if (plot->Plot()->canvas()->width() == canvasWidth && !late)
        return Round::Again;
      if (plot->Plot()->canvas()->width() == canvasWidth)
        return Failed("Graph 1 did not narrow with the window in time");
      graph->List()->ShowView(was.begin()->first);
      since.start();
      stage = 7;
      return Round::Again;
    }
    // Looked at until the lines are drawn where they belong, within the
    // bound; the checks tell what is missing.
    problems = Problems(plot, graph, was, values, QLatin1String(kWhen[stage]));
    if (!problems.isEmpty() && !late)
      return Round::Again;
    screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (!problems.isEmpty() || stage == 7)
      return Round::Done;
    if (stage == 5) {
      canvasWidth = plot->Plot()->canvas()->width();
      root.resize(root.width() - 240, root.height());
    } else if (stage == 3) {
      CMath* node = math->AddMath();
      node->m_Operator.SetValue(QStringLiteral("Average"));
      node->m_Source.SetValue(QStringLiteral("Acquisition.Digitizer1.A"));
      joining = QStringLiteral("Math.") + node->Name();
      windows->OnOpenDialog(QStringList(joining));
      if (!graph->HasViewSource(joining))
        return Failed("the averaging node did not join Graph 1");
    } else if (stage == 4) {
      root.Acquisition()->m_Single.Set();
    }
    since.start();
    ++stage;
    return Round::Again;
  });
  return code != 0 ? code
                   : Report(screen, display.Shot(), problems,
                            "four cursor lines on the same data of the channels there before and after a view joined "
                            "the zoomed window with an axis for each view, after the next Single and after the window "
                            "narrowed");
}

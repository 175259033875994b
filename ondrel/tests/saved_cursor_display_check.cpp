// Graph 2's saved cursors on a real display at a start: the program as main
// starts it beside the shipped hierarchy, from a device setup whose Graph 2
// shows two spectra (Math.F1 and Math.F2) in its 0 .. 1250 MHz frame with
// its cursors on at 473.6 MHz and 1.1 GHz, -49.05 dBFS and -20 dBFS. Before
// any data and after a Single, the screen (saved to the path of the first
// argument) shows the four white cursor lines at those places, labelled with
// them, not at the quarter defaults (312.5 MHz, -96.25 dBFS).
// Run by graph_display_test.sh under xvfb-run.
#include "DisplayCheckDriver.h"
#include "support/HangBound.h"

#include <acquisition/CAcquisition.h>
#include <data/FileNames.h>
#include <graphs/CGraph.h>
#include <graphs/GraphView.h>
#include <graphs/GraphViewCursor.h>
#include <shell/CMainApplication.h>
#include <shell/CMainWindow.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <qwt_plot.h>
#include <qwt_plot_marker.h>

#include <cmath>
#include <cstdio>

namespace {

const char kSetup[] = R"({
    "Math": {"F1": {"Operator": "FFT"}, "F2": {"Operator": "FFT"}},
    "GUI": {"MDI": {"Graph 2": {
        "Cursor enable": true,
        "Frame hor stop": 1250, "Frame hor start": 0, "Frame ver stop": 5, "Frame ver start": -130,
        "Cursor hor stop": 1100, "Cursor hor start": 473.6,
        "Cursor ver stop": -20, "Cursor ver start": -49.05,
        "View1": {"Source path": "Math.F1"}, "View2": {"Source path": "Math.F2"}}}}
})";

const double kPlaces[GraphViewCursor::Count] = {473.6, 1100, -49.05, -20};
const char* const kLabels[GraphViewCursor::Count] = {" 473.6 MHz", " 1.1 GHz", " -49.05 dBFS", " -20 dBFS"};

// What is wrong with the cursors on screen, or nothing.
QStringList Problems(GraphView* plot, const QString& when) {
  QStringList problems;
  GraphViewCursor* cursor = plot->Cursor();
  QWidget* canvas = plot->Plot()->canvas();
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  const QImage area = screen.copy(QRect(canvas->mapToGlobal(QPoint(0, 0)), canvas->size()));
  for (int n = 0; n < GraphViewCursor::Count; ++n) {
    const bool vertical = n < GraphViewCursor::VerStart;
    const QString text = cursor->Marker(n)->label().text();
    if (text != QLatin1String(kLabels[n]))
      problems << QStringLiteral("%1: cursor %2 reads \"%3\"").arg(when).arg(n).arg(text);
    if (std::fabs(cursor->Value(n) - kPlaces[n]) > 1e-9 * std::fabs(kPlaces[n]))
      problems << QStringLiteral("%1: cursor %2 at %3").arg(when).arg(n).arg(cursor->Value(n));
    const QwtScaleMap map = plot->Plot()->canvasMap(vertical ? QwtPlot::xBottom : QwtPlot::yLeft);
    const int at = int(std::lround(map.transform(kPlaces[n])));
    const double lit = LitShare(area, vertical, at);
    if (lit < 0.25)
      problems << QStringLiteral("%1: cursor %2's line lights %3 of its pixels").arg(when).arg(n).arg(lit);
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
  const int code = display.Run(
      "Graph 2 did not show its cursors in time",
      [&](CMainApplication& root) {
        auto* graph = dynamic_cast<CGraph*>(root.GetObject(QStringLiteral("GUI.MDI.Graph 2")));
        if (!graph || !graph->HasViewSource(QStringLiteral("Math.F1")) ||
            !graph->HasViewSource(QStringLiteral("Math.F2")))
          return Failed("the setup made no Graph 2 viewing Math.F1 and Math.F2");
        GraphView* plot = graph->Plot();
        if (stage == 0) {
          root.Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Graph 2"));
          since.start();
          stage = 1;
          return Round::Again;
        }
        const bool late = since.elapsed() >= ondreltest::kHungMs;
        bool drawn = graph->isVisible() && plot->Cursor()->Enabled();
        if (stage == 2)
          for (const auto& t : plot->Traces())
            drawn = drawn && t.second->curve.dataSize() > 0 && root.Acquisition()->State() == AcqStopped;
        if (!drawn && !late)
          return Round::Again;
        if (!drawn)
          return Failed(stage == 1 ? "Graph 2 was not shown in time" : "the Single drew nothing in time");
        // Looked at until the lines are drawn where they belong, within the
        // bound; the checks tell what is missing.
        problems = Problems(plot, stage == 1 ? QStringLiteral("before data") : QStringLiteral("after a Single"));
        if (!problems.isEmpty() && !late)
          return Round::Again;
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        if (stage == 1 && problems.isEmpty()) {
          root.Acquisition()->m_Single.Set();
          since.start();
          stage = 2;
          return Round::Again;
        }
        return Round::Done;
      },
      kSetup);
  return code != 0
             ? code
             : Report(
                   screen, display.Shot(), problems,
                   "four cursor lines at their saved places in a two-spectrum window, before data and after a Single");
}

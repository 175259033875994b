// Graph 2's cursors on a real display after its only view became a
// spectrum before any data: the program as main starts it beside the
// shipped hierarchy, from a device setup whose Graph 2 views an averaging
// Math.F1 with its cursors on at places in seconds and volts (100.8 ns and
// 302.4 ns, -0.125 V and 0.125 V); F1 is then switched to FFT and Graph 2
// brought to the front. The screen (saved to the path of the first
// argument) shows the four white cursor lines a quarter in from the
// canvas's edges, not squeezed at 0 Hz and the top edge, their labels in
// hertz and dBFS ("312.5 MHz", "-96.25 dBFS"), the frame's units.
// Run by graph_display_test.sh under xvfb-run.
#include "DisplayCheckDriver.h"
#include "support/HangBound.h"

#include <data/FileNames.h>
#include <graphs/CGraph.h>
#include <graphs/GraphView.h>
#include <graphs/GraphViewCursor.h>
#include <math/CMath.h>
#include <shell/CMainApplication.h>
#include <shell/CMainWindow.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <qwt_plot.h>
#include <qwt_plot_marker.h>

#include <cmath>
#include <cstdio>

namespace {

const char kSetup[] = R"({
    "Math": {"F1": {"Operator": "Average"}},
    "GUI": {"MDI": {"Graph 2": {
        "Cursor enable": true,
        "Cursor hor stop": 3.024e-7, "Cursor hor start": 1.008e-7,
        "Cursor ver stop": 0.125, "Cursor ver start": -0.125,
        "View1": {"Source path": "Math.F1"}}}}
})";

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
        auto* node = dynamic_cast<CMath*>(root.GetObject(QStringLiteral("Math.F1")));
        if (!graph || !node || !graph->HasViewSource(QStringLiteral("Math.F1")))
          return Failed("the setup made no Graph 2 viewing Math.F1");
        GraphView* plot = graph->Plot();
        GraphViewCursor* cursor = plot->Cursor();
        if (stage == 0) {
          if (!cursor->Enabled() || graph->m_CursorHorStart.Unit() != QLatin1String("s"))
            return Failed("Graph 2's cursors were not read on, in seconds");
          node->m_Operator.SetValue(QStringLiteral("FFT"));
          root.Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Graph 2"));
          since.start();
          stage = 1;
          return Round::Again;
        }
        const bool late = since.elapsed() >= ondreltest::kHungMs;
        bool ready = graph->isVisible() && plot->Traces().size() == 1;
        for (const auto& t : plot->Traces())
          ready = ready && t.second->spectrum;
        if (!ready && !late)
          return Round::Again;
        if (!ready)
          return Failed("Graph 2 did not show the spectrum's view in time");
        // Looked at until the lines are drawn where they belong, within the
        // bound; the checks below tell what is missing.
        problems.clear();
        QWidget* canvas = plot->Plot()->canvas();
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QImage area = screen.copy(QRect(canvas->mapToGlobal(QPoint(0, 0)), canvas->size()));
        const QRegularExpression units[] = {QRegularExpression(QStringLiteral("^ -?\\d+(\\.\\d+)? [kMG]?Hz$")),
                                            QRegularExpression(QStringLiteral("^ -?\\d+(\\.\\d+)? dBFS$"))};
        for (int n = 0; n < GraphViewCursor::Count; ++n) {
          const bool vertical = n < GraphViewCursor::VerStart;
          const QString text = cursor->Marker(n)->label().text();
          if (!units[vertical ? 0 : 1].match(text).hasMatch())
            problems << QStringLiteral("cursor %1 reads \"%2\"").arg(n).arg(text);
          const QwtScaleMap map = plot->Plot()->canvasMap(vertical ? QwtPlot::xBottom : QwtPlot::yLeft);
          const int at = int(std::lround(map.transform(cursor->Value(n))));
          // A quarter in from the drawn axis's ends: the starts a quarter up
          // from the low end, the stops a quarter down from the high end.
          const bool start = n == GraphViewCursor::HorStart || n == GraphViewCursor::VerStart;
          const double wanted = map.p1() + (map.p2() - map.p1()) * (start ? 0.25 : 0.75);
          if (std::abs(at - wanted) > std::abs(map.pDist()) * 0.02)
            problems << QStringLiteral("cursor %1 at pixel %2, not %3").arg(n).arg(at).arg(wanted);
          const double lit = LitShare(area, vertical, at);
          if (lit < 0.25)
            problems << QStringLiteral("cursor %1's line lights %2 of its pixels").arg(n).arg(lit);
        }
        if (!problems.isEmpty() && !late)
          return Round::Again;
        return Round::Done;
      },
      kSetup);
  return code != 0 ? code
                   : Report(screen, display.Shot(), problems,
                            "four cursor lines a quarter in from the canvas's edges, labelled in hertz and dBFS");
}

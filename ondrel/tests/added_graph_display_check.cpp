// A graph added through Graph → Add on a real display: the program as main
// starts it beside the shipped hierarchy, Graph → Add fired.
// The screen (saved to the path of the first argument) shows Graph 2 in
// front, filling its tab, with its time and level axes drawn beside a black
// canvas with a white grid, and the event log's line, type, date and time
// shown whole. Run by graph_display_test.sh under xvfb-run.
#include "CellShownWhole.h"
#include "DisplayCheckDriver.h"
#include "support/HangBound.h"

#include <graphs/CGraph.h>
#include <graphs/GraphView.h>
#include <shell/CMainApplication.h>
#include <shell/CMainWindow.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <qwt_plot.h>
#include <qwt_scale_widget.h>

#include <cstdio>

namespace {

// A shown axis of some size on the screen, inside the graph's area, whose
// ticks and labels stand out from the black behind them.
bool AxisDrawn(QwtPlot* plot, int axis, const QRect& graphArea, const QImage& screen) {
  const QwtScaleWidget* widget = plot->axisWidget(axis);
  if (!plot->axisEnabled(axis) || !widget || !widget->isVisible() || widget->width() < 10 || widget->height() < 10)
    return false;
  const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  if (!graphArea.contains(area))
    return false;
  const QImage shown = screen.copy(area);
  long bright = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (qGray(shown.pixel(x, y)) > 128)
        ++bright;
  std::printf("axis %d: %ld bright pixels\n", axis, bright);
  return bright > 100;
}

} // namespace

int main(int argc, char** argv) {
  DisplayCheck display(argc, argv);
  if (!display.Ready())
    return 1;
  int code = 0;
  int stage = 0;
  QElapsedTimer added;
  const int run = display.Run(
      "Graph 2 did not come in time",
      [&](CMainApplication& root) {
        if (stage == 0) {
          // As the Graph ribbon's "Add" does.
          ISPropertyAction* add = root.PropertyAction(QStringLiteral("GUI.MDI.Add graph"));
          if (!add)
            return Failed("no Add graph");
          add->Set();
          added.start();
          stage = 1;
          return Round::Again;
        }
        auto* graph = dynamic_cast<CGraph*>(root.GetObject(QStringLiteral("GUI.MDI.Graph 2")));
        if (!graph)
          return Failed("no Graph 2");
        if (!graph->isVisible())
          return Round::Again;
        // Grabbed until the axes and the canvas are painted, within the bound.
        QImage whole = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect graphArea(graph->mapToGlobal(QPoint(0, 0)), graph->size());
        QwtPlot* plot = graph->Plot()->Plot();
        QWidget* canvas = plot->canvas();
        const QRect canvasArea(canvas->mapToGlobal(QPoint(0, 0)), canvas->size());
        long black = 0, grid = 0;
        const QImage shown = whole.copy(canvasArea);
        for (int y = 0; y < shown.height(); ++y)
          for (int x = 0; x < shown.width(); ++x) {
            const QColor p = shown.pixelColor(x, y);
            if (p.red() < 16 && p.green() < 16 && p.blue() < 16)
              ++black;
            else if (p.red() > 48 && std::abs(p.red() - p.green()) < 24 && std::abs(p.green() - p.blue()) < 24)
              ++grid;
          }
        const long all = long(shown.width()) * shown.height();
        const bool axes =
            AxisDrawn(plot, QwtPlot::xBottom, graphArea, whole) && AxisDrawn(plot, QwtPlot::yLeft, graphArea, whole);
        const bool filled = canvasArea.width() >= graphArea.width() / 2 &&
                            canvasArea.height() >= graphArea.height() / 3 && black >= all / 2 && grid >= 100;
        if (!(axes && filled) && added.elapsed() < ondreltest::kHungMs)
          return Round::Again;
        whole.save(display.Shot());
        std::printf("graph %dx%d canvas %dx%d black %ld grid %ld\n", graphArea.width(), graphArea.height(),
                    canvasArea.width(), canvasArea.height(), black, grid);
        if (!axes) {
          std::fprintf(stderr, "Graph 2 shows no axes\n");
          code = 1;
        } else if (!filled) {
          std::fprintf(stderr, "Graph 2's canvas is not drawn over its tab\n");
          code = 1;
        }
        // The log's short columns show their texts whole.
        for (QTableView* log : root.MainWindow()->findChildren<QTableView*>(QStringLiteral("All")))
          for (int c = 0; c < 4 && code == 0; ++c)
            if (log->model()->rowCount() > 0 && !CellShownWhole(*log, 0, c)) {
              std::fprintf(stderr, "the log cuts column %d: %s\n", c,
                           qPrintable(log->model()->index(0, c).data().toString()));
              code = 1;
            }
        return Round::Done;
      },
      nullptr, Start::Shown);
  return run != 0 ? run : code;
}

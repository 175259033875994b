// Graph 1 on a real display: the program as main starts it beside the
// shipped hierarchy, Graph 1 in front and Run pressed. The screen (saved to
// the path of the first argument) shows the canvas black with a white grid
// and the yellow and magenta ramps of channels A and B, the last tick label
// inside its page; a later grab shows them moved; with "Cursor enable"
// switched on, a second screen (the same path ending "_cursors.png") shows
// the white cursor lines on the canvas and the black read-out panel below
// it, both inside the main window; tiled vertically as sub-windows, Graph 1
// keeps a canvas of some height (a third screen, ending "_tiled.png");
// cascaded and tabbed again, Graph 1 fills its tab ("_retabbed.png");
// started again, the cursors are where they were left ("_restored.png"); no
// two tick labels overlap tiled or tabbed; closing while running ends
// within 5 s. Run by graph_display_test.sh under
// xvfb-run.
#include "DisplayCheckDriver.h"
#include "support/HangBound.h"

#include <graphs/CGraph.h>
#include <graphs/CView.h>
#include <graphs/GraphView.h>
#include <graphs/GraphViewCursor.h>
#include <graphs/ScaleDraws.h>
#include <shell/CMDIMgr.h>
#include <shell/CMainApplication.h>
#include <shell/CMainWindow.h>
#include <shell/CMdiArea.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <qwt_plot.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct Counts {
  long black = 0;
  long grid = 0;
  long yellow = 0;
  long magenta = 0;
  long white = 0;
  long all = 0;
};

Counts Classify(const QImage& image) {
  Counts c;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      const int r = p.red(), g = p.green(), b = p.blue();
      ++c.all;
      if (r > 224 && g > 224 && b > 224)
        ++c.white;
      // Thin lines are drawn smoothed: hues at any brightness count.
      if (r < 16 && g < 16 && b < 16)
        ++c.black;
      else if (r > 96 && std::abs(r - g) < 40 && b < r / 3)
        ++c.yellow;
      else if (r > 96 && g < r / 4 && b > r / 3 && b < r * 2 / 3)
        ++c.magenta;
      else if (r > 48 && std::abs(r - g) < 24 && std::abs(g - b) < 24)
        ++c.grid;
    }
  return c;
}

bool Plotted(CGraph* graph) {
  GraphView* plot = graph->Plot();
  if (plot->Traces().size() != 2)
    return false;
  for (const auto& t : plot->Traces())
    if (t.second->curve.dataSize() != 1008)
      return false;
  return plot->Plot()->canvas()->isVisible();
}

// What the checks below look for in each shot; a stage grabs until its
// shot holds it, or the hang bound has passed.
bool CurvesShown(const QImage& canvas) {
  const Counts c = Classify(canvas);
  return canvas.width() > 100 && canvas.height() > 100 && c.black * 2 > c.all && c.grid > 50 && c.yellow > 20 &&
         c.magenta > 20;
}
bool CursorsShown(const QImage& canvas, const QImage& before, const QImage& panel) {
  const Counts on = Classify(canvas), p = Classify(panel);
  return on.white > Classify(before).white + 200 && p.black * 2 > p.all && p.white > 20;
}
bool GridShown(const QImage& canvas, long grid) {
  const Counts t = Classify(canvas);
  return t.black * 2 > t.all && t.grid > grid;
}

// No two tick labels drawn on the time or level axis overlap.
bool LabelsApart(CGraph* graph, bool report = true) {
  QwtPlot* q = graph->Plot()->Plot();
  for (int axis : {QwtPlot::xBottom, QwtPlot::yLeft}) {
    const QwtScaleWidget* widget = q->axisWidget(axis);
    const auto* draw = dynamic_cast<const EndLabelScaleDraw*>(widget->scaleDraw());
    if (!draw)
      return false;
    QList<QRect> shown;
    for (double t : draw->scaleDiv().ticks(QwtScaleDiv::MajorTick)) {
      if (!draw->LabelShown(widget->font(), t))
        continue;
      const QRect label = draw->boundingLabelRect(widget->font(), t);
      for (const QRect& other : shown)
        if (label.intersects(other)) {
          if (report)
            std::fprintf(stderr, "labels overlap: %s\n", qPrintable(draw->label(t).text()));
          return false;
        }
      shown << label;
    }
  }
  return true;
}

// How far a picture kept for the docs is from this run's: the share of
// 16 px squares whose mean colour differs by more than a tone in some
// channel (texts that change with the time, such as the log's clock, move
// a few squares; another layout or a missing curve moves many). 1 for
// pictures of other sizes.
double ApartShare(const QImage& kept, const QImage& now) {
  if (kept.size() != now.size() || now.isNull())
    return 1.0;
  const QImage a = kept.convertToFormat(QImage::Format_RGB32);
  const QImage b = now.convertToFormat(QImage::Format_RGB32);
  constexpr int kSide = 16;
  long squares = 0, apart = 0;
  for (int y0 = 0; y0 < a.height(); y0 += kSide)
    for (int x0 = 0; x0 < a.width(); x0 += kSide) {
      long sums[2][3] = {};
      for (int y = y0; y < std::min(y0 + kSide, a.height()); ++y)
        for (int x = x0; x < std::min(x0 + kSide, a.width()); ++x) {
          const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
          sums[0][0] += qRed(p), sums[0][1] += qGreen(p), sums[0][2] += qBlue(p);
          sums[1][0] += qRed(q), sums[1][1] += qGreen(q), sums[1][2] += qBlue(q);
        }
      const long n = long(std::min(kSide, a.height() - y0)) * std::min(kSide, a.width() - x0);
      ++squares;
      for (int c = 0; c < 3; ++c)
        if (std::abs(sums[0][c] - sums[1][c]) > 32 * n) {
          ++apart;
          break;
        }
    }
  return squares ? double(apart) / double(squares) : 1.0;
}

} // namespace

int main(int argc, char** argv) {
  DisplayCheck display(argc, argv);
  if (!display.Ready())
    return 1;
  const QString shot = display.Shot();

  int stage = 0;
  int settled = 0;
  QElapsedTimer since;
  QImage first;
  QImage firstCanvas;
  QImage cursors;
  QImage cursorCanvas;
  QImage tiled;
  QImage tiledCanvas;
  QRect panelArea;
  QImage retabbed;
  QImage retabbedCanvas;
  QRect pageArea;
  QRect graphArea;
  QRect canvasArea;
  QRect windowArea;
  QRect windowCanvas;
  bool tiledLabelsApart = false;
  double savedCursors[4] = {0, 0, 0, 0};
  double restoredCursors[4] = {0, 0, 0, 0};
  bool restoredEnabled = false;
  QImage restored;
  QImage restoredCanvas;
  // Started again, the cursors are on where they were left.
  const auto CursorsBack = [&] {
    bool same = restoredEnabled;
    for (int n = 0; n < 4; ++n)
      same = same && std::fabs(restoredCursors[n] - savedCursors[n]) <= 1e-9 * std::fabs(savedCursors[n]) + 1e-15;
    return same;
  };
  bool retabbedLabelsApart = false;
  bool canvasInside = false;
  bool lastLabelInside = false;
  QString lastLabel;
  bool panelInside = false;
  bool moved = false;
  QElapsedTimer closing;
  auto canvasGrab = [&](CGraph* graph, QImage* screen) {
    QWidget* canvas = graph->Plot()->Plot()->canvas();
    const QRect area(canvas->mapToGlobal(QPoint(0, 0)), canvas->size());
    QImage whole = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (screen)
      *screen = whole;
    return whole.copy(area);
  };
  const int code = display.Run("Graph 1 did not show the ramps in time", [&](CMainApplication& root) {
    auto* graph = dynamic_cast<CGraph*>(root.GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    if (!graph)
      return Failed("no Graph 1");
    const bool late = since.isValid() && since.elapsed() >= ondreltest::kHungMs;
    switch (stage) {
    case 0: {
      if (!RunFocused(root, QStringLiteral("Graph 1")))
        return Failed("no Run button");
      since.start();
      stage = 1;
      return Round::Again;
    }
    case 1:
      if (!Plotted(graph) && !late)
        return Round::Again;
      firstCanvas = canvasGrab(graph, &first);
      if (!CurvesShown(firstCanvas) && !late)
        return Round::Again;
      windowArea = QRect(root.mapToGlobal(QPoint(0, 0)), root.size());
      {
        QWidget* canvas = graph->Plot()->Plot()->canvas();
        windowCanvas = QRect(canvas->mapTo(&root, QPoint(0, 0)), canvas->size());
      }
      {
        // The last tick label ("403.2 ns") on screen, within the page.
        QWidget* page = graph->parentWidget();
        const QwtScaleWidget* axis = graph->Plot()->Plot()->axisWidget(QwtPlot::xBottom);
        const QRect label = axis->scaleDraw()
                                ->boundingLabelRect(axis->font(), axis->scaleDraw()->scaleDiv().upperBound())
                                .translated(axis->mapToGlobal(QPoint(0, 0)));
        lastLabelInside = page && QRect(page->mapToGlobal(QPoint(0, 0)), page->size()).contains(label);
        lastLabel = axis->scaleDraw()->label(axis->scaleDraw()->scaleDiv().upperBound()).text().trimmed();
      }
      settled = 0;
      since.start();
      stage = 2;
      return Round::Again;
    case 2: {
      if (++settled % 50 != 0)
        return Round::Again;
      const QImage later = canvasGrab(graph, nullptr);
      if (later == firstCanvas && !late)
        return Round::Again;
      moved = later != firstCanvas;
      root.Set(QStringLiteral("GUI.MDI.Graph 1.Cursor enable"), true);
      since.start();
      stage = 3;
      return Round::Again;
    }
    case 3: {
      auto* panel = graph->Plot()->findChild<QFrame*>(QStringLiteral("GraphCursorPanel"));
      if ((!panel || !panel->isVisible()) && !late)
        return Round::Again;
      if (!panel || !panel->isVisible())
        return Failed("the cursor panel is not shown");
      // The tab pages' frames may push a widget a few pixels past the
      // window's edge; what matters is that nothing is cut off.
      const QRect window = QRect(root.mapToGlobal(QPoint(0, 0)), root.size()).adjusted(-8, -8, 8, 8);
      panelArea = QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
      canvasInside = window.contains(
          QRect(graph->Plot()->Plot()->canvas()->mapToGlobal(QPoint(0, 0)), graph->Plot()->Plot()->canvas()->size()));
      panelInside = window.contains(panelArea);
      cursorCanvas = canvasGrab(graph, &cursors);
      if (!CursorsShown(cursorCanvas, firstCanvas, cursors.copy(panelArea)) && !late)
        return Round::Again;
      // Sub-windows, then stacked with the cursors still on.
      root.Set(QStringLiteral("GUI.MDI.Tabbed view"), false);
      since.start();
      stage = 4;
      return Round::Again;
    }
    case 4: {
      if (root.MainWindow()->MdiManager()->MdiArea()->viewMode() != QMdiArea::SubWindowView && !late)
        return Round::Again;
      auto* vertical = dynamic_cast<SPropertyAction*>(root.GetProperty(QStringLiteral("GUI.MDI.MdiArea.Vertical")));
      if (!vertical)
        return Failed("no tile-vertically action");
      vertical->Set();
      since.start();
      stage = 5;
      return Round::Again;
    }
    case 5: {
      QWidget* canvas = graph->Plot()->Plot()->canvas();
      tiledCanvas = canvas->isVisible() ? canvasGrab(graph, &tiled) : QImage();
      tiledLabelsApart = LabelsApart(graph, late);
      if (!(tiledCanvas.height() >= 60 && tiledCanvas.width() > 100 && GridShown(tiledCanvas, 20) &&
            tiledLabelsApart) &&
          !late)
        return Round::Again;
      // Cascaded, then tabbed again: the graph fills its tab once more.
      auto* cascade = dynamic_cast<SPropertyAction*>(root.GetProperty(QStringLiteral("GUI.MDI.MdiArea.Cascade")));
      if (!cascade)
        return Failed("no cascade action");
      cascade->Set();
      root.Set(QStringLiteral("GUI.MDI.Tabbed view"), true);
      root.Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Graph 1"));
      since.start();
      stage = 6;
      return Round::Again;
    }
    case 6: {
      QWidget* page = graph->parentWidget();
      QWidget* canvas = graph->Plot()->Plot()->canvas();
      if (page && canvas->isVisible()) {
        retabbedCanvas = canvasGrab(graph, &retabbed);
        pageArea = QRect(page->mapToGlobal(QPoint(0, 0)), page->size());
        graphArea = QRect(graph->mapToGlobal(QPoint(0, 0)), graph->size());
        canvasArea = QRect(canvas->mapToGlobal(QPoint(0, 0)), canvas->size());
      }
      retabbedLabelsApart = LabelsApart(graph, late);
      const bool fills = !pageArea.isEmpty() && graphArea == pageArea && canvasArea.right() > pageArea.right() - 60 &&
                         canvasArea.width() > pageArea.width() / 2;
      if (!(fills && GridShown(retabbedCanvas, -1) && retabbedLabelsApart) && !late)
        return Round::Again;
      for (int n = 0; n < 4; ++n)
        savedCursors[n] = graph->Plot()->Cursor()->Value(n);
      stage = 7;
      closing.start();
      return Round::Done;
    }
    }
    return Round::Again;
  });
  const qint64 closeMs = closing.isValid() ? closing.elapsed() : -1;
  if (code != 0)
    return code;
  // Started again: the cursors come back where they were left, before any
  // run, and are drawn on the canvas.
  QElapsedTimer focused;
  const int againCode =
      display.Run("the program started again did not show Graph 1 in time", [&](CMainApplication& again) {
        auto* graph = dynamic_cast<CGraph*>(again.GetObject(QStringLiteral("GUI.MDI.Graph 1")));
        if (!graph)
          return Round::Again;
        if (!focused.isValid()) {
          again.Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Graph 1"));
          focused.start();
          return Round::Again;
        }
        // Looked at until the cursors are back and drawn, within the bound.
        restoredEnabled = graph->Plot()->Cursor()->Enabled();
        for (int n = 0; n < 4; ++n)
          restoredCursors[n] = graph->Plot()->Cursor()->Value(n);
        QWidget* canvas = graph->Plot()->Plot()->canvas();
        const QRect area(canvas->mapToGlobal(QPoint(0, 0)), canvas->size());
        restored = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        restoredCanvas = restored.copy(area);
        if (!(CursorsBack() && Classify(restoredCanvas).white > 200) && focused.elapsed() < ondreltest::kHungMs)
          return Round::Again;
        return Round::Done;
      });
  if (againCode != 0)
    return 2;
  if (!first.save(shot)) {
    std::fprintf(stderr, "the screenshot could not be saved to %s\n", qPrintable(shot));
    return 1;
  }
  QString cursorShot = shot;
  cursorShot.replace(QRegularExpression(QStringLiteral("\\.png$")), QString()).append(QStringLiteral("_cursors.png"));
  if (!cursors.save(cursorShot)) {
    std::fprintf(stderr, "the screenshot could not be saved to %s\n", qPrintable(cursorShot));
    return 1;
  }
  QString tiledShot = shot;
  tiledShot.replace(QRegularExpression(QStringLiteral("\\.png$")), QString()).append(QStringLiteral("_tiled.png"));
  if (!tiled.isNull() && !tiled.save(tiledShot)) {
    std::fprintf(stderr, "the screenshot could not be saved to %s\n", qPrintable(tiledShot));
    return 1;
  }
  const Counts c = Classify(firstCanvas);
  const Counts on = Classify(cursorCanvas);
  const Counts panel = Classify(cursors.copy(panelArea));
  std::printf("canvas %dx%d: black %ld, grid %ld, yellow %ld, magenta %ld of %ld; moved %d; closed in %lld ms\n",
              firstCanvas.width(), firstCanvas.height(), c.black, c.grid, c.yellow, c.magenta, c.all, int(moved),
              static_cast<long long>(closeMs));
  bool ok = true;
  auto check = [&](bool good, const char* what) {
    if (!good) {
      std::fprintf(stderr, "%s\n", what);
      ok = false;
    }
  };
  check(firstCanvas.width() > 100 && firstCanvas.height() > 100, "the canvas is not on screen");
  check(c.black * 2 > c.all, "the canvas is not black");
  check(c.grid > 50, "the canvas has no grid");
  check(c.yellow > 20, "no yellow curve");
  check(c.magenta > 20, "no magenta curve");
  check(moved, "a later grab shows the same canvas");
  std::printf("with cursors: canvas white %ld (before %ld); panel %dx%d black %ld, white %ld of %ld\n", on.white,
              c.white, panelArea.width(), panelArea.height(), panel.black, panel.white, panel.all);
  check(canvasInside, "the canvas is not inside the main window");
  check(lastLabelInside, "the last tick label is cut at the page's edge");
  // The simulator's record of 1008 samples at 2.5 GS/s.
  std::printf("last time label: %s\n", qPrintable(lastLabel));
  check(lastLabel == QLatin1String("403.2 ns"), "the time axis does not end at 403.2 ns");
  check(panelInside, "the cursor panel is not inside the main window");
  // Four dashed lines and their white label boxes.
  check(on.white > c.white + 200, "no cursor lines on the canvas");
  check(panel.black * 2 > panel.all && panel.white > 20, "the cursor panel is not black with white read-outs");
  // Tiled vertically the graph keeps a canvas of its own between its
  // title and its time axis, with room for the curves.
  const Counts t = Classify(tiledCanvas);
  std::printf("tiled vertically: canvas %dx%d, black %ld, grid %ld of %ld\n", tiledCanvas.width(), tiledCanvas.height(),
              t.black, t.grid, t.all);
  check(tiledCanvas.height() >= 60 && tiledCanvas.width() > 100, "tiled vertically, the graph has no canvas");
  check(t.black * 2 > t.all && t.grid > 20, "tiled vertically, the canvas is not black with a grid");
  check(tiledLabelsApart, "tiled vertically, tick labels overlap");
  // Cascaded and tabbed again, the plot reaches the right and bottom of its
  // tab, not the 545 x 220 px of a cascaded sub-window.
  QString retabbedShot = shot;
  retabbedShot.replace(QRegularExpression(QStringLiteral("\\.png$")), QString())
      .append(QStringLiteral("_retabbed.png"));
  if (!retabbed.isNull() && !retabbed.save(retabbedShot)) {
    std::fprintf(stderr, "the screenshot could not be saved to %s\n", qPrintable(retabbedShot));
    return 1;
  }
  const Counts r = Classify(retabbedCanvas);
  std::printf("tabbed again: page %dx%d, graph %dx%d, canvas %dx%d black %ld of %ld\n", pageArea.width(),
              pageArea.height(), graphArea.width(), graphArea.height(), canvasArea.width(), canvasArea.height(),
              r.black, r.all);
  check(!pageArea.isEmpty() && graphArea == pageArea, "tabbed again, the graph does not fill its tab");
  check(canvasArea.right() > pageArea.right() - 60 && canvasArea.width() > pageArea.width() / 2,
        "tabbed again, the plot does not reach across its tab");
  check(r.black * 2 > r.all, "tabbed again, the canvas is not black");
  check(retabbedLabelsApart, "tabbed again, tick labels overlap");
  QString restoredShot = shot;
  restoredShot.replace(QRegularExpression(QStringLiteral("\\.png$")), QString())
      .append(QStringLiteral("_restored.png"));
  if (!restored.isNull() && !restored.save(restoredShot)) {
    std::fprintf(stderr, "the screenshot could not be saved to %s\n", qPrintable(restoredShot));
    return 1;
  }
  const Counts back = Classify(restoredCanvas);
  std::printf("started again: cursors %g %g s, %g %g V (left at %g %g s, %g %g V); canvas white %ld\n",
              restoredCursors[0], restoredCursors[1], restoredCursors[2], restoredCursors[3], savedCursors[0],
              savedCursors[1], savedCursors[2], savedCursors[3], back.white);
  check(CursorsBack(), "started again, the cursors are not where they were left");
  check(back.white > 200, "started again, no cursor lines on the canvas");
  check(closeMs >= 0 && closeMs < 5000, "closing during Run took 5 s or more");
  // The docs show the main window with the ramps plotted: the picture kept
  // there is this run's window, the ramps on its canvas, or is made anew
  // from it when asked.
  const QImage window = first.copy(windowArea);
  const QString docs = qEnvironmentVariable("ONDREL_DOCS_PICTURE");
  if (!docs.isEmpty()) {
    if (qEnvironmentVariableIntValue("ONDREL_DOCS_PICTURE_UPDATE") == 1 && !window.save(docs)) {
      std::fprintf(stderr, "the window could not be saved to %s\n", qPrintable(docs));
      return 1;
    }
    const QImage kept(docs);
    const double apart = ApartShare(kept, window);
    std::printf("docs picture %s: %dx%d for the window's %dx%d, %.1f %% of its squares apart\n", qPrintable(docs),
                kept.width(), kept.height(), window.width(), window.height(), 100 * apart);
    check(!kept.isNull(), "no picture of the window in the docs (ONDREL_DOCS_PICTURE_UPDATE=1 makes it)");
    check(CurvesShown(kept.copy(windowCanvas)), "the docs picture shows no ramps on a black canvas");
    check(apart < 0.03, "the docs picture is not the window as it is now (ONDREL_DOCS_PICTURE_UPDATE=1 makes it anew)");
  }
  return ok ? 0 : 1;
}

// Graph 1 on a real display viewing the spectrum of Math.F1 while Run goes
// on: the program as main starts it beside the shipped hierarchy, "Math.Add"
// with the FFT's "Enable marker" on, "Measure.Add all standard" on the same
// channel, Graph 1's views replaced by one of Math.F1. The screen (saved to
// the path of the first argument) shows the black canvas with the spectrum
// curve, the green triangles of the six harmonic markers, the yellow-green
// ones of the "Fund" and "SFDR lim" measurements and their white labels;
// the axes' tick labels and the view's frame read in hertz and dBFS with
// SI prefixes ("250 MHz", "-20 dBFS"), never "mMHz", seconds or volts.
// The Measure page then (the same path ending "_measure.png"): the
// fundamental's text says so when the strongest bin lies in the bins
// blanked near DC and fs/2.
// Run by graph_display_test.sh under xvfb-run.
#include "DisplayCheckDriver.h"
#include "support/HangBound.h"

#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/CView.h>
#include <graphs/GraphView.h>
#include <math/CFFT.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <math/CMeasure.h>
#include <math/CMeasureManager.h>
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
#include <qwt_scale_draw.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {
// Mostly black, eight triangles of 7 x 7 and eight labels' white ground.
bool Painted(long black, long green, long measured, long white, long all) {
  return black * 2 >= all && green >= 6 * 10 && measured >= 2 * 10 && white >= 8 * 40;
}
} // namespace

int main(int argc, char** argv) {
  DisplayCheck display(argc, argv);
  if (!display.Ready())
    return 1;
  const QString shot = display.Shot();

  int stage = 0;
  QElapsedTimer since;
  long black = 0, green = 0, measured = 0, white = 0, all = 0;
  QImage screen;
  QStringList wrongTexts;
  QImage measureScreen;
  QString fundText;
  bool strongestBlanked = false;
  const int code = display.Run("Graph 1 did not show the spectrum in time", [&](CMainApplication& root) {
    auto* graph = dynamic_cast<CGraph*>(root.GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    if (!graph)
      return Failed("no Graph 1");
    if (stage == 0) {
      auto* math = dynamic_cast<CMathManager*>(root.GetObject(QStringLiteral("Math")));
      CMath* node = math ? math->AddMath() : nullptr;
      if (!node || !node->GetFft())
        return Failed("no math node");
      node->GetFft()->m_EnableMarker.SetValue(true);
      auto* measure = dynamic_cast<CMeasureManager*>(root.GetObject(QStringLiteral("Measure")));
      if (!measure)
        return Failed("no measure manager");
      measure->OnAddAllMeasures();
      graph->List()->RemoveAllViews();
      graph->OnAddView(QStringLiteral("Math.F1"));
      if (!RunFocused(root, QStringLiteral("Graph 1")))
        return Failed("no Run button");
      since.start();
      stage = 1;
      return Round::Again;
    }
    const bool late = since.elapsed() >= ondreltest::kHungMs;
    GraphView* plot = graph->Plot();
    bool ready = plot->Traces().size() == 1;
    for (const auto& t : plot->Traces())
      ready = ready && t.second->spectrum && t.second->curve.dataSize() > 0 && t.second->fftMarkers.size() == 6;
    ready = ready && plot->MeasureMarkers().size() == 2;
    for (const auto& m : plot->MeasureMarkers())
      ready = ready && m.second.marker && m.second.marker->isVisible();
    if (stage == 2) {
      // The Measure page: the fundamental's text says whether the
      // strongest bin lies in the bins blanked near DC and fs/2. Read
      // once the fundamental's result is there, within the bound.
      auto* measure = root.GetObject(QStringLiteral("Measure"));
      for (int i = 0; measure && i < measure->NumObjects(); ++i)
        if (auto* node = dynamic_cast<CMeasure*>(measure->GetObject(i)))
          if (node->m_Operator.ValueStr(false) == QLatin1String("Fund tone"))
            fundText = node->Result().m_Value.ValueStr(false);
      if (!fundText.startsWith(QLatin1String("Fund. tone: ")) && !late)
        return Round::Again;
      measureScreen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
      CFFT* fft = dynamic_cast<CMath*>(root.GetObject(QStringLiteral("Math.F1")))->GetFft();
      const int64_t h = int64_t(fft->GetSize() / 2);
      const int64_t w1 = std::max<int64_t>(15, int64_t(0.5 * double(fft->GetSize()) * 0.01));
      const std::vector<double> levels = fft->GetLevels();
      int64_t strongest = 0;
      for (int64_t i = 1; i < h && i < int64_t(levels.size()); ++i)
        if (levels[i] > levels[strongest])
          strongest = i;
      strongestBlanked = strongest < w1 || strongest >= h - w1;
      return Round::Done;
    }
    if (!ready && !late)
      return Round::Again;
    if (!ready)
      return Failed("Graph 1 did not show the spectrum's traces and markers in time");
    // Looked at until the texts carry the spectrum's units and the canvas
    // is painted, within the bound; the checks below tell what is missing.
    wrongTexts.clear();
    black = green = measured = white = all = 0;
    const QRegularExpression hertz(QStringLiteral("^ -?\\d+(\\.\\d+)? [kMG]?Hz$"));
    const QRegularExpression level(QStringLiteral("^ -?\\d+(\\.\\d+)? dBFS$"));
    for (const auto& axis :
         {std::make_pair(int(QwtPlot::xBottom), &hertz), std::make_pair(int(QwtPlot::yLeft), &level)}) {
      const QwtScaleDraw* draw = plot->Plot()->axisScaleDraw(axis.first);
      for (double tick : draw->scaleDiv().ticks(QwtScaleDiv::MajorTick)) {
        const QString text = draw->label(tick).text();
        if (!axis.second->match(text).hasMatch())
          wrongTexts << text;
      }
    }
    for (int i = 0; i < graph->NumObjects(); ++i) {
      auto* view = dynamic_cast<CView*>(graph->GetObject(i));
      if (view == nullptr)
        continue;
      const QString frame[] = {view->m_FrameHorStop.ValueStr(true), view->m_FrameVerStart.ValueStr(true)};
      if (!hertz.match(QLatin1Char(' ') + frame[0]).hasMatch())
        wrongTexts << frame[0];
      if (!level.match(QLatin1Char(' ') + frame[1]).hasMatch())
        wrongTexts << frame[1];
    }
    QWidget* canvas = plot->Plot()->canvas();
    screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QImage area = screen.copy(QRect(canvas->mapToGlobal(QPoint(0, 0)), canvas->size()));
    for (int y = 0; y < area.height(); ++y)
      for (int x = 0; x < area.width(); ++x) {
        const QColor p = area.pixelColor(x, y);
        ++all;
        if (p.red() < 16 && p.green() < 16 && p.blue() < 16)
          ++black;
        else if (p.red() < 64 && p.green() > 200 && p.blue() > 48 && p.blue() < 140)
          ++green;
        else if (p.red() < 48 && p.green() > 200 && p.blue() < 32)
          ++measured;
        else if (p.red() > 224 && p.green() > 224 && p.blue() > 224)
          ++white;
      }
    if (!(wrongTexts.isEmpty() && Painted(black, green, measured, white, all)) && !late)
      return Round::Again;
    root.Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Measure"));
    since.start();
    stage = 2;
    return Round::Again;
  });
  if (code != 0)
    return code;
  if (!screen.save(shot))
    std::fprintf(stderr, "the screen could not be saved to %s\n", qPrintable(shot));
  std::printf("canvas %ld pixels: black %ld, marker green %ld, measurement green %ld, label white %ld\n", all, black,
              green, measured, white);
  if (!wrongTexts.isEmpty()) {
    std::fprintf(stderr, "texts without the spectrum's units: \"%s\"\n", qPrintable(wrongTexts.join("\" \"")));
    return 3;
  }
  if (!Painted(black, green, measured, white, all))
    return 3;
  QString measureShot = shot;
  measureShot.replace(QStringLiteral(".png"), QStringLiteral("_measure.png"));
  if (!measureScreen.save(measureShot))
    std::fprintf(stderr, "the screen could not be saved to %s\n", qPrintable(measureShot));
  std::printf("fundamental: %s; strongest bin blanked %d\n", qPrintable(fundText), int(strongestBlanked));
  if (!fundText.startsWith(QLatin1String("Fund. tone: ")) ||
      fundText.endsWith(QLatin1String(" lies in the blanked bins)")) != strongestBlanked)
    return 4;
  return 0;
}

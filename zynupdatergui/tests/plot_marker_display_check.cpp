// The DSP plot's marker as a person sees it: a sine of 64 whole cycles in
// 8192 Int16 samples in "FFT dBFS" with the auxiliary axes on, the marker
// placed by a click on the fundamental's stem. With the mouse on the
// bottom line of the empty bins the Min box of the hovered curve is drawn
// whole; with the mouse just above that line the marker's label and the
// moving read-out lie inside the canvas, the latter reading the empty bin
// as below the axis. The screen is saved to the path of the first argument.
#include "plot_tool_window.h"
#include "plot_widget_support.h"

#include <DisplayCheck.h>

#include <plots/QtVarnDspPlot.h>
#include <shell/InstantPopupCmBx.h>

#include <QRegion>
#include <QToolButton>

namespace {

using namespace zyndisplay;

bool Fail(const QString& why) {
  std::fprintf(stderr, "DSP marker display check: %s\n", qPrintable(why));
  return false;
}

// The marker label's and the moving read-out's backgrounds.
bool Lightgoldenrodyellow(const QColor& c) { return c.red() == 250 && c.green() == 250 && c.blue() == 210; }
bool Gainsboro(const QColor& c) { return c.red() == 220 && c.green() == 220 && c.blue() == 220; }

bool Check(const char* png) {
  plottest::PlotToolWindow shown;
  QWidget& window = shown.window;
  QtVarnDspPlot* dsp = shown.tool->dspPlot();
  QtVarnPlotCanvas* canvas = dsp->plotCanvas();
  dsp->axisOptionButton()->setChecked(true);
  dsp->dspComboBox()->setCurrentIndex(2);
  shown.loadSine(64, 8192);
  if (!WaitFor(
          [&] {
            return dsp->curves().size() == 1 && dsp->curves().first()->nofSamples() == 4097 && dsp->lodDataCurrent() &&
                   dsp->curves().first()->sampleAt(64).y() < 0.0;
          },
          30000))
    return Fail(QStringLiteral("no level spectrum"));
  const QtVarnCurveRef curve = dsp->curves().first();
  const QwtScaleMap xMap = dsp->canvasMap(QwtPlot::xBottom), yMap = dsp->canvasMap(QwtPlot::yLeft);
  const int bottom = qRound(yMap.transform(std::min(yMap.s1(), yMap.s2())));
  const int peak = qRound(yMap.transform(curve->sampleAt(64).y()));
  const QPoint stem(qRound(xMap.transform(64)), (peak + bottom) / 2);
  const QPoint empty(qRound(xMap.transform(2048)), bottom);
  if (!plottest::MoveOver(canvas, stem, curve))
    return Fail(QStringLiteral("the fundamental's stem is not hovered"));
  plottest::Click(canvas, stem);
  if (canvas->markerPoint().x() != 64.0)
    return Fail(QStringLiteral("the marker is on bin %1").arg(canvas->markerPoint().x()));
  plottest::SendMouse(canvas, QEvent::MouseMove, QPoint(canvas->width() - 5, 5));
  if (!WaitFor([&] { return !canvas->hoveredCurve(); }, 10000) || !plottest::MoveOver(canvas, empty, curve))
    return Fail(QStringLiteral("the empty bins' line is not hovered"));
  const QRect all(0, 0, canvas->width(), canvas->height());
  if (!all.contains(canvas->minRect()))
    return Fail(QStringLiteral("the Min box leaves the canvas"));
  const QRect area(canvas->mapTo(&window, QPoint(0, 0)), canvas->size());
  const auto onScreen = [&](const QRect& r) { return r.translated(area.topLeft()).intersected(area); };
  // The Min box's frame, in the curve's colour: its lower edge is drawn.
  long minFrame = 0;
  QImage image;
  const char* missing = GrabUntil(window, image, [&](const QImage& shot) -> const char* {
    const QRect r = canvas->minRect();
    minFrame = Count(shot, onScreen(QRect(r.left(), r.bottom() - 1, r.width(), 3)), Red);
    return minFrame < r.width() / 2 ? "the Min box's lower edge is not drawn" : nullptr;
  });
  if (missing != nullptr)
    return Fail(QString::fromLatin1(missing));

  // Off the line, just above it: the moving read-out reads the empty bin.
  const QPoint above(empty.x(), empty.y() - 20);
  plottest::SendMouse(canvas, QEvent::MouseMove, above);
  if (!WaitFor([&] { return !canvas->hoveredCurve() && canvas->mouseVLine().x1() == above.x(); }, 10000))
    return Fail(QStringLiteral("the curve is still hovered"));
  std::printf("marker label %d,%d %dx%d, moving read-out %d,%d %dx%d, Min box %d,%d %dx%d, canvas %dx%d\n",
              canvas->markerRect().x(), canvas->markerRect().y(), canvas->markerRect().width(),
              canvas->markerRect().height(), canvas->movingRect().x(), canvas->movingRect().y(),
              canvas->movingRect().width(), canvas->movingRect().height(), canvas->minRect().x(),
              canvas->minRect().y(), canvas->minRect().width(), canvas->minRect().height(), canvas->width(),
              canvas->height());
  if (!all.contains(canvas->markerRect()) || !all.contains(canvas->movingRect()))
    return Fail(QStringLiteral("a read-out box leaves the canvas"));
  if (!canvas->movingText().text().contains(QStringLiteral("below the axis")))
    return Fail(QStringLiteral("the moving read-out reads \"%1\"").arg(canvas->movingText().text()));
  long label = 0, moving = 0;
  missing = GrabUntil(window, image, [&](const QImage& shot) -> const char* {
    label = Count(shot, onScreen(canvas->markerRect()), Lightgoldenrodyellow);
    moving = Count(shot, onScreen(canvas->movingRect()), Gainsboro);
    const long labelArea = long(canvas->markerRect().width()) * canvas->markerRect().height();
    const long movingArea = long(canvas->movingRect().width()) * canvas->movingRect().height();
    if (label < labelArea / 3)
      return "the marker's label is not drawn on the canvas";
    return moving < movingArea / 3 ? "the moving read-out is not drawn on the canvas" : nullptr;
  });
  std::printf("Min box frame pixels %ld, label pixels %ld, read-out pixels %ld\n", minFrame, label, moving);
  if (missing != nullptr) {
    image.save(QString::fromLocal8Bit(png));
    return Fail(QString::fromLatin1(missing));
  }

  // The marker moved to an empty bin: where its label was, nothing of it
  // is left on the screen.
  const QRect was = canvas->markerRect();
  if (!plottest::MoveOver(canvas, empty, curve))
    return Fail(QStringLiteral("the empty bins' line is not hovered again"));
  plottest::Click(canvas, empty);
  if (!WaitFor([&] { return canvas->markerRect() != was; }, 10000))
    return Fail(QStringLiteral("the marker's label did not move"));
  plottest::SendMouse(canvas, QEvent::MouseMove, above);
  long left = 0;
  missing = GrabUntil(window, image, [&](const QImage& shot) -> const char* {
    const QRegion old = QRegion(onScreen(was)) - QRegion(onScreen(canvas->markerRect()));
    left = 0;
    for (const QRect& r : old)
      left += Count(shot, r, Lightgoldenrodyellow);
    return left > 0 ? "the old marker label is still on the screen" : nullptr;
  });
  image.save(QString::fromLocal8Bit(png));
  std::printf("old label pixels left %ld\n", left);
  if (missing != nullptr)
    return Fail(QString::fromLatin1(missing));
  return true;
}

} // namespace

int main(int argc, char** argv) { return zyndisplay::Main(argc, argv, Check); }

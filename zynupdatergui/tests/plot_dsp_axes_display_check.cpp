// The DSP plot as a person sees it after a load: a sine of whole cycles,
// whose empty bins sit at the level floor, in "FFT dBFS" with the auxiliary
// axes on and no row selected. The top axis reads the frequency in the
// curve's colour, the level axis spans the bins above the floor (those at
// it are drawn on the canvas's bottom), and a change to "FFT Magn" from a
// zoom far off the peak shows the whole magnitude spectrum again. Back in
// "FFT dBFS", a file of zeros, all of whose bins are empty, hidden and then
// shown, leaves the level axis as the sine's: its line and the sine's empty
// bins lie on the canvas's bottom, the peak near the top. The screen is
// saved to the path of the first argument.
#include "plot_tool_window.h"

#include <DisplayCheck.h>

#include <plot/QtVarnPlotItemsModel.h>
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnPlotCurve.h>
#include <plots/QtVarnPlotZoomer.h>
#include <plottool/QtVarn.h>
#include <shell/InstantPopupCmBx.h>

#include <qwt_scale_widget.h>

#include <QToolButton>

#include <cfloat>
#include <cmath>

namespace {

using namespace zyndisplay;

bool Lime(const QColor& c) { return c.red() < 80 && c.green() > 180 && c.blue() < 80; }

bool Fail(const QString& why) {
  std::fprintf(stderr, "DSP axes display check: %s\n", qPrintable(why));
  return false;
}

bool Check(const char* png) {
  plottest::PlotToolWindow shown;
  QWidget& window = shown.window;
  QtVarnDspPlot* dsp = shown.tool->dspPlot();
  dsp->axisOptionButton()->setChecked(true);
  dsp->dspComboBox()->setCurrentIndex(2);
  // 64 whole cycles: all bins but the sine's and its harmonics' are 0.
  shown.loadSine(64);
  const auto spectrum = [&](bool level) {
    return WaitFor(
        [&] {
          if (dsp->curves().size() != 1 || dsp->curves().first()->nofSamples() != 513 || !dsp->lodDataCurrent())
            return false;
          const double peak = dsp->curves().first()->sampleAt(64).y();
          return level ? peak < 0.0 : peak > 1000.0;
        },
        30000);
  };
  if (!spectrum(true))
    return Fail(QStringLiteral("no level spectrum"));
  const double floor = 20.0 * std::log10(DBL_MIN / 32768.0);
  const QwtInterval level = dsp->axisScaleDiv(QwtPlot::yLeft).interval().normalized();
  std::printf("level axis %g .. %g dBFS, floor %g\n", level.minValue(), level.maxValue(), floor);
  if (!(level.minValue() > -200.0 && level.maxValue() < 10.0))
    return Fail(QStringLiteral("the level axis spans %1 .. %2").arg(level.minValue()).arg(level.maxValue()));
  if (dsp->axisTitle(QwtPlot::xTop).text() != QStringLiteral("Freq [Hz]"))
    return Fail(QStringLiteral("top axis \"%1\" after the load").arg(dsp->axisTitle(QwtPlot::xTop).text()));

  const auto area = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
  const QRect canvas = area(dsp->canvas());
  long topAxisRed = 0, bottomRed = 0;
  QImage image;
  const char* missing = GrabUntil(window, image, [&](const QImage& shot) -> const char* {
    topAxisRed = Count(shot, area(dsp->axisWidget(QwtPlot::xTop)), Red);
    // The rows just above the frame: the empty bins, drawn along them.
    bottomRed = Count(shot, QRect(canvas.left(), canvas.bottom() - 6, canvas.width(), 6), Red);
    if (topAxisRed < 20)
      return "the frequency axis is not in the curve's colour";
    return bottomRed < canvas.width() / 2 ? "the empty bins are not drawn on the canvas's bottom" : nullptr;
  });
  std::printf("red pixels: frequency axis %ld, canvas bottom %ld\n", topAxisRed, bottomRed);
  if (missing != nullptr)
    return Fail(QString::fromLatin1(missing));

  // Zoomed far off the peak, then the magnitude: the zoom goes, the peak
  // is drawn near the top and the level axis counts codes.
  dsp->zoomer()->zoom(QRectF(100, -150, 20, 10));
  dsp->dspComboBox()->setCurrentIndex(1);
  if (!spectrum(false))
    return Fail(QStringLiteral("no magnitude spectrum"));
  if (dsp->axisTitle(QwtPlot::yLeft).text() != QStringLiteral("Amplitude [Codes]") ||
      dsp->axisTitle(QwtPlot::yRight).text() != QStringLiteral("Amplitude [mV]"))
    return Fail(QStringLiteral("level titles \"%1\" and \"%2\"")
                    .arg(dsp->axisTitle(QwtPlot::yLeft).text(), dsp->axisTitle(QwtPlot::yRight).text()));
  long peakRed = 0;
  missing = GrabUntil(window, image, [&](const QImage& shot) -> const char* {
    peakRed = Count(shot, QRect(canvas.left(), canvas.top(), canvas.width(), canvas.height() / 5), Red);
    return peakRed < 10 ? "the magnitude's peak is not drawn near the top" : nullptr;
  });
  std::printf("red pixels near the top: %ld\n", peakRed);
  if (missing != nullptr)
    return Fail(QString::fromLatin1(missing));

  // The level spectrum again, with an item of empty bins only.
  dsp->dspComboBox()->setCurrentIndex(2);
  if (!spectrum(true))
    return Fail(QStringLiteral("no level spectrum after the magnitude"));
  shown.load(QStringLiteral("zeros.bin"), QByteArray(1024 * 2, '\0'));
  QtVarnPlotItemsModel* model = shown.tool->model();
  const auto zeros = [&]() -> QtVarnPlotCurve* {
    return dsp->curves().size() == 2 ? dsp->curves().at(1).get() : nullptr;
  };
  const auto drawn = [&](bool visible) {
    return WaitFor(
        [&] {
          QtVarnPlotCurve* z = zeros();
          return z != nullptr && z->nofSamples() == 513 && z->sampleAt(0).y() == floor && z->isVisible() == visible &&
                 dsp->lodDataCurrent();
        },
        30000);
  };
  if (!drawn(true))
    return Fail(QStringLiteral("no spectrum of the zeros"));
  const QPersistentModelIndex zerosRow = model->numberingList().at(1);
  for (const bool visible : {false, true}) {
    model->setData(zerosRow.sibling(zerosRow.row(), 0), visible ? int(Qt::Checked) : int(Qt::Unchecked),
                   Qt::CheckStateRole);
    if (!drawn(visible))
      return Fail(QStringLiteral("the zeros not %1").arg(visible ? "shown" : "hidden"));
    const QwtInterval y = dsp->axisScaleDiv(QwtPlot::yLeft).interval().normalized();
    std::printf("zeros %s: level axis %g .. %g dBFS\n", visible ? "shown" : "hidden", y.minValue(), y.maxValue());
    if (!(y.minValue() > -200.0 && y.maxValue() < 10.0))
      return Fail(QStringLiteral("with the zeros %1 the level axis spans %2 .. %3")
                      .arg(visible ? "shown" : "hidden")
                      .arg(y.minValue())
                      .arg(y.maxValue()));
    long bottomLine = 0, top = 0;
    // Shown, the zeros' line (the second colour) covers the sine's empty
    // bins on the bottom; hidden, those are seen.
    bool (*bottomColour)(const QColor&) = visible ? Lime : Red;
    missing = GrabUntil(window, image, [&](const QImage& shot) -> const char* {
      bottomLine = Count(shot, QRect(canvas.left(), canvas.bottom() - 6, canvas.width(), 6), bottomColour);
      top = Count(shot, QRect(canvas.left(), canvas.top(), canvas.width(), canvas.height() / 5), Red);
      if (bottomLine < canvas.width() / 2)
        return visible ? "the zeros are not drawn on the canvas's bottom" : "the empty bins are not drawn on the bottom";
      return top < 10 ? "the sine's peak is not drawn near the top" : nullptr;
    });
    std::printf("bottom line %ld, red near the top %ld\n", bottomLine, top);
    if (missing != nullptr)
      return Fail(QString::fromLatin1(missing));
  }
  image.save(QString::fromLocal8Bit(png));
  return true;
}

} // namespace

int main(int argc, char** argv) { return zyndisplay::Main(argc, argv, Check); }

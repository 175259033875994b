// The DSP plot as a person sees it after a load: a sine of whole cycles,
// whose empty bins sit at the level floor, in "FFT dBFS" with the auxiliary
// axes on and no row selected. The top axis reads the frequency in the
// curve's colour, the level axis spans the bins above the floor (those at
// it are drawn on the canvas's bottom), and a change to "FFT Magn" from a
// zoom far off the peak shows the whole magnitude spectrum again. The
// screen is saved to the path of the first argument.
#include "plot_tool_window.h"

#include <DisplayCheck.h>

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
  image.save(QString::fromLocal8Bit(png));
  std::printf("red pixels near the top: %ld\n", peakRed);
  if (missing != nullptr)
    return Fail(QString::fromLatin1(missing));
  return true;
}

} // namespace

int main(int argc, char** argv) { return zyndisplay::Main(argc, argv, Check); }

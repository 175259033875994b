// The plot tool as a person sees it: a sine in the signal plot, its
// spectrum in the DSP plot with the frequency axis on top, the items table.
#include "plot_tool_window.h"

#include <DisplayCheck.h>

#include <plot/QtVarnPlotItemsModel.h>
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnPlotCanvas.h>
#include <plots/QtVarnPlotCurve.h>
#include <plots/QtVarnSignalPlot.h>
#include <plots/ScaleDraws.h>
#include <plottool/QtVarn.h>
#include <shell/InstantPopupCmBx.h>

#include <qwt_scale_widget.h>

#include <QItemSelectionModel>
#include <QTreeView>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <cmath>

namespace {

using namespace zyndisplay;

bool Fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  return false;
}

bool Check(const char* png) {
  plottest::PlotToolWindow shown;
  QWidget& window = shown.window;
  QtVarn* tool = shown.tool;
  shown.loadSine(100.5);
  QtVarnSignalPlot* signal = tool->signalPlot();
  QtVarnDspPlot* dsp = tool->dspPlot();
  if (!WaitFor([&] { return signal->curves().size() == 1 && signal->lodDataCurrent(); }, 30000))
    return Fail("no signal curve");
  dsp->dspComboBox()->setCurrentIndex(2);
  dsp->windowComboBox()->setCurrentIndex(3);
  if (!WaitFor([&] { return dsp->curves().size() == 1 && dsp->lodDataCurrent(); }, 30000))
    return Fail("no spectrum");
  const auto area = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
  long signalRed = 0, dspRed = 0;
  QImage curves;
  zyndisplay::GrabUntil(window, curves, [&](const QImage& shot) -> const char* {
    signalRed = Count(shot, area(signal->canvas()), Red);
    dspRed = Count(shot, area(dsp->canvas()), Red);
    return signalRed < 500 || dspRed < 200 ? "the curves are missing" : nullptr;
  });

  // The curve chosen by its row in the table; the prefix by the range
  // (1000 samples a second: up to 500 Hz).
  dsp->axisOptionButton()->setChecked(true);
  const QModelIndex row = tool->model()->numberingList().first();
  tool->itemsView()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (!WaitFor(
          [&] {
            return dsp->axisEnabled(QwtPlot::xTop) &&
                   dsp->axisTitle(QwtPlot::xTop).text() == QStringLiteral("Freq [Hz]");
          },
          30000))
    return Fail("no frequency axis in Hz on top");
  // Its labels are round: whole multiples of the tick step.
  const QList<double> ticks = dsp->axisWidget(QwtPlot::xTop)->scaleDraw()->scaleDiv().ticks(QwtScaleDiv::MajorTick);
  const double factor = dsp->xTopScaleDraw()->m_Factor;
  if (ticks.size() < 3)
    return Fail("too few frequency ticks");
  const double step = std::round((ticks.at(1) - ticks.at(0)) * factor * 1e6) / 1e6;
  for (double t : ticks) {
    const QString label = dsp->xTopScaleDraw()->label(t).text();
    std::printf("frequency label %s\n", qPrintable(label));
    const double q = label.toDouble() / step;
    if (std::fabs(q - std::round(q)) > 1e-9)
      return Fail("a frequency label is not round");
  }

  long topRed = 0;
  QImage image;
  zyndisplay::GrabUntil(window, image, [&](const QImage& shot) -> const char* {
    topRed = Count(shot, area(dsp->axisWidget(QwtPlot::xTop)), Red);
    return topRed < 20 ? "the frequency axis is not in the curve's colour" : nullptr;
  });
  image.save(QString::fromLocal8Bit(png));
  std::printf("red pixels: signal %ld, spectrum %ld, frequency axis %ld\n", signalRed, dspRed, topRed);
  if (signalRed < 500 || dspRed < 200)
    return Fail("the curves are missing");
  if (topRed < 20)
    return Fail("the frequency axis is not in the curve's colour");
  return true;
}

} // namespace

int main(int argc, char** argv) { return zyndisplay::Main(argc, argv, Check); }

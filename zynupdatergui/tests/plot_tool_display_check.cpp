// The plot tool as a person sees it: a sine in the signal plot, its
// spectrum in the DSP plot with the frequency axis on top, the items table.
#include "plot_test_support.h"

#include <DisplayCheck.h>

#include <plot/QtVarnPlotItemsModel.h>
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnPlotCanvas.h>
#include <plots/QtVarnPlotCurve.h>
#include <plots/QtVarnSignalPlot.h>
#include <plottool/QtVarn.h>
#include <shell/InstantPopupCmBx.h>

#include <qwt_scale_widget.h>

#include <QHBoxLayout>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {

using namespace zyndisplay;

bool Fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  return false;
}

bool Check(const char* png) {
  QTemporaryDir dir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
  plottest::RegisterModelTypes();
  QWidget window;
  auto* tool = new QtVarn(&window);
  auto* plots = new QHBoxLayout;
  plots->addWidget(tool->signalPlot());
  plots->addWidget(tool->dspPlot());
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(tool, 1);
  layout->addLayout(plots, 3);
  window.resize(1500, 900);
  window.show();

  std::vector<short> sine(1024);
  for (int i = 0; i < 1024; ++i)
    sine[size_t(i)] = short(std::lround(12000.0 * std::sin(2.0 * M_PI * 100.5 * i / 1024)));
  const QString path = dir.filePath(QStringLiteral("sine.bin"));
  plottest::WriteFile(path, plottest::Bytes(sine));
  QSet<QString> set{path};
  tool->model()->AppendItems(set, false);
  QtVarnSignalPlot* signal = tool->signalPlot();
  QtVarnDspPlot* dsp = tool->dspPlot();
  if (!WaitFor([&] { return signal->curves().size() == 1 && signal->lodDataCurrent(); }, 30000))
    return Fail("no signal curve");
  dsp->dspComboBox()->setCurrentIndex(2);
  dsp->windowComboBox()->setCurrentIndex(3);
  if (!WaitFor([&] { return dsp->curves().size() == 1 && dsp->lodDataCurrent(); }, 30000))
    return Fail("no spectrum");
  dsp->frequencyUnitBox()->setCurrentText(QStringLiteral("Frequency in Hz"));
  dsp->curves().first()->setHighlighted(true);
  dsp->axisOptionButton()->setChecked(true);
  Wait(500);
  if (!dsp->axisEnabled(QwtPlot::xTop) || dsp->axisTitle(QwtPlot::xTop).text() != QStringLiteral("Freq [Hz]"))
    return Fail("no frequency axis on top");

  const QImage image = window.windowHandle()->screen()->grabWindow(window.winId()).toImage();
  image.save(QString::fromLocal8Bit(png));
  const auto area = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
  const long signalRed = Count(image, area(signal->canvas()), Red);
  const long dspRed = Count(image, area(dsp->canvas()), Red);
  const long topRed = Count(image, area(dsp->axisWidget(QwtPlot::xTop)), Red);
  std::printf("red pixels: signal %ld, spectrum %ld, frequency axis %ld\n", signalRed, dspRed, topRed);
  if (signalRed < 500 || dspRed < 200)
    return Fail("the curves are missing");
  if (topRed < 20)
    return Fail("the frequency axis is not in the curve's colour");
  return true;
}

} // namespace

int main(int argc, char** argv) { return zyndisplay::Main(argc, argv, Check); }

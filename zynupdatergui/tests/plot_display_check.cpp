// A plot on a real display: a selected curve with its marker and marker
// lines, max/min markers, profiles and a persistence trail. The gold ring
// of the marker lies at the marker, the deep sky blue line on the bottom
// axis between marker and cursor, both curve colours on the canvas. The
// screen is saved to the path of the first argument.
// Run by ondrel's display_test.sh on a private X server.
#include "plot_widget_support.h"

#include <qwt_scale_widget.h>

#include <QAction>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <cstdio>

#include <DisplayCheck.h>

namespace {

using zyndisplay::Count;
using zyndisplay::WaitFor;

bool Fail(const char* what) {
  std::fprintf(stderr, "plot display check: %s\n", what);
  return false;
}

bool Gold(const QColor& c) { return c.red() > 230 && c.green() > 190 && c.green() < 230 && c.blue() < 40; }
bool DeepSkyBlue(const QColor& c) { return c.red() < 30 && c.green() > 170 && c.green() < 210 && c.blue() > 230; }
bool Red(const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool Lime(const QColor& c) { return c.red() < 60 && c.green() > 200 && c.blue() < 60; }

std::vector<std::vector<short>> Waves() {
  std::vector<std::vector<short>> v(2, std::vector<short>(200));
  for (size_t k = 0; k < 200; ++k) {
    v[0][k] = short((int(k) % 50) * 4 - 100);
    v[1][k] = short(80 - (int(k) % 40) * 3);
  }
  return v;
}

bool Check(const char* png) {
  plottest::RegisterModelTypes();
  plottest::ShownPlot p(Waves(), QSize(900, 600));
  QtVarnPlot& plot = p.plot;
  p.view(0, 200, -150, 150);
  plot.maxProfileAction()->setChecked(true);
  plot.minProfileAction()->setChecked(true);
  plot.povButton()->setChecked(true);
  if (!WaitFor([&] { return plot.lodDataCurrent(); }, 30000))
    return Fail("no level-of-detail data");
  plot.markerLineButton()->setChecked(true);
  const QPoint at = p.pixel(30, p.samples[0][30]);
  p.send(QEvent::MouseMove, at);
  if (!WaitFor([&] { return p.canvas->hoveredCurve() == p.curve(0); }, 30000))
    return Fail("curve 0 not hovered");
  p.click(at);
  if (p.canvas->selectedCurve() != p.curve(0))
    return Fail("curve 0 not selected");
  // The profiles and the trail are built for the selection.
  if (!WaitFor([&] { return plot.lodDataCurrent(); }, 30000))
    return Fail("no level-of-detail data after the selection");
  const QPoint cursor = p.pixel(120, -140);
  p.send(QEvent::MouseMove, cursor);

  const QWidget* axis = plot.axisWidget(QwtPlot::xBottom);
  const QRect band(axis->mapTo(&plot, QPoint(0, 0)), axis->size());
  const QRect canvas(p.canvas->mapTo(&plot, QPoint(0, 0)), p.canvas->size());
  QImage image;
  QPoint marker;
  const char* missing = zyndisplay::GrabUntil(plot, image, [&](const QImage& shot) -> const char* {
    marker = p.canvas->mapTo(&plot, p.canvas->markerPos());
    if (Count(shot, QRect(marker - QPoint(7, 7), QSize(15, 15)), Gold) < 8)
      return "no gold ring at the marker";
    if (Count(shot, band, DeepSkyBlue) < 100)
      return "no deep sky blue line on the bottom axis";
    if (Count(shot, canvas, Red) < 200 || Count(shot, canvas, Lime) < 200)
      return "the curve colours are missing";
    return nullptr;
  });
  image.save(QString::fromLocal8Bit(png));
  if (missing != nullptr)
    return Fail(missing);
  std::printf("marker %d,%d; gold %ld, sky %ld, red %ld, lime %ld\n", marker.x(), marker.y(),
              Count(image, QRect(marker - QPoint(7, 7), QSize(15, 15)), Gold), Count(image, band, DeepSkyBlue),
              Count(image, canvas, Red), Count(image, canvas, Lime));
  return true;
}

} // namespace

int main(int argc, char** argv) { return zyndisplay::Main(argc, argv, Check); }

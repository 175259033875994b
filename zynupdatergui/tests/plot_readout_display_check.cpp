// Read-out boxes that get narrower where they stand, as a person sees them.
// Two curves of 16-bit samples over 20 Vpp share a spike and a dip whose
// codes differ by one digit (10000 and 9999, -10000 and -9999) on the same
// pixels, their volts by none: a box one character narrower. The Max and
// Min read-outs go from the red curve's extremes to the lime one's as the
// pointer goes from one curve to the other; the marker goes from the red
// curve's spike to the lime one's as a row of the items table selects it;
// new data take the red curve's level under the resting pointer from 1000
// to 999, on the same pixels again. Each box keeps its place and loses a
// character, and nothing of the wider box may be left outside the narrower
// one. The screen is saved to the path of the first argument.
// Run by ondrel's display_test.sh on a private X server.
#include "plot_widget_support.h"

#include <DisplayCheck.h>

#include <QRegion>

#include <cstdio>
#include <functional>

namespace {

using zyndisplay::Count;
using zyndisplay::GrabUntil;

bool Fail(const QString& why) {
  std::fprintf(stderr, "read-out display check: %s\n", qPrintable(why));
  return false;
}

bool Red(const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool Lime(const QColor& c) { return c.red() < 60 && c.green() > 200 && c.blue() < 60; }
// What a box leaves behind: its red frame, its black text or the marker's
// background.
bool Ink(const QColor& c) {
  const bool text = c.red() < 90 && c.green() < 90 && c.blue() < 90;
  const bool lightgoldenrodyellow = c.red() == 250 && c.green() == 250 && c.blue() == 210;
  return text || Red(c) || lightgoldenrodyellow;
}

constexpr int kSamples = 200, kSpike = 100, kDip = 140, kRest = 50;

// The red curve on a level above the zero line, the lime one below it, so
// that the pointer finds each alone away from the shared spike and dip.
std::vector<std::vector<short>> Curves() {
  std::vector<std::vector<short>> v{std::vector<short>(kSamples, 1000), std::vector<short>(kSamples, -3000)};
  v[0][kSpike] = 10000;
  v[1][kSpike] = 9999;
  v[0][kDip] = -10000;
  v[1][kDip] = -9999;
  return v;
}

struct Case {
  const char* name;
  // Shows the wider read-out, then the narrower one.
  std::function<bool(plottest::ShownPlot&)> wide, narrow;
  std::function<QRect(const QtVarnPlotCanvas&)> box;
  bool (*frame)(const QColor&); // of the narrower box: the curve it reads
};

bool Check(const char* png) {
  plottest::RegisterModelTypes();
  // The red curve's next data, kept alive for as long as the plot.
  std::vector<short> fresh = Curves()[0];
  for (short& v : fresh)
    v = v == 1000 ? 999 : v;
  plottest::ShownPlot p(Curves(), QSize(900, 600));
  QtVarnPlotCanvas* canvas = p.canvas;
  for (const QtVarnCurveRef& c : p.plot.curves()) {
    c->setYScale(20.0 / 65536);
    c->setYUnit(QStringLiteral("V"));
  }
  if (!p.drawnView(0, kSamples, -30000, 30000))
    return Fail(QStringLiteral("no level-of-detail data"));
  if (p.pixel(kSpike, 10000) != p.pixel(kSpike, 9999) || p.pixel(kDip, -10000) != p.pixel(kDip, -9999) ||
      p.pixel(kRest, 1000) != p.pixel(kRest, 999))
    return Fail(QStringLiteral("codes a digit apart lie on different pixels"));
  const auto hover = [](plottest::ShownPlot& s, int curve) {
    return s.moveTo(s.pixel(kRest, s.samples[size_t(curve)][kRest]), s.curve(curve));
  };
  const Case cases[] = {
      {"Max read-out", [&](plottest::ShownPlot& s) { return hover(s, 0); },
       [&](plottest::ShownPlot& s) { return hover(s, 1); }, [](const QtVarnPlotCanvas& c) { return c.maxRect(); },
       Lime},
      {"Min read-out", [&](plottest::ShownPlot& s) { return hover(s, 0); },
       [&](plottest::ShownPlot& s) { return hover(s, 1); }, [](const QtVarnPlotCanvas& c) { return c.minRect(); },
       Lime},
      {"marker label",
       [](plottest::ShownPlot& s) {
         if (!s.moveTo(s.pixel(kSpike, 10000), s.curve(0)))
           return false;
         s.click(s.pixel(kSpike, 10000));
         // The pointer off both curves: no hover box over the label.
         s.send(QEvent::MouseMove, s.pixel(kRest, 0));
         return s.canvas->selectedCurve() == s.curve(0) && s.canvas->markerPoint() == QPointF(kSpike, 10000);
       },
       [](plottest::ShownPlot& s) {
         s.canvas->selectCurve(s.curve(1));
         return s.canvas->markerPoint() == QPointF(kSpike, 9999);
       },
       [](const QtVarnPlotCanvas& c) { return c.markerRect(); }, Lime},
      // New data under the resting pointer, as a live item brings them.
      {"hover read-out",
       [](plottest::ShownPlot& s) {
         s.canvas->clearSelection();
         return s.moveTo(s.pixel(kRest, 1000), s.curve(0));
       },
       [&](plottest::ShownPlot& s) {
         QtVarnPlotItem& item = *s.items[0];
         item.advanceDataSlot();
         item.setSlotDataPointer(fresh.data());
         item.setSlotSampleCount(qint64(fresh.size()));
         item.computeSlotStatistics<short>(fresh.data());
         item.publishDataSlot();
         s.plot.rebindCurve(s.curve(0), &item);
         s.plot.replot();
         return QTest::qWaitFor(
             [&] { return s.canvas->hoveredCurve() == s.curve(0) && s.canvas->hoverPoint() == QPointF(kRest, 999); },
             zyntest::kHungMs);
       },
       [](const QtVarnPlotCanvas& c) { return c.hoverRect(); }, Red},
  };

  // Inside the canvas's frame, whose black line is no box's.
  const QPoint origin = canvas->mapTo(&p.plot, QPoint(0, 0));
  const QRect area = canvas->contentsRect().translated(origin);
  const auto onScreen = [&](const QRect& r) { return r.translated(origin).intersected(area); };
  // The box's upper frame in the curve's colour: it is drawn for that curve.
  const auto framed = [&](const QImage& shot, const QRect& r, bool (*colour)(const QColor&)) {
    return Count(shot, onScreen(QRect(r.left(), r.top() - 1, r.width(), 3)), colour) >= r.width() / 2;
  };
  QImage image;
  for (const Case& c : cases) {
    if (!c.wide(p))
      return Fail(QStringLiteral("%1: the wider read-out is not shown").arg(c.name));
    const QRect was = c.box(*canvas);
    const char* missing = GrabUntil(p.plot, image, [&](const QImage& shot) -> const char* {
      return framed(shot, c.box(*canvas), Red) ? nullptr : "the wider box is not drawn";
    });
    if (missing != nullptr)
      return Fail(QStringLiteral("%1: %2").arg(c.name, missing));
    if (!c.narrow(p))
      return Fail(QStringLiteral("%1: the narrower read-out is not shown").arg(c.name));
    const QRect now = c.box(*canvas);
    std::printf("%s: %d,%d %dx%d, then %d,%d %dx%d\n", c.name, was.x(), was.y(), was.width(), was.height(), now.x(),
                now.y(), now.width(), now.height());
    if (now.topLeft() != was.topLeft() || now.height() != was.height() || now.width() >= was.width())
      return Fail(QStringLiteral("%1: the box did not narrow in place").arg(c.name));
    const QRegion old = QRegion(onScreen(was)) - QRegion(onScreen(now.adjusted(0, 0, 1, 1)));
    const auto ink = [&old](const QImage& shot) {
      long n = 0;
      for (const QRect& r : old)
        n += Count(shot, r, Ink);
      return n;
    };
    const long wide = ink(image);
    if (wide == 0)
      return Fail(QStringLiteral("%1: the wider box has nothing beside the narrower one to leave").arg(c.name));
    long left = 0;
    missing = GrabUntil(
        p.plot, image,
        [&](const QImage& shot) -> const char* {
          if (!framed(shot, now, c.frame))
            return "the narrower box is not drawn";
          left = ink(shot);
          return left > 0 ? "the wider box is still on the screen beside the narrower one" : nullptr;
        },
        10000);
    std::printf("%s: pixels of the wider box beside the narrower one %ld, then %ld\n", c.name, wide, left);
    if (missing != nullptr) {
      image.save(QString::fromLocal8Bit(png));
      return Fail(QStringLiteral("%1: %2").arg(c.name, missing));
    }
  }
  image.save(QString::fromLocal8Bit(png));
  return true;
}

} // namespace

int main(int argc, char** argv) { return zyndisplay::Main(argc, argv, Check); }

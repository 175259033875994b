// The zoom side of a plot: locked axes, the zoom label, symbols chosen by
// point density, the thinning of x labels and the reset; the axes' labels,
// colours and one-shot cursor; the wheel zoom about the mouse.
#include "plot_widget_support.h"

#include <plots/PlotMagnifier.h>
#include <plots/QtVarnPlotZoomer.h>
#include <plots/ScaleDraws.h>

#include <qwt_scale_map.h>

#include <QPainter>

#include <memory>
#include <vector>

namespace {

struct Curves : plottest::ShownPlot {
  explicit Curves(int n) : ShownPlot(std::vector<std::vector<short>>(size_t(n), std::vector<short>(100, 1)), {800, 500}) {}
  void view(double x0, double x1, double y0, double y1) {
    ShownPlot::view(x0, x1, y0, y1);
    plot.updateCurrentZoom();
  }
};

int CountColour(const QImage& image, const QColor& c) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (QColor(image.pixel(x, y)) == c)
        ++n;
  return n;
}

QImage DrawAxis(const AxisScaleDraw& d) {
  QImage image(300, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  d.draw(&p, QPalette());
  return image;
}

} // namespace

class PlotZoomTest : public QObject {
  Q_OBJECT
private slots:
  // A locked axis keeps its extent in a rubber-band zoom; with both the
  // view stays.
  void zoomLocks_data() {
    QTest::addColumn<bool>("lockX");
    QTest::addColumn<bool>("lockY");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("none") << false << false << QRectF(100, 200, 300, 400);
    QTest::newRow("x locked") << true << false << QRectF(0, 200, 1000, 400);
    QTest::newRow("y locked") << false << true << QRectF(100, 0, 300, 1000);
    QTest::newRow("both") << true << true << QRectF(0, 0, 1000, 1000);
  }
  void zoomLocks() {
    QFETCH(bool, lockX);
    QFETCH(bool, lockY);
    QFETCH(QRectF, expected);
    Curves c(1);
    c.plot.ResetPlot();
    c.plot.horizontalZoomToggle(lockX);
    c.plot.verticalZoomToggle(lockY);
    QCOMPARE(c.plot.magnifier()->isAxisEnabled(QwtPlot::xBottom), !lockX);
    QCOMPARE(c.plot.magnifier()->isAxisEnabled(QwtPlot::yLeft), !lockY);
    c.plot.zoomer()->zoom(QRectF(100, 200, 300, 400));
    QCOMPARE(c.plot.zoomer()->zoomRect(), expected);
  }

  void zoomLabelAndReset() {
    Curves c(1);
    c.plot.ResetPlot();
    c.view(0, 1000, 0, 1000);
    QCOMPARE(c.plot.zoomText(), QStringLiteral("<b>100%</b>"));
    c.view(250, 750, 0, 500);
    QCOMPARE(c.plot.zoomText(), QStringLiteral("<b>400%</b>"));
    c.view(500, 500, 0, 500); // no area: no percentage, the last one stays
    QCOMPARE(c.plot.zoomText(), QStringLiteral("<b>400%</b>"));
    c.plot.zoomer()->zoom(QRectF(10, 10, 50, 50));
    c.plot.zoomer()->zoom(QRectF(20, 20, 10, 10));
    c.plot.resetZoom();
    QCOMPARE(c.plot.zoomer()->zoomStack().size(), 1);
    QCOMPARE(c.plot.zoomer()->zoomStack().first(), QRectF(0, 0, 1000, 1000));
  }

  // By point density: more than two units a pixel over a large area
  // draws plain lines; a narrower area restores the pen and symbols; at
  // most two units a pixel keeps the pen.
  void symbolsByDensity() {
    Curves c(16);
    const double W = c.plot.canvas()->width(), H = c.plot.canvas()->height();
    const QtVarnCurveRef k2 = c.plot.curves().at(2), k15 = c.plot.curves().at(15);
    c.view(0, 1000 * W, 0, 2 * H);
    QVERIFY(!k2->testRenderHint(QwtPlotItem::RenderAntialiased));
    QCOMPARE(k2->symbolStyle(), QwtSymbol::NoSymbol);

    k2->setPen(QColor(Qt::black), 3);
    c.view(0, 3 * W, 0, 0.1 * H);
    QVERIFY(k2->testRenderHint(QwtPlotItem::RenderAntialiased));
    QCOMPARE(k2->pen().color(), QColor(CurveColourName(2)));
    QCOMPARE(k2->pen().widthF(), 0.0);
    QCOMPARE(k2->symbolStyle(), QwtSymbol::Diamond);
    QCOMPARE(k15->symbolStyle(), QwtSymbol::Ellipse);

    k2->setPen(QColor(Qt::black), 3);
    c.view(0, 1.5 * W, 0, H);
    QVERIFY(k2->testRenderHint(QwtPlotItem::RenderAntialiased));
    QCOMPARE(k2->pen().color(), QColor(Qt::black));
    QCOMPARE(k2->symbolSize(), QSize(c.plot.plotSettings().SymbolSize, c.plot.plotSettings().SymbolSize));
  }

  // Labels overlapping at steps 1 and 2 but not 3 give step 3.
  void labelStep() {
    xScaleDraw d;
    d.m_Factor = 100000;
    const QFont font(QStringLiteral("DIN"), 9);
    QList<double> ticks;
    for (int i = 0; i <= 10; ++i)
      ticks << i;
    d.setScaleDiv(QwtScaleDiv(0, 10, QList<double>(), QList<double>(), ticks));
    d.move(0, 0);
    d.setLength(1000);
    const int w = d.boundingLabelRect(font, 1).width();
    d.setLength(int(10 * 0.4 * w));
    QCOMPARE(QtVarnPlot::LabelStep(d, ticks, font), 3);
    QCOMPARE(QtVarnPlot::LabelStep(d, {5}, font), 1);
    d.setLength(1);
    QCOMPARE(QtVarnPlot::LabelStep(d, ticks, font), 11); // only the first label

    Curves c(1);
    c.plot.xTopScaleDraw()->m_LabelStep = 7;
    c.plot.updateXLabelStep(); // the top axis is not shown
    QCOMPARE(c.plot.xTopScaleDraw()->m_LabelStep, 7);
  }

  // With a label step of 3, of six labels only numbers 0 and 3 are drawn.
  void everyThirdLabel() {
    xScaleDraw d;
    const QList<double> ticks{0, 1, 2, 3, 4, 5};
    d.setScaleDiv(QwtScaleDiv(0, 5, QList<double>(), QList<double>(), ticks));
    d.move(20, 10);
    d.setLength(250);
    d.m_LabelStep = 3;
    const QImage image = DrawAxis(d);
    const QFont font; // the image painter's
    for (int i = 0; i < ticks.size(); ++i) {
      const QRect r = d.boundingLabelRect(font, ticks.at(i)).adjusted(1, 1, -1, -1);
      int ink = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          ink += image.valid(x, y) && qGray(image.pixel(x, y)) < 128;
      QCOMPARE(ink > 0, i % 3 == 0);
    }
  }

  void scaleLabels() {
    xScaleDraw d;
    QCOMPARE(d.label(0.5).text(), QStringLiteral("0.5"));
    QCOMPARE(d.label(1234567).text(), QStringLiteral("1.23457e+06"));
    d.m_Factor = 1000;
    QCOMPARE(d.label(0.0025).text(), QStringLiteral("2.5"));
  }

  // The cursor marker shows in one drawing only; a coloured axis draws
  // its backbone in its colour.
  void cursorAndColour() {
    xScaleDraw d;
    d.setScaleDiv(QwtScaleDiv(0, 10, QList<double>(), QList<double>(), QList<double>{0, 5, 10}));
    d.move(20, 10);
    d.setLength(250);
    d.m_CursorPos = QPointF(2, 0);
    d.m_MarkerPos = QPointF(8, 0);
    d.m_ShowCursor = true;
    const QColor sky(QStringLiteral("Deepskyblue")), crimson(QStringLiteral("Crimson"));
    const QImage first = DrawAxis(d);
    QVERIFY(CountColour(first, sky) > 100);
    QVERIFY(CountColour(first, crimson) > 5);
    QVERIFY(!d.m_ShowCursor);
    QCOMPARE(CountColour(DrawAxis(d), sky), 0);
    d.m_Color = QStringLiteral("Crimson");
    QVERIFY(CountColour(DrawAxis(d), crimson) > 400); // a backbone of width 2
    d.m_Color = QStringLiteral("Black");
    QCOMPARE(CountColour(DrawAxis(d), crimson), 0);
  }

  void wheelZoom_data() {
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("x1");
    QTest::newRow("0.5 about 2") << 0.5 << 0.0 << 10.0 << 1.0 << 6.0;
    QTest::newRow("factor 1") << 1.0 << 0.0 << 10.0 << 0.0 << 10.0;
    QTest::newRow("factor 0") << 0.0 << 0.0 << 10.0 << 0.0 << 10.0;
    QTest::newRow("factor -1") << -1.0 << 0.0 << 10.0 << 0.0 << 10.0;
    QTest::newRow("out on an empty range") << 2.0 << 5.0 << 5.0 << 0.0 << 10.0;
    QTest::newRow("in on an empty range: unchanged") << 0.5 << 5.0 << 5.0 << qQNaN() << qQNaN();
  }
  void wheelZoom() {
    QFETCH(double, factor);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, x0);
    QFETCH(double, x1);
    Curves c(0);
    PlotMagnifier& m = *c.plot.magnifier();
    c.view(0, 10, -100, 100);
    m.setMousePos(QPointF(2, 0));
    m.rescale(1.0001); // remembers [0, 10] as the last non-empty range
    c.view(lower, upper, -100, 100);
    const QwtScaleDiv before = c.plot.axisScaleDiv(QwtPlot::xBottom);
    m.rescale(factor);
    const QwtScaleDiv x = c.plot.axisScaleDiv(QwtPlot::xBottom);
    if (qIsNaN(x0)) {
      x0 = before.lowerBound();
      x1 = before.upperBound();
    }
    QCOMPARE(x.lowerBound() + 1.0, x0 + 1.0);
    QCOMPARE(x.upperBound() + 1.0, x1 + 1.0);
  }

  // Wheel notches on the canvas: each zooms both axes by one moderate step
  // about the mouse, eight of them a few times, and back out again.
  void wheelNotches() {
    Curves c(0);
    c.view(0, 1000, 0, 1000);
    const QPoint at = c.pixel(500, 500);
    const auto notches = [&](int n, int delta) {
      for (int i = 0; i < n; ++i) {
        QWheelEvent e(at, c.canvas->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(c.canvas, &e);
      }
    };
    const auto width = [&](int axis) { return c.plot.axisScaleDiv(axis).range(); };
    notches(1, 120);
    QVERIFY2(std::fabs(width(QwtPlot::xBottom) - 800.0) < 2.0, qPrintable(QString::number(width(QwtPlot::xBottom))));
    QVERIFY2(std::fabs(width(QwtPlot::yLeft) - 800.0) < 2.0, qPrintable(QString::number(width(QwtPlot::yLeft))));
    notches(7, 120);
    const double eight = std::pow(0.8, 8) * 1000.0;
    QVERIFY2(std::fabs(width(QwtPlot::xBottom) - eight) < 2.0, qPrintable(QString::number(width(QwtPlot::xBottom))));
    QVERIFY2(std::fabs(width(QwtPlot::yLeft) - eight) < 2.0, qPrintable(QString::number(width(QwtPlot::yLeft))));
    c.plot.updateCurrentZoom();
    QCOMPARE(c.plot.zoomText(), QStringLiteral("<b>%1%</b>").arg(qRound(1e8 / (eight * eight))));
    notches(8, -120);
    QVERIFY(std::fabs(width(QwtPlot::xBottom) - 1000.0) < 2.0);
  }

  // With the left axis off the magnifier, the right one still follows,
  // about the offset of the pass so far (none).
  void rightAxisWithoutLeft() {
    Curves c(0);
    PlotMagnifier& m = *c.plot.magnifier();
    m.setAxisEnabled(QwtPlot::yLeft, false);
    m.setAxisEnabled(QwtPlot::xBottom, false);
    m.setAxisEnabled(QwtPlot::xTop, false);
    c.plot.setAxisScale(QwtPlot::yRight, 0, 10);
    c.plot.updateAxes();
    m.setMousePos(QPointF(0, 2));
    m.rescale(0.5);
    const QwtScaleDiv y = c.plot.axisScaleDiv(QwtPlot::yRight);
    QCOMPARE(y.lowerBound(), 2.5);
    QCOMPARE(y.upperBound(), 7.5);
  }
};

QTEST_MAIN(PlotZoomTest)
#include "plot_zoom_test.moc"

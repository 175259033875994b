// Tick labels of the time, frequency, volt and level axes.
#include <graphs/ScaleDraws.h>

#include <QtTest>
#include <qwt_plot.h>
#include <qwt_scale_widget.h>

// Checks the text a scale draw gives a value, and which of those texts an axis shows when space is
// short. The first data-driven test asks a bare scale draw for one label per row, so no plot or
// layout takes part. The second puts the same draws on a shown plot and walks the major ticks
// through their common base, comparing the rectangles of the labels it reports as shown.
class ScaleDrawsTest : public QObject {
  Q_OBJECT
private slots:
  void Labels_data() {
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    auto row = [](const char* name, bool h, const char* unit, double v, const char* label) {
      // Values stream in the order of the columns above. The label is decoded as UTF-8 because the
      // micro sign takes two bytes there, which Latin-1 would turn into two characters.
      QTest::newRow(name) << h << QString::fromLatin1(unit) << v << QString::fromUtf8(label);
    };
    // The prefix leaves the magnitude in [1, 1000); micro is the micro sign,
    // the minus sits on the number and a blank parts number and unit.
    row("250 ns", true, "s", 2.5e-7, " 250 ns");
    row("-1.5 ms", true, "s", -1.5e-3, " -1.5 ms");
    // Zero cannot be scaled into [1, 1000), so it takes the bare unit.
    row("zero time", true, "s", 0, " 0 s");
    row("2 s", true, "s", 2, " 2 s");
    row("1 ns", true, "s", 1e-9, " 1 ns");
    row("1 us is written 1 micro-second", true, "s", 1e-6, " 1 \u00b5s");
    row("2.5 us", true, "s", 2.5e-6, " 2.5 \u00b5s");
    row("1 ms", true, "s", 1e-3, " 1 ms");
    row("spectrum axis in hertz from MHz", true, "MHz", 12.5, " 12.5 MHz");
    // The prefix counts from hertz: 0.977 MHz is 977000 Hz, hence 977 kHz.
    row("below 1 MHz is kHz, not mMHz", true, "MHz", 0.977, " 977 kHz");
    row("1 GHz", true, "MHz", 1000, " 1 GHz");
    row("no sign on MHz", true, "MHz", -3, " 3 MHz");
    row("other horizontal unit", true, "Hz", 5, " 5 Hz");
    row("500 mV", false, "V", 0.5, " 500 mV");
    row("-250 mV", false, "V", -0.25, " -250 mV");
    row("zero volt", false, "V", 0, " 0 V");
    row("1 V", false, "V", 1, " 1 V");
    row("1.5 kV", false, "V", 1500, " 1.5 kV");
    // 22.3389 mV to three decimals is 22.339; cutting would give 22.338.
    row("rounded, not cut", false, "V", 0.0223389, " 22.339 mV");
    row("rounded down", false, "V", -0.0223384, " -22.338 mV");
    // This is -0.0001 aV, which three decimals turn into 0; the prefix stays but the minus must
    // go.
    row("no sign on a value that rounds to zero", false, "V", -1e-22, " 0 aV");
    row("time rounded", true, "s", 4.0324e-7, " 403.24 ns");
    row("10 dBFS", false, "dBFS", 10, " 10 dBFS");
    row("-20 dBFS: minus on the number", false, "dBFS", -20, " -20 dBFS");
    row("levels take no prefix", false, "dBFS", -1300, " -1300 dBFS");
  }
  void Labels() {
    QFETCH(bool, horizontal);
    QFETCH(QString, unit);
    QFETCH(double, value);
    QFETCH(QString, label);
    const QwtText text = horizontal ? HorizontalScaleDraw(unit).label(value) : VerticalScaleDraw(unit).label(value);
    QCOMPARE(text.text(), label);
  }

  // Whatever the space, the labels shown keep apart and both ends are
  // labelled; with room enough every tick is.
  void LabelsThinnedToTheirSpace_data() {
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("all");
    QTest::newRow("time axis, tiled narrow") << int(QwtPlot::xBottom) << 260 << false;
    QTest::newRow("time axis, full size") << int(QwtPlot::xBottom) << 1600 << true;
    QTest::newRow("level axis, tiled low") << int(QwtPlot::yLeft) << 90 << false;
    QTest::newRow("level axis, full size") << int(QwtPlot::yLeft) << 900 << true;
  }
  void LabelsThinnedToTheirSpace() {
    QFETCH(int, axis);
    QFETCH(int, length);
    QFETCH(bool, all);
    QwtPlot plot;
    const bool horizontal = axis == QwtPlot::xBottom;
    plot.setAxisScaleDraw(QwtPlot::xBottom, new HorizontalScaleDraw(QStringLiteral("s")));
    plot.setAxisScaleDraw(QwtPlot::yLeft, new VerticalScaleDraw(QStringLiteral("V")));
    plot.setAxisScale(QwtPlot::xBottom, 0, 4e-7, 4e-8);
    // This makes 21 ticks, and the time axis above 11, both past the minimum checked below.
    plot.setAxisScale(QwtPlot::yLeft, -2.5, 2.5, 0.25);
    plot.resize(horizontal ? length : 400, horizontal ? 300 : length);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    // The scales set above reach the axis widgets' draws on a replot, and the ticks are read from
    // there.
    plot.replot();
    const QwtScaleWidget* widget = plot.axisWidget(axis);
    const auto* draw = dynamic_cast<const EndLabelScaleDraw*>(widget->scaleDraw());
    QVERIFY(draw);
    const QFont font = widget->font();
    const QList<double> ticks = draw->scaleDiv().ticks(QwtScaleDiv::MajorTick);
    QVERIFY(ticks.size() > 10);
    QList<QRect> shown;
    for (double t : ticks) {
      if (!draw->LabelShown(font, t))
        continue;
      const QRect label = draw->boundingLabelRect(font, t);
      // Compared with every label kept so far, not just the previous one.
      for (const QRect& other : shown)
        QVERIFY2(!label.intersects(other), qPrintable(draw->label(t).text()));
      shown << label;
    }
    // The loop skips hidden labels, so it would pass with none shown; the ends are checked
    // separately.
    QVERIFY(draw->LabelShown(font, ticks.first()) && draw->LabelShown(font, ticks.last()));
    QVERIFY(shown.size() >= 2);
    const QString detail =
        QStringLiteral("%1 of %2 labels, step %3").arg(shown.size()).arg(ticks.size()).arg(draw->LabelStep(font));
    // Works both ways: a full-size row fails if one label is missing, a tiled row if none is.
    QVERIFY2((shown.size() == ticks.size()) == all, qPrintable(detail));
  }
};

QTEST_MAIN(ScaleDrawsTest)
#include "scale_draws_test.moc"

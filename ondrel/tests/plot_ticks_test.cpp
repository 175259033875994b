// Axis ticks of the graph plot and the setting of axis ranges through the
// plot's axes, common and per view.
#include <graphs/AxisMappedItem.h>
#include <graphs/PlotAxes.h>
#include <graphs/PlotTicks.h>

#include <QImage>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Order counts: lists are compared index by index, so ticks that run down between the two ends, as
// in the -130..0 dB row, must come in that same order. The tolerance is 1e-9 of the larger
// magnitude, and the 1e-30 floor keeps it above zero when both values are at or near 0.
bool Near(const QList<double>& got, const QList<double>& want) {
  if (got.size() != want.size())
    return false;
  for (int i = 0; i < got.size(); ++i) {
    const double tolerance = 1e-9 * std::max({std::fabs(want[i]), std::fabs(got[i]), 1e-30});
    // Written as a negated "<=" so that a NaN difference counts as a mismatch; a plain ">" would
    // be false for NaN and let it pass.
    if (!(std::fabs(got[i] - want[i]) <= tolerance))
      return false;
  }
  return true;
}

// Seventeen significant digits tell any two doubles apart, so a failure message shows even a
// last-bit difference.
QString Text(const QList<double>& list) {
  QStringList parts;
  for (double v : list)
    parts << QString::number(v, 'g', 17);
  return parts.join(QStringLiteral(", "));
}

// Each value is computed from k, so rounding errors do not add up along the list. The count is of
// ticks, one more than the divisions: Steps(-2.5, 0.625, 9) runs from -2.5 to 2.5 in 8 divisions.
QList<double> Steps(double low, double step, int count) {
  QList<double> list;
  for (int k = 0; k < count; ++k)
    list << low + k * step;
  return list;
}

// The span from -kMax to kMax overflows to infinity although both ends are finite, which is what
// the overflow rows rely on.
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Every test builds its own plot and axes, so none depends on the order in which they run. Within
// a test the steps often build on the ranges left by the step before.
class PlotTicksTest : public QObject {
  Q_OBJECT
private slots:
  void MajorTicks_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QList<double>>("ticks");
    QTest::newRow("100 ns: 10 steps of 10 ns") << false << 0.0 << 1e-7 << false << Steps(0, 1e-8, 11);
    // With a step of 0.4 the sixth tick on either side would be 2.4. It lies 0.1 from the end,
    // less than half a step (0.2), so it is left out and the end value 2.5 stands alone.
    QTest::newRow("+-2.5 V: 0.4 around zero")
        << true << -2.5 << 2.5 << false
        << QList<double>{-2.5, -2, -1.6, -1.2, -0.8, -0.4, 0, 0.4, 0.8, 1.2, 1.6, 2, 2.5};
    // Below zero the ticks run down from the top; -120 lies half a step above
    // the minimum and is left out.
    QTest::newRow("-130..0 dB: down from the top")
        << true << -130.0 << 0.0 << false << QList<double>{-130, -20, -40, -60, -80, -100, 0};
    QTest::newRow("0..500 MHz: every 50") << false << 0.0 << 500.0 << false << Steps(0, 50, 11);
    QTest::newRow("fixed 100 ns: 10 divisions") << false << 0.0 << 1e-7 << true << Steps(0, 1e-8, 11);
    QTest::newRow("fixed +-2.5 V: 8 divisions") << true << -2.5 << 2.5 << true << Steps(-2.5, 0.625, 9);
    // The span is 0.0005 while the unit scale for values near 1 is 1, so it falls under 0.01 of
    // the scale and only the two ends remain.
    QTest::newRow("narrower than 0.01 scale") << true << 1.0 << 1.0005 << false << QList<double>{1.0, 1.0005};
    QTest::newRow("narrow around zero") << true << -1e-6 << 1e-6 << false << QList<double>{-1e-6, 0, 1e-6};
    // Spans the step search cannot serve keep their ends only.
    QTest::newRow("step below the values' resolution")
        << true << 1e25 << 1e25 + 1e10 << false << QList<double>{1e25, 1e25 + 1e10};
    // Doubles near 1e25 are about 2.1e9 apart, so adding 100 gives 1e25 again. The ends are equal
    // here, and two ticks are still expected.
    QTest::newRow("equal ends beyond resolution")
        << true << 1e25 << 1e25 + 100 << false << QList<double>{1e25, 1e25 + 100};
    QTest::newRow("span overflows") << false << -kMax << kMax << false << QList<double>{-kMax, kMax};
    QTest::newRow("span far wider than its scale") << true << 0.0 << kMax << false << QList<double>{0, kMax};
    QTest::newRow("fixed, span overflows") << true << -kMax << kMax << true << QList<double>{-kMax, kMax};
  }
  void MajorTicks() {
    QFETCH(bool, vertical);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(bool, fixed);
    QFETCH(QList<double>, ticks);
    // The list starts with a stray value to prove that BuildMajorTicks replaces what it is given
    // and does not append to it.
    QList<double> got{42.0};
    PlotTicks::BuildMajorTicks(got, vertical, low, high, fixed);
    QVERIFY2(Near(got, ticks), qPrintable(Text(got)));
  }

  // Only the number of ticks is compared: NaN equals nothing, and infinity minus infinity is NaN,
  // so Near would reject even the right ends.
  void NonFiniteEndsOnly() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto range : {std::make_pair(0.0, kInf), std::make_pair(-kInf, 1.0), std::make_pair(nan, 1.0)}) {
      for (bool vertical : {false, true}) {
        QList<double> got;
        PlotTicks::BuildMajorTicks(got, vertical, range.first, range.second, false);
        QCOMPARE(got.size(), 2);
      }
    }
  }

  // The step goes in as a first guess and comes out as the one chosen, together with the count of
  // whole steps. For 130 a guess of 10 becomes 20, and 130 / 20 = 6.5 gives 6; around zero 2.5 /
  // 0.4 = 6.25 gives 6 on each side.
  void FitStepSettlesOrGivesUp() {
    double step = 10;
    int n = 0;
    QVERIFY(PlotTicks::FitStep(130, step, n));
    QCOMPARE(step, 20.0);
    QCOMPARE(n, 6);
    step = 0.05;
    int np = 0, nn = 0;
    QVERIFY(PlotTicks::FitStepAroundZero(2.5, -2.5, step, np, nn));
    QCOMPARE(step, 0.4);
    QCOMPARE(np, 6);
    QCOMPARE(nn, 6);
    // The step is set again before each call because the calls above wrote to it. A span that
    // cannot be served must end in false and not in an endless search.
    step = 1;
    QVERIFY(!PlotTicks::FitStep(kMax, step, n));
    step = 1;
    QVERIFY(!PlotTicks::FitStepAroundZero(kMax, -kMax, step, np, nn));
  }

  void UnitScaleAndStartStep() {
    // Zero still yields the smallest scale, 1e-12, so the result stays positive. With true as
    // first argument the exact values 1e-9, 1e-6 and 1e-3 fall to the next smaller scale, whereas
    // 1 already has scale 1.
    QCOMPARE(PlotTicks::UnitScale(true, 0), 1e-12);
    QCOMPARE(PlotTicks::UnitScale(true, 1e-9), 1e-12);
    QCOMPARE(PlotTicks::UnitScale(true, 1e-6), 1e-9);
    QCOMPARE(PlotTicks::UnitScale(true, 1e-3), 1e-6);
    QCOMPARE(PlotTicks::UnitScale(true, 0.5), 1e-3);
    QCOMPARE(PlotTicks::UnitScale(true, 1), 1.0);
    QCOMPARE(PlotTicks::UnitScale(false, 0.999), 1e-3);
    QCOMPARE(PlotTicks::UnitScale(false, 999), 1.0);
    QCOMPARE(PlotTicks::UnitScale(false, 1000), 1000.0);
    // The pairs 500 / 499 and 0.5 / 0.49 sit on either side of a threshold: 500 itself still gets
    // the coarser step of 100, and 499 drops to 10.
    QCOMPARE(PlotTicks::StartStep(0, 500, 1), 100.0);
    QCOMPARE(PlotTicks::StartStep(0, 499, 1), 10.0);
    QCOMPARE(PlotTicks::StartStep(0, 30, 1), 5.0);
    QCOMPARE(PlotTicks::StartStep(0, 10, 1), 1.0);
    QCOMPARE(PlotTicks::StartStep(0, 0.5, 1), 0.05);
    QCOMPARE(PlotTicks::StartStep(0, 0.49, 1), 0.01);
  }

  // Independent axes with three views: index 0 is the plot's own axis,
  // 1 to 3 the views' scales; view 2 is selected.
  void IndependentRanges() {
    QwtPlot plot;
    PlotAxes axes(&plot);
    axes.SetAxesCount(QwtPlot::yLeft, 4);
    axes.SetAxesCount(QwtPlot::xBottom, 4);
    AxisLayout layout;
    layout.independent = true;
    layout.timeFrame = {0, 1e-7, -2.5, 2.5};
    layout.traceAxes = {1, 2, 3};
    // Each entry holds the left range, the bottom range and last the index of the axis it belongs
    // to; that index, not the position in the table, is what the stale entry further down gets
    // wrong on purpose.
    layout.axisFrames = {{-1, 1, 0, 1e-7, 1}, {-2, 2, 0, 1e-7, 2}, {-3, 3, 0, 1e-7, 3}};
    layout.selectedAxis = 2;
    auto leftRange = [&](int i) {
      const QwtInterval v = axes.Interval(QwtPlot::yLeft, i);
      return std::make_pair(v.minValue(), v.maxValue());
    };
    using Range = std::pair<double, double>;

    // No lists: every view's left axis from the axis frame table, every
    // bottom axis from the time frame, no vertical centre written.
    auto centres = RecomputeAxes(axes, layout, {}, {}, {}, {}, true, true, false);
    QVERIFY(centres.empty());
    QCOMPARE(leftRange(1), Range(-1, 1));
    QCOMPARE(leftRange(3), Range(-3, 3));
    for (int i = 0; i < 4; ++i)
      QCOMPARE(axes.Interval(QwtPlot::xBottom, i).maxValue(), 1e-7);

    // One-element lists: only the selected view's axis, and its centre.
    centres = RecomputeAxes(axes, layout, {}, {}, {0.5}, {1.5}, false, true, false);
    // The centre is handed back as text with its axis index: (0.5 + 1.5) / 2 = 1 for axis 2.
    QCOMPARE(centres, (std::vector<CentreWrite>{{2, QStringLiteral("1")}}));
    QCOMPARE(leftRange(1), Range(-1, 1));
    QCOMPARE(leftRange(2), Range(0.5, 1.5));
    QCOMPARE(leftRange(3), Range(-3, 3));

    // Per-view lists; a view beyond the lists gets 0 .. 0.
    centres = RecomputeAxes(axes, layout, {}, {}, {-4, 2}, {4, 6}, false, true, false);
    QCOMPARE(centres,
             (std::vector<CentreWrite>{{1, QStringLiteral("0")}, {2, QStringLiteral("4")}, {3, QStringLiteral("0")}}));
    QCOMPARE(leftRange(1), Range(-4, 4));
    QCOMPARE(leftRange(2), Range(2, 6));
    QCOMPARE(leftRange(3), Range(0, 0));

    // Selected-only with a shift of x: every bottom axis takes it.
    RecomputeAxes(axes, layout, {1e-8}, {2e-8}, {}, {}, true, false, true);
    for (int i = 0; i < 4; ++i)
      QCOMPARE(axes.Interval(QwtPlot::xBottom, i).minValue(), 1e-8);

    // Without a selected view a one-element y list leaves the axes alone.
    layout.selectedAxis = 0;
    centres = RecomputeAxes(axes, layout, {}, {}, {7}, {8}, false, true, false);
    QVERIFY(centres.empty());
    // The range 2 .. 6 is still the one from the per-view lists above, so this check depends on
    // the calls in between leaving the left axes alone.
    QCOMPARE(leftRange(2), Range(2, 6));

    // A stale axis frame entry beyond the axes is ignored.
    layout.axisFrames.push_back({-9, 9, 0, 1, 7});
    RecomputeAxes(axes, layout, {}, {}, {}, {}, false, true, false);
    QCOMPARE(axes.AxesCount(QwtPlot::yLeft), 4);
  }

  void CommonRangesFollowTheFrames() {
    QwtPlot plot;
    PlotAxes axes(&plot);
    AxisLayout layout;
    layout.timeFrame = {0, 1e-7, -2.5, 2.5};
    layout.spectrumFrame = {0, 500, -130, 0};
    RecomputeAxes(axes, layout, {}, {}, {}, {}, true, true, false);
    // The same 13 ticks as in the +-2.5 V row of MajorTicks, so the plot's axis really got the
    // built tick list.
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MajorTick).size(), 13);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MinorTick).size(), 0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).upperBound(), 1e-7);
    // One spectrum is enough to switch both common axes from the time frame to the spectrum frame.
    layout.spectrumCount = 1;
    RecomputeAxes(axes, layout, {}, {}, {}, {}, true, true, false);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).lowerBound(), -130.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).upperBound(), 500.0);
    // Explicit lists take precedence over either frame, even with a spectrum present.
    RecomputeAxes(axes, layout, {1}, {2}, {3}, {4}, true, true, false);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).lowerBound(), 3.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).upperBound(), 2.0);
  }

  // The plot's left axis shows the one per-view left axis that is shown.
  void DisplayedLeftFollowsShownViewAxis() {
    QwtPlot plot;
    PlotAxes axes(&plot);
    axes.SetAxesCount(QwtPlot::yLeft, 3);
    axes.SetScaleDiv(QwtPlot::yLeft, 0, MakeScaleDiv(-1, 1, true, false));
    axes.SetScaleDiv(QwtPlot::yLeft, 2, MakeScaleDiv(5, 9, true, false));
    axes.SetShown(QwtPlot::yLeft, 0, false);
    axes.SetShown(QwtPlot::yLeft, 2, true);
    QCOMPARE(axes.DisplayedLeft(), 2);
    QVERIFY(plot.axisEnabled(QwtPlot::yLeft));
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).lowerBound(), 5.0);
    // Shrinking to two axes drops index 2, the one on display. The plot falls back to index 0 with
    // its own -1 .. 1 scale, and since that index was hidden above, the left axis is switched off.
    axes.SetAxesCount(QwtPlot::yLeft, 2);
    QCOMPARE(axes.DisplayedLeft(), 0);
    QVERIFY(!plot.axisEnabled(QwtPlot::yLeft));
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).lowerBound(), -1.0);
  }

  // A curve on view scale 2 (0 .. 10) draws its level 5 where the plot's
  // own left axis (-1 .. 1) has 0; on index 0 the same level is off the canvas.
  void CurveDrawsThroughItsViewScale() {
    QwtPlot plot;
    plot.resize(400, 300);
    plot.setCanvasBackground(Qt::black);
    PlotAxes axes(&plot);
    axes.SetAxesCount(QwtPlot::yLeft, 3);
    axes.SetScaleDiv(QwtPlot::yLeft, 0, MakeScaleDiv(-1, 1, true, false));
    axes.SetScaleDiv(QwtPlot::yLeft, 2, MakeScaleDiv(0, 10, true, false));
    axes.SetScaleDiv(QwtPlot::xBottom, 0, MakeScaleDiv(0, 1, false, false));
    auto* curve = new ViewCurve(&axes);
    curve->setPen(QColor(255, 255, 0), 1);
    curve->setSamples(QVector<QPointF>{{0, 5}, {1, 5}});
    // Attaching hands the curve to the plot, which deletes its attached items by default; hence
    // the bare new.
    curve->attach(&plot);
    // Renders the canvas into an image and collects the rows that hold pure yellow. The black
    // background and the exact colour match keep other drawing out of the set.
    auto yellowRows = [&] {
      plot.replot();
      QImage image(plot.canvas()->size(), QImage::Format_RGB32);
      plot.canvas()->render(&image);
      QSet<int> rows;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (image.pixel(x, y) == qRgb(255, 255, 0))
            rows.insert(y);
      return rows;
    };
    QVERIFY(yellowRows().isEmpty());
    curve->SetScaleIndexes(0, 2);
    const QwtScaleMap own = plot.canvasMap(QwtPlot::yLeft);
    // Level 5 is the middle of 0 .. 10 and 0 the middle of -1 .. 1, so both must map to the same
    // pixel position.
    QCOMPARE(curve->Mapped(own, QwtPlot::yLeft, 2).transform(5), own.transform(0));
    const QSet<int> rows = yellowRows();
    QVERIFY(!rows.isEmpty());
    // The 1.5 pixel allowance covers rounding of the position to a whole row and the width of the
    // pen.
    for (int y : rows)
      QVERIFY2(std::abs(y - own.transform(0)) <= 1.5, qPrintable(QString::number(y)));
  }
};

QTEST_MAIN(PlotTicksTest)
#include "plot_ticks_test.moc"

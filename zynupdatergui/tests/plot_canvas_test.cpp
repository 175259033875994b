// The canvas's mouse model and hit test on a plot of two known curves:
// hover, selection, marker, moving read-out and dx/dy labels; the label
// placement rules.
#include "plot_widget_support.h"

#include <QSignalSpy>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Curve 0 rises with its index (y = x), curve 1 stays at 50, both over
// x = 0..100.
struct TwoCurves : plottest::ShownPlot {
  TwoCurves() : ShownPlot(Curves()) { exactScale(); }
  static std::vector<std::vector<short>> Curves() {
    std::vector<std::vector<short>> v{std::vector<short>(101), std::vector<short>(101, short(50))};
    for (size_t k = 0; k < 101; ++k)
      v[0][k] = short(k);
    return v;
  }
  void exactScale() { view(-10, 150, -100, 100); }
  // The first sample k from `from` on whose pixel and the next one's lie
  // an even number of pixels apart, so that a mouse lies exactly between.
  int evenGap(int from) const {
    for (int k = from; k < 100; ++k)
      if ((pixel(k + 1, 0).x() - pixel(k, 0).x()) % 2 == 0)
        return k;
    return -1;
  }
  // The request the canvas sends for a move, run here instead of in the
  // worker (the plot is suspended, so the worker gets none).
  QtVarnHoverRequest request(const QPoint& pos) {
    QSignalSpy spy(canvas, &QtVarnPlotCanvas::MouseMoved);
    send(QEvent::MouseMove, pos);
    return spy.isEmpty() ? QtVarnHoverRequest() : spy.last().at(1).value<QtVarnHoverRequest>();
  }
};

QString Readout(const QtVarnPlotCurve& c, double x, double y) {
  return QtVarnPlotCanvas::readoutText(QtVarnPlotCanvas::Readout::kPoint, QPointF(x, y), c);
}

} // namespace

class PlotCanvasTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { plottest::RegisterModelTypes(); }

  void textFormats() {
    TwoCurves t;
    QtVarnPlotCurve& c = *t.curve(0);
    c.setXScale(0.5);
    c.setXUnit(QStringLiteral("%1s"));
    c.setYScale(1.0 / 3.0);
    c.setYUnit(QStringLiteral("V"));
    QCOMPARE(Readout(c, 12, -7.25),
             QStringLiteral("<font color=black> <p align='left'> <pre> X: 12 [6 %1s]\n Y: -7.25 [-2.4166667 V]</pre "
                            "></p> </font>"));
    QVERIFY(QtVarnPlotCanvas::readoutText(QtVarnPlotCanvas::Readout::kMax, QPointF(1, 2), c).contains(" Max X: 1 ["));
    QVERIFY(QtVarnPlotCanvas::readoutText(QtVarnPlotCanvas::Readout::kMin, QPointF(1, 2), c).contains("\n Min Y: 2 ["));
    QCOMPARE(QtVarnPlotCanvas::deltaText(true, 10.123456789),
             QStringLiteral("<font color=black> <p align='center'> <pre>dx: 10.1235</pre> </p> </font>"));
    QCOMPARE(QtVarnPlotCanvas::deltaText(false, 3),
             QStringLiteral("<font color=black> <p align='center'> <pre>dy: 3</pre> </p> </font>"));
  }

  void hitTest_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("hideFirst");
    QTest::addColumn<int>("curve"); // -1: none
    QTest::addColumn<double>("sample");
    QTest::newRow("on a sample") << 20.0 << 20.0 << false << 0 << 20.0;
    QTest::newRow("between two samples: the higher") << 70.5 << 50.0 << false << 1 << 71.0;
    QTest::newRow("left of the first sample") << -0.4 << 0.0 << false << 0 << 0.0;
    QTest::newRow("right of the last sample") << 100.4 << 100.0 << false << 0 << 100.0;
    QTest::newRow("more than one index outside") << -1.5 << 0.0 << false << -1 << 0.0;
    QTest::newRow("overlap: the earlier curve") << 50.0 << 50.0 << false << 0 << 50.0;
    QTest::newRow("hidden curve never hit") << 50.0 << 50.0 << true << 1 << 50.0;
    QTest::newRow("far from both") << 30.0 << -60.0 << false << -1 << 0.0;
  }
  void hitTest() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(bool, hideFirst);
    QFETCH(int, curve);
    QFETCH(double, sample);
    TwoCurves t;
    t.suspend();
    t.curve(0)->setVisible(!hideFirst);
    QPoint at = t.pixel(x, y);
    if (x == 70.5) { // the tie: exactly between two pixels
      const int k = t.evenGap(int(x));
      QVERIFY(k >= 0);
      at = QPoint((t.pixel(k, y).x() + t.pixel(k + 1, y).x()) / 2, t.pixel(k, y).y());
      sample = k + 1;
    }
    const QtVarnHoverRequest r = t.request(at);
    QCOMPARE(t.canvas->processMouseOver(r), curve >= 0);
    t.canvas->onMouseMoveProcessed(r.pos);
    QCOMPARE(t.canvas->hoveredCurve(), curve >= 0 ? t.curve(curve) : QtVarnCurveRef());
    if (curve >= 0) {
      QCOMPARE(t.canvas->hoverPoint(), QPointF(sample, t.samples[size_t(curve)][size_t(sample)]));
      QCOMPARE(t.canvas->hoverText().text(), Readout(*t.curve(curve), sample, t.canvas->hoverPoint().y()));
    }
  }

  // A miss after a hit clears the hover; a second miss and a stale pass
  // change nothing.
  void hitSequenceAndStalePasses() {
    TwoCurves t;
    t.suspend();
    const QtVarnHoverRequest hit = t.request(t.pixel(20, 20));
    QVERIFY(t.canvas->processMouseOver(hit));
    const QtVarnHoverRequest miss = t.request(t.pixel(30, -60));
    QVERIFY(!t.canvas->processMouseOver(hit)); // stale by now
    QVERIFY(t.canvas->processMouseOver(miss));
    QVERIFY(!t.canvas->processMouseOver(t.request(t.pixel(40, -60))));
    t.canvas->onMouseMoveProcessed(miss.pos);
    QVERIFY(!t.canvas->hoveredCurve());
  }

  // Through the worker: hover, selection by a left release, the marker,
  // the moving point with dx and dy, a release with nothing hovered.
  void hoverSelectAndMarker() {
    TwoCurves t;
    QSignalSpy over(&t.plot, &QtVarnPlot::CurveMouseOver);
    QSignalSpy selected(t.canvas, &QtVarnPlotCanvas::CurveSelected);
    QVERIFY(t.moveTo(t.pixel(20, 20), t.curve(0)));
    QCOMPARE(over.last().at(0).toInt(), 0);
    // Without a selection the moving read-out waits below the canvas.
    QCOMPARE(t.canvas->movingPos(), QPoint(0, t.canvas->height() + 1000));
    QVERIFY(t.canvas->dxText().isEmpty());
    QCOMPARE(t.canvas->markerText(), QString());

    t.click(t.pixel(20, 20));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(t.canvas->selectedCurve(), t.curve(0));
    QVERIFY(t.curve(0)->isHighlighted());
    QCOMPARE(t.canvas->markerPoint(), QPointF(20, 20));
    QCOMPARE(t.canvas->markerPos(), t.pixel(20, 20));
    const QString unitX = t.curve(0)->xUnit(), unitY = t.curve(0)->yUnit();
    QCOMPARE(t.canvas->markerText(),
             QStringLiteral("X: 20 [%1 %2]; Y: 20 [%3 %4]")
                 .arg(20 * t.curve(0)->xScale(), 0, 'g', 12)
                 .arg(unitX)
                 .arg(20 * t.curve(0)->yScale(), 0, 'g', 8)
                 .arg(unitY));

    // Exactly between two samples the moving point takes the higher; dx
    // from the mouse x, dy from the mouse y.
    const int k = t.evenGap(30);
    QVERIFY(k >= 0);
    const QPoint between((t.pixel(k, 0).x() + t.pixel(k + 1, 0).x()) / 2, t.pixel(0, -60).y());
    t.send(QEvent::MouseMove, between);
    QCOMPARE(t.canvas->movingPoint(), QPointF(k + 1, k + 1));
    QCOMPARE(t.canvas->mouseVLine(), QLine(between.x(), 0, between.x(), t.canvas->height()));
    const QPointF P(t.plot.canvasMap(QwtPlot::xBottom).invTransform(between.x()),
                    t.plot.canvasMap(QwtPlot::yLeft).invTransform(between.y()));
    QCOMPARE(t.canvas->dxText().text(), QtVarnPlotCanvas::deltaText(true, std::fabs(20 - P.x())));
    QCOMPARE(t.canvas->dyText().text(), QtVarnPlotCanvas::deltaText(false, std::fabs(20 - P.y())));
    QTRY_VERIFY_WITH_TIMEOUT(!t.canvas->hoveredCurve(), zyntest::kHungMs);

    // Nothing hovered, a curve selected: the marker goes to the moving point.
    t.click(between);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(t.canvas->markerPoint(), QPointF(k + 1, k + 1));
    QCOMPARE(t.canvas->selectedCurve(), t.curve(0));

    t.plot.ResetPlot();
    QCOMPARE(selected.count(), 2);
    QVERIFY(!t.canvas->selectedCurve());
    QCOMPARE(t.canvas->markerText(), QString());
  }

  void releaseWithNothingChangesNothing() {
    TwoCurves t;
    QSignalSpy selected(t.canvas, &QtVarnPlotCanvas::CurveSelected);
    t.send(QEvent::MouseMove, t.pixel(30, -60));
    t.click(t.pixel(30, -60));
    QCOMPARE(selected.count(), 0);
    QVERIFY(!t.canvas->selectedCurve());
    QCOMPARE(t.canvas->markerPoint(), QPointF(0, 0));
  }

  // A rubber-band drag places no marker; the next click does.
  void zoomDragPlacesNoMarker() {
    TwoCurves t;
    QSignalSpy selected(t.canvas, &QtVarnPlotCanvas::CurveSelected);
    QVERIFY(t.moveTo(t.pixel(20, 20), t.curve(0)));
    t.send(QEvent::MouseButtonPress, t.pixel(20, 20), Qt::LeftButton, Qt::LeftButton);
    t.send(QEvent::MouseMove, t.pixel(40, -20), Qt::NoButton, Qt::LeftButton);
    t.send(QEvent::MouseMove, t.pixel(60, -40), Qt::NoButton, Qt::LeftButton);
    QVERIFY(!t.canvas->markerMoveable());
    t.send(QEvent::MouseButtonRelease, t.pixel(60, -40), Qt::LeftButton);
    QCOMPARE(selected.count(), 0);
    QVERIFY(t.canvas->markerMoveable());
    t.exactScale();
    QVERIFY(t.moveTo(t.pixel(20, 20), t.curve(0)));
    t.click(t.pixel(20, 20));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(t.canvas->markerPoint(), QPointF(20, 20));
  }

  // Press, release, double click, release: two selections at one place.
  void doubleClick() {
    TwoCurves t;
    QSignalSpy selected(t.canvas, &QtVarnPlotCanvas::CurveSelected);
    const QPoint p = t.pixel(70, 50);
    QVERIFY(t.moveTo(p, t.curve(1)));
    t.click(p);
    t.send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    t.send(QEvent::MouseButtonRelease, p, Qt::LeftButton);
    QCOMPARE(selected.count(), 2);
    QCOMPARE(t.canvas->selectedCurve(), t.curve(1));
    QCOMPARE(t.canvas->markerPoint(), QPointF(70, 50));
  }

  // Leaving parks the selection, entering brings it back; a curve hidden
  // meanwhile loses it and its highlight.
  void leaveAndEnter() {
    TwoCurves t;
    QVERIFY(t.moveTo(t.pixel(20, 20), t.curve(0)));
    t.click(t.pixel(20, 20));
    QEvent leave(QEvent::Leave), enter(QEvent::Enter);
    QApplication::sendEvent(t.canvas, &leave);
    QCOMPARE(t.canvas->movingPos(), QPoint(0, t.canvas->height() + 1000));
    QCOMPARE(t.canvas->selectedCurve(), t.curve(0)); // the last selected one
    QApplication::sendEvent(t.canvas, &enter);
    QCOMPARE(t.canvas->markerPoint(), QPointF(20, 20));
    QVERIFY(t.curve(0)->isHighlighted());
    QApplication::sendEvent(t.canvas, &leave);
    t.curve(0)->setVisible(false);
    QApplication::sendEvent(t.canvas, &enter);
    QVERIFY(!t.curve(0)->isHighlighted());
    // Outside, the moving overlay sends nothing.
    QApplication::sendEvent(t.canvas, &leave);
    QSignalSpy moved(t.canvas, &QtVarnPlotCanvas::MouseMoved);
    t.canvas->updateMovingOverlay();
    QCOMPARE(moved.count(), 0);
  }

  // A pointer that rests on a curve while a build holds it gets its hover
  // once the build lets go, without moving again.
  void restingPointerGetsItsHoverAfterABuild() {
    TwoCurves t;
    QVERIFY(QTest::qWaitFor([&] { return t.plot.lodDataCurrent(); }, zyntest::kHungMs));
    QReadWriteLock* lock = t.curve(0)->curveLock();
    lock->lockForWrite();
    t.send(QEvent::MouseMove, t.pixel(20, 20));
    // The worker has looked at the move while the curve was held.
    QMetaObject::invokeMethod(t.plot.lodWorkers().first(), [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::processEvents();
    QVERIFY(!t.canvas->hoveredCurve());
    lock->unlock();
    QVERIFY(QTest::qWaitFor([&] { return t.canvas->hoveredCurve() == t.curve(0); }, zyntest::kHungMs));
  }

  // A selected curve the plot removes is not reached again.
  void removedSelectionIsDropped() {
    TwoCurves t;
    QVERIFY(t.moveTo(t.pixel(20, 20), t.curve(0)));
    t.click(t.pixel(20, 20));
    QEvent leave(QEvent::Leave), enter(QEvent::Enter);
    QApplication::sendEvent(t.canvas, &leave);
    t.plot.ResetPlot();
    QApplication::sendEvent(t.canvas, &enter);
    QVERIFY(!t.canvas->selectedCurve());
    t.canvas->clearSelection();
  }

  // Labels kept inside the canvas: the top and right edges, an anchor
  // that would fall inside its label.
  void hoverLabelPlacement() {
    TwoCurves t;
    t.suspend();
    QVERIFY(t.canvas->processMouseOver(t.request(t.pixel(20, 20))));
    const int W = t.canvas->width();
    t.canvas->onMouseMoveProcessed(QPoint());
    const QSize hs = t.canvas->hoverRect().size(), ms = t.canvas->maxRect().size();
    QVERIFY(hs.width() > 20 && hs.height() > 10);

    t.canvas->setPendingHover(QPoint(100, 200), QPoint(300, 200), QPoint(300, 250));
    t.canvas->onMouseMoveProcessed(QPoint());
    QCOMPARE(t.canvas->hoverRect(), QRect(110, 200 - hs.height() - 10, hs.width(), hs.height()));
    QCOMPARE(t.canvas->maxRect(), QRect(290, 200 - ms.height() - 2, ms.width(), ms.height()));
    QCOMPARE(t.canvas->minRect().topLeft(), QPoint(290, 252));

    // Near the top right: pushed down to row 1 and left, and then, as it
    // covers the sample, to the left of it.
    t.canvas->setPendingHover(QPoint(W - 20, 5), QPoint(300, 200), QPoint(300, 250));
    t.canvas->onMouseMoveProcessed(QPoint());
    QCOMPARE(t.canvas->hoverRect().top(), 1);
    QCOMPARE(t.canvas->hoverRect().right(), W - 30);

    // Near the right edge: ends 3 pixels before it.
    t.canvas->setPendingHover(QPoint(W - 20, 300), QPoint(W - 5, 200), QPoint(300, 250));
    t.canvas->onMouseMoveProcessed(QPoint());
    QCOMPARE(t.canvas->hoverRect().right(), W - 3);
    QCOMPARE(t.canvas->maxRect().right(), W - 3);

    // Near the bottom: the Min box, below its marker, goes up to end 3
    // pixels above the edge and then, as it covers the marker, left of it;
    // near the left edge too, right of it.
    const int H = t.canvas->height();
    const QSize ns = t.canvas->minRect().size();
    t.canvas->setPendingHover(QPoint(100, 200), QPoint(300, 200), QPoint(300, H - 10));
    t.canvas->onMouseMoveProcessed(QPoint());
    QCOMPARE(t.canvas->minRect(), QRect(290 - ns.width() + 1, H - 3 - ns.height() + 1, ns.width(), ns.height()));
    t.canvas->setPendingHover(QPoint(100, 200), QPoint(300, 200), QPoint(20, H - 10));
    t.canvas->onMouseMoveProcessed(QPoint());
    QCOMPARE(t.canvas->minRect().topLeft(), QPoint(30, H - 3 - ns.height() + 1));
  }

  // The dx label along the bottom, the dy label along the left edge (in
  // its rotated frame), for a marker on each side of the visible area.
  // A canvas selected before the pointer ever came onto it (a curve chosen
  // from elsewhere, at its first showing) draws no dx or dy.
  void noDeltaLabelsBeforeThePointerComes() {
    TwoCurves t;
    t.canvas->selectCurve(t.curve(0));
    t.canvas->updateOverlay();
    QVERIFY(t.canvas->dxRect().isEmpty());
    QVERIFY(t.canvas->dyRect().isEmpty());
    // Once it comes, they are drawn.
    QVERIFY(t.moveTo(t.pixel(60, 60), QtVarnCurveRef()));
    QVERIFY(!t.canvas->dxRect().isEmpty());
    QVERIFY(!t.canvas->dyRect().isEmpty());
  }

  void deltaLabelBands_data() {
    QTest::addColumn<QPoint>("marker");
    QTest::addColumn<int>("dxLeft");  // -1 left end, -2 right end, else centred
    QTest::addColumn<int>("dyUpper"); // -1 top, -2 bottom, else centred
    QTest::newRow("left and above") << QPoint(-50, -50) << -1 << -1;
    QTest::newRow("right and below") << QPoint(5000, 5000) << -2 << -2;
    QTest::newRow("inside") << QPoint(200, 150) << 0 << 0;
  }
  void deltaLabelBands() {
    QFETCH(QPoint, marker);
    QFETCH(int, dxLeft);
    QFETCH(int, dyUpper);
    TwoCurves t;
    QVERIFY(t.moveTo(t.pixel(20, 20), t.curve(0)));
    t.click(t.pixel(20, 20));
    const QPoint mouse(300, 250);
    t.canvas->setMarker(marker, mouse);
    t.canvas->updateDeltaLabels();
    t.canvas->placeMovingLabels();
    const int W = t.canvas->width(), H = t.canvas->height();
    const QRect dx = t.canvas->dxRect(), dy = t.canvas->dyRect();
    const int hh = dx.height(), ww = dx.width(), h2 = dy.height(), w2 = dy.width();
    QCOMPARE(dx.top(), H - hh + 1);
    QCOMPARE(dx.bottom(), H);
    const int expectedLeft = dxLeft == -1 ? hh : dxLeft == -2 ? W - ww : (marker.x() + mouse.x()) / 2 - ww / 2;
    QCOMPARE(dx.left(), expectedLeft);
    QCOMPARE(dy.top(), 0);
    const int expectedUpper = dyUpper == -1 ? H : dyUpper == -2 ? h2 + w2 - 2
                                                                : H - (marker.y() + mouse.y()) / 2 + w2 / 2;
    QCOMPARE(dy.right(), expectedUpper);
  }
};

QTEST_MAIN(PlotCanvasTest)
#include "plot_canvas_test.moc"

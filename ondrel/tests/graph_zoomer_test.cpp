// The rubber-band zoom of a graph plot: the zoomed range reloads the curves
// it concerns and becomes the plot's axis layout (once per band, also with
// one zoomer per view axis), the four zoom steps on time and spectrum axes,
// zoomed ranges reapplied to curves added later, bands aborted by a press
// that grabs a curve, and curves on axes the zoomer has no entry for.
#include <DialogWatcher.h>
#include <GraphBench.h>
#include <ShippedProgram.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <data/CDblResult.h>
#include <data/CShortResult.h>
#include <data/FileNames.h>
#include <data/IResultContainer.h>
#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/CView.h>
#include <graphs/GraphView.h>
#include <graphs/GraphViewCursor.h>
#include <graphs/GraphViewZoomer.h>
#include <math/CFFT.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <shell/CMDIMgr.h>
#include <shell/CMainWindow.h>
#include <shell/CTabArea.h>

#include <QSignalSpy>
#include <QtTest>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_zoomer.h>

#include <memory>

namespace {

// Four ramp channels from 0 s, 1 ns apart (C1 and C2 2,500,000 samples, C3
// and C4 1000) and the spectrum, none with a frame. No setup is loaded, so
// the axes follow the views' frames (0 .. 100 ns, -2.5 .. 2.5 V).
struct Fixture : GraphBench {
  GraphViewZoomer* zoomer = plot->Zoomer();

  explicit Fixture(bool independent = false) : GraphBench(4, independent) {
    const long lengths[] = {2500000, 2500000, 1000, 1000};
    for (int i = 0; i < 4; ++i)
      FillRamp(ChannelResult(i), lengths[i], 0.0, 1e-9, false);
    FillSpectrum(fft.m_Result, 1024, false);
  }
  QwtInterval Axis(int position, int index = 0) { return plot->Axes().Interval(position, index); }
  // The views' frames become the plot's axes.
  void Frame(CView* view, double x0, double x1, double y0, double y1) {
    view->m_FrameHorStart.SetValue(x0);
    view->m_FrameHorStop.SetValue(x1);
    view->m_FrameVerStart.SetValue(y0);
    view->m_FrameVerStop.SetValue(y1);
  }
  void Disable(CView* view) {
    view->m_Enable.SetValue(false);
    plot->OnPropertyNotify(view->m_Enable, 0x4);
  }
  QPoint Pixel(double x, double y) {
    return QPoint(int(Qwt()->canvasMap(QwtPlot::xBottom).transform(x)),
                  int(Qwt()->canvasMap(QwtPlot::yLeft).transform(y)));
  }
  void Mouse(QEvent::Type type, const QPoint& at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(Qwt()->canvas(), &event);
  }
};

void CompareInterval(const QwtInterval& actual, double low, double high) {
  QCOMPARE(actual.minValue(), low);
  QCOMPARE(actual.maxValue(), high);
}

// What the bottom and left axes show.
QRectF Shown(CGraph* graph) {
  const QwtInterval x = graph->Plot()->Axes().Interval(QwtPlot::xBottom, 0);
  const QwtInterval y = graph->Plot()->Axes().Interval(QwtPlot::yLeft, 0);
  return QRectF(x.minValue(), y.minValue(), x.width(), y.width());
}

bool SameShown(const QRectF& a, const QRectF& b) {
  auto same = [](double u, double v, double scale) { return std::fabs(u - v) <= 1e-9 * std::fabs(scale); };
  return same(a.left(), b.left(), b.width()) && same(a.right(), b.right(), b.width()) &&
         same(a.top(), b.top(), b.height()) && same(a.bottom(), b.bottom(), b.height());
}

QString Text(const QRectF& r) {
  return QStringLiteral("%1..%2 x %3..%4").arg(r.left()).arg(r.right()).arg(r.top()).arg(r.bottom());
}

// What the window's "Frame" properties say it shows.
QRectF Frame(CGraph* graph) {
  return QRectF(graph->m_FrameHorStart.Value(), graph->m_FrameVerStart.Value(),
                graph->m_FrameHorStop.Value() - graph->m_FrameHorStart.Value(),
                graph->m_FrameVerStop.Value() - graph->m_FrameVerStart.Value());
}

// The places of the time cursor and the level cursor the window starts with.
QPointF Cursors(CGraph* graph) { return QPointF(graph->m_CursorHorStart.Value(), graph->m_CursorVerStart.Value()); }

// What a view shows, on its own axes where it has them.
int AxisOf(GraphView* plot, CView* view) { return plot->Independent() ? plot->Trace(view)->axisIndex : 0; }

QRectF ShownOf(GraphView* plot, CView* view) {
  const QwtInterval x = plot->Axes().Interval(QwtPlot::xBottom, AxisOf(plot, view));
  const QwtInterval y = plot->Axes().Interval(QwtPlot::yLeft, AxisOf(plot, view));
  return QRectF(x.minValue(), y.minValue(), x.width(), y.width());
}

// Where the four cursor lines are drawn, read on a view's data: the time
// lines on its horizontal axis, the levels on its vertical one (the lines
// are drawn on the index-0 scales, the curve on its own).
struct OnData {
  double at[GraphViewCursor::Count];
  double pixel[2];
};

OnData CursorsOnData(GraphView* plot, CView* view) {
  // The canvas takes its new width at the next layout.
  QApplication::processEvents();
  plot->Plot()->updateLayout();
  const QwtScaleMap lineX = plot->Axes().CanvasMap(QwtPlot::xBottom, 0);
  const QwtScaleMap lineY = plot->Axes().CanvasMap(QwtPlot::yLeft, 0);
  const QwtScaleMap dataX = plot->Axes().CanvasMap(QwtPlot::xBottom, AxisOf(plot, view));
  const QwtScaleMap dataY = plot->Axes().CanvasMap(QwtPlot::yLeft, AxisOf(plot, view));
  OnData on{};
  for (int n = 0; n < GraphViewCursor::Count; ++n) {
    const QwtPlotMarker* line = plot->Cursor()->Marker(n);
    on.at[n] = n < GraphViewCursor::VerStart ? dataX.invTransform(lineX.transform(line->xValue()))
                                             : dataY.invTransform(lineY.transform(line->yValue()));
  }
  on.pixel[0] = std::fabs(dataX.sDist() / dataX.pDist());
  on.pixel[1] = std::fabs(dataY.sDist() / dataY.pDist());
  return on;
}

// The four cursor properties.
std::vector<double> CursorValues(CGraph* graph) {
  return {graph->m_CursorHorStart.Value(), graph->m_CursorHorStop.Value(), graph->m_CursorVerStart.Value(),
          graph->m_CursorVerStop.Value()};
}

// The cursors the user set stay on the data of the views that were there:
// the properties keep their values, each line is drawn within a pixel of
// the data it was on, and the curves' value marks sit on the time lines.
QString CursorsMoved(CGraph* graph, const std::vector<CView*>& there, const std::vector<double>& values,
                     const std::vector<OnData>& before) {
  GraphView* plot = graph->Plot();
  const std::vector<double> now = CursorValues(graph);
  for (int n = 0; n < GraphViewCursor::Count; ++n)
    if (!qFuzzyCompare(now[size_t(n)], values[size_t(n)]))
      return QStringLiteral("cursor %1 reads %2 for %3").arg(n).arg(now[size_t(n)]).arg(values[size_t(n)]);
  for (size_t i = 0; i < there.size(); ++i) {
    const OnData on = CursorsOnData(plot, there[i]);
    for (int n = 0; n < GraphViewCursor::Count; ++n) {
      const int direction = n < GraphViewCursor::VerStart ? 0 : 1;
      if (std::fabs(on.at[n] - before[i].at[n]) > before[i].pixel[direction])
        return QStringLiteral("view %1: cursor %2 drawn on %3 of its data for %4")
            .arg(i)
            .arg(n)
            .arg(on.at[n])
            .arg(before[i].at[n]);
    }
    TraceRecord* trace = plot->Trace(there[i]);
    for (const auto* mark : {&trace->firstCursor, &trace->secondCursor}) {
      const double line = plot->Cursor()->Marker(mark == &trace->firstCursor ? 0 : 1)->xValue();
      if (mark->isVisible() && mark->xValue() != line)
        return QStringLiteral("view %1: value mark at %2 for the line at %3").arg(i).arg(mark->xValue()).arg(line);
    }
  }
  return QString();
}

// A Single whose records the window draws.
bool SingleDrawn(ShippedProgram& p, CGraph* graph) {
  const auto& traces = graph->Plot()->Traces();
  for (const auto& entry : traces)
    entry.second->curve.setSamples(QVector<QPointF>());
  p.m_Acq->m_Single.Set();
  return QTest::qWaitFor(
             [&] {
               return !traces.empty() && std::all_of(traces.begin(), traces.end(), [](const auto& e) {
                 return !e.first->m_Enable.Value() || e.second->curve.dataSize() > 0;
               });
             },
             ShippedProgram::kProgramWaitMs) &&
         p.RestsStopped();
}

} // namespace

class GraphZoomerTest : public QObject {
  Q_OBJECT
private slots:
  // The zoomers take the white rectangle band without tracker; the
  // spectrum zoomer is only offered beside time curves.
  void Zoomers() {
    Fixture f;
    QwtPlotZoomer* time = f.zoomer->TimeZoomer();
    QVERIFY(time);
    QCOMPARE(time->parentWidget(), f.Qwt()->canvas());
    QCOMPARE(time->rubberBand(), QwtPicker::RectRubberBand);
    QCOMPARE(time->rubberBandPen().color(), QColor(Qt::white));
    QCOMPARE(time->trackerMode(), QwtPicker::AlwaysOff);
    QCOMPARE(f.zoomer->metaObject()->className(), "GraphViewZoomer");
    QVERIFY(!f.zoomer->parent() && !f.zoomer->isVisible());
    QCOMPARE(f.zoomer->SpectrumZoomer()->xAxis(), int(QwtPlot::xTop));
    QVERIFY(!f.zoomer->PickerEnabled());
    f.Channel(3);
    QVERIFY(!f.zoomer->PickerEnabled());
    f.Add(QStringLiteral("Math.F1"));
    QVERIFY(f.zoomer->PickerEnabled());
    // Installing the zoom base is not a frame the user chose.
    QVERIFY(!f.plot->FrameHeld());

    // Independent axes: one zoomer per view axis, none on the time axes.
    f.graph->m_VerticalAxis.SetValue(0);
    f.plot->UpdateVerticalAxes();
    QCOMPARE(f.zoomer->AxisZoomerCount(), 2);
    QVERIFY(!f.zoomer->TimeZoomer());
    f.graph->m_VerticalAxis.SetValue(1);
    f.plot->UpdateVerticalAxes();
    QCOMPARE(f.zoomer->AxisZoomerCount(), 0);
    QVERIFY(f.zoomer->TimeZoomer());
  }

  // A band over the middle reloads every enabled time curve for its x range
  // (the long record at full resolution around it) and becomes the axes and
  // the window's frame.
  void CommonRubberBand() {
    Fixture f;
    CView* a = f.Channel(1);
    CView* b = f.Channel(2);
    f.Frame(a, 0, 2.5e-3, -1, 1);
    f.Frame(b, 0, 2.5e-3, -1, 1);
    f.plot->ResetZoom(false);
    f.Disable(b);
    // The whole record, decimated to the extremes of the pixel columns.
    QVERIFY(f.plot->Trace(a)->curve.dataSize() < 100000);

    f.zoomer->TimeZoomer()->zoom(QRectF(1e-4, -0.5, 1e-4, 1.0));
    const auto& curve = f.plot->Trace(a)->curve;
    // 1e5 samples shown, as many on either side, every one of them.
    QCOMPARE(int(curve.dataSize()), 300000);
    QCOMPARE(curve.sample(1).x(), 1e-9);
    QVERIFY(f.plot->Trace(b)->curve.dataSize() < 100000);
    CompareInterval(f.Axis(QwtPlot::xBottom), 1e-4, 2e-4);
    CompareInterval(f.Axis(QwtPlot::yLeft), -0.5, 0.5);
    QVERIFY(f.Qwt()->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick).size() >= 2);
    QCOMPARE(f.graph->m_FrameHorStart.Value(), 1e-4);
    QCOMPARE(f.graph->m_FrameVerStop.Value(), 0.5);
    QVERIFY(f.plot->FrameHeld());
    QVERIFY(!f.plot->WriteBack());
  }

  // One drag over three independent axes: each zoomer maps the band
  // through its own scale and reports; the axes and the views' centres are
  // laid out after the third report only.
  void IndependentRubberBand() {
    Fixture f(true);
    CView* views[] = {f.Channel(3), f.Channel(4), f.Channel(3)};
    views[1]->m_VerticalCenter.SetValue(1.0);
    views[2]->m_VerticalCenter.SetValue(-2.0);
    f.plot->ResetZoom(false);
    QCOMPARE(f.zoomer->AxisZoomerCount(), 3);
    f.graph->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.graph));

    // Away from every curve and marker, so the press grabs nothing.
    const QPoint from = f.Pixel(4e-8, -1.5);
    const QPoint to = f.Pixel(8e-8, -0.5);
    QwtScaleMap yMaps[3];
    for (int i = 0; i < 3; ++i)
      yMaps[i] = f.plot->Axes().CanvasMap(QwtPlot::yLeft, i + 1);
    const QwtScaleMap xMap = f.plot->Axes().CanvasMap(QwtPlot::xBottom, 1);
    f.Mouse(QEvent::MouseButtonPress, from);
    f.Mouse(QEvent::MouseMove, to);
    f.Mouse(QEvent::MouseButtonRelease, to);

    for (int i = 0; i < 3; ++i) {
      const QRectF r = f.zoomer->AxisZoomer(i)->zoomRect();
      QCOMPARE(f.zoomer->AxisZoomer(i)->zoomStack().size(), 2);
      QCOMPARE(r.left(), xMap.invTransform(from.x()));
      // The lower pixel is the higher value.
      QCOMPARE(r.top(), yMaps[i].invTransform(from.y()));
      QCOMPARE(r.bottom(), yMaps[i].invTransform(to.y()));
      CompareInterval(f.Axis(QwtPlot::yLeft, i + 1), r.top(), r.bottom());
      // The centre property keeps its own resolution.
      QVERIFY(qAbs(views[i]->m_VerticalCenter.Value() - r.center().y()) < 0.01);
    }
    CompareInterval(f.Axis(QwtPlot::xBottom, 0), xMap.invTransform(from.x()), xMap.invTransform(to.x()));

    // Zoomed one by one, nothing is laid out before the third.
    const double centres[] = {views[0]->m_VerticalCenter.Value(), views[1]->m_VerticalCenter.Value(),
                              views[2]->m_VerticalCenter.Value()};
    const double frameStart = f.graph->m_FrameHorStart.Value();
    for (int i = 0; i < 3; ++i) {
      const QRectF r = f.zoomer->AxisZoomer(i)->zoomRect();
      f.zoomer->AxisZoomer(i)->zoom(QRectF(5e-8, r.y() + 0.1, 1e-8, 0.2));
      for (int k = 0; k < 3; ++k)
        QCOMPARE(views[k]->m_VerticalCenter.Value() != centres[k], i == 2);
      QCOMPARE(f.graph->m_FrameHorStart.Value() != frameStart, i == 2);
    }
    CompareInterval(f.Axis(QwtPlot::xBottom, 0), 5e-8, 6e-8);
  }

  // The four steps, in turn, on 0 .. 10 us and -2.5 .. 2.5 V; spectrum
  // axes beside time curves take the same steps.
  void ZoomSteps() {
    const struct {
      void (GraphView::*step)();
      double x0, x1, y0, y1; // time axes after the step
      double f0, f1, d0, d1; // spectrum axes (MHz, dBFS)
    } steps[] = {
        {&GraphView::HorizontalZoomIn, 2.5e-6, 7.5e-6, -2.5, 2.5, 62.5, 187.5, -120, 0},
        {&GraphView::HorizontalZoomOut, 0, 1e-5, -2.5, 2.5, 0, 250, -120, 0},
        {&GraphView::VerticalZoomIn, 0, 1e-5, -1.25, 1.25, 0, 250, -90, -30},
        {&GraphView::VerticalZoomOut, 0, 1e-5, -2.5, 2.5, 0, 250, -120, 0},
    };
    const struct {
      bool independent;
      bool spectrum;
    } modes[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& mode : modes) {
      Fixture f(mode.independent);
      std::vector<CView*> time = {f.Channel(3)};
      if (mode.independent) {
        time.push_back(f.Channel(4));
        time.push_back(f.Channel(3));
      }
      for (CView* v : time)
        f.Frame(v, 0, 1e-5, -2.5, 2.5);
      if (mode.spectrum)
        f.Frame(f.Add(QStringLiteral("Math.F1")), 0, 250, -120, 0);
      f.plot->ResetZoom(false);
      for (const auto& s : steps) {
        (f.plot->*s.step)();
        CompareInterval(f.Axis(QwtPlot::xBottom), s.x0, s.x1);
        for (int i = 1; i <= (mode.independent ? 3 : 0); ++i) {
          CompareInterval(f.Axis(QwtPlot::xBottom, i), s.x0, s.x1);
          CompareInterval(f.Axis(QwtPlot::yLeft, i), s.y0, s.y1);
        }
        if (!mode.independent)
          CompareInterval(f.Axis(QwtPlot::yLeft), s.y0, s.y1);
        if (mode.spectrum) {
          CompareInterval(f.Qwt()->axisInterval(QwtPlot::xTop), s.f0, s.f1);
          CompareInterval(f.Qwt()->axisInterval(QwtPlot::yRight), s.d0, s.d1);
        }
        QCOMPARE(f.graph->m_FrameHorStop.Value(), s.x1);
        QCOMPARE(f.graph->m_FrameVerStart.Value(), s.y0);
      }
    }
  }

  // A band on the spectrum axes reloads the spectrum for its range (its
  // bins there as dots) and leaves the time curve and axes alone.
  void SpectrumRubberBand() {
    Fixture f;
    CView* t = f.Channel(3);
    CView* s = f.Add(QStringLiteral("Math.F1"));
    f.Frame(s, 0, 250, -120, 0);
    f.plot->ResetZoom(false);
    const QwtInterval x = f.Axis(QwtPlot::xBottom);
    f.zoomer->SpectrumZoomer()->zoom(QRectF(10, -100, 5, 50));
    QCOMPARE(int(f.plot->Trace(s)->dots.dataSize()), 21);
    QCOMPARE(f.plot->Trace(s)->dots.sample(0).x(), 10.0);
    QCOMPARE(int(f.plot->Trace(t)->dots.dataSize()), 0);
    CompareInterval(f.Axis(QwtPlot::xBottom), x.minValue(), x.maxValue());
    CompareInterval(f.Qwt()->axisInterval(QwtPlot::xTop), 10, 15);
    QVERIFY(f.plot->FrameHeld());
  }

  // A curve added after a zoom is read for the zoomer's range, which the
  // axes keep: its coming changes no other view's frame.
  void AddedCurveReadForTheZoomedRange() {
    Fixture f;
    f.Channel(3);
    f.zoomer->TimeZoomer()->zoom(QRectF(1e-8, -1, 2e-8, 2));
    CView* b = f.Channel(4);
    CompareInterval(f.Axis(QwtPlot::xBottom), 1e-8, 3e-8);
    const auto& dots = f.plot->Trace(b)->dots;
    QVERIFY(dots.plot() == f.Qwt());
    QCOMPARE(int(dots.dataSize()), 20);
    QCOMPARE(dots.sample(0).x(), 1e-8);
  }

  // A press that grabs a curve takes it for a drag: no band starts with it.
  void GrabAbortsTheBands() {
    for (bool independent : {false, true}) {
      Fixture f(independent);
      f.Channel(3);
      f.Channel(4);
      f.graph->show();
      QVERIFY(QTest::qWaitForWindowExposed(f.graph));
      std::vector<QwtPlotZoomer*> zoomers;
      if (independent)
        for (int i = 0; i < f.zoomer->AxisZoomerCount(); ++i)
          zoomers.push_back(f.zoomer->AxisZoomer(i));
      else
        zoomers.push_back(f.zoomer->TimeZoomer());
      QVERIFY(!zoomers.empty());
      for (bool onCurve : {false, true}) {
        const QPoint at = onCurve ? f.Pixel(5e-8, 0.05) : f.Pixel(5e-8, -1.5);
        f.Mouse(QEvent::MouseButtonPress, at);
        QCOMPARE(f.plot->Dragging(), onCurve);
        for (QwtPlotZoomer* z : zoomers)
          QCOMPARE(z->isActive(), !onCurve);
        f.Mouse(QEvent::MouseButtonRelease, at);
      }
    }
  }

  // A band a few pixels thin in either direction is a slip of the mouse,
  // not a zoom: the axes and the zoom stack stay, on an empty canvas as
  // beside a curve; a band of some size still zooms.
  void ThinBandIsNoZoom() {
    struct Band {
      int dx, dy;
      bool zooms;
    } const bands[] = {{0, 120, false}, {2, 120, false}, {150, 0, false},
                       {150, 3, false}, {1, 1, false},   {150, 120, true}};
    for (bool withCurve : {false, true})
      for (const Band& band : bands) {
        Fixture f;
        if (withCurve)
          f.Channel(3);
        f.graph->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.graph));
        const QwtInterval x = f.Axis(QwtPlot::xBottom);
        const QwtInterval y = f.Axis(QwtPlot::yLeft);
        const QPoint from = f.Pixel(2e-8, -2.0);
        f.Mouse(QEvent::MouseButtonPress, from);
        f.Mouse(QEvent::MouseMove, from + QPoint(band.dx, -band.dy));
        f.Mouse(QEvent::MouseButtonRelease, from + QPoint(band.dx, -band.dy));
        QCOMPARE(f.zoomer->TimeZoomer()->zoomStack().size(), band.zooms ? 2 : 1);
        QCOMPARE(f.Axis(QwtPlot::xBottom) != x, band.zooms);
        QCOMPARE(f.Axis(QwtPlot::yLeft) != y, band.zooms);
        QCOMPARE(f.plot->FrameHeld(), band.zooms);
      }
  }

  // A curve on an axis the zoomer holds no entry for takes no zoom and
  // keeps its ranges; nothing reaches past the zoomer's lists.
  void CurveWithoutZoomEntry() {
    Fixture f(true);
    f.Channel(3);
    f.Channel(4);
    f.zoomer->Rebuild(1, false);
    const QwtInterval y2 = f.Axis(QwtPlot::yLeft, 2);
    f.zoomer->ZoomVerticalIn();
    CompareInterval(f.Axis(QwtPlot::yLeft, 1), -1.25, 1.25);
    CompareInterval(f.Axis(QwtPlot::yLeft, 2), y2.minValue(), y2.maxValue());
    f.zoomer->ZoomHorizontalIn();
    f.zoomer->AxisZoomer(0)->zoom(QRectF(3e-8, -1, 1e-8, 1));
    CompareInterval(f.Axis(QwtPlot::yLeft, 2), y2.minValue(), y2.maxValue());
    f.zoomer->ReapplyZoom(0);
    f.zoomer->SetAxisZoomBase(1);
    f.zoomer->SetAxisZoomBase(-1);
    f.zoomer->AbortRubberBand(false);
    f.plot->ResetZoom(true);
    QCOMPARE(f.zoomer->AxisZoomer(1), nullptr);
  }

  // A zoom of a frame that did not change stays: through a view switched
  // off and on, through the next Single, and, saved on close, through the
  // first Single after the next start. The reset still shows the record.
  void ZoomKeptWhereTheFrameDidNotChange() {
    QTemporaryDir saved;
    QRectF full, zoomed;
    {
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
      auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
      QVERIFY(graph);
      QVERIFY(SingleDrawn(p, graph));
      QVERIFY(graph->Plot()->Traces().size() >= 2);
      full = Shown(graph);
      graph->m_HorizontalZoomIn.Set();
      graph->m_VerticalZoomIn.Set();
      zoomed = Shown(graph);
      QVERIFY(!SameShown(zoomed, full));
      graph->m_CursorEnable.SetValue(true);
      const QPointF cursors = Cursors(graph);
      CView* second = std::next(graph->Plot()->Traces().begin())->first;
      for (bool on : {false, true}) {
        second->m_Enable.SetValue(on);
        QVERIFY2(SameShown(Shown(graph), zoomed),
                 qPrintable(Text(Shown(graph)) + QStringLiteral(" for ") + Text(zoomed)));
        QCOMPARE(Cursors(graph), cursors);
      }
      QVERIFY(SingleDrawn(p, graph));
      QVERIFY2(SameShown(Shown(graph), zoomed), qPrintable(Text(Shown(graph))));
      QCOMPARE(Cursors(graph), cursors);
      QVERIFY(p.CloseKeepingSetup(saved));
    }
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE), false, ShippedProgram::StartsWithSetup(saved));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    QVERIFY(graph);
    QVERIFY2(SameShown(Shown(graph), zoomed), qPrintable(Text(Shown(graph))));
    const QPointF cursors = Cursors(graph);
    QVERIFY(SingleDrawn(p, graph));
    QVERIFY2(SameShown(Shown(graph), zoomed), qPrintable(Text(Shown(graph)) + QStringLiteral(" for ") + Text(zoomed)));
    QCOMPARE(Cursors(graph), cursors);
    graph->m_ResetZoom.Set();
    QVERIFY2(SameShown(Shown(graph), full), qPrintable(Text(Shown(graph))));
  }

  // Every view of a zoomed window ticked off, then one ticked on again:
  // the zoom is drawn again, and the "Frame" properties say what is drawn.
  void ZoomKeptWhenViewsComeBack() {
    for (int views : {1, 2}) {
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
      auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
      QVERIFY(graph);
      QVERIFY(SingleDrawn(p, graph));
      while (int(graph->Plot()->Traces().size()) > views)
        graph->List()->RemoveViewRow(std::prev(graph->Plot()->Traces().end())->first);
      QCOMPARE(int(graph->Plot()->Traces().size()), views);
      graph->m_HorizontalZoomIn.Set();
      graph->m_VerticalZoomIn.Set();
      const QRectF zoomed = Shown(graph);
      std::vector<CView*> all;
      for (const auto& entry : graph->Plot()->Traces())
        all.push_back(entry.first);
      for (CView* view : all)
        view->m_Enable.SetValue(false);
      all.front()->m_Enable.SetValue(true);
      for (int round = 0; round < 2; ++round) {
        const QString where = QStringLiteral("%1 views, round %2: ").arg(views).arg(round);
        QVERIFY2(SameShown(Shown(graph), zoomed),
                 qPrintable(where + Text(Shown(graph)) + QStringLiteral(" for ") + Text(zoomed)));
        const QRectF frame(graph->m_FrameHorStart.Value(), graph->m_FrameVerStart.Value(),
                           graph->m_FrameHorStop.Value() - graph->m_FrameHorStart.Value(),
                           graph->m_FrameVerStop.Value() - graph->m_FrameVerStart.Value());
        QVERIFY2(SameShown(frame, zoomed), qPrintable(where + QStringLiteral("frame ") + Text(frame)));
        if (round == 0)
          QVERIFY(SingleDrawn(p, graph));
      }
    }
  }

  // Two spectra in a zoomed window, one set to other units: it goes to a
  // window of its own, and the one left keeps the zoom of its frame.
  void ZoomKeptWhereAViewLeavesByItsUnit() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    CMDIMgr* mdi = p.Windows();
    CMathManager* math = p.Math();
    QVERIFY(mdi && math);
    mdi->m_AddGraph.Set();
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
    QVERIFY(graph);
    CMath* kept = math->AddMath();
    CMath* leaving = math->AddMath();
    for (CMath* node : {kept, leaving})
      node->m_Operator.SetValue(QStringLiteral("FFT"));
    graph->List()->RemoveAllViews();
    graph->OnAddView(QStringLiteral("Math.F1"));
    graph->OnAddView(QStringLiteral("Math.F2"));
    QVERIFY(SingleDrawn(p, graph));
    QCOMPARE(int(graph->Plot()->Traces().size()), 2);
    graph->m_HorizontalZoomIn.Set();
    graph->m_VerticalZoomIn.Set();
    const QRectF zoomed = Shown(graph);
    leaving->GetFft()->m_Unit.SetValue(QStringLiteral("dBV/RtHz"));
    QVERIFY(SingleDrawn(p, graph));
    QVERIFY(!graph->HasViewSource(QStringLiteral("Math.F2")));
    QVERIFY(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 3")));
    for (int round = 0; round < 2; ++round) {
      QVERIFY2(SameShown(Shown(graph), zoomed),
               qPrintable(Text(Shown(graph)) + QStringLiteral(" for ") + Text(zoomed)));
      if (round == 0)
        QVERIFY(SingleDrawn(p, graph));
    }
  }

  // A view that joins a zoomed window, of a node with no data yet, leaves
  // the zoom of the views there, drawn (on each view's own axes where they
  // have them) and in the "Frame" properties, and the cursors, in their
  // properties and drawn on the data of the views there, through the next
  // Singles (one with the window behind a tab) and with a view that was
  // there selected again. A spectrum's result is computed anew at every
  // Single into the same frame.
  void ZoomKeptWhenAViewJoins() {
    const struct {
      const char* mode;
      bool spectrum;
    } rows[] = {{"Common", false}, {"Independent", false}, {"Common", true}};
    for (const auto& row : rows) {
      const QString name = QLatin1String(row.mode) + QLatin1String(row.spectrum ? " spectrum" : "");
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
      QVERIFY(p.Math() && p.Windows());
      DialogWatcher watcher;
      auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
      if (row.spectrum) {
        CMath* fft = p.Math()->AddMath();
        fft->m_Operator.SetValue(QStringLiteral("FFT"));
        fft->m_Source.SetValue(QStringLiteral("Acquisition.Digitizer1.A"));
        p.Windows()->m_AddGraph.Set();
        graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
        QVERIFY(graph);
        graph->List()->RemoveAllViews();
        graph->OnAddView(QStringLiteral("Math.") + fft->Name());
        watcher.m_Choice = QStringLiteral("Graph 2");
      }
      QVERIFY(graph);
      const bool independent = QLatin1String(row.mode) == QLatin1String("Independent");
      graph->m_VerticalAxis.SetValue(QLatin1String(row.mode));
      QVERIFY(SingleDrawn(p, graph));
      GraphView* plot = graph->Plot();
      std::vector<CView*> there;
      for (const auto& entry : plot->Traces())
        there.push_back(entry.first);
      graph->m_HorizontalZoomIn.Set();
      graph->m_VerticalZoomIn.Set();
      graph->m_CursorEnable.SetValue(true);
      std::vector<QRectF> zoomed;
      std::vector<OnData> drawn;
      for (CView* view : there) {
        zoomed.push_back(ShownOf(plot, view));
        drawn.push_back(CursorsOnData(plot, view));
      }
      const std::vector<double> cursors = CursorValues(graph);
      CMath* node = p.Math()->AddMath();
      // No data yet: an average before its first Single, or a spectrum of
      // the source a new node names, which this board does not have.
      node->m_Operator.SetValue(QLatin1String(row.spectrum ? "FFT" : "Average"));
      if (!row.spectrum)
        node->m_Source.SetValue(QStringLiteral("Acquisition.Digitizer1.A"));
      // "View In Graph" of the tree.
      p.Windows()->OnOpenDialog(QStringList(QStringLiteral("Math.") + node->Name()));
      QVERIFY(graph->HasViewSource(QStringLiteral("Math.") + node->Name()));
      // With an axis for each view the joining one is selected, its axis
      // shown and the levels read on it; the lines stay where they were.
      if (independent)
        QCOMPARE(plot->SelectedView()->m_SourcePath.Value(), QStringLiteral("Math.") + node->Name());
      CTabArea* tabs = p.Root().MainWindow()->findChild<CTabArea*>();
      QVERIFY(tabs);
      for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < there.size(); ++i) {
          const QString where = QStringLiteral("%1, round %2, view %3: ").arg(name).arg(round).arg(i);
          QVERIFY2(SameShown(ShownOf(plot, there[i]), zoomed[i]),
                   qPrintable(where + Text(ShownOf(plot, there[i])) + QStringLiteral(" for ") + Text(zoomed[i])));
          // The frame holds the bottom axis and, in common, the left.
          const QRectF frame = Frame(graph);
          QVERIFY2(independent ? SameShown(QRectF(frame.left(), 0, frame.width(), 1),
                                           QRectF(zoomed[i].left(), 0, zoomed[i].width(), 1))
                               : SameShown(frame, zoomed[i]),
                   qPrintable(where + QStringLiteral("frame ") + Text(frame)));
        }
        const QString moved = CursorsMoved(graph, there, cursors, drawn);
        QVERIFY2(moved.isEmpty(), qPrintable(QStringLiteral("%1, round %2: ").arg(name).arg(round) + moved));
        if (round == 1) {
          tabs->FocusTab(QStringLiteral("Setup"));
          QVERIFY(!graph->isVisible());
        }
        if (round < 2)
          QVERIFY(SingleDrawn(p, graph));
        tabs->FocusTab(graph->Name());
      }
      // The user selects a view that was there again: its axis comes back
      // and the canvas with it, the cursors stay on the data.
      graph->List()->ShowView(there.front());
      QCOMPARE(plot->SelectedView(), independent ? there.front() : nullptr);
      const QString moved = CursorsMoved(graph, there, cursors, drawn);
      QVERIFY2(moved.isEmpty(), qPrintable(name + QStringLiteral(", selected again: ") + moved));
      QVERIFY2(watcher.m_Texts.isEmpty(), qPrintable(watcher.m_Texts.join(QLatin1Char('\n'))));
    }
  }

  // A spectrum set to the units of a zoomed window leaves the one it shared
  // with a spectrum of its old units and joins the zoomed one: the zoom
  // there stays, drawn and in the "Frame" properties, and the cursors, in
  // their properties and drawn on the spectrum there, before and after the
  // next Single, with one axis for all views and with one for each.
  void ZoomKeptWhereAViewJoinsByItsUnit() {
    for (const char* mode : {"Common", "Independent"}) {
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
      CMDIMgr* mdi = p.Windows();
      CMathManager* math = p.Math();
      QVERIFY(mdi && math);
      mdi->m_AddGraph.Set();
      mdi->m_AddGraph.Set();
      auto* zoomedGraph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
      auto* other = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 3")));
      QVERIFY(zoomedGraph && other);
      zoomedGraph->m_VerticalAxis.SetValue(QLatin1String(mode));
      CMath* there = math->AddMath();
      CMath* coming = math->AddMath();
      CMath* stays = math->AddMath();
      for (CMath* node : {there, coming, stays})
        node->m_Operator.SetValue(QStringLiteral("FFT"));
      there->GetFft()->m_Unit.SetValue(QStringLiteral("dBV/RtHz"));
      zoomedGraph->List()->RemoveAllViews();
      other->List()->RemoveAllViews();
      zoomedGraph->OnAddView(QStringLiteral("Math.") + there->Name());
      other->OnAddView(QStringLiteral("Math.") + coming->Name());
      other->OnAddView(QStringLiteral("Math.") + stays->Name());
      QVERIFY(SingleDrawn(p, zoomedGraph) && SingleDrawn(p, other));
      GraphView* plot = zoomedGraph->Plot();
      CView* view = plot->Traces().begin()->first;
      zoomedGraph->m_HorizontalZoomIn.Set();
      zoomedGraph->m_VerticalZoomIn.Set();
      zoomedGraph->m_CursorEnable.SetValue(true);
      const QRectF zoomed = ShownOf(plot, view);
      const std::vector<OnData> drawn = {CursorsOnData(plot, view)};
      const std::vector<double> cursors = CursorValues(zoomedGraph);
      coming->GetFft()->m_Unit.SetValue(QStringLiteral("dBV/RtHz"));
      QVERIFY(SingleDrawn(p, zoomedGraph));
      QVERIFY(zoomedGraph->HasViewSource(QStringLiteral("Math.") + coming->Name()));
      QVERIFY(!other->HasViewSource(QStringLiteral("Math.") + coming->Name()));
      for (int round = 0; round < 2; ++round) {
        const QString where = QStringLiteral("%1, round %2: ").arg(QLatin1String(mode)).arg(round);
        QVERIFY2(SameShown(ShownOf(plot, view), zoomed),
                 qPrintable(where + Text(ShownOf(plot, view)) + QStringLiteral(" for ") + Text(zoomed)));
        const QRectF frame = Frame(zoomedGraph);
        QVERIFY2(SameShown(QRectF(frame.left(), 0, frame.width(), 1), QRectF(zoomed.left(), 0, zoomed.width(), 1)),
                 qPrintable(where + QStringLiteral("frame ") + Text(frame)));
        if (QLatin1String(mode) == QLatin1String("Common"))
          QVERIFY2(SameShown(frame, zoomed), qPrintable(where + QStringLiteral("frame ") + Text(frame)));
        const QString moved = CursorsMoved(zoomedGraph, {view}, cursors, drawn);
        QVERIFY2(moved.isEmpty(), qPrintable(where + moved));
        if (round == 0)
          QVERIFY(SingleDrawn(p, zoomedGraph));
      }
    }
  }

  // A zoom and cursors the user set in a window that an opened setup does
  // not name stay through the open's after-load step and the next Single.
  void ZoomKeptThroughASetupOpen() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    QVERIFY(graph);
    QVERIFY(SingleDrawn(p, graph));
    graph->m_HorizontalZoomIn.Set();
    graph->m_CursorEnable.SetValue(true);
    const QRectF zoomed = Shown(graph);
    const QPointF cursors = Cursors(graph);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("math.json"));
    QFile setup(file);
    QVERIFY(setup.open(QIODevice::WriteOnly) && setup.write("{\"Math\": {\"F6\": {\"Operator\": \"Average\"}}}") > 0);
    setup.close();
    QSignalSpy loaded(&p.Root(), &CMainApplication::SigSetupLoaded);
    DialogWatcher watcher;
    watcher.m_Files = {QStringList{file}};
    p.Root().PropertyAction(QStringLiteral("SetupManager.Open"))->Set();
    QCOMPARE(loaded.count(), 1);
    QVERIFY(p.Root().GetObject(QStringLiteral("Math.F6")));
    for (int round = 0; round < 2; ++round) {
      QVERIFY2(SameShown(Shown(graph), zoomed),
               qPrintable(Text(Shown(graph)) + QStringLiteral(" for ") + Text(zoomed)));
      QCOMPARE(Cursors(graph), cursors);
      if (round == 0)
        QVERIFY(SingleDrawn(p, graph));
    }
  }

  // With an axis of its own for each view, each view's zoom stays through
  // another view switched off and on.
  void IndependentZoomKeptThroughAViewSwitchedOff() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    QVERIFY(graph);
    graph->m_VerticalAxis.SetValue(QStringLiteral("Independent"));
    QVERIFY(SingleDrawn(p, graph));
    GraphView* plot = graph->Plot();
    QVERIFY(plot->Independent() && plot->Traces().size() >= 2);
    auto ranges = [plot] {
      std::vector<QRectF> shown;
      for (const auto& entry : plot->Traces()) {
        const QwtInterval x = plot->Axes().Interval(QwtPlot::xBottom, entry.second->axisIndex);
        const QwtInterval y = plot->Axes().Interval(QwtPlot::yLeft, entry.second->axisIndex);
        shown.emplace_back(x.minValue(), y.minValue(), x.width(), y.width());
      }
      return shown;
    };
    const std::vector<QRectF> full = ranges();
    graph->m_HorizontalZoomIn.Set();
    graph->m_VerticalZoomIn.Set();
    const std::vector<QRectF> zoomed = ranges();
    QVERIFY(!SameShown(zoomed[0], full[0]));
    CView* second = std::next(plot->Traces().begin())->first;
    for (bool on : {false, true}) {
      second->m_Enable.SetValue(on);
      const std::vector<QRectF> now = ranges();
      for (size_t i = 0; i < now.size(); ++i)
        QVERIFY2(SameShown(now[i], zoomed[i]), qPrintable(Text(now[i]) + QStringLiteral(" for ") + Text(zoomed[i])));
    }
  }

  // A zoom read from a setup that the first record does not reach (set
  // shorter since) was a zoom of another frame: the record is shown whole.
  void SavedZoomOfAnotherFrameGoes() {
    QTemporaryDir saved;
    QRectF zoomed;
    {
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
      auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
      QVERIFY(graph);
      QVERIFY(SingleDrawn(p, graph));
      graph->m_HorizontalZoomIn.Set();
      zoomed = Shown(graph);
      QVERIFY(p.CloseKeepingSetup(saved));
    }
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE), false, ShippedProgram::StartsWithSetup(saved));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    QVERIFY(graph);
    QVERIFY(SameShown(Shown(graph), zoomed));
    for (const char* channel : {"A", "B"})
      p.Root().Set(QStringLiteral("Acquisition.Digitizer1.%1.Horizontal.Num samples").arg(QLatin1String(channel)),
                   QStringLiteral("1"));
    QVERIFY(SingleDrawn(p, graph));
    const QRectF shown = Shown(graph);
    QVERIFY2(shown.right() < zoomed.left(), qPrintable(Text(shown) + QStringLiteral(" for ") + Text(zoomed)));
  }

  // A base equal to the shown zoom draws no signal from the zoomer, and is
  // still laid out.
  void EqualBaseStillLaidOut() {
    Fixture f;
    f.Channel(3);
    f.plot->ResetZoom(false);
    const QwtInterval x = f.Axis(QwtPlot::xBottom);
    f.plot->Axes().SetScaleDiv(QwtPlot::xBottom, 0, QwtScaleDiv(x.minValue(), x.maxValue()));
    QVERIFY(f.Qwt()->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick).isEmpty());
    f.zoomer->SetTimeZoomBase();
    QVERIFY(f.Qwt()->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick).size() >= 2);
  }
};

QTEST_MAIN(GraphZoomerTest)
#include "graph_zoomer_test.moc"

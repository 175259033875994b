// The graph plot: its fresh look, traces bound to channel and spectrum
// results, common and per-view vertical axes, the move of spectra to the
// top and right axes, view-property reactions, removal and drops.
#include <DialogWatcher.h>
#include <GraphBench.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <data/CDblResult.h>
#include <data/CShortResult.h>
#include <data/IResultContainer.h>
#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/CView.h>
#include <graphs/GraphView.h>
#include <graphs/GraphViewCursor.h>
#include <graphs/GraphViewZoomer.h>
#include <graphs/ScaleDraws.h>

#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>
#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include <cmath>
#include <memory>

namespace {

// Four ramp channels (1000 * i samples from (i - 1) us, 1 ns apart) and
// the spectrum, each with its frame.
struct Fixture : GraphBench {
  CGraphList* list = graph->List();

  explicit Fixture(bool independent = false) : GraphBench(4, independent) {
    for (int i = 0; i < 4; ++i)
      FillRamp(ChannelResult(i), 1000 * (i + 1), 1e-6 * i, 1e-9, true);
    FillSpectrum(fft.m_Result, 1024, true);
  }
  QString Unit(int axis) {
    if (auto* h = dynamic_cast<const HorizontalScaleDraw*>(Qwt()->axisScaleDraw(axis)))
      return h->Unit();
    if (auto* v = dynamic_cast<const VerticalScaleDraw*>(Qwt()->axisScaleDraw(axis)))
      return v->Unit();
    return QString();
  }
  QColor AxisText(int axis) { return Qwt()->axisWidget(axis)->palette().color(QPalette::WindowText); }
};

// A drop outside a drag in progress reaches no widget through the event
// loop, so the handler is called as the drop would call it.
struct DropAccess : GraphView {
  static void Drop(GraphView* plot, QDropEvent* e) { (plot->*(&DropAccess::dropEvent))(e); }
};

} // namespace

class GraphViewTest : public QObject {
  Q_OBJECT
private slots:
  void FreshPlot() {
    Fixture f;
    QwtPlot* q = f.Qwt();
    QCOMPARE(q->objectName(), QStringLiteral("GraphPlot"));
    QCOMPARE(q->canvasBackground().color(), QColor(Qt::black));
    QwtPlotGrid* grid = nullptr;
    for (QwtPlotItem* item : q->itemList())
      if (item->rtti() == QwtPlotItem::Rtti_PlotGrid)
        grid = static_cast<QwtPlotGrid*>(item);
    QVERIFY(grid);
    QCOMPARE(grid->majorPen().color(), QColor(Qt::white));
    QCOMPARE(grid->majorPen().style(), Qt::DotLine);
    QCOMPARE(q->axisInterval(QwtPlot::xBottom).maxValue(), 1e-7);
    QCOMPARE(q->axisInterval(QwtPlot::yLeft).minValue(), -2.5);
    QCOMPARE(f.Unit(QwtPlot::xBottom), QStringLiteral("s"));
    QCOMPARE(f.Unit(QwtPlot::yLeft), QStringLiteral("V"));
    // Shown on the black behind them without a curve too.
    QCOMPARE(f.AxisText(QwtPlot::xBottom), QColor(Qt::white));
    QCOMPARE(f.AxisText(QwtPlot::yLeft), QColor(Qt::white));
    QVERIFY(q->axisEnabled(QwtPlot::xBottom) && q->axisEnabled(QwtPlot::yLeft));
    QVERIFY(!q->axisEnabled(QwtPlot::xTop) && !q->axisEnabled(QwtPlot::yRight));
    QCOMPARE(f.plot->CalculateAxisMinMax(0), 0);
  }

  // Two channels in common mode: curves filled from their records, the
  // union of their frames on the axes, white axis text.
  void TimeTracesInCommonMode() {
    Fixture f;
    CView* a = f.Channel(1);
    CView* b = f.Channel(2, QStringLiteral("#ff0080"));
    QCOMPARE(f.plot->TraceCount(), 2);
    QCOMPARE(int(f.plot->Trace(a)->curve.dataSize()), 1000);
    QCOMPARE(int(f.plot->Trace(b)->curve.dataSize()), 2000);
    QCOMPARE(f.plot->Trace(b)->curve.pen().color(), QColor(QStringLiteral("#ff0080")));
    QCOMPARE(f.plot->Trace(a)->axisIndex, 1);
    QCOMPARE(f.plot->Trace(b)->axisIndex, 2);
    QCOMPARE(f.plot->TimeCount(), 2);
    // Frames read from the views until a setup is loaded; the views keep
    // their defaults here, so the frame is theirs.
    QCOMPARE(f.Qwt()->axisInterval(QwtPlot::xBottom).maxValue(), 1e-7);
    QCOMPARE(f.AxisText(QwtPlot::xBottom), QColor(Qt::white));
    QCOMPARE(f.plot->Trace(a)->curve.XIndex(), 0);
    QVERIFY(f.plot->Trace(a)->curve.plot() == f.Qwt());
  }

  // A record too long to draw whole is drawn from samples of its own, from
  // its first to its last, at most four per pixel column.
  void DecimatedLongRecord() {
    Fixture f;
    FillRamp(f.ChannelResult(0), 2500000, 0.0, 1e-9, true);
    CView* a = f.Channel(1);
    const auto& curve = f.plot->Trace(a)->curve;
    QVERIFY(curve.dataSize() < 100000);
    QCOMPARE(curve.sample(0), QPointF(0, 0));
    QCOMPARE(curve.sample(curve.dataSize() - 1).x(), 2499999e-9);
    for (size_t i = 0; i < curve.dataSize(); ++i) {
      const long sample = std::lround(curve.sample(i).x() / 1e-9);
      QCOMPARE(curve.sample(i).y(), double(sample % 1000) * 1e-3);
    }
  }

  // Three views with their own vertical axes: four axes per position, only
  // the selected view's left axis shown, in its colour.
  void IndependentAxesWithThreeViews() {
    Fixture f(true);
    f.Channel(1, QStringLiteral("#ffff00"));
    f.Channel(2, QStringLiteral("#ff0080"));
    CView* c = f.Channel(3, QStringLiteral("#00ff00"));
    PlotAxes& axes = f.plot->Axes();
    QCOMPARE(axes.AxesCount(QwtPlot::yLeft), 4);
    QCOMPARE(axes.AxesCount(QwtPlot::xBottom), 4);
    QCOMPARE(f.plot->SelectedView(), c);
    QCOMPARE(axes.DisplayedLeft(), 3);
    for (int i = 0; i <= 3; ++i)
      QCOMPARE(axes.IsShown(QwtPlot::yLeft, i), i == 3);
    QCOMPARE(f.AxisText(QwtPlot::yLeft), QColor(QStringLiteral("#00ff00")));
    QCOMPARE(f.plot->Trace(c)->curve.YIndex(), 3);
    QCOMPARE(f.plot->Zoomer()->AxisZoomerCount(), 3);
    // The views' own frames, each around its vertical centre.
    c->m_VerticalCenter.SetValue(1.0);
    f.plot->UpdateAxes();
    QCOMPARE(axes.Interval(QwtPlot::yLeft, 3).minValue(), -1.5);
    QCOMPARE(axes.Interval(QwtPlot::yLeft, 1).minValue(), -2.5);
  }

  // Choosing another view in the list shows its scale in its own colour,
  // on screen too: the numbers are read off the scale of the curve of the
  // same colour.
  void SelectedAxisInItsViewColour() {
    Fixture f(true);
    f.graph->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.graph));
    CView* a = f.Channel(1, QStringLiteral("#ffff00"));
    CView* b = f.Channel(2, QStringLiteral("#ff0080"));
    QCOMPARE(f.plot->SelectedView(), b);
    auto inked = [&](const QColor& colour) {
      const QImage image = f.Qwt()->axisWidget(QwtPlot::yLeft)->grab().toImage();
      int count = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QColor p = image.pixelColor(x, y);
          count += std::abs(p.red() - colour.red()) < 40 && std::abs(p.green() - colour.green()) < 40 &&
                   std::abs(p.blue() - colour.blue()) < 40;
        }
      return count;
    };
    for (CView* chosen : {a, b, a}) {
      const QColor own(chosen->m_Color.Value());
      const QColor other((chosen == a ? b : a)->m_Color.Value());
      f.plot->OnChannelSelect(chosen); // what the list signals for a chosen row
      QCOMPARE(f.plot->SelectedView(), chosen);
      QCOMPARE(f.plot->Axes().DisplayedLeft(), f.plot->Trace(chosen)->axisIndex);
      QCOMPARE(f.AxisText(QwtPlot::yLeft), own);
      QVERIFY2(inked(own) > 40 && inked(other) == 0, qPrintable(chosen->Name()));
    }
  }

  // Removing the selected view renumbers the axes and selects the view that
  // becomes axis 1.
  void RemovingTheSelectedView() {
    Fixture f(true);
    CView* a = f.Channel(1);
    CView* b = f.Channel(2);
    f.plot->UpdateVerticalAxes();
    QCOMPARE(f.plot->SelectedView(), a);
    f.plot->OnRemoveTrace(a);
    f.graph->RemoveObject(a);
    f.views.erase(f.views.begin());
    delete a;
    QCOMPARE(f.plot->Trace(b)->axisIndex, 1);
    QCOMPARE(f.plot->SelectedView(), b);
    QCOMPARE(f.plot->TraceCount(), 1);
    QCOMPARE(f.plot->Axes().AxesCount(QwtPlot::yLeft), 2);
    QCOMPARE(f.plot->AxisFrames().size(), size_t(1));
    // A view added next takes the next index again.
    QCOMPARE(f.plot->Trace(f.Channel(3))->axisIndex, 2);
  }

  // Spectra alone use the bottom and left axes in their units; beside time
  // traces they move to the top and right axes, which follow their frame.
  void SpectrumAxes() {
    Fixture f;
    CView* s = f.Add(QStringLiteral("Math.F1"), QStringLiteral("#00ffff"));
    TraceRecord* spectrum = f.plot->Trace(s);
    QVERIFY(spectrum->spectrum);
    QCOMPARE(int(spectrum->curve.dataSize()), 512);
    // The axes take the result's own units once its curve is filled.
    QCOMPARE(f.Unit(QwtPlot::xBottom), f.fft.m_Result.m_HorizontalUnit.Value());
    QCOMPARE(f.Unit(QwtPlot::yLeft), f.fft.m_Result.m_VerticalUnit.Value());
    QVERIFY(!f.Qwt()->axisEnabled(QwtPlot::xTop));
    QCOMPARE(spectrum->curve.xAxis(), int(QwtPlot::xBottom));

    f.Channel(1);
    QCOMPARE(spectrum->curve.xAxis(), int(QwtPlot::xTop));
    QCOMPARE(spectrum->curve.yAxis(), int(QwtPlot::yRight));
    QVERIFY(f.Qwt()->axisEnabled(QwtPlot::xTop) && f.Qwt()->axisEnabled(QwtPlot::yRight));
    QVERIFY(f.plot->Zoomer()->PickerEnabled());
    // The spectrum frame comes from the view (no setup loaded): 0 .. 1e-7
    // horizontally, -2.5 .. 2.5 vertically.
    QCOMPARE(f.Qwt()->axisInterval(QwtPlot::yRight).maxValue(), 2.5);
    QCOMPARE(f.Unit(QwtPlot::xTop), QStringLiteral("MHz"));
    QCOMPARE(f.Unit(QwtPlot::xBottom), QStringLiteral("s"));
  }

  void MixedUnitsRefused() {
    struct Case {
      const char* existing;
      const char* added;
      bool refused;
    } cases[] = {
        {nullptr, "Math.F1", false},
        {nullptr, "Acquisition.Digitizer1.C1", false},
        {"Acquisition.Digitizer1.C1", "Math.F1", true},
        {"Math.F1", "Acquisition.Digitizer1.C2", true},
        {"Acquisition.Digitizer1.C1", "Acquisition.Digitizer1.C2", false},
    };
    for (const Case& c : cases) {
      Fixture f;
      if (c.existing)
        f.Add(QLatin1String(c.existing));
      DialogWatcher watcher;
      QCOMPARE(f.plot->RefuseMixedUnits(QLatin1String(c.added)), c.refused);
      QCOMPARE(watcher.m_Texts.size(), c.refused ? 1 : 0);
      if (c.refused)
        QCOMPARE(watcher.m_Texts[0],
                 QStringLiteral("Mix units are not supported in the same graph.\nUse different graph for plotting."));
    }
  }

  void ViewLabels() {
    struct Case {
      const char* shortPath;
      int record;
      const char* label;
    } cases[] = {
        {"Digitizer1.C1Result", 3, " D1C1 [3]"},
        {"Digitizer1.C1", 1, " D1C1"},
        {"F1", 2, " F1 [2]"},
        {"M1.Result", 1, " M1."},
        {"", 4, " [4]"},
    };
    Fixture f;
    CView view(QStringLiteral("View"));
    for (const Case& c : cases) {
      view.m_ShortPath.SetValue(QLatin1String(c.shortPath));
      view.m_RecordIndex.SetValue(c.record);
      QCOMPARE(f.plot->ViewLabel(&view), QLatin1String(c.label));
    }
  }

  // A "Short path" notification rebinds the trace only with the
  // value-changed bit; "Enable" off detaches the trace, on brings it back.
  void ViewPropertyReactions() {
    Fixture f;
    CView* a = f.Channel(1);
    TraceRecord* trace = f.plot->Trace(a);
    CResult* first = trace->result;
    a->m_SourcePath.SetValue(QStringLiteral("Acquisition.Digitizer1.C2"));
    QCOMPARE(f.plot->OnPropertyNotify(a->m_ShortPath, 0), 0);
    QCOMPARE(trace->result, first);
    QCOMPARE(int(trace->curve.dataSize()), 1000);
    f.plot->OnPropertyNotify(a->m_ShortPath, 0x4);
    QVERIFY(trace->result != first);
    QCOMPARE(int(trace->curve.dataSize()), 2000);

    a->m_Enable.SetValue(false);
    f.plot->OnPropertyNotify(a->m_Enable, 0x4);
    QVERIFY(!trace->curve.plot());
    QCOMPARE(f.plot->TimeCount(), 0);
    a->m_Enable.SetValue(true);
    f.plot->OnPropertyNotify(a->m_Enable, 0x4);
    QVERIFY(trace->curve.plot() == f.Qwt());

    a->m_Color.SetValue(QStringLiteral("#123456"));
    f.plot->OnPropertyNotify(a->m_Color, 0x4);
    QCOMPARE(trace->curve.pen().color(), QColor(QStringLiteral("#123456")));
  }

  // The four markers of a view take its colour, when added and when the
  // colour changes; the label sits right of and above its point.
  void ViewMarkersTakeTheViewColour() {
    Fixture f;
    CView* a = f.Channel(0, QStringLiteral("#ff0080"));
    TraceRecord* trace = f.plot->Trace(a);
    QVERIFY(trace);
    auto check = [&](const QColor& colour) {
      const struct {
        const QwtPlotMarker* marker;
        QwtSymbol::Style style;
        int size;
      } markers[] = {{&trace->label, QwtSymbol::HLine, 5},
                     {&trace->position, QwtSymbol::UTriangle, 5},
                     {&trace->firstCursor, QwtSymbol::DTriangle, 12},
                     {&trace->secondCursor, QwtSymbol::UTriangle, 12}};
      for (const auto& m : markers) {
        QVERIFY(m.marker->symbol());
        QCOMPARE(m.marker->symbol()->style(), m.style);
        QCOMPARE(m.marker->symbol()->size(), QSize(m.size, m.size));
        QCOMPARE(m.marker->symbol()->brush().color(), colour);
        QCOMPARE(m.marker->symbol()->pen().color(), colour);
        QVERIFY(m.marker->plot() == f.Qwt());
      }
      QCOMPARE(trace->label.label().backgroundBrush().color(), colour);
      QCOMPARE(trace->label.linePen().color(), colour);
    };
    check(QColor(QStringLiteral("#ff0080")));
    QCOMPARE(trace->label.labelAlignment(), Qt::AlignRight | Qt::AlignTop);
    QCOMPARE(trace->label.label().text(), f.plot->ViewLabel(a));
    QCOMPARE(trace->position.yValue(), f.plot->TimeFrame().yLow);
    a->m_Color.SetValue(QStringLiteral("#00ff00"));
    f.plot->OnPropertyNotify(a->m_Color, 0x4);
    check(QColor(QStringLiteral("#00ff00")));
  }

  // Files: the window's name, then the path, per file. Paths: the empty
  // entry between them is skipped.
  // A position step is counted from the frame, so the same position always
  // gives the same range.
  void HorizontalPosition() {
    Fixture f;
    f.Channel(1);
    const double width = f.plot->TimeFrame().xHigh - f.plot->TimeFrame().xLow;
    const struct {
      int pos;
      double shift;
    } cases[] = {{0, 0.0}, {40, 1.0}, {-20, -0.5}, {40, 1.0}};
    for (const auto& c : cases) {
      f.plot->OnHorizontalPos(c.pos);
      const QwtInterval x = f.Qwt()->axisInterval(QwtPlot::xBottom);
      QCOMPARE(x.minValue(), f.plot->TimeFrame().xLow - c.shift * width);
      QCOMPARE(x.maxValue(), f.plot->TimeFrame().xHigh - c.shift * width);
    }
  }

  void IndependentVerticalPosition() {
    Fixture f(true);
    CView* a = f.Channel(1);
    CView* b = f.Channel(2);
    b->m_VerticalCenter.SetValue(1.0);
    f.plot->UpdateAxes();
    PlotAxes& axes = f.plot->Axes();
    f.plot->OnVerticalPos(4);
    // Each axis moves down by a tenth of its own height of 5.
    QCOMPARE(axes.Interval(QwtPlot::yLeft, 1).minValue(), -3.0);
    QCOMPARE(axes.Interval(QwtPlot::yLeft, 2).minValue(), -2.0);
    QCOMPARE(a->m_VerticalCenter.Value(), -0.5);
    QCOMPARE(b->m_VerticalCenter.Value(), 0.5);
  }

  void ZoomStepsAndReset() {
    Fixture f;
    f.Channel(1);
    const struct {
      void (GraphView::*step)();
      int axis;
      double low, high;
    } cases[] = {{&GraphView::HorizontalZoomIn, QwtPlot::xBottom, 2.5e-8, 7.5e-8},
                 {&GraphView::HorizontalZoomOut, QwtPlot::xBottom, 0.0, 1e-7},
                 {&GraphView::VerticalZoomIn, QwtPlot::yLeft, -1.25, 1.25},
                 {&GraphView::VerticalZoomOut, QwtPlot::yLeft, -2.5, 2.5}};
    for (const auto& c : cases) {
      (f.plot->*c.step)();
      QVERIFY(f.plot->FrameHeld());
      // The zoomed range reached the window's frame.
      QVERIFY(!f.plot->WriteBack());
      QCOMPARE(f.graph->m_FrameHorStop.Value(), f.Qwt()->axisInterval(QwtPlot::xBottom).maxValue());
      QCOMPARE(f.graph->m_FrameVerStart.Value(), f.Qwt()->axisInterval(QwtPlot::yLeft).minValue());
      QCOMPARE(f.Qwt()->axisInterval(c.axis).minValue(), c.low);
      QCOMPARE(f.Qwt()->axisInterval(c.axis).maxValue(), c.high);
    }
    f.plot->HorizontalZoomIn();
    // Before a setup is loaded the reset takes the views' frames, which the
    // zoom wrote through the window: they get the full range back first.
    f.views[0]->m_FrameHorStart.SetValue(0.0);
    f.views[0]->m_FrameHorStop.SetValue(1e-7);
    f.plot->ResetZoom(true);
    QVERIFY(!f.plot->FrameHeld());
    QCOMPARE(f.Qwt()->axisInterval(QwtPlot::xBottom).maxValue(), 1e-7);
    // The shown range goes back to the window's frame.
    f.plot->HorizontalZoomIn();
    f.plot->StoreFrameToGraph();
    QVERIFY(!f.plot->WriteBack());
    QCOMPARE(f.graph->m_FrameHorStart.Value(), 2.5e-8);
    QCOMPARE(f.graph->m_FrameHorStop.Value(), 7.5e-8);
  }

  void ResetZoomCentresViews() {
    Fixture f(true);
    CView* a = f.Channel(1);
    CView* b = f.Channel(2);
    a->m_VerticalCenter.SetValue(1.0);
    b->m_VerticalCenter.SetValue(-2.0);
    f.plot->ResetZoom(true);
    QCOMPARE(a->m_VerticalCenter.Value(), 0.0);
    QCOMPARE(b->m_VerticalCenter.Value(), 0.0);
    // The axes follow the centres they were reset to.
    QCOMPARE(f.plot->Axes().Interval(QwtPlot::yLeft, 2).minValue(), -2.5);
    QCOMPARE(f.plot->Axes().Interval(QwtPlot::yLeft, 2).maxValue(), 2.5);
  }

  // Ramp of channel 1: y = x * 1e6 V for x from 0 to 1e-6 s; ticks of the
  // default frame give tolerances of a tenth of their step.
  void PickingStartsADrag() {
    const struct {
      double x, y;
      bool hit, horizontal, vertical;
    } cases[] = {
        {5e-8, 0.06, true, true, true},     // on the curve
        {0.0, -2.5, true, true, false},     // position marker at the bottom
        {0.0, 0.01, true, false, true},     // label marker at the left edge
        {5e-8, 1.0, false, false, false},   // above the curve
        {1.5e-6, 0.0, false, false, false}, // right of its last point
        {-5e-8, 0.0, false, false, false},  // left of its first point
    };
    for (const auto& c : cases) {
      Fixture f;
      f.Channel(1);
      f.plot->ComponentSelector(QPointF(c.x, c.y));
      QCOMPARE(f.plot->Dragging(), c.hit);
      if (c.hit) {
        QCOMPARE(f.plot->HorizontalDrag(), c.horizontal);
        QCOMPARE(f.plot->VerticalDrag(), c.vertical);
      }
    }
  }

  void DragShiftsTheAxes() {
    Fixture f;
    f.Channel(1);
    f.graph->show();
    QTest::mousePress(f.plot, Qt::LeftButton);
    f.plot->ComponentSelector(QPointF(5e-8, 0.06));
    QVERIFY(f.plot->Dragging());
    const QwtScaleMap xMap = f.Qwt()->canvasMap(QwtPlot::xBottom);
    const int x0 = int(xMap.transform(5e-8));
    const QwtInterval before = f.Qwt()->axisInterval(QwtPlot::xBottom);
    f.plot->PlotShifter(QPoint(x0, 100));
    QCOMPARE(f.Qwt()->axisInterval(QwtPlot::xBottom).minValue(), before.minValue());
    f.plot->PlotShifter(QPoint(x0 - 50, 100));
    // Moving left moves the range to higher x.
    QVERIFY(f.Qwt()->axisInterval(QwtPlot::xBottom).minValue() > before.minValue());
    QTest::mouseRelease(f.plot, Qt::LeftButton);
    QVERIFY(!f.plot->Dragging());
    const QwtInterval after = f.Qwt()->axisInterval(QwtPlot::xBottom);
    f.plot->PlotShifter(QPoint(x0, 120));
    f.plot->PlotShifter(QPoint(x0 - 50, 120));
    QCOMPARE(f.Qwt()->axisInterval(QwtPlot::xBottom).minValue(), after.minValue());
  }

  void ResizeKeepsTheCursorBand() {
    Fixture f;
    f.Channel(1);
    f.plot->SetCursorEnable(true);
    QResizeEvent wide(QSize(700, 300), f.plot->size());
    QApplication::sendEvent(f.plot, &wide);
    QCOMPARE(f.Qwt()->geometry(), QRect(0, 0, 700, 240));
    f.plot->SetCursorEnable(false);
    QResizeEvent plain(QSize(600, 300), QSize(700, 300));
    QApplication::sendEvent(f.plot, &plain);
    QCOMPARE(f.Qwt()->geometry(), QRect(0, 0, 600, 300));
  }

  void Drops() {
    Fixture f;
    QSignalSpy names(f.plot, &GraphView::SigDroppedWindowName);
    QSignalSpy files(f.plot, &GraphView::SigViewDroppedWfmFile);
    QMimeData urls;
    urls.setUrls(
        {QUrl::fromLocalFile(QStringLiteral("/data/a.bin")), QUrl::fromLocalFile(QStringLiteral("/data/b.bin"))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    DropAccess::Drop(f.plot, &drop);
    QCOMPARE(names.size(), 2);
    QCOMPARE(names[0][0].toString(), QStringLiteral("Graph 1"));
    QCOMPARE(files[1][0].toString(), QStringLiteral("/data/b.bin"));

    QSignalSpy adds(f.list, &CGraphList::SigAddView);
    QMimeData paths;
    paths.setData(QStringLiteral("x-itemNames"),
                  QByteArray("Acquisition.Digitizer1.C1,,Acquisition.Digitizer1.C2,\0junk", 56));
    QDropEvent pathDrop(QPointF(10, 10), Qt::CopyAction, &paths, Qt::LeftButton, Qt::NoModifier);
    DropAccess::Drop(f.plot, &pathDrop);
    QCOMPARE(adds.size(), 2);
    QCOMPARE(adds[1][0].toString(), QStringLiteral("Acquisition.Digitizer1.C2"));
  }

  // A one-sample spike of a record too long to draw whole is on the curve,
  // after the zoom is reset too; taking every third sample would skip it.
  void LongRecordKeepsItsExtremes() {
    Fixture f;
    FillRamp(f.ChannelResult(0), 2500000, 0.0, 1e-9, true);
    f.ChannelResult(0).Samples()[1234568] = 30000;
    CView* a = f.Channel(1);
    const auto highest = [&] {
      const QwtSeriesData<QPointF>& curve = *f.plot->Trace(a)->curve.data();
      double y = -1;
      for (size_t i = 0; i < curve.size(); ++i)
        y = std::max(y, curve.sample(i).y());
      return y;
    };
    QCOMPARE(highest(), 30.0);
    QVERIFY(f.plot->Trace(a)->curve.dataSize() < 1000000);
    QVERIFY(f.plot->RefineVisibleWindow(a, 0, 0, true));
    QCOMPARE(highest(), 30.0);
  }
};

QTEST_MAIN(GraphViewTest)
#include "graph_view_test.moc"

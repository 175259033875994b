// The graph cursors: switching on and off with the read-out panel, their
// start and default positions, grabbing and dragging the lines, positions
// typed into the graph window, the read-outs (DeltaX, DeltaY, Frequency),
// independent axes, axis changes under the lines, hiding the values, resizes
// and the edge markers of the curves.
#include <DialogWatcher.h>
#include <GraphBench.h>
#include <ShippedProgram.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <data/CDblResult.h>
#include <data/CShortResult.h>
#include <data/FileNames.h>
#include <data/SetupManager.h>
#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/CView.h>
#include <graphs/GraphView.h>
#include <graphs/GraphViewCursor.h>
#include <graphs/ScaleDraws.h>
#include <math/CFFT.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <shell/CMDIMgr.h>

#include <SLog.h>

#include <QFrame>
#include <QLabel>
#include <QTextDocument>
#include <QtTest>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A shown graph window with two ramp channels of 1000 samples from 0 s,
// 1 ns apart, with their frames; views are added on demand.
struct Fixture : GraphBench {
  GraphViewCursor* cursor = plot->Cursor();

  explicit Fixture(bool independent = false) : GraphBench(2, independent) {
    for (int i = 0; i < 2; ++i)
      FillRamp(ChannelResult(i), 1000, 0.0, 1e-9, true);
    graph->show();
  }
  QString XLabel(double v) { return Qwt()->axisScaleDraw(QwtPlot::xBottom)->label(v).text(); }
  QString YLabel(double v) { return Qwt()->axisScaleDraw(QwtPlot::yLeft)->label(v).text(); }
  QwtScaleMap XMap() { return plot->Axes().CanvasMap(QwtPlot::xBottom, 0); }
  QwtScaleMap YMap() { return plot->Axes().CanvasMap(QwtPlot::yLeft, 0); }
  double Property(int n) {
    SPropertyDbl* p[] = {&graph->m_CursorHorStart, &graph->m_CursorHorStop, &graph->m_CursorVerStart,
                         &graph->m_CursorVerStop};
    return p[n]->Value();
  }
  // Channel 1 shown, its four cursors on and placed at `values`.
  void ChannelWithCursorsAt(const double (&values)[4]) {
    Channel(1);
    cursor->SetCursorsEnabled(true);
    for (int n = 0; n < 4; ++n)
      cursor->SetCursorPosition(values[n], n);
  }
  // A drag is only followed while the plot holds the left button.
  void Press() { QTest::mousePress(plot, Qt::LeftButton); }
  void Release() { QTest::mouseRelease(plot, Qt::LeftButton); }
};

// QwtPlotPicker's own moved(QPointF) hides the pixel signal the cursors use.
void Move(QwtPlotPicker* picker, QPoint point) { emit static_cast<QwtPicker*>(picker)->moved(point); }

bool Near(double a, double b, double scale) { return std::fabs(a - b) <= 1e-9 * std::fabs(scale); }

std::vector<SPropertyDbl*> CursorProperties(CGraph* g) {
  return {&g->m_CursorHorStart, &g->m_CursorHorStop, &g->m_CursorVerStart, &g->m_CursorVerStop};
}

SetupManager* SetupManagerOf(CMainApplication& root) {
  return dynamic_cast<SetupManager*>(root.GetObject(QStringLiteral("SetupManager")));
}

// Empty when the window's cursors lie inside its frame and read in its
// units, MHz and dBFS, lines and properties alike; else what is wrong.
QString InSpectrumFrame(CGraph* g) {
  GraphView* plot = g->Plot();
  GraphViewCursor* cursor = plot->Cursor();
  const auto* x = dynamic_cast<const HorizontalScaleDraw*>(plot->Plot()->axisScaleDraw(QwtPlot::xBottom));
  const auto* y = dynamic_cast<const VerticalScaleDraw*>(plot->Plot()->axisScaleDraw(QwtPlot::yLeft));
  if (!x || !y || x->Unit() != QLatin1String("MHz") || y->Unit() != QLatin1String("dBFS"))
    return QStringLiteral("axes in %1 and %2").arg(x ? x->Unit() : QString(), y ? y->Unit() : QString());
  const QwtInterval spans[2] = {plot->Axes().Interval(QwtPlot::xBottom, 0), plot->Axes().Interval(QwtPlot::yLeft, 0)};
  const std::vector<SPropertyDbl*> properties = CursorProperties(g);
  for (int n = 0; n < 4; ++n) {
    const QwtInterval& span = spans[n < 2 ? 0 : 1];
    const double v = cursor->Value(n);
    const QString text = cursor->Marker(n)->label().text();
    const QString expected = (n < 2 ? x->label(v) : y->label(v)).text();
    if (!(v > span.minValue() && v < span.maxValue()))
      return QStringLiteral("cursor %1 at %2 outside %3..%4").arg(n).arg(v).arg(span.minValue()).arg(span.maxValue());
    if (text != expected || !text.endsWith(n < 2 ? QStringLiteral("Hz") : QStringLiteral("dBFS")))
      return QStringLiteral("cursor %1 reads %2").arg(n).arg(text);
    if (properties[size_t(n)]->Value() != v || properties[size_t(n)]->Unit() != (n < 2 ? x->Unit() : y->Unit()))
      return QStringLiteral("property %1 holds %2 %3")
          .arg(n)
          .arg(properties[size_t(n)]->Value())
          .arg(properties[size_t(n)]->Unit());
  }
  return QString();
}

// A second graph window whose only view is a new math node of this
// operator, with its cursors shown, after one Single; null where any part
// is not there.
CMath* NodeInItsOwnWindow(ShippedProgram& p, const QString& op, CGraph** window) {
  auto* mdi = dynamic_cast<CMDIMgr*>(p.Root().GetObject(QStringLiteral("GUI.MDI")));
  auto* math = dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")));
  if (mdi == nullptr || math == nullptr)
    return nullptr;
  mdi->m_AddGraph.Set();
  *window = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
  if (*window == nullptr)
    return nullptr;
  CMath* node = math->AddMath();
  node->m_Operator.SetValue(op);
  (*window)->List()->RemoveAllViews();
  (*window)->OnAddView(QStringLiteral("Math.F1")); // the first node of a program just started
  (*window)->m_CursorEnable.SetValue(true);
  return p.SingleFor(node) ? node : nullptr;
}

// A program whose Graph 2 shows Math.F1's spectrum, in that unit when one
// is given, closed with its setup kept in `saved`.
bool SpectrumWindowKept(const QTemporaryDir& saved, const QString& unit) {
  ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
  if (!QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs))
    return false;
  CGraph* spectra = nullptr;
  CMath* node = NodeInItsOwnWindow(p, QStringLiteral("FFT"), &spectra);
  if (node == nullptr)
    return false;
  if (!unit.isEmpty()) {
    node->GetFft()->m_Unit.SetValue(unit);
    if (!p.SingleFor(node))
      return false;
  }
  return p.CloseKeepingSetup(saved);
}

} // namespace

class GraphCursorTest : public QObject {
  Q_OBJECT
private slots:
  // Created hidden at half the time frame and a quarter either side of
  // zero, the properties written; lines styled by their number.
  void Creation() {
    Fixture f;
    const double values[] = {5e-8, 7.5e-8, -1.25, 1.25};
    const Qt::PenStyle styles[] = {Qt::DashLine, Qt::DashDotLine, Qt::DashLine, Qt::DashDotLine};
    for (int n = 0; n < 4; ++n) {
      QCOMPARE(f.Property(n), values[n]);
      QCOMPARE(f.cursor->Value(n), values[n]);
      QwtPlotMarker* m = f.cursor->Marker(n);
      QVERIFY(!m->isVisible());
      QVERIFY(m->plot() == f.Qwt());
      QCOMPARE(m->lineStyle(), n < 2 ? QwtPlotMarker::VLine : QwtPlotMarker::HLine);
      QCOMPARE(m->linePen().style(), styles[n]);
      QCOMPARE(m->linePen().color(), QColor(Qt::white));
      QCOMPARE(m->labelAlignment(), n < 2 ? (Qt::AlignRight | Qt::AlignBottom) : (Qt::AlignRight | Qt::AlignTop));
      QVERIFY(f.cursor->Picker(n)->parent() == f.Qwt()->canvas());
    }
    QCOMPARE(f.cursor->metaObject()->className(), "GraphViewCursor");
    QVERIFY(!f.cursor->isVisible());
    QFrame* panel = f.cursor->Panel();
    QCOMPARE(panel->objectName(), QStringLiteral("GraphCursorPanel"));
    QVERIFY(panel->parent() == f.plot);
    QVERIFY(!panel->isVisible());
    const QList<QLabel*> labels = panel->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 8);
    QCOMPARE(labels[2]->text(), QStringLiteral("<font color='white'>DeltaX</font>"));
    QCOMPARE(labels[2]->geometry(), QRect(180, 10, 70, 18));
    QCOMPARE(f.cursor->DeltaYLabel()->geometry(), QRect(308, 25, 70, 18));
    QCOMPARE(f.cursor->FrequencyLabel()->objectName(), QStringLiteral("GraphCursorLabel"));
    QCOMPARE(f.cursor->DeltaXLabel()->text(), QStringLiteral("-"));
  }

  // On: the plot 60 pixels shorter, the panel in the band below, lines
  // and value markers shown; the same state again changes nothing; off
  // undoes it. A resize keeps the band and moves the value markers with the
  // new height.
  void SwitchingAndResizing() {
    Fixture f;
    CView* a = f.Channel(1);
    TraceRecord* trace = f.plot->Trace(a);
    const int height = f.Qwt()->height();
    f.graph->m_CursorEnable.SetValue(true);
    QVERIFY(f.cursor->Enabled());
    for (int round = 0; round < 2; ++round) {
      f.cursor->SetCursorsEnabled(true);
      QCOMPARE(f.Qwt()->height(), height - 60);
      QVERIFY(f.cursor->Panel()->isVisible());
      QCOMPARE(f.cursor->Panel()->geometry(), QRect(0, height - 60, f.plot->width(), f.plot->height() - height + 60));
    }
    for (int n = 0; n < 4; ++n)
      QVERIFY(f.cursor->Marker(n)->isVisible());
    QVERIFY(trace->firstCursor.isVisible() && trace->secondCursor.isVisible());

    f.plot->resize(700, 300);
    QCOMPARE(f.Qwt()->geometry(), QRect(0, 0, 700, 240));
    QCOMPARE(f.cursor->Panel()->geometry(), QRect(0, 240, 700, 60));
    const double x = trace->firstCursor.xValue();
    const double offset = 5.0 * 6 / 240;
    QVERIFY(Near(trace->firstCursor.yValue(), x * 1e6 + offset, 1));
    QVERIFY(Near(trace->secondCursor.yValue(), trace->secondCursor.xValue() * 1e6 - offset, 1));

    f.graph->m_CursorEnable.SetValue(false);
    QCOMPARE(f.Qwt()->height(), 300);
    QVERIFY(!f.cursor->Panel()->isVisible());
    for (int n = 0; n < 4; ++n)
      QVERIFY(!f.cursor->Marker(n)->isVisible());
    QVERIFY(!trace->firstCursor.isVisible() && !trace->secondCursor.isVisible());
    // Off, the pickers no longer move the lines.
    f.Press();
    QVERIFY(f.cursor->HitTest(f.cursor->Value(0), 0, 1e-6, 0.1));
    const double before = f.cursor->Value(0);
    Move(f.cursor->Picker(0), QPoint(10, 10));
    QCOMPARE(f.cursor->Value(0), before);
  }

  // With the setup loaded, switching on puts the lines at a quarter and
  // three quarters of the axes and writes the properties.
  void DefaultPositionsWithSetupLoaded() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    QVERIFY(graph);
    p.m_Acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return !graph->Plot()->Traces().empty(); }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    GraphView* plot = graph->Plot();
    QVERIFY(plot->GetSetupLoadedStatus());
    graph->m_CursorEnable.SetValue(true);
    QVERIFY(plot->Cursor()->Enabled());
    const QwtInterval x = plot->Axes().Interval(QwtPlot::xBottom, 0);
    const QwtInterval y = plot->Axes().Interval(QwtPlot::yLeft, 0);
    const double expected[] = {x.minValue() + x.width() / 4, x.maxValue() - x.width() / 4, y.minValue() + y.width() / 4,
                               y.maxValue() - y.width() / 4};
    SPropertyDbl* properties[] = {&graph->m_CursorHorStart, &graph->m_CursorHorStop, &graph->m_CursorVerStart,
                                  &graph->m_CursorVerStop};
    for (int n = 0; n < 4; ++n) {
      QVERIFY(Near(plot->Cursor()->Value(n), expected[n], n < 2 ? x.width() : y.width()));
      QCOMPARE(properties[n]->Value(), plot->Cursor()->Value(n));
    }
    graph->m_CursorEnable.SetValue(false);
  }

  // Saved on close, the cursors come back where they were at the next
  // start, in seconds and volts, before any run; inside the record's
  // 403.2 ns and 0.5 V, they stay there through the first runs.
  void PositionsRestoredAtStart() {
    const double values[] = {1.5e-7, 3.5e-7, -0.2, 0.1};
    auto properties = [](CGraph* g) {
      return std::vector<SPropertyDbl*>{&g->m_CursorHorStart, &g->m_CursorHorStop, &g->m_CursorVerStart,
                                        &g->m_CursorVerStop};
    };
    QTemporaryDir saved;
    {
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
      QVERIFY(graph);
      graph->m_CursorEnable.SetValue(true);
      for (int n = 0; n < 4; ++n)
        properties(graph)[size_t(n)]->SetValue(values[n]);
      QVERIFY(p.CloseKeepingSetup(saved));
    }
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE), false, ShippedProgram::StartsWithSetup(saved));
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    QVERIFY(graph);
    QVERIFY(graph->m_CursorEnable.Value());
    GraphViewCursor* cursor = graph->Plot()->Cursor();
    QVERIFY(cursor->Enabled());
    for (int round = 0; round < 2; ++round) {
      for (int n = 0; n < 4; ++n) {
        QVERIFY2(Near(cursor->Value(n), values[n], values[n]), qPrintable(QStringLiteral("%1 %2 %3").arg(round).arg(n).arg(cursor->Value(n))));
        QCOMPARE(properties(graph)[size_t(n)]->Value(), cursor->Value(n));
      }
      QCOMPARE(cursor->Marker(0)->xValue(), cursor->Value(0));
      QCOMPARE(cursor->Marker(2)->yValue(), cursor->Value(2));
      // Laid out and drawn, they stay; and so through the first runs,
      // whose records bring other axes.
      p.Root().show();
      QVERIFY(QTest::qWaitForWindowExposed(&p.Root()));
      QCoreApplication::processEvents();
      p.m_Acq->m_Single.Set();
      QVERIFY(QTest::qWaitFor(
          [&] {
            const auto& traces = graph->Plot()->Traces();
            return !traces.empty() && traces.begin()->second->curve.dataSize() > 0;
          },
          ShippedProgram::kProgramWaitMs));
      QVERIFY(p.RestsStopped());
    }
    // The reset puts them at their defaults again.
    graph->m_ResetCursor.Set();
    QVERIFY(!Near(cursor->Value(0), values[0], values[0]));
    QCOMPARE(graph->m_CursorHorStart.Value(), cursor->Value(0));
  }

  // A math node switched between a record and a spectrum while viewed is
  // placed as an added source: it leaves a window that shows the other
  // kind for one of its own, or takes its window along when it is alone
  // there. Every window's cursor labels are in the units of its axes.
  void CursorLabelsAfterAChangeOfKind() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    auto* mdi = dynamic_cast<CMDIMgr*>(p.Root().GetObject(QStringLiteral("GUI.MDI")));
    auto* math = dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")));
    QVERIFY(mdi && math);
    mdi->m_AddGraph.Set();
    auto* first = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    auto* second = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
    QVERIFY(first && second);
    CMath* node = math->AddMath();
    node->m_Operator.SetValue(QStringLiteral("Average"));
    p.m_Acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return node->Result(0)->GetInt(QStringLiteral("Num samples")) > 0; },
                            ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    first->OnAddView(QStringLiteral("Math.F1"));
    QVERIFY(first->HasViewSource(QStringLiteral("Math.F1")));
    const int channels = int(first->Plot()->Traces().size()) - 1;
    QVERIFY(channels >= 1);
    for (CGraph* g : {first, second})
      g->m_CursorEnable.SetValue(true);
    // Each cursor label ends in its axis's unit, the value read-outs too.
    auto labelled = [](CGraph* g, const char* hor, const char* ver) {
      GraphViewCursor* cursor = g->Plot()->Cursor();
      const auto* x = dynamic_cast<const HorizontalScaleDraw*>(g->Plot()->Plot()->axisScaleDraw(QwtPlot::xBottom));
      const auto* y = dynamic_cast<const VerticalScaleDraw*>(g->Plot()->Plot()->axisScaleDraw(QwtPlot::yLeft));
      if (!x || !y || x->Unit() != QLatin1String(hor) || y->Unit() != QLatin1String(ver))
        return QStringLiteral("axes in %1 and %2").arg(x ? x->Unit() : QString(), y ? y->Unit() : QString());
      for (int n = 0; n < 4; ++n) {
        const QString text = cursor->Marker(n)->label().text();
        if (text != (n < 2 ? x->label(cursor->Value(n)) : y->label(cursor->Value(n))).text())
          return QStringLiteral("cursor %1 reads %2").arg(n).arg(text);
      }
      const bool spectrum = QLatin1String(hor) == QLatin1String("MHz");
      const QString level = spectrum ? QStringLiteral("dBFS") : QStringLiteral("V");
      for (const auto& entry : g->Plot()->Traces())
        if (entry.second->secondCursor.isVisible() && !entry.second->secondCursor.label().text().endsWith(level))
          return QStringLiteral("value marker reads ") + entry.second->secondCursor.label().text();
      if (!cursor->DeltaXLabel()->text().endsWith(spectrum ? QStringLiteral("Hz") : QStringLiteral("s")) ||
          !cursor->DeltaYLabel()->text().endsWith(spectrum ? QStringLiteral("dB") : QStringLiteral("V")))
        return QStringLiteral("read-outs %1 and %2").arg(cursor->DeltaXLabel()->text(), cursor->DeltaYLabel()->text());
      return QString();
    };
    QCOMPARE(labelled(first, "s", "V"), QString());

    // Beside the channels, the spectrum moves to the empty window.
    node->m_Operator.SetValue(QStringLiteral("FFT"));
    QVERIFY(!first->HasViewSource(QStringLiteral("Math.F1")));
    QCOMPARE(int(first->Plot()->Traces().size()), channels);
    QVERIFY(second->HasViewSource(QStringLiteral("Math.F1")));
    QCOMPARE(int(second->Plot()->Traces().size()), 1);
    QVERIFY(second->Plot()->Traces().begin()->second->spectrum);
    QCOMPARE(labelled(first, "s", "V"), QString());
    QCOMPARE(labelled(second, "MHz", "dBFS"), QString());

    // Alone in its window, a record again takes the window along.
    node->m_Operator.SetValue(QStringLiteral("Average"));
    QVERIFY(second->HasViewSource(QStringLiteral("Math.F1")));
    QVERIFY(!second->Plot()->Traces().begin()->second->spectrum);
    QCOMPARE(labelled(second, "s", "V"), QString());
    p.m_Acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return second->Plot()->Traces().begin()->second->curve.dataSize() > 0; },
                            ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    QCOMPARE(labelled(second, "s", "V"), QString());

    // Beside records in every window, a spectrum goes to a new window of
    // its own, with its name and colour.
    second->OnAddView(QStringLiteral("Acquisition.Digitizer1.A"));
    QCOMPARE(int(second->Plot()->Traces().size()), 2);
    auto viewOf = [](CGraph* g) -> CView* {
      for (const auto& entry : g->Plot()->Traces())
        if (entry.first->m_SourcePath.Value() == QLatin1String("Math.F1"))
          return entry.first;
      return nullptr;
    };
    CView* moving = viewOf(second);
    QVERIFY(moving);
    const QString name = moving->Name();
    const QString colour = moving->m_Color.Value();
    node->m_Operator.SetValue(QStringLiteral("FFT"));
    for (CGraph* g : {first, second})
      QVERIFY(!g->HasViewSource(QStringLiteral("Math.F1")));
    QCOMPARE(int(second->Plot()->Traces().size()), 1);
    QCOMPARE(labelled(second, "s", "V"), QString());
    auto* added = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 3")));
    QVERIFY(added && added->HasViewSource(QStringLiteral("Math.F1")));
    CView* moved = viewOf(added);
    QVERIFY(moved);
    QCOMPARE(moved->Name(), name);
    QCOMPARE(moved->m_Color.Value(), colour);
    added->m_CursorEnable.SetValue(true);
    QCOMPARE(labelled(added, "MHz", "dBFS"), QString());
  }

  // A viewed math node switched to another kind, before any acquisition or
  // after one: its view is kept, in a window of its kind whose axes read in
  // its result's units, right after the switch and after the next result.
  void ViewsSurviveAChangeOfKind_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("data");
    const struct {
      const char* from;
      const char* to;
    } switches[] = {{"Average", "FFT"}, {"Record selector", "FFT"}, {"FFT", "Average"}};
    for (bool data : {false, true})
      for (const auto& s : switches)
        QTest::addRow("%s to %s, %s", s.from, s.to, data ? "after data" : "no data yet")
            << QString::fromLatin1(s.from) << QString::fromLatin1(s.to) << data;
  }
  void ViewsSurviveAChangeOfKind() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, data);
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    auto* mdi = dynamic_cast<CMDIMgr*>(p.Root().GetObject(QStringLiteral("GUI.MDI")));
    auto* math = dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")));
    QVERIFY(mdi && math);
    mdi->m_AddGraph.Set();
    auto* records = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    auto* spectra = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
    QVERIFY(records && spectra);
    CMath* node = math->AddMath();
    node->m_Operator.SetValue(from);
    auto single = [&] { return p.SingleFor(node); };
    if (data)
      QVERIFY(single());
    // A record beside the channels, a spectrum in a window of its own.
    (from == QLatin1String("FFT") ? spectra : records)->OnAddView(QStringLiteral("Math.F1"));
    const QString source = QStringLiteral("Math.F1");
    // Empty when the view is where it belongs; else what is wrong.
    auto placed = [&]() -> QString {
      std::vector<CGraph*> holding;
      for (CGraph* g : {records, spectra})
        if (g->HasViewSource(source))
          holding.push_back(g);
      if (holding.size() != 1)
        return QStringLiteral("in %1 windows").arg(holding.size());
      GraphView* plot = holding[0]->Plot();
      const bool spectrum = to == QLatin1String("FFT");
      for (const auto& entry : plot->Traces())
        if (entry.second->spectrum != spectrum)
          return QStringLiteral("beside a trace of the other kind in ") + holding[0]->Name();
      CResult* result = node->Result(0);
      const auto* x = dynamic_cast<const HorizontalScaleDraw*>(plot->Plot()->axisScaleDraw(QwtPlot::xBottom));
      const auto* y = dynamic_cast<const VerticalScaleDraw*>(plot->Plot()->axisScaleDraw(QwtPlot::yLeft));
      if (!x || !y || x->Unit() != result->m_HorizontalUnit.Value() || y->Unit() != result->m_VerticalUnit.Value())
        return QStringLiteral("axes in %1 and %2, result in %3 and %4")
            .arg(x ? x->Unit() : QString(), y ? y->Unit() : QString(), result->m_HorizontalUnit.Value(),
                 result->m_VerticalUnit.Value());
      return QString();
    };
    node->m_Operator.SetValue(to);
    QCOMPARE(placed(), QString());
    QVERIFY(single());
    QCOMPARE(placed(), QString());
    CGraph* holder = records->HasViewSource(source) ? records : spectra;
    bool drawn = false;
    for (const auto& entry : holder->Plot()->Traces())
      drawn = drawn || (entry.first->m_SourcePath.Value() == source && entry.second->curve.dataSize() > 0);
    QVERIFY(drawn);
  }

  // A view moved by its unit into a window whose view has its colour (each
  // was the first of its window) takes a colour no view there has.
  void ViewMovedIntoAWindowTakesAFreeColour() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    CMDIMgr* mdi = p.Windows();
    CMathManager* math = p.Math();
    QVERIFY(mdi && math);
    mdi->m_AddGraph.Set();
    mdi->m_AddGraph.Set();
    CMath* nodes[] = {math->AddMath(), math->AddMath(), math->AddMath()};
    for (CMath* node : nodes)
      node->m_Operator.SetValue(QStringLiteral("FFT"));
    auto* target = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
    auto* source = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 3")));
    QVERIFY(target && source);
    for (CGraph* window : {target, source})
      window->List()->RemoveAllViews();
    target->OnAddView(QStringLiteral("Math.F1"));
    source->OnAddView(QStringLiteral("Math.F2"));
    source->OnAddView(QStringLiteral("Math.F3"));
    QVERIFY(p.SingleFor(nodes[2]));
    for (CMath* node : {nodes[0], nodes[1]}) {
      node->GetFft()->m_Unit.SetValue(QStringLiteral("dBV/RtHz"));
      QVERIFY(p.SingleFor(node));
    }
    QVERIFY(target->HasViewSource(QStringLiteral("Math.F1")) && target->HasViewSource(QStringLiteral("Math.F2")));
    QStringList colours;
    for (const auto& entry : target->Plot()->Traces())
      colours << entry.first->m_Color.Value();
    QCOMPARE(colours.size(), 2);
    QVERIFY2(colours[0] != colours[1], qPrintable(colours.join(QLatin1Char(' '))));
  }

  // Two spectra in dBFS, one set to dBV/RtHz: that one is placed as a
  // mixed add would be, in a window that takes its unit, or in a new one
  // when none does; every label reads in its own trace's unit, and a window
  // left without views keeps the units of its frame.
  void ViewsAfterAChangeOfUnit() {
    for (bool window : {true, false}) {
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
      auto* mdi = dynamic_cast<CMDIMgr*>(p.Root().GetObject(QStringLiteral("GUI.MDI")));
      auto* math = dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")));
      QVERIFY(mdi && math);
      mdi->m_AddGraph.Set();
      if (window)
        mdi->m_AddGraph.Set();
      auto* both = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
      auto* other = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 3")));
      QVERIFY(both && (other != nullptr) == window);
      CMath* kept = math->AddMath();
      CMath* changed = math->AddMath();
      auto single = [&] { return p.SingleFor(changed); };
      both->List()->RemoveAllViews();
      both->OnAddView(QStringLiteral("Math.F1"));
      both->OnAddView(QStringLiteral("Math.F2"));
      both->m_CursorEnable.SetValue(true);
      QVERIFY(single());
      QCOMPARE(int(both->Plot()->Traces().size()), 2);

      changed->GetFft()->m_Unit.SetValue(QStringLiteral("dBV/RtHz"));
      QVERIFY(single());
      QVERIFY(!both->HasViewSource(QStringLiteral("Math.F2")));
      QVERIFY(both->HasViewSource(QStringLiteral("Math.F1")));
      QCOMPARE(kept->Result(0)->m_VerticalUnit.Value(), QStringLiteral("dBFS"));
      // Every label of a window in the unit of its own trace.
      auto readsIn = [](CGraph* g, const QString& unit) -> QString {
        GraphView* plot = g->Plot();
        GraphViewCursor* cursor = plot->Cursor();
        const auto* y = dynamic_cast<const VerticalScaleDraw*>(plot->Plot()->axisScaleDraw(QwtPlot::yLeft));
        if (!y || y->Unit() != unit)
          return QStringLiteral("axis in ") + (y ? y->Unit() : QString());
        for (int n : {2, 3})
          if (!cursor->Marker(n)->label().text().endsWith(unit))
            return QStringLiteral("cursor reads ") + cursor->Marker(n)->label().text();
        for (const auto& entry : plot->Traces())
          if (entry.second->secondCursor.isVisible() && !entry.second->secondCursor.label().text().endsWith(unit))
            return QStringLiteral("value marker reads ") + entry.second->secondCursor.label().text();
        return QString();
      };
      QCOMPARE(readsIn(both, QStringLiteral("dBFS")), QString());
      if (!window) {
        // Graph 1 shows records: a window is made for it.
        auto* records = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
        QVERIFY(records && !records->HasViewSource(QStringLiteral("Math.F2")));
        other = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 3")));
        QVERIFY(other);
        QCOMPARE(int(other->Plot()->Traces().size()), 1);
      }
      QVERIFY(other->HasViewSource(QStringLiteral("Math.F2")));
      other->m_CursorEnable.SetValue(true);
      QVERIFY(single());
      QCOMPARE(readsIn(other, QStringLiteral("dBV/RtHz")), QString());
      QCOMPARE(readsIn(both, QStringLiteral("dBFS")), QString());
      // A spectrum in dBFS does not join the one in dBV/RtHz.
      QVERIFY(other->Plot()->MixesUnits(QStringLiteral("Math.F1")));
      QVERIFY(!both->Plot()->MixesUnits(QStringLiteral("Math.F1")));

      // Its views gone, a window shows the frame it showed in its units.
      const QwtInterval shown = other->Plot()->Plot()->axisInterval(QwtPlot::xBottom);
      other->List()->RemoveAllViews();
      QVERIFY(other->Plot()->Traces().empty());
      QCOMPARE(other->Plot()->Plot()->axisInterval(QwtPlot::xBottom).maxValue(), shown.maxValue());
      const auto* x = dynamic_cast<const HorizontalScaleDraw*>(other->Plot()->Plot()->axisScaleDraw(QwtPlot::xBottom));
      const auto* y = dynamic_cast<const VerticalScaleDraw*>(other->Plot()->Plot()->axisScaleDraw(QwtPlot::yLeft));
      QVERIFY(x && y);
      QCOMPARE(x->Unit(), QStringLiteral("MHz"));
      QCOMPARE(y->Unit(), QStringLiteral("dBV/RtHz"));
    }
  }

  // A spectrum window re-created by Setup > Open, in a program that runs:
  // its cursors come back as saved, read in MHz and dBFS on the lines and
  // in the properties, before and after the next Single, and when the same
  // file is opened again over the data.
  void CursorsAfterASetupOpen() {
    const double saved[] = {200.0, 1000.0, -110.0, -20.0};
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("spectrum.json"));
    {
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
      CGraph* spectra = nullptr;
      QVERIFY(NodeInItsOwnWindow(p, QStringLiteral("FFT"), &spectra));
      for (int n = 0; n < 4; ++n)
        CursorProperties(spectra)[size_t(n)]->SetValue(saved[n]);
      QCOMPARE(InSpectrumFrame(spectra), QString());
      SetupManagerOf(p.Root())->SaveSetup(&p.Root(), 0, file);
    }
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    DialogWatcher watcher;
    auto open = [&] {
      watcher.m_Files = {QStringList{file}};
      p.Root().PropertyAction(QStringLiteral("SetupManager.Open"))->Set();
    };
    open();
    QCOMPARE(watcher.m_Titles, QStringList{QStringLiteral("Open Json File")});
    auto* spectra = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
    auto* node = dynamic_cast<CMath*>(p.Root().GetObject(QStringLiteral("Math.F1")));
    QVERIFY(spectra && node);
    QVERIFY(spectra->HasViewSource(QStringLiteral("Math.F1")));
    QVERIFY(spectra->Plot()->Cursor()->Enabled());
    for (int round = 0; round < 3; ++round) {
      QCOMPARE(InSpectrumFrame(spectra), QString());
      for (int n = 0; n < 4; ++n)
        QCOMPARE(spectra->Plot()->Cursor()->Value(n), saved[n]);
      if (round == 0)
        QVERIFY(p.SingleFor(node));
      else if (round == 1)
        open();
    }
    QCOMPARE(int(spectra->Plot()->Traces().size()), 1);
  }

  // Cursors dragged in a spectrum window of one or two views, zoomed or
  // not, come back where they were at the next start, with the zoom, before
  // any data and after a Single.
  void SpectrumCursorsAndZoomThroughAStart() {
    for (int views : {1, 2})
      for (bool zoom : {false, true}) {
        const QString round = QStringLiteral("%1 views, zoom %2").arg(views).arg(zoom);
        QTemporaryDir saved;
        double places[4] = {};
        QwtInterval frame[2];
        {
          ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
          QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
          CGraph* spectra = nullptr;
          CMath* node = NodeInItsOwnWindow(p, QStringLiteral("FFT"), &spectra);
          QVERIFY(node);
          if (views == 2) {
            auto* math = dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")));
            math->AddMath()->m_Operator.SetValue(QStringLiteral("FFT"));
            spectra->OnAddView(QStringLiteral("Math.F2"));
            QVERIFY(p.SingleFor(node));
            QCOMPARE(int(spectra->Plot()->Traces().size()), 2);
          }
          if (zoom) {
            spectra->m_HorizontalZoomIn.Set();
            spectra->m_VerticalZoomIn.Set();
          }
          frame[0] = spectra->Plot()->Axes().Interval(QwtPlot::xBottom, 0);
          frame[1] = spectra->Plot()->Axes().Interval(QwtPlot::yLeft, 0);
          const double at[] = {0.37, 0.81, 0.12, 0.66};
          for (int n = 0; n < 4; ++n) {
            const QwtInterval& span = frame[n < 2 ? 0 : 1];
            places[n] = span.minValue() + at[n] * span.width();
            CursorProperties(spectra)[size_t(n)]->SetValue(places[n]);
          }
          QVERIFY(p.CloseKeepingSetup(saved));
        }
        ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE), false, ShippedProgram::StartsWithSetup(saved));
        QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
        auto* spectra = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
        auto* node = dynamic_cast<CMath*>(p.Root().GetObject(QStringLiteral("Math.F1")));
        QVERIFY(spectra && node);
        QCOMPARE(int(spectra->Plot()->Traces().size()), views);
        GraphViewCursor* cursor = spectra->Plot()->Cursor();
        QVERIFY(cursor->Enabled());
        for (int run = 0; run < 2; ++run) {
          const QString where = round + QStringLiteral(", run %1").arg(run);
          QCOMPARE(InSpectrumFrame(spectra), QString());
          for (int n = 0; n < 4; ++n)
            QVERIFY2(
                Near(cursor->Value(n), places[n], places[n]),
                qPrintable(where +
                           QStringLiteral(": cursor %1 at %2, saved %3").arg(n).arg(cursor->Value(n)).arg(places[n])));
          if (zoom)
            for (int axis : {0, 1}) {
              const QwtInterval shown =
                  spectra->Plot()->Axes().Interval(axis == 0 ? QwtPlot::xBottom : QwtPlot::yLeft, 0);
              QVERIFY2(
                  Near(shown.minValue(), frame[axis].minValue(), frame[axis].width()) &&
                      Near(shown.maxValue(), frame[axis].maxValue(), frame[axis].width()),
                  qPrintable(
                      where +
                      QStringLiteral(": axis %1 shows %2..%3").arg(axis).arg(shown.minValue()).arg(shown.maxValue())));
            }
          if (run == 0)
            QVERIFY(p.SingleFor(node));
        }
      }
  }

  // A spectrum window in dBV/RtHz reads in it from the start, before any
  // data: axes, cursor lines and properties.
  void SpectrumUnitsThroughAStart() {
    QTemporaryDir saved;
    QVERIFY(SpectrumWindowKept(saved, QStringLiteral("dBV/RtHz")));
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE), false, ShippedProgram::StartsWithSetup(saved));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    CGraph* spectra = nullptr;
    for (const char* name : {"GUI.MDI.Graph 2", "GUI.MDI.Graph 3"}) {
      auto* window = dynamic_cast<CGraph*>(p.Root().GetObject(QLatin1String(name)));
      if (window && window->HasViewSource(QStringLiteral("Math.F1")))
        spectra = window;
    }
    QVERIFY(spectra);
    const auto* y = dynamic_cast<const VerticalScaleDraw*>(spectra->Plot()->Plot()->axisScaleDraw(QwtPlot::yLeft));
    QVERIFY(y);
    QCOMPARE(y->Unit(), QStringLiteral("dBV/RtHz"));
    // The axis took room for its new labels: none is cut.
    QwtScaleWidget* axis = spectra->Plot()->Plot()->axisWidget(QwtPlot::yLeft);
    QVERIFY(QTest::qWaitForWindowExposed(axis->window()));
    const QFontMetrics metrics(axis->font());
    for (double tick : y->scaleDiv().ticks(QwtScaleDiv::MajorTick)) {
      const QString label = y->label(tick).text();
      QVERIFY2(metrics.horizontalAdvance(label) + y->spacing() + y->tickLength(QwtScaleDiv::MajorTick) <=
                   axis->width(),
               qPrintable(QStringLiteral("%1 in %2 px").arg(label).arg(axis->width())));
    }
    QCOMPARE(spectra->m_CursorVerStart.Unit(), QStringLiteral("dBV/RtHz"));
    QVERIFY2(spectra->Plot()->Cursor()->Marker(2)->label().text().endsWith(QLatin1String("dBV/RtHz")),
             qPrintable(spectra->Plot()->Cursor()->Marker(2)->label().text()));
  }

  // Places a setup holds beyond every frame (edited by hand) are taken
  // into the frame shown, before data and after it: no line off the
  // canvas, no infinite difference.
  void CursorsASetupPutsOutsideTheFrame() {
    QTemporaryDir saved;
    QVERIFY(SpectrumWindowKept(saved, QString()));
    QFile file(saved.filePath(QStringLiteral("DeviceSetup.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const struct {
      const char* name;
      const char* value;
    } edits[] = {{"Cursor hor start", "1e308"}, {"Cursor ver stop", "-1e308"}};
    for (const auto& edit : edits) {
      const QRegularExpression place(QStringLiteral("(\"%1\": )[^,\\n]+").arg(QLatin1String(edit.name)));
      QVERIFY(text.contains(place));
      text.replace(place, QStringLiteral("\\1") + QLatin1String(edit.value));
    }
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) > 0);
    file.close();
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE), false, ShippedProgram::StartsWithSetup(saved));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    auto* spectra = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
    auto* node = dynamic_cast<CMath*>(p.Root().GetObject(QStringLiteral("Math.F1")));
    QVERIFY(spectra && node);
    GraphViewCursor* cursor = spectra->Plot()->Cursor();
    QVERIFY(cursor->Enabled());
    for (int run = 0; run < 2; ++run) {
      QCOMPARE(InSpectrumFrame(spectra), QString());
      for (QLabel* readout : {cursor->DeltaXLabel(), cursor->DeltaYLabel()})
        QVERIFY2(!readout->text().contains(QLatin1String("inf")), qPrintable(readout->text()));
      if (run == 0)
        QVERIFY(p.SingleFor(node));
    }
  }

  // Cursor places held from a setup, in seconds and volts, when the only
  // view of their window becomes a spectrum before any data: they take the
  // spectrum's frame at once, a quarter in from its edges, in its units.
  void CursorsAfterAKindSwitchBeforeData() {
    QTemporaryDir saved;
    {
      ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
      QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
      CGraph* window = nullptr;
      QVERIFY(NodeInItsOwnWindow(p, QStringLiteral("Average"), &window));
      QCOMPARE(window->m_CursorHorStart.Unit(), QStringLiteral("s"));
      QVERIFY(p.CloseKeepingSetup(saved));
    }
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE), false, ShippedProgram::StartsWithSetup(saved));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    auto* window = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
    auto* node = dynamic_cast<CMath*>(p.Root().GetObject(QStringLiteral("Math.F1")));
    QVERIFY(window && node);
    QVERIFY(window->Plot()->Cursor()->Enabled());
    QCOMPARE(window->m_CursorHorStart.Unit(), QStringLiteral("s"));
    node->m_Operator.SetValue(QStringLiteral("FFT"));
    QVERIFY(window->HasViewSource(QStringLiteral("Math.F1")));
    QCOMPARE(InSpectrumFrame(window), QString());
    GraphView* plot = window->Plot();
    const QwtInterval x = plot->Axes().Interval(QwtPlot::xBottom, 0);
    const QwtInterval y = plot->Axes().Interval(QwtPlot::yLeft, 0);
    const double expected[] = {x.minValue() + x.width() / 4, x.maxValue() - x.width() / 4, y.minValue() + y.width() / 4,
                               y.maxValue() - y.width() / 4};
    for (int n = 0; n < 4; ++n)
      QVERIFY(Near(plot->Cursor()->Value(n), expected[n], n < 2 ? x.width() : y.width()));
    QVERIFY(p.SingleFor(node));
    QCOMPARE(InSpectrumFrame(window), QString());
  }

  // The first match in the order 0, 1, 2, 3 is grabbed; a miss leaves the
  // earlier grab as it was.
  void HitTestOrder() {
    const struct {
      double x, y;
      int grabbed; // -1: no match
    } cases[] = {
        {2.0e-8, 0.0, 0},   // both time lines within reach, and none of the levels
        {2.4e-8, 0.5, 1},   // only hor stop
        {2.0e-8, 0.55, 0},  // a time line and a level line: the time line
        {8.0e-8, 0.52, 2},  // both level lines within reach
        {8.0e-8, 0.58, 3},  // only ver stop
        {8.0e-8, -1.0, -1}, // nothing
    };
    for (const auto& c : cases) {
      Fixture f;
      f.Channel(1);
      f.cursor->SetCursorsEnabled(true);
      f.cursor->SetCursorPosition(2.0e-8, 0);
      f.cursor->SetCursorPosition(2.2e-8, 1);
      f.cursor->SetCursorPosition(0.5, 2);
      f.cursor->SetCursorPosition(0.55, 3);
      f.cursor->ClearDrag();
      QCOMPARE(f.cursor->HitTest(c.x, c.y, 3e-9, 0.04), c.grabbed >= 0);
      QCOMPARE(f.cursor->Grabbed(), c.grabbed);
      QCOMPARE(f.cursor->VerticalDragArmed(), c.grabbed == 0 || c.grabbed == 1);
      QCOMPARE(f.cursor->HorizontalDragArmed(), c.grabbed >= 2);
      if (c.grabbed >= 0)
        QCOMPARE(f.Qwt()->canvas()->cursor().shape(), c.grabbed < 2 ? Qt::SplitHCursor : Qt::SplitVCursor);
    }
  }

  // Dragged through the picker: the line follows the mouse, the property
  // follows the line, and the label moves left of the line past the
  // second-to-last major tick (the axis middle when there are fewer than
  // two ticks).
  void DraggingATimeLine() {
    const struct {
      double fraction; // of the bottom axis
      bool oneTick;
      Qt::Alignment label;
    } cases[] = {
        {0.3, false, Qt::AlignRight | Qt::AlignBottom},
        {0.95, false, Qt::AlignLeft | Qt::AlignBottom},
        {0.4, true, Qt::AlignRight | Qt::AlignBottom},
        {0.6, true, Qt::AlignLeft | Qt::AlignBottom},
    };
    for (const auto& c : cases) {
      Fixture f;
      f.Channel(1);
      f.cursor->SetCursorsEnabled(true);
      if (c.oneTick)
        f.plot->Axes().SetScaleDiv(QwtPlot::xBottom, 0, QwtScaleDiv(0.0, 1e-7, {}, {}, {5e-8}));
      const QList<double> ticks = f.plot->Axes().ScaleDiv(QwtPlot::xBottom, 0).ticks(QwtScaleDiv::MajorTick);
      QVERIFY(c.oneTick ? ticks.size() == 1 : ticks.size() >= 2);
      f.Press();
      QVERIFY(f.cursor->HitTest(f.cursor->Value(0), 0, 1e-9, 0.01));
      // A replot settles a pending layout of the plot first.
      f.Qwt()->replot();
      const QwtScaleMap map = f.XMap();
      const int px = int(std::lround(map.p1() + c.fraction * (map.p2() - map.p1())));
      Move(f.cursor->Picker(0), QPoint(px, 20));
      Move(f.cursor->Picker(1), QPoint(px, 20));
      const double x = map.invTransform(px);
      QCOMPARE(f.cursor->Marker(0)->xValue(), x);
      QCOMPARE(f.Property(0), x);
      QCOMPARE(f.cursor->Marker(0)->labelAlignment(), c.label);
      QCOMPARE(f.cursor->Marker(0)->label().text(), f.XLabel(x));
      QCOMPARE(f.cursor->DeltaXLabel()->text(), f.XLabel(f.cursor->Value(1) - x));
      QCOMPARE(f.plot->Trace(f.views[0])->firstCursor.xValue(), x);
      // Released, the next move is not followed.
      f.Release();
      Move(f.cursor->Picker(0), QPoint(px / 2, 20));
      QCOMPARE(f.cursor->Value(0), x);
    }
  }

  // Dragging a level line writes its property and shows DeltaY; the label
  // goes below the line above the reference tick.
  void DraggingALevelLine() {
    Fixture f;
    f.Channel(1);
    f.cursor->SetCursorsEnabled(true);
    f.Press();
    QVERIFY(f.cursor->HitTest(1.0, f.cursor->Value(3), 1e-9, 0.01));
    QCOMPARE(f.cursor->Grabbed(), 3);
    f.Qwt()->replot();
    const QwtScaleMap map = f.YMap();
    const int py = int(map.transform(2.4));
    Move(f.cursor->Picker(3), QPoint(30, py));
    const double y = map.invTransform(py);
    QCOMPARE(f.Property(3), y);
    QCOMPARE(f.cursor->Marker(3)->labelAlignment(), Qt::AlignRight | Qt::AlignBottom);
    QCOMPARE(f.cursor->DeltaYLabel()->text(), f.YLabel(y - f.cursor->Value(2)));
    // A time-line picker does not move a level line.
    Move(f.cursor->Picker(0), QPoint(30, py + 40));
    QCOMPARE(f.cursor->Value(3), y);
  }

  // A spectrum's read-outs: a span of frequencies has no reciprocal to
  // show, and a difference of levels is a ratio in dB.
  void SpectrumReadouts() {
    Fixture f;
    FillSpectrum(f.fft.m_Result, 1024, true);
    f.Add(QStringLiteral("Math.F1"));
    f.cursor->SetCursorsEnabled(true);
    f.cursor->FrequencyLabel()->setText(QStringLiteral("-"));
    f.graph->m_CursorHorStart.SetValue(100.0);
    f.graph->m_CursorHorStop.SetValue(725.0);
    f.graph->m_CursorVerStart.SetValue(-75.0);
    f.graph->m_CursorVerStop.SetValue(-7.5);
    QCOMPARE(f.cursor->DeltaXLabel()->text(), QStringLiteral(" 625 MHz"));
    QCOMPARE(f.cursor->FrequencyLabel()->text(), QStringLiteral("-"));
    QCOMPARE(f.cursor->DeltaYLabel()->text(), QStringLiteral(" 67.5 dB"));
  }

  // The value markers of the time cursors on a spectrum read its level
  // there and sit at it, at any length of the transform, also beside bins
  // of no power (-inf dB, as a simulated record's exact tones leave).
  void SpectrumValueMarkers() {
    for (long n : {1024L, 65536L}) {
      Fixture f;
      CDblResult& r = f.fft.m_Result;
      const long bins = n / 2;
      const double df = 500.0 / bins;
      r.m_NumSamples.SetValue(n, true);
      r.m_NumRecords.SetValue(1, true);
      r.m_HorFirstSample.SetValue(0.0, true);
      r.m_HorPerSample.SetValue(df, true);
      r.m_FrameHorStart.SetValue(0.0, true);
      r.m_FrameHorStop.SetValue(500.0, true);
      r.m_FrameVerStart.SetValue(-120.0, true);
      r.m_FrameVerStop.SetValue(0.0, true);
      r.Values().resize(size_t(n));
      r.Axis().resize(size_t(n));
      const auto level = [df](long i) { return -100.0 + 0.1 * double(i) * df; }; // +1 dB a 10 MHz
      for (long i = 0; i < n; ++i) {
        r.Axis()[size_t(i)] = double(i) * df;
        r.Values()[size_t(i)] = i % 2 ? -std::numeric_limits<double>::infinity() : level(i);
      }
      CView* view = f.Add(QStringLiteral("Math.F1"));
      f.cursor->SetCursorsEnabled(true);
      f.graph->m_CursorHorStart.SetValue(100.0);
      f.graph->m_CursorHorStop.SetValue(400.0);
      TraceRecord* trace = f.plot->Trace(view);
      const double pixel = f.plot->Axes().Interval(QwtPlot::yLeft, 0).width() / f.Qwt()->height();
      struct Expected {
        ViewMarker* marker;
        double at;
        int side; // above the curve for the first cursor, below for the second
      } expected[] = {{&trace->firstCursor, 100.0, 1}, {&trace->secondCursor, 400.0, -1}};
      for (const Expected& e : expected) {
        const QString where = QStringLiteral("%1 points, %2 MHz: ").arg(n).arg(e.at);
        QVERIFY2(e.marker->isVisible(), qPrintable(where + QStringLiteral("hidden")));
        // The level of the bin below or above, the one with power.
        const long below = long(std::floor(e.at / df));
        const double wanted = below % 2 ? level(below + 1) : level(below);
        const QString text = e.marker->label().text().trimmed();
        bool number = false;
        const double read = text.section(QLatin1Char(' '), 0, 0).toDouble(&number);
        QVERIFY2(number && std::fabs(read - wanted) < 0.01, qPrintable(where + QStringLiteral("reads ") + text));
        const double offset = e.marker->yValue() - wanted;
        QVERIFY2(offset * e.side > 0 && std::fabs(offset) < 12 * pixel,
                 qPrintable(where + QStringLiteral("at %1 for %2").arg(e.marker->yValue()).arg(wanted)));
      }
    }
  }

  // The labels of the harmonics are drawn before the cursor lines and their
  // value read-outs: where they meet, the cursor's label is the one seen.
  void CursorLabelsOverHarmonicLabels() {
    Fixture f;
    FillSpectrum(f.fft.m_Result, 1024, true);
    f.fft.GetFft()->m_EnableMarker.SetValue(true);
    f.fft.m_Result.Markers().assign(3, ResultMarker{});
    for (int i = 0; i < 3; ++i)
      f.fft.m_Result.Markers()[size_t(i)] = {100.0 * (i + 1), -60.0, QStringLiteral("HD%1").arg(i + 2), 0x0FFF56, {}};
    CView* view = f.Add(QStringLiteral("Math.F1"));
    f.cursor->SetCursorsEnabled(true);
    f.graph->m_CursorHorStart.SetValue(100.0);
    f.plot->UpdateFftMarkers(view);
    TraceRecord* trace = f.plot->Trace(view);
    QCOMPARE(int(trace->fftMarkers.size()), 3);
    const QwtPlotItemList drawn = f.Qwt()->itemList(); // in the order of drawing
    int lastHarmonic = -1;
    for (const auto& marker : trace->fftMarkers)
      lastHarmonic = std::max(lastHarmonic, int(drawn.indexOf(marker.get())));
    QVERIFY(lastHarmonic >= 0);
    std::vector<const QwtPlotItem*> cursors{&trace->firstCursor, &trace->secondCursor};
    for (int n = 0; n < 4; ++n)
      cursors.push_back(f.cursor->Marker(n));
    for (const QwtPlotItem* cursor : cursors)
      QVERIFY2(drawn.indexOf(const_cast<QwtPlotItem*>(cursor)) > lastHarmonic, "a cursor label drawn under a harmonic's");
  }

  // The window's frame and cursors are in the units of what it shows: a
  // spectrum in hertz and dBFS, a record in seconds and volts.
  void FrameAndCursorUnitsFollowTheAxes() {
    Fixture f;
    FillSpectrum(f.fft.m_Result, 1024, true);
    CView* s = f.Add(QStringLiteral("Math.F1"));
    f.cursor->SetCursorsEnabled(true);
    f.graph->m_CursorHorStop.SetValue(1359.0);
    QCOMPARE(f.graph->m_CursorHorStop.ValueStr(true), QStringLiteral("1.359 GHz"));
    f.graph->m_FrameVerStart.SetValue(-130.0);
    QCOMPARE(f.graph->m_FrameVerStart.ValueStr(true), QStringLiteral("-130 dBFS"));
    QCOMPARE(f.graph->m_FrameHorStop.Unit(), QStringLiteral("MHz"));
    QCOMPARE(f.graph->m_CursorVerStop.Unit(), QStringLiteral("dBFS"));
    f.plot->OnRemoveTrace(s);
    f.graph->RemoveObject(s);
    f.views.clear();
    delete s;
    f.Channel(1);
    QCOMPARE(f.graph->m_FrameHorStop.Unit(), QStringLiteral("s"));
    QCOMPARE(f.graph->m_CursorVerStart.Unit(), QStringLiteral("V"));
  }

  // A time cursor set through the window's property: line, DeltaX,
  // Frequency and value markers follow; the property is not written back.
  void TimeCursorFromTheProperty() {
    const struct {
      double start, stop;
      const char* deltaX;
      const char* frequency;
    } cases[] = {
        {1e-8, 5e-8, " 40 ns", "25 MHz"},
        {5e-6, 1e-6, " -4 \u00b5s", "250 kHz"},
        {3e-8, 3e-8, " 0 s", "-"}, // no difference, no frequency
    };
    for (const auto& c : cases) {
      Fixture f;
      CView* a = f.Channel(1);
      f.cursor->SetCursorsEnabled(true);
      f.graph->m_CursorHorStart.SetValue(c.start);
      f.cursor->FrequencyLabel()->setText(QStringLiteral("-"));
      f.graph->m_CursorHorStop.SetValue(c.stop);
      QCOMPARE(f.cursor->Marker(1)->xValue(), c.stop);
      QCOMPARE(f.cursor->Marker(1)->label().text(), f.XLabel(c.stop));
      QCOMPARE(f.cursor->DeltaXLabel()->text(), QString::fromUtf8(c.deltaX));
      QCOMPARE(f.cursor->FrequencyLabel()->text(), QLatin1String(c.frequency));
      TraceRecord* trace = f.plot->Trace(a);
      // The ramp ends at 1 us: a cursor beyond it hides its value marker.
      const bool inside = c.stop < 1e-6;
      QCOMPARE(trace->secondCursor.isVisible(), inside);
      if (inside) {
        QCOMPARE(trace->secondCursor.xValue(), c.stop);
        QVERIFY(Near(trace->secondCursor.yValue(), c.stop * 1e6 - 5.0 * 6 / f.Qwt()->height(), 1));
        QCOMPARE(trace->secondCursor.label().text(), f.YLabel(c.stop * 1e6));
      }
    }
    // Called directly with another value than the property's: the property
    // keeps its own.
    Fixture f;
    f.Channel(1);
    f.graph->m_CursorHorStop.SetValue(6e-8);
    f.cursor->SetCursorPosition(9e-8, 1);
    QCOMPARE(f.cursor->Value(1), 9e-8);
    QCOMPARE(f.graph->m_CursorHorStop.Value(), 6e-8);
    // An unknown number moves nothing.
    f.cursor->SetCursorPosition(1.0, 4);
    f.cursor->SetCursorPosition(1.0, -1);
    QCOMPARE(f.cursor->Value(1), 9e-8);
  }

  void FrequencyTexts() {
    const struct {
      double hertz;
      const char* text;
    } cases[] = {
        {1000, "1 kHz"},
        {1000.5, "1.001 kHz"},
        {250e3, "250 kHz"},
        {-250e3, "250 kHz"},
        {1234567, "1.235 MHz"},
        {1e9, "1 GHz"},
        {1.0 / 3e-9, "333.333 MHz"},
        {2.5e9, "2.5 GHz"},
        {1e12, "1 THz"},
        {2.5e12, "2.5 THz"},
        {-7.123456e15, "7123.46 THz"},
        {0.25, "250 mHz"},
    };
    for (const auto& c : cases)
      QCOMPARE(CursorFrequencyText(c.hertz), QLatin1String(c.text));
  }

  // Long read-outs are shown whole, each clear of the next column.
  void ReadoutsNotCut() {
    Fixture f;
    f.Channel(1);
    f.graph->m_CursorEnable.SetValue(true);
    f.graph->m_CursorHorStart.SetValue(1e-8);
    f.graph->m_CursorHorStop.SetValue(1e-8 + 1 / 650.994e6);
    f.graph->m_CursorVerStart.SetValue(-0.1);
    f.graph->m_CursorVerStop.SetValue(0.047058);
    QCOMPARE(f.cursor->DeltaYLabel()->text(), f.YLabel(0.147058));
    QVERIFY(f.cursor->FrequencyLabel()->text().contains(QLatin1String("650.99")));
    const QList<QLabel*> labels = f.cursor->Panel()->findChildren<QLabel*>();
    for (QLabel* label : {f.cursor->DeltaXLabel(), f.cursor->DeltaYLabel(), f.cursor->FrequencyLabel()}) {
      const int needed = label->fontMetrics().horizontalAdvance(label->text());
      QVERIFY2(label->width() >= needed, qPrintable(label->text()));
      for (QLabel* other : labels)
        if (other != label && other->y() == label->y())
          QVERIFY2(!other->geometry().intersects(label->geometry()), qPrintable(label->text()));
    }
  }

  // However narrow the plot, the read-outs are shown whole inside the panel
  // and clear of each other: at their places, packed, or a line each; in
  // the program's font of 13 px.
  void ReadoutsFitNarrowPanels() {
    Fixture f;
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    f.cursor->Panel()->setFont(font);
    f.Channel(1);
    f.graph->m_CursorEnable.SetValue(true);
    f.graph->m_CursorHorStart.SetValue(1e-8);
    f.graph->m_CursorHorStop.SetValue(1e-8 + 1 / 650.994e6);
    f.graph->m_CursorVerStart.SetValue(-0.1);
    f.graph->m_CursorVerStop.SetValue(0.047058);
    // The narrowest is the least the plot asks for, well under the packed
    // columns' width.
    const int least = f.plot->minimumSizeHint().width();
    QVERIFY(least > 0 && least < 240);
    for (int width : {700, 330, least}) {
      f.plot->resize(width, 300);
      QFrame* panel = f.cursor->Panel();
      QCOMPARE(panel->width(), width);
      QList<QLabel*> shown;
      for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->isVisibleTo(panel))
          shown << label;
      for (QLabel* readout : {f.cursor->DeltaXLabel(), f.cursor->DeltaYLabel(), f.cursor->FrequencyLabel()})
        QVERIFY2(shown.contains(readout), qPrintable(QString::number(width)));
      for (QLabel* label : shown) {
        QTextDocument plain;
        plain.setHtml(label->text());
        const QString text = Qt::mightBeRichText(label->text()) ? plain.toPlainText() : label->text();
        const QString where = QStringLiteral("%1 at %2 px").arg(text).arg(width);
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(text), qPrintable(where));
        QVERIFY2(label->height() >= label->fontMetrics().height(), qPrintable(where));
        QVERIFY2(panel->rect().contains(label->geometry()), qPrintable(where));
        for (QLabel* other : shown)
          QVERIFY2(other == label || !other->geometry().intersects(label->geometry()), qPrintable(where));
      }
    }
  }

  // Independent axes: the level lines stay on the base scale, their labels
  // and DeltaY read on the active curve's axis, and the curves' markers sit
  // on their own axes.
  void IndependentAxes() {
    Fixture f(true);
    CView* a = f.Channel(1, QStringLiteral("#ffff00"));
    CView* b = f.Channel(2, QStringLiteral("#ff0080"));
    QCOMPARE(f.plot->SelectedView(), b);
    // b's axis spans 2 V where the base scale spans 5 V.
    b->m_FrameVerStart.SetValue(-1.0);
    b->m_FrameVerStop.SetValue(1.0);
    f.plot->UpdateAxes();
    const QwtInterval base = f.plot->Axes().Interval(QwtPlot::yLeft, 0);
    QCOMPARE(base.width(), 5.0);
    QCOMPARE(f.plot->Axes().Interval(QwtPlot::yLeft, f.plot->Trace(b)->axisIndex).width(), 2.0);
    f.cursor->SetCursorsEnabled(true);
    f.cursor->SetCursorPosition(-1.25, 2);
    f.cursor->SetCursorPosition(1.25, 3);
    QVERIFY(Near(f.cursor->ChosenValue(3), 0.5, 1));
    QCOMPARE(f.cursor->DeltaYLabel()->text(), f.YLabel(f.cursor->ChosenValue(3) - f.cursor->ChosenValue(2)));
    QCOMPARE(f.cursor->DeltaYLabel()->text(), QStringLiteral(" 1 V"));
    f.cursor->SetShowValues(true);
    QCOMPARE(f.cursor->Marker(3)->label().text(), f.YLabel(f.cursor->ChosenValue(3)));
    for (CView* v : {a, b}) {
      TraceRecord* trace = f.plot->Trace(v);
      for (const ViewMarker* m : {&trace->label, &trace->position, &trace->firstCursor, &trace->secondCursor})
        QCOMPARE(m->YIndex(), trace->axisIndex);
    }
    // A click comes in the units of the axis on screen, b's.
    QVERIFY(f.cursor->HitTest(1.0, 0.49, 1e-12, 0.02));
    QCOMPARE(f.cursor->Grabbed(), 3);
    QVERIFY(!f.cursor->HitTest(1.0, 1.2, 1e-12, 0.02));
    // Choosing the other curve moves no line on the screen.
    const double screen = f.cursor->ScreenPosition(3);
    f.plot->OnChannelSelect(a);
    QCOMPARE(f.cursor->ScreenPosition(3), screen);
    QVERIFY(Near(f.cursor->ChosenValue(3), 1.25, 1));
  }

  // After the axes change the lines keep their screen positions and the
  // properties take the new values.
  void AxisChangeKeepsScreenPositions() {
    Fixture f;
    const double values[] = {2.5e-8, 7.5e-8, -1.25, 0.5};
    f.ChannelWithCursorsAt(values);
    f.Qwt()->replot();
    double screen[4];
    for (int n = 0; n < 4; ++n) {
      QVERIFY(std::fabs((n < 2 ? f.XMap() : f.YMap()).transform(values[n]) - f.cursor->ScreenPosition(n)) < 1e-6);
      screen[n] = f.cursor->ScreenPosition(n);
    }
    f.plot->RecomputeAxes({0.0}, {2e-7}, {-5.0}, {5.0}, true, true, false);
    f.cursor->RestoreFromScreenPositions();
    for (int n = 0; n < 4; ++n) {
      const QwtScaleMap map = n < 2 ? f.XMap() : f.YMap();
      QVERIFY(std::fabs(map.transform(f.cursor->Value(n)) - screen[n]) < 1e-6);
      QVERIFY(std::fabs(f.cursor->ScreenPosition(n) - screen[n]) < 1e-6);
      // Twice the range: about twice the value (the canvas narrows as the
      // left labels widen).
      QVERIFY(std::fabs(f.cursor->Value(n) / values[n] - 2) < 0.25);
      QCOMPARE(f.Property(n), f.cursor->Value(n));
    }
    QCOMPARE(f.cursor->Marker(0)->xValue(), f.cursor->Value(0));
    QCOMPARE(f.cursor->Marker(3)->yValue(), f.cursor->Value(3));
  }

  // A canvas laid out anew under axes that stay (a resize of the window)
  // leaves the lines on their values: a later step that takes the lines
  // from the screen (the values shown again) moves none of them.
  void ResizeKeepsValues() {
    Fixture f;
    const double values[] = {2.5e-8, 7.5e-8, -1.25, 0.5};
    f.ChannelWithCursorsAt(values);
    f.graph->resize(f.graph->width() - 150, f.graph->height() - 80);
    QApplication::processEvents();
    f.graph->m_CursorValue.SetValue(false);
    f.graph->m_CursorValue.SetValue(true);
    for (int n = 0; n < 4; ++n) {
      QCOMPARE(f.cursor->Value(n), values[n]);
      QCOMPARE(f.Property(n), values[n]);
    }
  }

  // Values off empties every label and moves nothing; on brings them back.
  void ShowValuesOff() {
    Fixture f;
    CView* a = f.Channel(1);
    f.cursor->SetCursorsEnabled(true);
    TraceRecord* trace = f.plot->Trace(a);
    QVERIFY(!trace->firstCursor.label().text().isEmpty());
    QPointF before[4];
    for (int n = 0; n < 4; ++n)
      before[n] = f.cursor->Marker(n)->value();
    const QPointF valueMarker = trace->firstCursor.value();
    f.graph->m_CursorValue.SetValue(false);
    QVERIFY(!f.cursor->ShowValues());
    for (int n = 0; n < 4; ++n) {
      QVERIFY(f.cursor->Marker(n)->label().text().isEmpty());
      QCOMPARE(f.cursor->Marker(n)->value(), before[n]);
    }
    QVERIFY(trace->firstCursor.label().text().isEmpty() && trace->secondCursor.label().text().isEmpty());
    QCOMPARE(trace->firstCursor.value(), valueMarker);
    f.graph->m_CursorHorStart.SetValue(4e-8);
    QVERIFY(f.cursor->Marker(0)->label().text().isEmpty());
    QVERIFY(trace->firstCursor.label().text().isEmpty());
    f.graph->m_CursorValue.SetValue(true);
    QCOMPARE(f.cursor->Marker(0)->label().text(), f.XLabel(4e-8));
    QCOMPARE(trace->firstCursor.label().text(), f.YLabel(0.04));
    QCOMPARE(trace->firstCursor.label().backgroundBrush().color(), QColor(QStringLiteral("#ffff00")));
  }

  // While the cursors are off nothing is written to their properties: a
  // shift, a resize or a channel selection leaves the stored setup as it was.
  void OffCursorsWriteNothing() {
    Fixture f;
    CView* a = f.Channel(1);
    QVERIFY(QTest::qWaitForWindowExposed(f.graph));
    QVERIFY(!f.cursor->Enabled());
    const double stored[] = {3e-8, 6e-8, -0.5, 0.75};
    SPropertyDbl* p[] = {&f.graph->m_CursorHorStart, &f.graph->m_CursorHorStop, &f.graph->m_CursorVerStart,
                         &f.graph->m_CursorVerStop};
    for (int n = 0; n < 4; ++n)
      p[n]->SetValue(stored[n]);
    f.plot->OnHorizontalPos(10);
    f.plot->OnVerticalPos(-7);
    f.graph->resize(f.graph->width() - 120, f.graph->height() - 80);
    QCoreApplication::processEvents();
    f.plot->OnChannelSelect(a);
    f.graph->m_CursorValue.SetValue(false);
    f.graph->m_CursorValue.SetValue(true);
    for (int n = 0; n < 4; ++n)
      QCOMPARE(f.Property(n), stored[n]);
  }

  // The edge markers of the ramp y = x * 1e6 V (0 to 1 us) for several
  // visible areas.
  void EdgeMarkersStayVisible() {
    const struct {
      double x0, x1, y0, y1;
      double levelBefore, startBefore;
      double level, start;
      Qt::Alignment align;
    } cases[] = {
        {0, 1e-7, -2.5, 2.5, 0, 0, 0, 0, Qt::AlignRight | Qt::AlignTop},             // from the first sample
        {5.005e-7, 6e-7, -2.5, 2.5, 0, 0, 0.5, 5e-7, Qt::AlignRight | Qt::AlignTop}, // sample at the left edge
        {0, 1e-7, 1, 2, 0.5, -1e-7, 1, 0, Qt::AlignRight | Qt::AlignTop},            // below: lifted only
        {0, 1e-7, -2, -1, 0.5, 2e-7, -1, 1e-7, Qt::AlignRight | Qt::AlignBottom},    // above: lowered
        {0, 1e-7, -2.5, -1, -2, 0, -1, 0, Qt::AlignRight | Qt::AlignTop},            // first sample above
    };
    for (const auto& c : cases) {
      Fixture f;
      CView* a = f.Channel(1);
      TraceRecord* trace = f.plot->Trace(a);
      f.plot->RecomputeAxes({c.x0}, {c.x1}, {c.y0}, {c.y1}, true, true, false);
      trace->label.setYValue(c.levelBefore);
      trace->position.setXValue(c.startBefore);
      f.cursor->UpdateEdgeMarkers();
      QCOMPARE(trace->label.xValue(), c.x0);
      QVERIFY(Near(trace->label.yValue(), c.level, 1));
      QCOMPARE(trace->label.labelAlignment(), c.align);
      QCOMPARE(trace->position.yValue(), c.y0);
      QVERIFY(Near(trace->position.xValue(), c.start, 1e-6));
    }
  }

  // Records long enough to be decimated, and a window refined after a zoom:
  // the markers sit on the sample at the left edge, whatever curve point
  // happens to carry the same index.
  void EdgeMarkersOnDecimatedRecords_data() {
    QTest::addColumn<long>("samples");
    QTest::addColumn<long>("edge");
    QTest::addColumn<bool>("refined");
    QTest::newRow("whole record") << 1000000L << 123457L << false;
    QTest::newRow("step 2") << 1000001L << 123457L << false;
    QTest::newRow("step 3") << 2500000L << 123457L << false;
    QTest::newRow("step 3, past the decimated count") << 2500000L << 1234567L << false;
    QTest::newRow("refined window") << 4000000L << 3000123L << true;
  }
  void EdgeMarkersOnDecimatedRecords() {
    QFETCH(long, samples);
    QFETCH(long, edge);
    QFETCH(bool, refined);
    Fixture f;
    FillRamp(f.ChannelResult(0), samples, 0.0, 1e-9, true);
    CView* a = f.Channel(1);
    TraceRecord* trace = f.plot->Trace(a);
    const double x0 = (double(edge) + 0.5) * 1e-9;
    const double x1 = x0 + 1e-6;
    if (refined)
      QVERIFY(f.plot->RefineVisibleWindow(a, x0, x1, false));
    f.plot->RecomputeAxes({x0}, {x1}, {-2.5}, {2.5}, true, true, false);
    trace->label.setYValue(0);
    f.cursor->UpdateEdgeMarkers();
    QCOMPARE(trace->label.yValue(), double(edge % 1000) * 1e-3);
    QVERIFY(Near(trace->position.xValue(), double(edge) * 1e-9, 1e-3));
  }

  // Two views whose curves start at the same level (channels A and B of a
  // run): both name labels stay readable on screen, the first at the left
  // edge, the other beside it at the same level. Labels at different
  // levels stay at the edge.
  void ViewLabelsDoNotCoverEachOther() {
    Fixture f;
    CView* a = f.Channel(1, QStringLiteral("#ffff00"));
    CView* b = f.Channel(2, QStringLiteral("#ff0080"));
    QVERIFY(QTest::qWaitForWindowExposed(f.graph));
    f.plot->RefreshMarkersAndCursor(false);
    TraceRecord* first = f.plot->Trace(std::min(a, b));
    TraceRecord* second = f.plot->Trace(std::max(a, b));
    const double edge = f.plot->Axes().Interval(QwtPlot::xBottom, 0).minValue();
    QCOMPARE(first->label.xValue(), edge);
    QCOMPARE(second->label.yValue(), first->label.yValue());
    QVERIFY(second->label.xValue() > edge);
    // Solid label boxes of both colours near the left edge at their level.
    const QImage canvas = f.Qwt()->canvas()->grab().toImage();
    const int level = int(f.YMap().transform(first->label.yValue()));
    auto solid = [&](const QColor& colour) {
      int count = 0;
      for (int y = std::max(0, level - 30); y < std::min(canvas.height(), level + 30); ++y)
        for (int x = 0; x < std::min(canvas.width(), 160); ++x)
          count += canvas.pixelColor(x, y) == colour;
      return count;
    };
    QVERIFY2(solid(QColor(QStringLiteral("#ffff00"))) > 150, "the first label is covered");
    QVERIFY2(solid(QColor(QStringLiteral("#ff0080"))) > 150, "the second label is covered");

    // Far apart, each keeps the edge.
    FillRamp(f.ChannelResult(1), 1000, 0.0, 1e-9, true);
    for (auto& code : f.ChannelResult(1).Samples())
      code = int16_t(code + 1500);
    f.plot->UpdateViewCurve(b, false, false);
    f.plot->RefreshMarkersAndCursor(false);
    QCOMPARE(f.plot->Trace(a)->label.xValue(), edge);
    QCOMPARE(f.plot->Trace(b)->label.xValue(), edge);
  }
};

QTEST_MAIN(GraphCursorTest)
#include "graph_cursor_test.moc"

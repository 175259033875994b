// Graph 1 of the program as main starts it with the shipped hierarchy:
// one Single puts the simulated channels' ramps on screen, and closing
// while running ends promptly.
#include <HangBound.h>
#include <ShippedProgram.h>

#include <graphs/CGraph.h>
#include <graphs/CView.h>
#include <graphs/GraphView.h>
#include <graphs/PlotTicks.h>
#include <graphs/ScaleDraws.h>

#include <QElapsedTimer>
#include <QtTest>
#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <cmath>

namespace {

struct Program : ShippedProgram {
  Program() : ShippedProgram(QStringLiteral(ONDREL_HIERARCHY_FILE)) {
    // The simulated driver logs at every record and the log panel repaints
    // at each poll that finds one: under the sanitizers that takes about
    // half the GUI thread these bounds count on. Collapsed, it polls not.
    QCOMPARE(Root().GetProperty(QStringLiteral("GUI.Log.Height"))->SetValue(0), 0);
  }
};

QList<double> Expected(const QwtScaleDiv& div, bool vertical, bool fixed) {
  QList<double> ticks;
  PlotTicks::BuildMajorTicks(ticks, vertical, div.lowerBound(), div.upperBound(), fixed);
  return ticks;
}

} // namespace

class GraphSingleTest : public QObject {
  Q_OBJECT
private slots:
  void SinglePlotsBothChannels() {
    Program p;
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    QVERIFY(graph);
    p.m_Acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());

    GraphView* plot = graph->Plot();
    const struct {
      const char* view;
      const char* source;
      const char* colour;
    } views[] = {{"View1", "Acquisition.Digitizer1.A", "#ffff00"}, {"View2", "Acquisition.Digitizer1.B", "#ff0080"}};
    for (const auto& v : views) {
      auto* view = dynamic_cast<CView*>(graph->Object(QLatin1String(v.view)));
      QVERIFY2(view, v.view);
      QCOMPARE(view->m_SourcePath.Value(), QLatin1String(v.source));
      QCOMPARE(view->m_Color.Value().toLower(), QLatin1String(v.colour));
      QVERIFY(QTest::qWaitFor([&] { return plot->Trace(view) && plot->Trace(view)->curve.dataSize() == 1008; }, ShippedProgram::kProgramWaitMs));
    }
    QCOMPARE(int(plot->Traces().size()), 2);

    // The axes span the graph's time frame with the ticks chosen for it.
    const bool fixed = plot->FixedScaleDivision();
    const QwtScaleDiv bottom = plot->Plot()->axisScaleDiv(QwtPlot::xBottom);
    const QwtScaleDiv left = plot->Plot()->axisScaleDiv(QwtPlot::yLeft);
    const PlotFrame& frame = plot->TimeFrame();
    QCOMPARE(bottom.lowerBound(), frame.xLow);
    QCOMPARE(bottom.upperBound(), frame.xHigh);
    QCOMPARE(left.lowerBound(), frame.yLow);
    QCOMPARE(left.upperBound(), frame.yHigh);
    QVERIFY(frame.xHigh > frame.xLow && frame.yHigh > frame.yLow);
    QCOMPARE(bottom.ticks(QwtScaleDiv::MajorTick), Expected(bottom, false, fixed));
    QCOMPARE(left.ticks(QwtScaleDiv::MajorTick), Expected(left, true, fixed));
    QVERIFY(bottom.ticks(QwtScaleDiv::MajorTick).size() > 2);
    QVERIFY(left.ticks(QwtScaleDiv::MajorTick).size() > 2);
  }

  // The first record of a Single frames a graph whose frame the user left
  // alone, as the first records of a Run do: the ramps fill the canvas.
  void SingleFramesAsRunDoes() {
    PlotFrame framed[2];
    for (int run = 0; run < 2; ++run) {
      Program p;
      p.Root().show();
      QVERIFY(QTest::qWaitForWindowExposed(&p.Root()));
      auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
      QVERIFY(graph);
      GraphView* plot = graph->Plot();
      int updates = 0;
      connect(p.m_Acq, &CAcquisition::SigResultUpdated, this, [&](ISBag*) { ++updates; });
      auto* result = dynamic_cast<ISBag*>(p.Root().GetObject(QStringLiteral("Acquisition.Digitizer1.A.Result")));
      QVERIFY(result);
      if (run == 0) {
        p.m_Acq->m_Single.Set();
        QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, ShippedProgram::kProgramWaitMs));
        QVERIFY(p.RestsStopped());
      } else {
        p.m_Acq->m_Start.Set();
        QVERIFY(QTest::qWaitFor([&] { return updates >= 6; }, ondreltest::kHungMs));
        p.m_Acq->m_Stop.Set();
        QVERIFY(p.RestsStopped());
      }
      QVERIFY(QTest::qWaitFor([&] { return updates >= 2; }, ShippedProgram::kProgramWaitMs));
      QCoreApplication::processEvents();
      framed[run] = plot->TimeFrame();
      // The record's own frame, not the graph's default one.
      QCOMPARE(framed[run].xHigh, result->GetProperty(QStringLiteral("Frame hor stop"))->ValueDbl());
      QCOMPARE(framed[run].yHigh, result->GetProperty(QStringLiteral("Frame ver stop"))->ValueDbl());
      QCOMPARE(plot->Plot()->axisInterval(QwtPlot::xBottom).maxValue(), framed[run].xHigh);
    }
    QCOMPARE(framed[0].xLow, framed[1].xLow);
    QCOMPARE(framed[0].yLow, framed[1].yLow);
  }

  // Graph 1 in its tab after a Single (0 to 403.2 ns): the window stays
  // inside its page and the end labels of both axes inside the window, so
  // none is cut ("403.2 ns" at the right); zoomed, an end label never runs
  // into its neighbour's ("270 ns275.493 ns").
  void EndLabelsWholeAndApart() {
    Program p;
    p.Root().show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.Root()));
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    QVERIFY(graph);
    GraphView* plot = graph->Plot();
    p.Root().Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Graph 1"));
    QVERIFY(QTest::qWaitFor([&] { return graph->isVisible(); }, ondreltest::kHungMs));
    p.m_Acq->m_Single.Set();
    QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, ShippedProgram::kProgramWaitMs));
    QVERIFY(p.RestsStopped());
    QVERIFY(QTest::qWaitFor([&] { return std::fabs(plot->TimeFrame().xHigh - 4.032e-7) < 1e-12; },
                            ShippedProgram::kProgramWaitMs));
    QCoreApplication::processEvents();
    auto global = [](const QWidget* w, const QRect& r) { return r.translated(w->mapToGlobal(QPoint(0, 0))); };
    const QRect page = global(graph->parentWidget(), graph->parentWidget()->rect());
    QVERIFY2(page.contains(global(graph, graph->rect())), "the graph reaches past its page");
    QwtPlot* q = plot->Plot();
    for (int axis : {QwtPlot::xBottom, QwtPlot::yLeft}) {
      const QwtScaleWidget* widget = q->axisWidget(axis);
      const QwtScaleDraw* draw = widget->scaleDraw();
      const QwtScaleDiv& div = draw->scaleDiv();
      for (double end : {div.lowerBound(), div.upperBound()}) {
        const QRect label = global(widget, draw->boundingLabelRect(widget->font(), end));
        QVERIFY2(page.contains(label) && global(plot, plot->rect()).contains(label),
                 qPrintable(draw->label(end).text()));
      }
    }
    // The saved snapshot is the whole window: the last tick label is in it.
    const QImage snapshot = graph->Snapshot();
    QCOMPARE(snapshot.size(), graph->size() * snapshot.devicePixelRatio());
    const QwtScaleWidget* timeAxis = q->axisWidget(QwtPlot::xBottom);
    const QRect last = timeAxis->scaleDraw()
                           ->boundingLabelRect(timeAxis->font(), timeAxis->scaleDraw()->scaleDiv().upperBound())
                           .translated(timeAxis->mapTo(graph, QPoint(0, 0)));
    QVERIFY(QRect(QPoint(0, 0), graph->size()).contains(last));
    const struct {
      double low, high;
    } zooms[] = {{2e-7, 2.75493e-7}, {2.6e-7, 2.75493e-7}, {1.0001e-7, 3e-7}, {0, 2.0004e-7}};
    for (const auto& z : zooms) {
      plot->RecomputeAxes({z.low}, {z.high}, {}, {}, true, false, false);
      q->replot();
      QCoreApplication::processEvents();
      const QwtScaleWidget* widget = q->axisWidget(QwtPlot::xBottom);
      const auto* draw = dynamic_cast<const HorizontalScaleDraw*>(widget->scaleDraw());
      QVERIFY(draw);
      const QList<double> ticks = draw->scaleDiv().ticks(QwtScaleDiv::MajorTick);
      QVERIFY(ticks.size() >= 3);
      QVERIFY(draw->LabelShown(widget->font(), z.low) && draw->LabelShown(widget->font(), z.high));
      int shown = 0;
      for (double t : ticks) {
        if (!draw->LabelShown(widget->font(), t))
          continue;
        ++shown;
        const QRect label = draw->boundingLabelRect(widget->font(), t);
        for (double end : {z.low, z.high})
          if (t != end)
            QVERIFY2(!label.intersects(draw->boundingLabelRect(widget->font(), end)),
                     qPrintable(draw->label(t).text() + draw->label(end).text()));
      }
      QVERIFY(shown >= 3);
    }
  }

  // The program torn down while Graph 1 follows a Run: the acquisition
  // thread is stopped and joined within 5 s.
  void ClosingDuringRunEndsPromptly() {
    Program p;
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    QVERIFY(graph);
    int updates = 0;
    connect(p.m_Acq, &CAcquisition::SigResultUpdated, this, [&](ISBag*) { ++updates; });
    p.m_Acq->m_Start.Set();
    QVERIFY(QTest::qWaitFor([&] { return updates >= 12 && graph->Plot()->Traces().size() == 2; }, ondreltest::kHungMs));
    QVERIFY(p.m_Acq->State() != AcqStopped);
    QElapsedTimer closing;
    closing.start();
    p.m_App->Root().close();
    p.m_App.reset();
    QVERIFY2(closing.elapsed() < ShippedProgram::kProgramWaitMs, qPrintable(QString::number(closing.elapsed())));
  }
};

QTEST_MAIN(GraphSingleTest)
#include "graph_single_test.moc"

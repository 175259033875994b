// Graph 1 of the program as main starts it with the shipped hierarchy:
// one Single puts the simulated channels' ramps on screen, and closing
// while running ends promptly.
#include <ShippedProgram.h>

#include <graphs/CGraph.h>
#include <graphs/CView.h>
#include <graphs/GraphView.h>
#include <graphs/PlotTicks.h>

#include <QElapsedTimer>
#include <QtTest>
#include <qwt_plot.h>
#include <qwt_scale_div.h>

#include <cmath>

namespace {

struct Program : ShippedProgram {
  Program() : ShippedProgram(QStringLiteral(ONDREL_HIERARCHY_FILE)) {}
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
    QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, 2000));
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
      QVERIFY(QTest::qWaitFor([&] { return plot->Trace(view) && plot->Trace(view)->curve.dataSize() == 1008; }, 2000));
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
        QVERIFY(QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, 2000));
        QVERIFY(p.RestsStopped());
      } else {
        p.m_Acq->m_Start.Set();
        QVERIFY(QTest::qWaitFor([&] { return updates >= 6; }, 10000));
        p.m_Acq->m_Stop.Set();
        QVERIFY(p.RestsStopped());
      }
      QVERIFY(QTest::qWaitFor([&] { return updates >= 2; }, 2000));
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

  // The program torn down while Graph 1 follows a Run: the acquisition
  // thread is stopped and joined within 5 s.
  void ClosingDuringRunEndsPromptly() {
    Program p;
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    QVERIFY(graph);
    int updates = 0;
    connect(p.m_Acq, &CAcquisition::SigResultUpdated, this, [&](ISBag*) { ++updates; });
    p.m_Acq->m_Start.Set();
    QVERIFY(QTest::qWaitFor([&] { return updates >= 12 && graph->Plot()->Traces().size() == 2; }, 10000));
    QVERIFY(p.m_Acq->State() != AcqStopped);
    QElapsedTimer closing;
    closing.start();
    p.m_App->Root().close();
    p.m_App.reset();
    QVERIFY2(closing.elapsed() < 5000, qPrintable(QString::number(closing.elapsed())));
  }
};

QTEST_MAIN(GraphSingleTest)
#include "graph_single_test.moc"

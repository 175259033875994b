// The plot widget: its five threads, a replot through both workers that
// draws once per batch, resets while batches run, suspending and resuming,
// the frame-rate label.
#include "plot_test_support.h"

#include <MonitorTestSupport.h>

#include <plot/PlotGlobals.h>
#include <plots/QtVarnLodWeeder.h>
#include <plots/QtVarnLodWorker.h>
#include <plots/QtVarnPlot.h>
#include <plots/QtVarnPlotCurve.h>

#include <plots/QtVarnPlotZoomer.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

struct Items {
  QTemporaryDir dir;
  std::vector<std::unique_ptr<QtVarnPlotItem>> items;
  std::vector<std::vector<short>> samples;
  explicit Items(int n) {
    for (int i = 0; i < n; ++i) {
      samples.emplace_back(5000);
      for (size_t k = 0; k < samples.back().size(); ++k)
        samples.back()[k] = short((int(k) * (i + 1)) % 300 - 150);
      const QString path = dir.filePath(QStringLiteral("i%1.bin").arg(i));
      plottest::WriteFile(path, plottest::Bytes(samples.back()));
      items.push_back(plottest::MakeItem({path}));
      QtVarnPlotItem& item = *items.back();
      item.advanceDataSlot();
      item.setSlotDataPointer(samples.back().data());
      item.setSlotSampleCount(qint64(samples.back().size()));
      item.computeSlotStatistics<short>(samples.back().data());
      item.publishDataSlot();
    }
  }
  // Curves as the plot update makes and binds them.
  void onto(QtVarnPlot& plot) {
    for (auto& item : items) {
      plot.addCurve(item.get());
      plot.curves().last()->setPlotItem(item.get());
    }
  }
};

void DrainPacing() {
  SsbSnapshotProcessed.acquire(SsbSnapshotProcessed.available());
  RemoteMemProcessed.acquire(RemoteMemProcessed.available());
}

} // namespace

class PlotCoreTest : public QObject {
  Q_OBJECT
private slots:
  void cleanup() { DrainPacing(); }

  void threadsAndDefaults() {
    QtVarnPlot a(QStringLiteral("Signal"), nullptr), b(QStringLiteral("DSP"), nullptr);
    const QStringList names = {"m_LodWeederThread", "LodWorkerThread 0", "LodWorkerThread 1", "ProfilerThread 0",
                               "ProfilerThread 1"};
    QCOMPARE(a.threadNames(), names);
    QCOMPARE(b.threadNames(), names);
    QVERIFY(a.weederThread() != b.weederThread());
    QCOMPARE(a.objectName(), QStringLiteral("Signal Plot"));
    QCOMPARE(a.plotSettings().LegendPosition, 2);
    QtVarnPlotSettings s;
    s.LineWidth = 3;
    a.setSettings(s);
    QCOMPARE(a.plotSettings().LineWidth, 3);
    QCOMPARE(a.fpsText(), QStringLiteral("<b>FPS</b>"));
  }

  // The weeder and the workers signal each other across their threads: no
  // worker goes while the weeder's thread may still post to it.
  void closingEndsEveryThreadBeforeAWorkerGoes() {
    Items items(2);
    auto* plot = new QtVarnPlot(QStringLiteral("Signal"), nullptr);
    items.onto(*plot);
    plot->doReplot();
    QThread* weeder = plot->weederThread();
    QVector<bool> weederRunning;
    for (QtVarnLodWorker* w : plot->lodWorkers())
      QObject::connect(w, &QObject::destroyed, [&weederRunning, weeder] { weederRunning.append(weeder->isRunning()); });
    delete plot;
    QCOMPARE(weederRunning, QVector<bool>(2, false));
  }

  // The curves' colours follow the counter and start over after the list.
  void curveColours() {
    Items items(1); // the items outlive the plot, as the model's do
    QtVarnPlot plot(QStringLiteral("Signal"), nullptr);
    const int n = CurveColourList().size();
    for (int i = 0; i <= n; ++i)
      plot.addCurve(items.items[0].get());
    QCOMPARE(plot.curves().at(0)->pen().color(), QColor(QStringLiteral("Red")));
    QCOMPARE(plot.curves().at(1)->pen().color(), QColor(QStringLiteral("Lime")));
    QCOMPARE(plot.curves().at(n)->pen().color(), plot.curves().at(0)->pen().color());
    QCOMPARE(plot.curveCounter(), quint32(n + 1));
  }

  // One batch through both workers, drawn once; nothing stale draws at
  // once; the pacing is released once per batch.
  void replotThroughTheWorkers() {
    Items items(3);
    QtVarnPlot plot(QStringLiteral("Signal"), nullptr);
    plot.resize(600, 400);
    plot.replot(); // no curves: at once
    QVERIFY(plot.lodDataCurrent());
    items.onto(plot);
    plot.replot();
    QVERIFY(!plot.lodDataCurrent());
    QTRY_VERIFY_WITH_TIMEOUT(plot.lodDataCurrent(), zyntest::kHungMs);
    for (const QtVarnCurveRef& c : plot.curves()) {
      QVERIFY(c->isLodValid());
      QVERIFY(c->dataSize() > 0);
    }
    QCOMPARE(SsbSnapshotProcessed.available(), 2);
    QCOMPARE(RemoteMemProcessed.available(), 1);
    plot.replot(); // the same view: every curve valid
    QVERIFY(plot.lodDataCurrent());
    QCOMPARE(RemoteMemProcessed.available(), 1);

    // The result of a batch that a newer replot overtook arrives first: it
    // neither counts the plot current nor publishes lists being rebuilt.
    const quint64 overtaken = plot.newReplotWorkID();
    plot.setAxisAutoScale(QwtPlot::xBottom, false);
    plot.setAxisScale(QwtPlot::xBottom, 100, 2000);
    plot.replot();
    QVERIFY(!plot.lodDataCurrent());
    plot.onLodDataUpdated(quint32(plot.curves().size()), overtaken, quint32(plot.curves().size()));
    QVERIFY(!plot.lodDataCurrent());
    QTRY_VERIFY_WITH_TIMEOUT(plot.lodDataCurrent(), zyntest::kHungMs);
    for (const QtVarnCurveRef& c : plot.curves())
      QVERIFY(c->isLodValid());
  }

  // Resets while batches are queued and running leave no curve and the
  // base zoom; nothing deleted is touched (ASan, TSan).
  void resetWhileBatchesRun() {
    Items items(3);
    QtVarnPlot plot(QStringLiteral("Signal"), nullptr);
    plot.resize(600, 400);
    QSignalSpy counts(&plot, &QtVarnPlot::PlottedCurvesCount);
    for (int round = 0; round < 50; ++round) {
      items.onto(plot);
      plot.setAxisScale(QwtPlot::xBottom, round, 4000 + round);
      plot.replot();
      if (round % 3 == 0)
        QCoreApplication::processEvents();
      plot.ResetPlot();
      QVERIFY(plot.curves().isEmpty());
      QCOMPARE(plot.curveCounter(), quint32(0));
    }
    QCOMPARE(counts.count(), 50);
    QCOMPARE(counts.last().at(0).toUInt(), 0u);
    QCOMPARE(plot.zoomer()->zoomBase(), QRectF(0, 0, 1000, 1000));
  }

  // Rebinds (as new item data arrive), replots and resets while both
  // workers and the weeder run, 1000 rounds: nothing deleted is touched,
  // every wait returns.
  void rebindWhileWorkersRun() {
    Items items(4);
    QtVarnPlot plot(QStringLiteral("Signal"), nullptr);
    plot.resize(600, 400);
    for (int round = 0; round < 1000; ++round) {
      if (plot.curves().isEmpty())
        items.onto(plot);
      plot.setAxisScale(QwtPlot::xBottom, round % 100, 3000 + round % 1000);
      plot.replot();
      const QVector<QtVarnCurveRef> curves = plot.curves();
      plot.rebindCurve(curves.at(round % curves.size()), items.items[size_t((round + 1) % 4)].get());
      if (round % 5 == 0)
        QCoreApplication::processEvents();
      if (round % 50 == 49)
        plot.ResetPlot();
    }
    if (plot.curves().isEmpty())
      items.onto(plot);
    plot.setAxisScale(QwtPlot::xBottom, 0, 5000);
    plot.replot();
    QTRY_VERIFY_WITH_TIMEOUT(plot.lodDataCurrent(), zyntest::kHungMs);
  }

  void suspendAndResume() {
    Items items(3);
    QtVarnPlot plot(QStringLiteral("Signal"), nullptr);
    items.onto(plot);
    const quint64 batch = plot.lodWeeder()->batchWorkId();
    plot.setPlotEnabled(false);
    QCOMPARE(plot.lodWeeder()->batchWorkId(), batch + 3);
    QVERIFY(!plot.weederThread()->isRunning());
    QVERIFY(!plot.workersConnected());
    for (const QtVarnCurveRef& c : plot.curves())
      QVERIFY(c->isLodWeedIdle());
    plot.setPlotEnabled(false);
    QVERIFY(!plot.workersConnected());
    plot.setPlotEnabled(true);
    QVERIFY(plot.workersConnected());
    QVERIFY(plot.weederThread()->isRunning());
    // Resuming asks for a weeding pass of every curve: their work ids move.
    const quint64 id = plot.curves().first()->curveWorkId();
    QTRY_VERIFY_WITH_TIMEOUT(plot.curves().first()->curveWorkId() > id, zyntest::kHungMs);
    plot.setPlotEnabled(true); // running: nothing happens
    QVERIFY(plot.workersConnected());
  }

  // The label shows repaints per second, refreshed by the first repaint a
  // second or more after the last refresh.
  void frameRate() {
    QtVarnPlot plot(QStringLiteral("Signal"), nullptr);
    zyntest::FakeMonitorClock clock;
    plot.setClock(&clock);
    const struct {
      int advanceMs;
      const char* label;
    } kRepaints[] = {{0, "<b>FPS</b>"}, {500, "<b>FPS</b>"}, {600, "<b>2 Fps</b>"}, {200, "<b>2 Fps</b>"},
                     {200, "<b>2 Fps</b>"}, {700, "<b>3 Fps</b>"}};
    for (const auto& r : kRepaints) {
      clock.AdvanceMs(r.advanceMs);
      plot.doReplot();
      QCOMPARE(plot.fpsText(), QString::fromLatin1(r.label));
    }
  }
};

QTEST_MAIN(PlotCoreTest)
#include "plot_core_test.moc"

// The level-of-detail pipeline: two workers and the weeder in their own
// threads, fed batches as a plot's replot makes them; the reports counted
// into completed batches; the pacing released once per batch. The test
// stands in for the plot: it issues the work ids and publishes.
#include "plot_test_support.h"
#include <MonitorTestSupport.h>

#include <plot/PlotGlobals.h>
#include <plots/QtVarnLodWeeder.h>
#include <plots/QtVarnLodWorker.h>
#include <plots/QtVarnPlotCurve.h>

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

QwtScaleMap Map(double s1, double s2, double p1, double p2) {
  QwtScaleMap m;
  m.setScaleInterval(s1, s2);
  m.setPaintInterval(p1, p2);
  return m;
}

struct Pipeline : QObject {
  QTemporaryDir dir;
  QThread threads[3];
  QtVarnLodWeeder* weeder = new QtVarnLodWeeder;
  QtVarnLodWorker* workers[2] = {new QtVarnLodWorker(weeder), new QtVarnLodWorker(weeder)};
  QVector<QtVarnCurveRef> curves;
  std::vector<std::unique_ptr<QtVarnPlotItem>> items;
  std::vector<std::vector<short>> samples;
  QtVarnLodBatchCount count;
  quint64 replotId = 0;
  int draws = 0;
  QVector<quint64> reportedIds;
  int weedUpdates = 0;
  QtVarnCanvasView view{Map(0, 1000, 0, 500), Map(-100, 100, 300, 0), QSize(500, 300), {}};

  explicit Pipeline(int nofCurves, bool start = true) {
    RegisterLodPipelineTypes();
    threads[0].setObjectName("LodWorkerThread 0");
    threads[1].setObjectName("LodWorkerThread 1");
    threads[2].setObjectName("m_LodWeederThread");
    for (int w = 0; w < 2; ++w) {
      workers[w]->moveToThread(&threads[w]);
      connect(workers[w], &QtVarnLodWorker::LodDataUpdated, this, &Pipeline::onLodDataUpdated);
      connect(workers[w], &QtVarnLodWorker::CurveLodDataUpdated, weeder, &QtVarnLodWeeder::updateLodWeedData);
      connect(weeder, &QtVarnLodWeeder::LodWeedDataRequest, workers[w], &QtVarnLodWorker::updateLodWeedData);
      connect(workers[w], &QtVarnLodWorker::LodWeedDataUpdated, this, [this] { ++weedUpdates; });
    }
    weeder->moveToThread(&threads[2]);
    for (int i = 0; i < nofCurves; ++i)
      addCurve(i);
    if (start)
      startThreads();
  }
  ~Pipeline() override {
    for (QThread& t : threads) {
      t.quit();
      t.wait();
    }
    delete workers[0];
    delete workers[1];
    delete weeder;
  }
  // Returns once the workers and the weeder have handled what was queued to
  // them, a worker's report to the weeder and its request back included,
  // with what they sent here delivered.
  bool settle() {
    for (int t : {0, 1, 2, 0, 1})
      if (!zyntest::Drain(&threads[t]))
        return false;
    return true;
  }
  void startThreads() {
    for (QThread& t : threads)
      t.start();
  }
  void addCurve(int i) {
    samples.emplace_back(1000);
    for (size_t k = 0; k < 1000; ++k)
      samples.back()[k] = short((int(k) * (i + 3)) % 200 - 100);
    const QString path = dir.filePath(QStringLiteral("c%1.bin").arg(i));
    plottest::WriteFile(path, plottest::Bytes(samples.back()));
    items.push_back(plottest::MakeItem({path}));
    QtVarnPlotItem& item = *items.back();
    item.advanceDataSlot();
    item.setSlotDataPointer(samples.back().data());
    item.setSlotSampleCount(1000);
    item.computeSlotStatistics<short>(samples.back().data());
    item.publishDataSlot();
    curves.append(std::make_shared<QtVarnPlotCurve>(QStringLiteral("Signal"), i, &item, true));
  }
  // The plot's replot: new id to both workers, stale curves join the batch.
  quint32 replot(const QRectF& rect) {
    const quint64 id = ++replotId;
    for (QtVarnLodWorker* w : workers)
      w->setReplotWorkID(id);
    quint32 n = 0;
    for (const QtVarnCurveRef& c : qAsConst(curves)) {
      c->setRectOfInterest(rect);
      c->cancelLodWork();
      if (!c->isLodValid()) {
        c->cancelLodWeed();
        c->clearHighlightPixmap();
        c->setLodWorkId(id);
        ++n;
      }
    }
    if (n > 0) {
      QtVarnLodBatch batch{curves, nullptr, rect, id, n, view};
      for (QtVarnLodWorker* w : workers)
        QMetaObject::invokeMethod(w, [w, batch] { w->onRectOfInterestChanged(batch); }, Qt::QueuedConnection);
    }
    return n;
  }
  void onLodDataUpdated(quint32 n, quint64 id, quint32 size) {
    reportedIds.append(id);
    if (!count.add(n, id, size))
      return;
    for (const QtVarnCurveRef& c : qAsConst(curves))
      c->publishLodData();
    ++draws;
    ReleasePacing(false);
  }
};

} // namespace

class PlotLodPipelineTest : public QObject {
  Q_OBJECT
private slots:
  void cleanup() {
    SsbSnapshotProcessed.acquire(SsbSnapshotProcessed.available());
    RemoteMemProcessed.acquire(RemoteMemProcessed.available());
  }

  // Reports (curves, id) against batches of a size: complete or not.
  void batchCount() {
    const struct {
      const char* name;
      QVector<quint32> curves;
      QVector<quint64> ids;
      quint32 size;
      QVector<bool> complete;
    } kCases[] = {
        {"3 as 2 and 1", {2, 1}, {5, 5}, 3, {false, true}},
        {"3 as 1 and 2", {1, 2}, {5, 5}, 3, {false, true}},
        {"an older id is dropped", {2, 1, 1}, {6, 5, 6}, 3, {false, false, true}},
        {"reports of two batches interleaved", {1, 2, 1, 1}, {1, 2, 1, 2}, 3, {false, false, false, true}},
        {"more than the size", {4}, {7}, 3, {true}},
        {"batches back to back", {1, 1, 1}, {8, 8, 9}, 1, {true, true, true}},
    };
    for (const auto& c : kCases) {
      QtVarnLodBatchCount count;
      for (int i = 0; i < c.curves.size(); ++i)
        QVERIFY2(count.add(c.curves[i], c.ids[i], c.size) == c.complete[i], c.name);
    }
  }

  void pacingLevels() {
    const struct {
      bool dsp;
      int ssb, remote, ssbAfter, remoteAfter;
    } kCases[] = {{true, 0, 0, 1, 1}, {false, 0, 0, 2, 1}, {false, 2, 1, 2, 1}, {true, 1, 3, 2, 3}};
    for (const auto& c : kCases) {
      SsbSnapshotProcessed.release(c.ssb);
      RemoteMemProcessed.release(c.remote);
      ReleasePacing(c.dsp);
      QCOMPARE(SsbSnapshotProcessed.available(), c.ssbAfter);
      QCOMPARE(RemoteMemProcessed.available(), c.remoteAfter);
      cleanup();
    }
  }

  // One batch through both workers: every curve reduced once, one draw,
  // the pacing released; a replot that changes nothing starts no batch.
  void oneBatch() {
    Pipeline p(4);
    QCOMPARE(p.threads[0].objectName(), QStringLiteral("LodWorkerThread 0"));
    QCOMPARE(p.replot(QRectF(0, -100, 1000, 200)), quint32(4));
    QTRY_COMPARE_WITH_TIMEOUT(p.draws, 1, zyntest::kHungMs);
    for (const QtVarnCurveRef& c : qAsConst(p.curves)) {
      QVERIFY(c->isLodValid());
      QCOMPARE(c->dataSize(), size_t(1000));
    }
    QCOMPARE(SsbSnapshotProcessed.available(), 2);
    QCOMPARE(RemoteMemProcessed.available(), 1);
    QCOMPARE(p.replot(QRectF(0, -100, 1000, 200)), quint32(0));
    // Static items are weeded after their build: a highlight image each.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(p.curves.begin(), p.curves.end(),
                                         [](const QtVarnCurveRef& c) { return !c->highlightImage().isNull(); }),
                             zyntest::kHungMs);
  }

  // The first of two quick replots is still queued when the second id
  // reaches the workers: only the second is reduced and drawn.
  void twoQuickReplots() {
    Pipeline p(3, false);
    p.replot(QRectF(0, -100, 1000, 200));
    p.replot(QRectF(100, -50, 500, 100));
    p.startThreads();
    QTRY_COMPARE_WITH_TIMEOUT(p.draws, 1, zyntest::kHungMs);
    QVERIFY(p.settle());
    QCOMPARE(p.draws, 1);
    for (quint64 id : qAsConst(p.reportedIds))
      QCOMPARE(id, quint64(2));
    QCOMPARE(p.curves.first()->latestLodIndices()->front(), quint64(100));
  }

  // A weeding request reaches both workers; exactly one builds it.
  void weedRequestTakenOnce() {
    Pipeline p(2);
    p.replot(QRectF(0, -100, 1000, 200));
    QTRY_COMPARE_WITH_TIMEOUT(p.draws, 1, zyntest::kHungMs);
    for (const QtVarnCurveRef& c : qAsConst(p.curves))
      c->setHighlighted(true);
    const int before = p.weedUpdates;
    QMetaObject::invokeMethod(p.weeder, [&p] { p.weeder->onLodWeedDataRequest(p.curves, p.view); },
                              Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(p.weedUpdates, before + 2, zyntest::kHungMs);
    QVERIFY(p.settle());
    QCOMPARE(p.weedUpdates, before + 2);
  }

  // Replots, resets and removals while both workers and the weeder run:
  // a removed curve lives until the last queued batch lets go, and every
  // wait for an idle curve returns.
  void stress() {
    Pipeline p(6);
    for (int round = 0; round < 1000; ++round) {
      const double x = (round * 37) % 500;
      p.replot(QRectF(x, -100 + round % 50, 400 + round % 100, 150));
      if (round % 7 == 0) { // a reset: every curve's work stops
        p.weeder->cancelBatch();
        QElapsedTimer t;
        t.start();
        for (const QtVarnCurveRef& c : qAsConst(p.curves)) {
          // Idle is a moment: a request still queued may start right after.
          bool idle = false;
          do {
            c->cancelLodWeed();
            c->cancelLodWork();
            idle = c->isLodIdle() && c->isLodWeedIdle();
            if (!idle)
              QThread::yieldCurrentThread();
          } while (!idle && t.elapsed() < 30000);
          QVERIFY(idle);
        }
      }
      if (round % 97 == 0 && p.curves.size() > 2) // removed while batches may still hold it
        p.curves.removeLast();
      if (round % 10 == 0)
        QCoreApplication::processEvents();
    }
    const int draws = p.draws;
    p.replot(QRectF(0, -100, 1000, 200.5));
    QTRY_VERIFY_WITH_TIMEOUT(p.draws > draws, zyntest::kHungMs);
  }
};

QTEST_MAIN(PlotLodPipelineTest)
#include "plot_lod_pipeline_test.moc"

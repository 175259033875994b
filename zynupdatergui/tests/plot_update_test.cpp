// The plot update over a real items model: curves follow the target count,
// new data is taken through the items' semaphores, legends follow the
// settings, and the zoom base is derived from the curves.
#include "plot_test_support.h"
#include <MonitorTestSupport.h>

#include <plot/PlotGlobals.h>
#include <plot/QtVarnPlotItemsModel.h>
#include <plots/QtVarnPlot.h>
#include <plots/QtVarnPlotCurve.h>

#include <qwt_legend.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_legenditem.h>
#include <plots/QtVarnPlotZoomer.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

struct Tool {
  QTemporaryDir dir;
  QTreeView view;
  QtVarnPlotItemsModel* model;
  std::unique_ptr<QtVarnPlot> plot;
  // Files of 1000 Int16 samples running from low to high, and back.
  Tool(int files, short low, short high) : model(new QtVarnPlotItemsModel(plottest::PlotHeaders(), QString(), &view)) {
    view.setModel(model);
    QStringList paths;
    for (int i = 0; i < files; ++i) {
      std::vector<int16_t> v(1000);
      for (size_t k = 0; k < v.size(); ++k)
        v[k] = int16_t(k % 2 ? high : low);
      paths << dir.filePath(QStringLiteral("f%1.bin").arg(i));
      plottest::WriteFile(paths.last(), plottest::Bytes(v));
    }
    model->setTargetPlotCount(files);
    model->AppendRows(paths);
    plot = std::make_unique<QtVarnPlot>(QStringLiteral("Signal"), model);
    plot->resize(600, 400);
  }
  ~Tool() { plot.reset(); }
  bool read() {
    return QTest::qWaitFor(
        [&] {
          for (int r = 0; r < model->rowCount(); ++r)
            if (model->getItem(model->index(r, 0))->sampleCount() == 0)
              return false;
          return true;
        },
        30000);
  }
};

} // namespace

class PlotUpdateTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    plottest::RegisterModelTypes();
  }
  void cleanup() {
    SsbSnapshotProcessed.acquire(SsbSnapshotProcessed.available());
    RemoteMemProcessed.acquire(RemoteMemProcessed.available());
  }

  // Curves added and removed by the target count; each new buffer handed
  // over once through the item's semaphores.
  void curvesFollowTheTargetCount() {
    Tool t(3, 0, 80);
    QVERIFY(t.read());
    QSignalSpy counts(t.plot.get(), &QtVarnPlot::PlottedCurvesCount);
    const QtVarnPlotItem* first = t.model->getItem(t.model->numberingList().first());
    const int ready = const_cast<QtVarnPlotItem*>(first)->readyDataSlots().available();
    const int free = const_cast<QtVarnPlotItem*>(first)->freeDataSlots().available();
    t.plot->updatePlot();
    QCOMPARE(t.plot->curves().size(), 3);
    QCOMPARE(counts.last().at(0).toUInt(), 3u);
    QCOMPARE(t.plot->curves().first()->plotItem(), first);
    QCOMPARE(const_cast<QtVarnPlotItem*>(first)->readyDataSlots().available(), qMax(0, ready - 1));
    QCOMPARE(const_cast<QtVarnPlotItem*>(first)->freeDataSlots().available(), free + 1);
    QCOMPARE(t.plot->curves().at(1)->pen().color(), QColor(QStringLiteral("Lime")));

    t.model->setTargetPlotCount(1);
    t.plot->updatePlot();
    QCOMPARE(t.plot->curves().size(), 1);
    QCOMPARE(counts.last().at(0).toUInt(), 1u);
    // The model's modelChanged redraws may run the update too: all settle.
    QTRY_VERIFY_WITH_TIMEOUT(t.plot->lodDataCurrent(), zyntest::kHungMs);
  }

  // A base from 0 to 80 gets an eighth of headroom on each side; a second
  // update over the same data keeps it.
  void zoomBase() {
    Tool t(2, 0, 80);
    QVERIFY(t.read());
    t.plot->updatePlot();
    const QRectF base = t.plot->zoomer()->zoomBase();
    QCOMPARE(base.top(), -10.0);
    QCOMPARE(base.bottom(), 90.0);
    QCOMPARE(base.left(), 0.0);
    QCOMPARE(base.width(), 999.0);
    t.plot->updatePlot();
    QCOMPARE(t.plot->zoomer()->zoomBase(), base);

    // Only checked items count with VisRescale; none checked resets.
    QtVarnPlotSettings s = t.plot->plotSettings();
    s.VisRescale = true;
    t.plot->setSettings(s);
    for (int r = 0; r < 2; ++r)
      t.model->getItem(t.model->index(r, 0))->setData(0, Qt::Unchecked, Qt::CheckStateRole);
    t.plot->updatePlot();
    QCOMPARE(t.plot->zoomer()->zoomBase(), QRectF(0, 0, 1000, 1000));
    QVERIFY(!t.plot->curves().first()->isVisible());
  }

  void legends() {
    Tool t(1, 0, 10);
    QVERIFY(t.read());
    QtVarnPlotSettings s;
    s.LegendEnable = true;
    s.LegendPosition = 4;
    t.plot->setSettings(s);
    t.plot->updatePlot();
    QVERIFY(t.plot->legendWindow() != nullptr);
    QCOMPARE(t.plot->legendWindow()->windowTitle(), QStringLiteral("Plot Legend"));
    QVERIFY(t.plot->legend() == nullptr);
    s.LegendPosition = 2;
    t.plot->setSettings(s);
    t.plot->updatePlot();
    QVERIFY(t.plot->legendWindow() == nullptr);
    QVERIFY(t.plot->legend() != nullptr);
    QCOMPARE(t.plot->plotLayout()->legendPosition(), QwtPlot::BottomLegend);
    QCOMPARE(static_cast<QwtLegend*>(t.plot->legend())->defaultItemMode(), QwtLegendData::Checkable);
    s.LegendEnable = false;
    s.LegendItemEnable = true;
    s.LegendItemBackground = 1;
    t.plot->setSettings(s);
    t.plot->updatePlot();
    QVERIFY(t.plot->legend() == nullptr && t.plot->legendWindow() == nullptr);
    QwtPlotLegendItem* item = t.plot->legendItem();
    QVERIFY(item != nullptr);
    QCOMPARE(item->borderRadius(), 4.0);
    QCOMPARE(item->margin(), 0);
    QCOMPARE(item->spacing(), 4);
    QCOMPARE(item->itemMargin(), 2);
    QCOMPARE(t.plot->curves().first()->legendIconSize(), QSize(6, 6));
    s.LegendItemBackground = 0;
    t.plot->setSettings(s);
    t.plot->updatePlot();
    QCOMPARE(item->borderRadius(), 8.0);
    QCOMPARE(item->margin(), 4);
    QCOMPARE(item->spacing(), 2);
    QCOMPARE(item->itemMargin(), 0);
    s.LegendItemEnable = false;
    t.plot->setSettings(s);
    t.plot->updatePlot();
    QVERIFY(t.plot->legendItem() == nullptr);
  }
};

QTEST_MAIN(PlotUpdateTest)
#include "plot_update_test.moc"

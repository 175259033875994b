// End to end: a program using the device library asks the built-in monitor
// to plot a block of its memory; the plot tool adds the virtual item, the
// reader copies the block, the signal plot draws it and lets the program's
// call return. A new first client's item replaces the earlier one.
#include "plot_test_support.h"

#include <DialogWatcher.h>
#include <MonitorTestSupport.h>
#include <Resources.h>

#include <plot/PlotGlobals.h>
#include <plot/QtVarnPlotItemsModel.h>
#include <plots/QtVarnPlotCurve.h>
#include <plots/QtVarnSignalPlot.h>
#include <plottool/QtVarn.h>

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

std::vector<int16_t> Block() {
  std::vector<int16_t> v(4096);
  for (int i = 0; i < 4096; ++i)
    v[size_t(i)] = static_cast<int16_t>((i * 37) % 2001 - 1000);
  return v;
}

struct Child {
  QProcess process;
  QString out;
  bool start(uint16_t port) {
    process.start(QStringLiteral(PLOT_CHILD), {QString::number(port)});
    return process.waitForStarted(zyntest::kHungMs);
  }
  bool waitFor(const QString& part) {
    return QTest::qWaitFor(
        [&] {
          out += QString::fromLatin1(process.readAllStandardOutput());
          return out.contains(part);
        },
        zyntest::kHungMs);
  }
  void release() {
    process.closeWriteChannel();
    process.waitForFinished(zyntest::kHungMs);
  }
  ~Child() {
    if (process.state() != QProcess::NotRunning)
      release();
  }
};

} // namespace

class PlotToolChildTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_Store;

private slots:
  void initTestCase() {
    InitZynUpdaterGuiResources();
    plottest::RegisterModelTypes();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_Store.path());
  }

  void ChildBlockIsDrawnAndTheCallReturns() {
    DialogWatcher dialogs;
    zyntest::MonitorRun run(zyntest::FreeMonitorPort(), false);
    QtVarn tool;
    tool.show();
    QObject::connect(run.m_Monitor, &ZynMon::firstClientConnected, &tool, &QtVarn::clearOnFirstVirtualPlot);
    QObject::connect(run.m_Monitor, &ZynMon::VirtualPlotItemConnected, &tool, &QtVarn::onVirtualPlotItemConnected);
    run.Start();

    Child first;
    QVERIFY(first.start(run.m_Port));
    QVERIFY(first.waitFor(QStringLiteral("pointer=")));
    const bool drawn = QTest::qWaitFor(
        [&] {
          const auto curves = tool.signalPlot()->curves();
          return (!curves.isEmpty() && curves.first()->nofSamples() == 4096) || !dialogs.m_Texts.isEmpty();
        },
        zyntest::kHungMs);
    if (!dialogs.m_Texts.isEmpty())
      QSKIP(qPrintable(QStringLiteral("reading the child's memory refused here: ") + dialogs.m_Texts.join(' ')));
    QVERIFY(drawn);
    QVERIFY(first.waitFor(QStringLiteral("returned=1")));
    // The block was copied while the child waited; it is still alive.
    QtVarnPlotItem* item = tool.model()->getItem(tool.model()->index(0, 0));
    QVERIFY(item->isVirtual());
    QCOMPARE(plottest::Published<int16_t>(*item), Block());
    const QtVarnCurveRef curve = tool.signalPlot()->curves().first();
    const auto* shown = static_cast<const int16_t*>(curve->dataPointer());
    QCOMPARE(std::vector<int16_t>(shown, shown + 4096), Block());
    const bool bound = run.m_Text.contains(QStringLiteral("Real Time Plot not processed within"));
    qInfo("the child was released by %s", bound ? "the monitor's hold bound" : "RemoteMemProcessed");
    const QString firstPath = tool.model()->filePath(tool.model()->index(0, 0));
    first.release();

    // A new first client: its item replaces the one of the earlier client.
    Child second;
    QVERIFY(second.start(run.m_Port));
    QVERIFY(second.waitFor(QStringLiteral("returned=1")));
    QVERIFY(QTest::qWaitFor(
        [&] {
          return tool.model()->rowCount() == 1 && tool.model()->filePath(tool.model()->index(0, 0)) != firstPath &&
                 tool.model()->getItem(tool.model()->index(0, 0))->sampleCount() == 4096;
        },
        zyntest::kHungMs));
    QCOMPARE(plottest::Published<int16_t>(*tool.model()->getItem(tool.model()->index(0, 0))), Block());
    second.release();
    QVERIFY(run.Stop());
  }
};

QTEST_MAIN(PlotToolChildTest)
#include "plot_tool_child_test.moc"

// The shared stream buffer monitor: the branches of the program's own
// interface (no buffer at all), and with a double that offers one record
// buffer and one stream buffer, its lines, sort mode and stops.
#include "ssb_double.h"

#include <plot/OwnMemoryRegions.h>
#include <plot/PlotGlobals.h>
#include <plot/QtVarnSsbMonitor.h>

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Pads to 16 hexadecimal digits, the form the monitor's lines use: 0x1000 becomes
// 0x0000000000001000.
QString Address(const void* p) {
  return QStringLiteral("0x%1").arg(reinterpret_cast<uintptr_t>(p), 16, 16, QLatin1Char('0'));
}

// The plots' side: every announcement is drawn at once.
struct Plots {
  std::vector<QSet<QString>> requests;
  bool release = true;
  std::function<void(int)> after;
  void attach(QtVarnSsbMonitor& m) {
    // The direct connection runs this inside the emit, on the monitor's thread. The tests using it
    // call the monitor on the test thread, so the permits have to be there before the emit
    // returns; otherwise it would wait on its own thread.
    QObject::connect(&m, &QtVarnSsbMonitor::SsbPlotRequest, &m, [this](const QSet<QString>& s) {
      requests.push_back(s);
      if (release)
        SsbSnapshotProcessed.release(2);
      if (after)
        after(static_cast<int>(requests.size()));
    }, Qt::DirectConnection);
  }
};

} // namespace

class SsbMonitorTest : public QObject {
  Q_OBJECT
private slots:
  // The semaphore is global to the program. A permit left by one test, such as the single one
  // released while stopping, would let a wait in the next test end too early, so it is emptied
  // first.
  void init() {
    while (SsbSnapshotProcessed.tryAcquire(1)) {
    }
  }

  void NoBufferAtAll() {
    QtVarnSsbMonitor monitor;
    QVERIFY(monitor.isStopped());
    QVERIFY(monitor.bufferNames().isEmpty());
    QSignalSpy refreshed(&monitor, &QtVarnSsbMonitor::SSBListRefreshed);
    QSignalSpy stopped(&monitor, &QtVarnSsbMonitor::Stopped);
    QSignalSpy plots(&monitor, &QtVarnSsbMonitor::SsbPlotRequest);
    // No buffer gives a count of 0, which is no change from the empty list at the start, so no
    // refresh is signalled either.
    QCOMPARE(monitor.onRefreshSSBListRequest(), 0u);
    monitor.onAsyncSnapShotRequest(QString(), false, false);
    monitor.onContSnapShotUpdateRequest(QStringLiteral("any"), false, true, false);
    // Each of the two requests signals false when it starts and true when it ends, even though it
    // found nothing to plot.
    QCOMPARE(stopped.count(), 4);
    QCOMPARE(stopped.at(0).at(0).toBool(), false);
    QCOMPARE(stopped.at(1).at(0).toBool(), true);
    QCOMPARE(refreshed.count(), 0);
    QCOMPARE(plots.count(), 0);
    QVERIFY(monitor.isStopped());

    // Watching for a buffer keeps trying, with pauses, until stopped.
    QThread thread;
    auto* watcher = new QtVarnSsbMonitor;
    watcher->moveToThread(&thread);
    // The watcher now belongs to the thread and must be deleted there; deferred deletion on
    // finished does that.
    connect(&thread, &QThread::finished, watcher, &QObject::deleteLater);
    thread.start();
    // Queued, because the watcher lives on another thread: the call returns at once and the
    // request starts when that thread's event loop gets to it.
    QMetaObject::invokeMethod(watcher, "onAsyncSnapShotRequest", Q_ARG(QString, QString()), Q_ARG(bool, false),
                              Q_ARG(bool, true));
    QTRY_VERIFY_WITH_TIMEOUT(!watcher->isStopped(), 30000);
    // Called directly from the test thread. The request occupies the watcher's event loop, so a
    // queued stop would not run until the request had ended by itself.
    watcher->Stop();
    QTRY_VERIFY_WITH_TIMEOUT(watcher->isStopped(), 30000);
    thread.quit();
    QVERIFY(thread.wait(30000));
  }

  void RecordAndStreamLines() {
    const struct {
      BufferSpec buffer;
      bool align;
      QStringList lines; // filled below: %A channel address
    } cases[] = {
        {{"RecBuf", true, 0b0101, 1, 0}, false, {}},
        {{"RecBuf", true, 0b0101, 1, 0}, true, {}},
        {{"RecBuf", true, 0x80, 1, 0}, false, {}},
        {{"StreamBuf", false, 0b1, 1, 512}, false, {}},
    };
    // The masks cover channels A and C (0b0101), the highest channel H (0x80) and, for the stream
    // buffer, A alone. The second case repeats the first with alignment on.
    for (const auto& c : cases) {
      FakeSsb ssb;
      ssb.buffers = {c.buffer};
      QtVarnSsbMonitor monitor(&ssb);
      Plots plots;
      plots.attach(monitor);
      QSignalSpy attached(&monitor, &QtVarnSsbMonitor::SsbAttached);
      // One buffer and no name: the monitor takes it by itself.
      monitor.onAsyncSnapShotRequest(QString(), c.align, false);
      QCOMPARE(attached.count(), 1);
      QCOMPARE(attached.at(0).at(0).toString(), QString::fromLatin1(c.buffer.name));
      QCOMPARE(int(plots.requests.size()), 1);
      // A set, because the lines of one announcement have no order to check.
      QSet<QString> expected;
      for (int ch = 0; ch < 8; ++ch) {
        if (!(c.buffer.mask & (1 << ch)))
          continue;
        const QString head = QStringLiteral("4242, /usr/bin/acq, %1/Channel [%2], %3, , , , ")
                                 .arg(QString::fromLatin1(c.buffer.name), QChar(QLatin1Char("ABCDEFGH"[ch])),
                                      Address(ssb.samples[ch]));
        // For channel C the double holds record number 9, header value 1002 and count 102, so an
        // aligned line ends in "9, 1002, , , , , 204" and an unaligned one has 0 in place of 9.
        // The size doubles the count for two-byte samples; a stream line carries the stream count
        // as it is.
        expected.insert(c.buffer.records
                            ? head + QStringLiteral("%1, %2, , , , , %3").arg(c.align ? 7 + ch : 0).arg(1000 + ch).arg(2 * (100 + ch))
                            : head + QStringLiteral(", , , , , , 512"));
      }
      QCOMPARE(plots.requests.at(0), expected);
      QVERIFY(monitor.isStopped());
      // The plotted blocks are this program's snapshots.
      const int first = c.buffer.mask & 1 ? 0 : 7;
      // The size has to match the announced one: 200 for channel A of a record buffer, 214 for H,
      // and 512 for the stream buffer.
      QVERIFY(zynplot::IsOwnRegion(reinterpret_cast<uintptr_t>(ssb.samples[first]), c.buffer.records ? 2 * (100 + first) : 512));
    }
  }

  // Sort mode: the first snapshot of four channels goes out as three single
  // lines and one batch; later snapshots as one set each. The stop ends the
  // continuous request with the end of synchronised snapshots.
  void ChannelOrderSortAndStop() {
    FakeSsb ssb;
    ssb.buffers = {{"RecBuf", true, 0b1111, 4, 0}};
    QtVarnSsbMonitor monitor(&ssb);
    Plots plots;
    // The request runs on the test thread and returns only once stopped, so the stop has to come
    // from inside an announcement. The fifth is the first one of the second snapshot.
    plots.after = [&monitor](int n) {
      if (n == 5)
        monitor.Stop();
    };
    plots.attach(monitor);
    monitor.onContSnapShotUpdateRequest(QStringLiteral("RecBuf"), false, true, false);
    QCOMPARE(int(plots.requests.size()), 5);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(plots.requests[i].size(), 1);
      QVERIFY(plots.requests[i].values().first().contains(QStringLiteral("Channel [%1]").arg(QChar(QLatin1Char("ABC"[i])))));
    }
    // The batch holds what is left after the three single lines, with four channels only D.
    QCOMPARE(plots.requests[3].size(), 1);
    QVERIFY(plots.requests[3].values().first().contains(QStringLiteral("Channel [D]")));
    QCOMPARE(plots.requests[4].size(), 4);
    // Four announcements from the first snapshot and one from the second make the five; a third
    // snapshot would mean the stop came too late.
    QCOMPARE(ssb.snapshots.load(), 2);
    QCOMPARE(ssb.endSyncs.load(), 1);
    QVERIFY(monitor.isStopped());
  }

  // Nothing here answers the announcements, so the monitor is left waiting after the first one,
  // and the stop has to end that wait.
  void StopWhileWaitingForThePlots() {
    FakeSsb ssb;
    ssb.buffers = {{"StreamBuf", false, 0b11, 1, 64}};
    QThread thread;
    auto* monitor = new QtVarnSsbMonitor(&ssb);
    monitor->moveToThread(&thread);
    connect(&thread, &QThread::finished, monitor, &QObject::deleteLater);
    std::atomic<int> announced{0};
    // Runs on the monitor's thread while the test thread reads the counter, hence the atomic.
    connect(monitor, &QtVarnSsbMonitor::SsbPlotRequest, monitor, [&announced]() { ++announced; }, Qt::DirectConnection);
    thread.start();
    QMetaObject::invokeMethod(monitor, "onContSnapShotUpdateRequest", Q_ARG(QString, QStringLiteral("StreamBuf")),
                              Q_ARG(bool, false), Q_ARG(bool, true), Q_ARG(bool, false));
    // Only after the first announcement can the monitor be waiting for the plots; stopping earlier
    // would test a different path.
    QTRY_COMPARE_WITH_TIMEOUT(announced.load(), 1, 30000);
    // One permit is not enough: the monitor waits for two.
    SsbSnapshotProcessed.release(1);
    QVERIFY(!monitor->isStopped());
    monitor->Stop();
    QTRY_VERIFY_WITH_TIMEOUT(monitor->isStopped(), 30000);
    QCOMPARE(ssb.endSyncs.load(), 1);
    // Still one: the end of the wait by a stop must not be taken for plots that have finished,
    // which would bring another snapshot.
    QCOMPARE(announced.load(), 1);
    thread.quit();
    QVERIFY(thread.wait(30000));
  }

  void RefreshReportsChangesOnly() {
    FakeSsb ssb;
    ssb.buffers = {{"B", true, 1, 1, 0}, {"A", false, 1, 1, 8}};
    QtVarnSsbMonitor monitor(&ssb);
    QSignalSpy refreshed(&monitor, &QtVarnSsbMonitor::SSBListRefreshed);
    QCOMPARE(monitor.onRefreshSSBListRequest(), 2u);
    QCOMPARE(refreshed.count(), 1);
    // Only the order changes, from B, A to A, B. The monitor keeps its names sorted, so the list
    // is equal to the last one and no second signal is due, while the count is still returned.
    std::swap(ssb.buffers[0], ssb.buffers[1]);
    QCOMPARE(monitor.onRefreshSSBListRequest(), 2u);
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(monitor.bufferNames(), (QStringList{"A", "B"}));
    ssb.buffers.pop_back();
    QCOMPARE(monitor.onRefreshSSBListRequest(), 1u);
    QCOMPARE(refreshed.count(), 2);
    QCOMPARE(refreshed.at(1).at(0).toStringList(), QStringList{"A"});
    // More buffers than the name table holds: 64 names are read.
    ssb.extraBuffers = 100;
    QCOMPARE(monitor.onRefreshSSBListRequest(), 101u);
    QCOMPARE(monitor.bufferNames().size(), zynplot::kSsbNameCount);
  }
};

QTEST_MAIN(SsbMonitorTest)
#include "ssb_monitor_test.moc"

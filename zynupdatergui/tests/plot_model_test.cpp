// The plot items model on a tree view, with its own data reader and a stand
// in for the plots: every redraw takes each plotted item's ready slot and
// gives a free one back.
#include "plot_test_support.h"

#include <DialogWatcher.h>
#include <MonitorTestSupport.h>

#include <plot/OwnMemoryRegions.h>
#include <plot/PlotGlobals.h>
#include <plot/QtVarnPlotDataReader.h>
#include <plot/QtVarnPlotItemsModel.h>

#include <QFileSystemWatcher>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>
#include <QUrl>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

const QStringList kHeaders = plottest::PlotHeaders();

struct Fixture {
  QTemporaryDir dir;
  QTreeView view;
  QtVarnPlotItemsModel* model;
  int redraws = 0;
  int results = 0; // reader results, counted after the model took each
  int spectra = 0;
  bool pace = false; // release the pacing semaphores after a redraw, as the plots do

  Fixture() : model(new QtVarnPlotItemsModel(kHeaders, QString(), &view)) {
    view.setModel(model);
    QObject::connect(model->dataReader(), &QtVarnPlotDataReader::itemProcessed, model, [this] { ++results; });
    model->setTargetPlotCount(20);
    QObject::connect(model, &QtVarnPlotItemsModel::modelChanged, model, [this](const QtVarnPlotItemsModel* m) {
      ++redraws;
      const auto list = m->numberingList();
      for (int i = 0; i < list.size() && i < m->targetPlotCount(); ++i)
        plottest::Consume(*m->getItem(list.at(i)));
      if (pace && RemoteMemProcessed.available() == 0)
        RemoteMemProcessed.release();
    });
    QObject::connect(model, &QtVarnPlotItemsModel::DSPDone, model, [this](const QtVarnPlotItemsModel* m) {
      ++spectra;
      const auto list = m->numberingList();
      for (int i = 0; i < list.size() && i < m->targetPlotCount(); ++i)
        plottest::ConsumeDsp(*m->getItem(list.at(i)));
    });
  }
  QString file(const QString& name, int samples = 100) {
    const QString path = dir.filePath(name);
    std::vector<int16_t> v(size_t(samples), 7);
    plottest::WriteFile(path, plottest::Bytes(v));
    return path;
  }
  QStringList files(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
      out << file(QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0')));
    return out;
  }
  QModelIndex at(int row, int column) const { return model->index(row, column); }
  // Rows by file name, in row order.
  QStringList names() const {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
      out << model->filePath(at(r, 0));
    return out;
  }
  // Waits until every item's newest read has been published.
  bool settled(int items) {
    return QTest::qWaitFor(
        [&] {
          int ready = 0;
          for (int r = 0; r < model->rowCount(); ++r)
            ready += model->getItem(at(r, 0))->sampleCount() > 0 ? 1 : 0;
          return ready == items;
        },
        30000);
  }
};

// The model answers in this thread: its events are served while the
// client waits.
int64_t ackServingEvents(zyntest::RawClient& client) {
  int64_t ack = -1;
  return QTest::qWaitFor([&] { return (ack = client.ReadAck(1)) >= 0; }, zyntest::kHungMs) ? ack : -1;
}

} // namespace

class PlotModelTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    plottest::RegisterModelTypes();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }

  void texts_data() {
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("want");
    QTest::newRow("1.5 MB") << QtVarnPlotItemsModel::formatByteSize(1500000) << "1.4 MB";
    QTest::newRow("limit") << QtVarnPlotItemsModel::formatByteSize(500000000) << "476.8 MB";
    QTest::newRow("bytes") << QtVarnPlotItemsModel::formatByteSize(1023) << "1,023 bytes";
    QTest::newRow("KB") << QtVarnPlotItemsModel::formatByteSize(1048575) << "1,023 KB";
    QTest::newRow("GB") << QtVarnPlotItemsModel::formatByteSize(1073741824) << "1.00 GB";
    QTest::newRow("kHz") << QtVarnPlotItemsModel::formatFrequency(250000) << "250.0000 kHz";
    QTest::newRow("Hz") << QtVarnPlotItemsModel::formatFrequency(999) << "999 Hz";
    QTest::newRow("MHz") << QtVarnPlotItemsModel::formatFrequency(1e6) << "1.0000000 MHz";
  }
  void texts() {
    QFETCH(QString, got);
    QFETCH(QString, want);
    QCOMPARE(got, want);
  }

  // File to reader to model to plots: one redraw per batch, the same path
  // once, a refused file named in the warning while its batch still counts
  // both.
  void addingFiles() {
    Fixture f;
    DialogWatcher watcher;
    QSignalSpy reads(f.model, &QtVarnPlotItemsModel::itemChanged);
    const QStringList three = f.files(3);
    f.model->AppendRows(three);
    QCOMPARE(f.model->rowCount(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(f.results, 3, zyntest::kHungMs);
    QCOMPARE(f.redraws, 1);
    QCOMPARE(reads.count(), 3);
    QCOMPARE(reads.at(0).at(5).toInt(), 3);
    QCOMPARE(f.model->data(f.at(0, 12), Qt::DisplayRole).toString(), QStringLiteral("200 bytes"));
    QCOMPARE(f.model->data(f.at(0, 0), Qt::EditRole).toInt(), 1);

    f.model->AppendRows({three.at(0)});
    QCOMPARE(f.model->rowCount(), 3);

    const QString big = f.dir.filePath("big.bin");
    QFile bigFile(big);
    QVERIFY(bigFile.open(QIODevice::WriteOnly) && bigFile.resize(500000000));
    bigFile.close();
    const QString fresh = f.file("fresh.bin");
    reads.clear();
    f.model->AppendRows({three.at(1), big, fresh});
    QCOMPARE(f.model->rowCount(), 4);
    QCOMPARE(reads.count(), 1);
    QCOMPARE(reads.at(0).at(5).toInt(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_Titles.count(QStringLiteral("Large File Warning!")), 1, zyntest::kHungMs);
    QVERIFY(watcher.m_Texts.join("").contains("The maximum allowed file size is 476.8 MB."));
    QVERIFY(f.model->fileWatcher()->files().contains(QFileInfo(fresh).absoluteFilePath()));
    // Only one of the batch's two arrived: no redraw yet.
    QTRY_COMPARE_WITH_TIMEOUT(f.results, 4, zyntest::kHungMs);
    QCOMPARE(f.redraws, 1);
  }

  void targetCountAndTwentyFirstItem() {
    Fixture f;
    f.model->AppendRows(f.files(21));
    QVERIFY(f.settled(20)); // the 21st is only estimated
    QTRY_COMPARE_WITH_TIMEOUT(f.results, 21, zyntest::kHungMs);
    f.model->UpdatePlottedCurvesCount(20);
    QModelIndex last;
    for (int r = 0; r < 21; ++r)
      if (f.model->data(f.at(r, 0), Qt::EditRole).toInt() == 21)
        last = f.at(r, 0);
    QVERIFY(last.isValid());
    QVERIFY(!f.model->data(last, Qt::DecorationRole).isValid());
    QVERIFY(f.model->data(f.model->numberingList().first(), Qt::DecorationRole).isValid());

    QSignalSpy reads(f.model, &QtVarnPlotItemsModel::itemChanged);
    QVERIFY(f.model->setData(last.sibling(last.row(), 4), qint64(2), Qt::EditRole));
    QCOMPARE(reads.count(), 1);
    QCOMPARE(reads.at(0).at(6).toBool(), true); // estimate only
    QtVarnPlotItem* item = f.model->getItem(last);
    QTRY_COMPARE_WITH_TIMEOUT(f.results, 22, zyntest::kHungMs);
    QCOMPARE(item->readyDataSlots().available(), 0); // given back
    const int before = f.redraws;
    item->readyDataSlots().release();
    item->freeDataSlots().acquire();
    f.model->FileDataUpdateResult(item->dataReadWorkId(), item, QString(), 0);
    QCOMPARE(f.redraws, before);
    QCOMPARE(item->readyDataSlots().available(), 0);
  }

  void raisingAndLoweringTarget() {
    Fixture f;
    f.model->setTargetPlotCount(5);
    f.model->AppendRows(f.files(6));
    QVERIFY(f.settled(5));
    QSignalSpy reads(f.model, &QtVarnPlotItemsModel::itemChanged);
    QSignalSpy spectra(f.model, &QtVarnPlotItemsModel::DSPDone);
    f.model->setTargetPlotCount(8);
    QCOMPARE(reads.count(), 1);
    QCOMPARE(reads.at(0).at(1).value<QtVarnPlotItem*>(), f.model->getItem(f.model->numberingList().at(5)));
    QCOMPARE(reads.at(0).at(5).toInt(), 1);
    QCOMPARE(reads.at(0).at(6).toBool(), false);
    reads.clear();
    const int before = f.redraws;
    f.model->setTargetPlotCount(3);
    QCOMPARE(reads.count(), 0);
    QCOMPARE(f.redraws, before + 1);
    QCOMPARE(spectra.count(), 1);
  }

  // What each kind of edit asks for.
  void editsAndTheirRequests() {
    Fixture f;
    f.model->AppendRows(f.files(3));
    QVERIFY(f.settled(3));
    QSignalSpy reads(f.model, &QtVarnPlotItemsModel::itemChanged);
    QSignalSpy axis(f.model, &QtVarnPlotItemsModel::AxisPropertiesChanged);
    QSignalSpy spectra(f.model, &QtVarnPlotItemsModel::DSPDone);
    QVERIFY(f.model->setData(f.at(0, 3), 4, Qt::EditRole));
    QCOMPARE(axis.count(), 1);
    QCOMPARE(reads.count(), 0);
    int before = f.redraws;
    QVERIFY(f.model->setData(f.at(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(f.redraws, before + 1);
    QCOMPARE(spectra.count(), 0);
    f.model->setDSP(QStringLiteral("FFT Magn;Hann"));
    QVERIFY(f.model->dspThread()->isRunning());
    QVERIFY(f.model->setData(f.at(0, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(spectra.count(), 1);
    f.model->setDSP(QStringLiteral("Select DSP;Hann"));
    QVERIFY(!f.model->dspThread()->isRunning());
    QVERIFY(f.model->dsp().isEmpty());
    f.model->setDSP(QStringLiteral("Diff Abs;None"));
    QVERIFY(f.model->dspThread()->isRunning());
    QCOMPARE(f.model->dsp(), QStringLiteral("Diff Abs;None"));

    const QStringList before3 = f.names();
    QVERIFY(!f.model->setData(f.at(1, 1), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(f.names(), QStringList({before3.at(0), before3.at(2)}));
    QCOMPARE(f.model->pathList().size(), 2);
    QCOMPARE(f.model->data(f.at(1, 0), Qt::EditRole).toInt(), 2);
    QVERIFY(!f.model->setData(f.at(0, 3), Qt::Checked, Qt::CheckStateRole));
  }

  void pacingWhileSignalPlotDisabled_data() {
    QTest::addColumn<QString>("dsp");
    QTest::addColumn<int>("ssbStart");
    QTest::addColumn<int>("ssbEnd");
    QTest::addColumn<int>("remoteStart");
    QTest::addColumn<int>("remoteEnd");
    QTest::newRow("no dsp, both low") << QString() << 0 << 2 << 0 << 1;
    QTest::newRow("dsp, one permit") << QString("FFT Magn;None") << 1 << 2 << 0 << 1;
    QTest::newRow("full") << QString() << 2 << 2 << 1 << 1;
  }
  void pacingWhileSignalPlotDisabled() {
    QFETCH(QString, dsp);
    QFETCH(int, ssbStart);
    QFETCH(int, ssbEnd);
    QFETCH(int, remoteStart);
    QFETCH(int, remoteEnd);
    Fixture f;
    f.model->AppendRows(f.files(2));
    QVERIFY(f.settled(2));
    QTRY_COMPARE_WITH_TIMEOUT(f.redraws, 1, zyntest::kHungMs);
    f.model->setDSP(dsp);
    f.model->setSignalPlotEnable(false);
    SsbSnapshotProcessed.acquire(SsbSnapshotProcessed.available());
    RemoteMemProcessed.acquire(RemoteMemProcessed.available());
    SsbSnapshotProcessed.release(ssbStart);
    RemoteMemProcessed.release(remoteStart);
    QtVarnPlotItem* a = f.model->getItem(f.at(0, 0));
    QtVarnPlotItem* b = f.model->getItem(f.at(1, 0));
    const quint64 batch = a->newDataReadWorkId(f.model->nextDataReadWorkId());
    f.model->FileDataUpdateResult(batch, a, dsp, 2);
    QCOMPARE(SsbSnapshotProcessed.available(), ssbStart);
    f.model->FileDataUpdateResult(batch, b, dsp, 2);
    QCOMPARE(SsbSnapshotProcessed.available(), ssbEnd);
    QCOMPARE(RemoteMemProcessed.available(), remoteEnd);
    QCOMPARE(f.redraws, 1); // only the first load's
    SsbSnapshotProcessed.acquire(SsbSnapshotProcessed.available());
    RemoteMemProcessed.acquire(RemoteMemProcessed.available());
  }

  void linkedEditing_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVariantList>("start");
    QTest::addColumn<QVariant>("edit");
    QTest::addColumn<QVariantList>("want");
    using V = QVariantList;
    QTest::newRow("offset raise") << 4 << 1 << V{100, 20, 10} << QVariant(150) << V{150, 70, 60};
    QTest::newRow("offset below 0") << 4 << 1 << V{150, 70, 60} << QVariant(0) << V{0, 0, 0};
    QTest::newRow("step below 1") << 3 << 1 << V{5, 2, 9} << QVariant(2) << V{2, 1, 6};
    QTest::newRow("gain whole") << 11 << 1 << V{1.0, 1.5, 3.0} << QVariant(2.0) << V{2, 2, 4};
    QTest::newRow("value mode") << 4 << 0 << V{1, 2, 3} << QVariant(9) << V{9, 9, 9};
    QTest::newRow("past 2^31") << 4 << 1 << V{qint64(10), qint64(3000000000), qint64(0)} << QVariant(qint64(20))
                               << V{qint64(20), qint64(3000000010), qint64(10)};
  }
  void linkedEditing() {
    QFETCH(int, column);
    QFETCH(int, mode);
    QFETCH(QVariantList, start);
    QFETCH(QVariant, edit);
    QFETCH(QVariantList, want);
    Fixture f;
    f.model->AppendRows(f.files(3));
    QVERIFY(f.settled(3));
    f.model->setLinkMode(mode);
    for (int r = 0; r < 3; ++r) {
      QVERIFY(f.model->setData(f.at(r, column), start.at(r), Qt::EditRole));
      QVERIFY(f.model->setData(f.at(r, column), true, Qt::UserRole));
    }
    QCOMPARE(f.model->linkedIndexes(column).size(), 3);
    QVERIFY(f.model->setData(f.at(0, column), edit, Qt::EditRole));
    QCOMPARE(f.model->linkSize(), 3);
    for (int r = 0; r < 3; ++r)
      QCOMPARE(f.model->data(f.at(r, column), Qt::EditRole).toLongLong(), want.at(r).toLongLong());
    const QString mark = mode ? QStringLiteral(" Δ") : QStringLiteral(" #");
    QCOMPARE(f.model->data(f.at(1, column), Qt::DisplayRole).toString(), want.at(1).toString() + mark);
  }

  // A linked format edit reads the group as one batch and redraws once.
  void linkedFormatBatch() {
    Fixture f;
    f.model->AppendRows(f.files(3));
    QVERIFY(f.settled(3));
    QTRY_COMPARE_WITH_TIMEOUT(f.results, 3, zyntest::kHungMs);
    QCOMPARE(f.redraws, 1);
    // Linking reads each cell again within the batch size last set.
    for (int r = 0; r < 3; ++r)
      QVERIFY(f.model->setData(f.at(r, 2), true, Qt::UserRole));
    QTRY_COMPARE_WITH_TIMEOUT(f.results, 6, zyntest::kHungMs);
    QCOMPARE(f.redraws, 2);
    QSignalSpy reads(f.model, &QtVarnPlotItemsModel::itemChanged);
    // As the format editor writes it: the name silently, then the size.
    f.model->blockSignals(true);
    QVERIFY(f.model->setData(f.at(1, 2), QStringLiteral("Double"), Qt::DisplayRole));
    f.model->blockSignals(false);
    QVERIFY(f.model->setData(f.at(1, 2), 8, Qt::EditRole));
    QCOMPARE(reads.count(), 3);
    for (int r = 0; r < 3; ++r) {
      QCOMPARE(f.model->getItem(f.at(r, 0))->data(2, Qt::DisplayRole).toString(), QStringLiteral("Double"));
      QCOMPARE(reads.at(r).at(5).toInt(), 3);
      QCOMPARE(reads.at(r).at(0), reads.at(0).at(0));
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.results, 9, zyntest::kHungMs);
    QCOMPARE(f.redraws, 3);

    // Not linked: a batch of one.
    reads.clear();
    QVERIFY(f.model->setData(f.at(0, 5), qint64(1), Qt::EditRole));
    QCOMPARE(reads.count(), 1);
    QCOMPARE(reads.at(0).at(5).toInt(), 0);
  }

  void spanLinksAndRebuild() {
    Fixture f;
    f.model->AppendRows(f.files(3));
    QVERIFY(f.settled(3));
    QVERIFY(f.model->setData(f.at(0, 5), true, Qt::UserRole));
    QVERIFY(f.model->setData(f.at(0, 6), true, Qt::UserRole));
    QVERIFY(f.model->linkedIndexes(7).contains(f.at(0, 7)));
    QVERIFY(f.model->setData(f.at(0, 5), false, Qt::UserRole));
    QVERIFY(f.model->linkedIndexes(7).contains(f.at(0, 7)));
    QVERIFY(f.model->setData(f.at(0, 6), false, Qt::UserRole));
    QVERIFY(!f.model->linkedIndexes(7).contains(f.at(0, 7)));

    for (int r = 0; r < 3; ++r)
      QVERIFY(f.model->setData(f.at(r, 4), true, Qt::UserRole));
    QVERIFY(!f.model->setData(f.at(1, 1), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(f.model->setData(f.at(0, 4), qint64(6), Qt::EditRole));
    QCOMPARE(f.model->linkedIndexes(4).size(), 2);
    QCOMPARE(f.model->linkSize(), 2);
    QCOMPARE(f.model->data(f.at(1, 4), Qt::EditRole).toLongLong(), 6);
  }

  void changedAndDeletedFiles() {
    Fixture f;
    f.model->AppendRows(f.files(2));
    QVERIFY(f.settled(2));
    QVERIFY(f.model->setData(f.at(0, 4), true, Qt::UserRole));
    const QString changed = f.model->getItem(f.at(0, 0))->data(1, Qt::DisplayRole).toString();
    const QString gone = f.model->getItem(f.at(1, 0))->data(1, Qt::DisplayRole).toString();
    QVERIFY(QFile::remove(gone));
    QMetaObject::invokeMethod(f.model, "onWatchedItemChanged", Q_ARG(QString, changed));
    QMetaObject::invokeMethod(f.model, "onWatchedItemChanged", Q_ARG(QString, gone));
    QCOMPARE(f.model->data(f.at(0, 1), Qt::DisplayRole).toString(), QDir::toNativeSeparators(changed) + "*");
    QVERIFY(!f.model->data(f.at(0, 4), Qt::UserRole).toBool());
    QVERIFY(f.model->getItem(f.at(1, 0))->fileModified());
    QVERIFY(!f.model->getItem(f.at(1, 0))->fileExists());
    QVERIFY(f.model->data(f.at(1, 1), Qt::DisplayRole).toString().endsWith(" [Not Found!]"));
    QCOMPARE(f.model->data(f.at(0, 4), Qt::DisplayRole).toString(), QStringLiteral("0"));
    for (int c : {4, 12, 13})
      QVERIFY(!(f.model->flags(f.at(1, c)) & Qt::ItemIsEditable));
    QVERIFY(f.model->flags(f.at(0, 4)) & Qt::ItemIsEditable);
  }

  void virtualItems() {
    Fixture f;
    zyntest::FakeMonitorClock clock;
    f.model->setClock(&clock);
    DialogWatcher watcher; // reads of an absent process report errors
    const QString base = QStringLiteral("999999999, /bin/prog, %1, 0x1000, %2, 1, 0, 0, 64, 250000, 16, 2.0, 1.0, 128");
    QSet<QString> texts = {base.arg("a", "INT32"), base.arg("b", "complex"), QStringLiteral("1, /bin/p, c")};
    f.model->AppendItems(texts, true);
    QCOMPARE(f.model->rowCount(), 2);
    QMap<QString, QString> formats;
    for (int r = 0; r < 2; ++r)
      formats[f.model->filePath(f.at(r, 0))] = f.model->data(f.at(r, 2), Qt::DisplayRole).toString();
    QCOMPARE(formats.value("a@0x1000"), QStringLiteral("Int32"));
    QCOMPARE(formats.value("b@0x1000"), QStringLiteral("Int16"));
    QCOMPARE(f.model->data(f.at(0, 8), Qt::DisplayRole).toString(), QStringLiteral("250.0000 kHz"));
    QVERIFY(f.model->getItem(f.at(0, 0))->isVirtual());
    QCOMPARE(f.model->pathList().count(QStringLiteral("999999999 /bin/prog/a")), 1);

    // The default "Ascii" reads a block as 16-bit samples.
    QtVarnPlotItemDefaults d;
    d.Format = QStringLiteral("Ascii");
    f.model->setPlotItemDefaults(d);
    QSet<QString> ascii = {base.arg("c", "weird")};
    f.model->AppendItems(ascii, true);
    QCOMPARE(f.model->data(f.at(2, 2), Qt::DisplayRole).toString(), QStringLiteral("Int16"));

    // A repeat within a second is read again without a view update; after
    // more than a second the row is repainted and the pace starts again.
    QSignalSpy changes(f.model, &QtVarnPlotItemsModel::dataChanged);
    QSignalSpy reads(f.model, &QtVarnPlotItemsModel::itemChanged);
    const struct {
      int advanceMs;
      int repaints;
    } kRepeats[] = {{500, 0}, {500, 0}, {1, 1}, {999, 1}, {1001, 2}};
    for (const auto& step : kRepeats) {
      clock.AdvanceMs(step.advanceMs);
      QSet<QString> again = {base.arg("a", "INT32")};
      f.model->AppendItems(again, true);
      QCOMPARE(changes.count(), step.repaints);
    }
    QCOMPARE(f.model->rowCount(), 3);
    QCOMPARE(reads.count(), 5);
  }

  // Only this program's own snapshot buffers are written, and only as far
  // as they reach.
  void convertingSnapshots() {
    Fixture f;
    DialogWatcher watcher;
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", f.dir.path().toLocal8Bit());
    static int16_t own[64];
    static int16_t stranger[64];
    for (int i = 0; i < 64; ++i)
      own[i] = int16_t(i);
    zynplot::RegisterOwnRegion(this, reinterpret_cast<uintptr_t>(own), sizeof own);
    const QString text = QStringLiteral("%1, /self, %2, 0x%3, int16, 1, 0, 0, 64, 1000, 16, 1.0, 1.0, %4");
    QSet<QString> items = {
        text.arg(getpid()).arg("own").arg(reinterpret_cast<uintptr_t>(own), 0, 16).arg(sizeof own),
        text.arg(getpid()).arg("past").arg(reinterpret_cast<uintptr_t>(own), 0, 16).arg(2 * sizeof own),
        text.arg(getpid()).arg("stranger").arg(reinterpret_cast<uintptr_t>(stranger), 0, 16).arg(sizeof stranger)};
    f.model->AppendItems(items, true);
    QCOMPARE(f.model->rowCount(), 3);
    QFile existing(f.dir.filePath(".local/share/Temp/own@0x" + QString::number(reinterpret_cast<uintptr_t>(own), 16) +
                                  ".bin"));
    QVERIFY(QDir().mkpath(f.dir.filePath(".local/share/Temp")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    f.model->ConvertVirtualToFile();
    int files = 0;
    for (int r = 0; r < 3; ++r) {
      QtVarnPlotItem* item = f.model->getItem(f.at(r, 0));
      const bool mine = f.model->filePath(f.at(r, 0)).startsWith("own");
      QCOMPARE(item->isVirtual(), !mine);
      if (!mine)
        continue;
      ++files;
      const QString path = item->data(1, Qt::DisplayRole).toString();
      QVERIFY2(path.endsWith("copy_1.bin"), qPrintable(path));
      QCOMPARE(f.model->pathList().at(r), path);
      QFile written(path);
      QVERIFY(written.open(QIODevice::ReadOnly));
      QCOMPARE(written.readAll(), QByteArray(reinterpret_cast<const char*>(own), sizeof own));
    }
    QCOMPARE(files, 1);
    QCOMPARE(QDir(f.dir.filePath(".local/share/Temp")).entryList(QDir::Files).size(), 2);
    zynplot::ForgetOwnRegions(this);
    qputenv("HOME", home);
  }

  void dragAndDrop_data() {
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("want");
    QTest::newRow("1,2 onto 5") << QList<int>{1, 2} << 5 << "0,3,4,1,2,5,6";
    QTest::newRow("6 onto 2") << QList<int>{6} << 2 << "0,1,6,2,3,4,5";
  }
  void dragAndDrop() {
    QFETCH(QList<int>, rows);
    QFETCH(int, target);
    QFETCH(QString, want);
    Fixture f;
    f.model->AppendRows(f.files(7));
    QVERIFY(f.settled(7));
    // The set's order is not the list's: sort rows by name first.
    const QStringList names = f.names();
    QModelIndexList drag;
    for (int r : rows)
      for (int c = 0; c < 14; ++c)
        drag << f.at(r, c);
    std::unique_ptr<QMimeData> mime(f.model->mimeData(drag));
    QVERIFY(f.model->dropMimeData(mime.get(), Qt::MoveAction, target, 0, QModelIndex()));
    QStringList expected;
    for (const QString& i : want.split(','))
      expected << names.at(i.toInt());
    QCOMPARE(f.names(), expected);
    QCOMPARE(f.model->rowCount(), 7);
    for (int r = 0; r < 7; ++r) {
      QCOMPARE(f.model->data(f.at(r, 0), Qt::EditRole).toInt(), r + 1);
      const QString path = f.model->getItem(f.at(r, 0))->cachedFileInfo().absoluteFilePath();
      QVERIFY2(f.model->fileWatcher()->files().contains(path), qPrintable(path));
      QCOMPARE(f.model->pathList().at(r), f.model->getItem(f.at(r, 0))->data(1, Qt::DisplayRole).toString());
    }
    QVERIFY(f.settled(7));
  }

  void foreignDrops() {
    Fixture f;
    f.model->AppendRows(f.files(3));
    QVERIFY(f.settled(3));
    const QStringList before = f.names();
    // Another model's drag names rows 0 and 9: no move, nothing added.
    QTreeView otherView;
    QtVarnPlotItemsModel other(kHeaders, QString(), &otherView);
    std::unique_ptr<QMimeData> mime(f.model->mimeData({f.at(0, 0), f.at(0, 1)}));
    auto* foreign = new QMimeData;
    foreign->setData("application/vnd.text.list", mime->data("application/vnd.text.list"));
    std::unique_ptr<QMimeData> owned(foreign);
    QVERIFY(f.model->dropMimeData(foreign, Qt::MoveAction, 2, 0, QModelIndex()));
    QCOMPARE(f.names(), before);

    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(f.dir.path())});
    QVERIFY(!f.model->canDropMimeData(&folder, Qt::CopyAction, -1, 0, QModelIndex()));
    QVERIFY(!f.model->dropMimeData(&folder, Qt::CopyAction, -1, 0, QModelIndex()));

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(f.file("dropped.bin"))});
    QVERIFY(f.model->dropMimeData(&files, Qt::CopyAction, -1, 0, QModelIndex()));
    QCOMPARE(f.model->rowCount(), 4);
    QVERIFY(!f.model->removeRows(0, 1)); // only the model's own removals
  }

  // Removing items while reads are queued and running: nothing deleted is
  // touched, and the reader comes back.
  void removalWhileReading() {
    Fixture f;
    const QStringList paths = f.files(8);
    for (int round = 0; round < 3; ++round) {
      f.model->AppendRows(paths);
      for (int r = 0; r < f.model->rowCount(); ++r)
        f.model->setData(f.at(r, 4), qint64(2), Qt::EditRole);
      QSet<QString> names;
      for (int r = 0; r < f.model->rowCount(); r += 2)
        names << f.model->filePath(f.at(r, 0));
      f.model->removeItemsByName(names);
      QCOMPARE(f.model->rowCount(), 4);
      QTRY_VERIFY_WITH_TIMEOUT(f.model->readerThread()->isRunning(), zyntest::kHungMs);
      f.model->clearItems();
      QCOMPARE(f.model->rowCount(), 0);
      QVERIFY(f.model->pathList().isEmpty());
      QTRY_VERIFY_WITH_TIMEOUT(f.model->readerThread()->isRunning(), zyntest::kHungMs);
    }
    f.model->AppendRows(paths.mid(0, 2));
    QVERIFY(f.settled(2));
  }

  // A traced process asks the built-in monitor to plot a block of its
  // memory, again and again: the first request adds the row, later ones
  // re-read it, the view repaints at most once a second, and every
  // request is acknowledged only after the plots took its data.
  void liveMonitorItems() {
    Fixture f;
    f.pace = true;
    RemoteMemProcessed.acquire(RemoteMemProcessed.available());
    zyntest::FakeMonitorClock modelClock, monitorClock; // the monitor's hold never runs out
    f.model->setClock(&modelClock);
    static int16_t block[64];
    zynplot::RegisterOwnRegion(this, reinterpret_cast<uintptr_t>(block), sizeof block);
    zyntest::MonitorRun run;
    run.m_Monitor->setClock(&monitorClock);
    QObject::connect(run.m_Monitor, &ZynMon::VirtualPlotItemConnected, f.model,
                     [&f](const QString& text) { f.model->AppendRows({text}, true); });
    run.Start();
    zyntest::RawClient client;
    QVERIFY(client.Handshake(run.m_Port, getpid()));
    const std::string command =
        QStringLiteral("RunCmd( 1, block, 0x%1, int16, 1, 0, 0, 64, 250000, 16, 2.0, 1.0, %2);\n")
            .arg(reinterpret_cast<uintptr_t>(block), 0, 16)
            .arg(sizeof block)
            .toStdString();
    QSignalSpy repaints(f.model, &QtVarnPlotItemsModel::dataChanged);
    const struct {
      int advanceMs;
      int repaints; // since the first request
    } kRequests[] = {{0, 1}, {400, 1}, {400, 1}, {300, 2}, {100, 2}};
    int16_t value = 0;
    for (const auto& request : kRequests) {
      modelClock.AdvanceMs(request.advanceMs);
      ++value;
      std::fill(std::begin(block), std::end(block), value);
      QVERIFY(client.Send(std::string(1, '\0')) && client.ReadAck() == 1 && client.Send(command + '\0'));
      QCOMPARE(ackServingEvents(client), int64_t(command.size() + 1));
      QCOMPARE(f.model->rowCount(), 1);
      QtVarnPlotItem* item = f.model->getItem(f.at(0, 0));
      QCOMPARE(item->sampleCount(), quint64(64));
      QCOMPARE(plottest::Published<int16_t>(*item).back(), value);
      QCOMPARE(repaints.count(), request.repaints);
    }
    QVERIFY(f.model->getItem(f.at(0, 0))->isVirtual());
    QCOMPARE(f.model->data(f.at(0, 8), Qt::DisplayRole).toString(), QStringLiteral("250.0000 kHz"));
    QCOMPARE(f.model->pathList().first(),
             QStringLiteral("%1 %2/block").arg(getpid()).arg(run.m_Items.first().section(',', 1, 1).trimmed()));

    // The virtual rows go, the file stays and is numbered first; the next
    // request is a new row again.
    f.model->AppendRows({f.file("kept.bin")});
    QVERIFY(f.settled(2));
    f.model->clearVirtualItems();
    QCOMPARE(f.names(), QStringList{"kept.bin"});
    QCOMPARE(f.model->data(f.at(0, 0), Qt::EditRole).toInt(), 1);
    QCOMPARE(f.model->linkSize(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.model->readerThread()->isRunning(), zyntest::kHungMs);
    QVERIFY(client.Send(std::string(1, '\0')) && client.ReadAck() == 1 && client.Send(command + '\0'));
    QCOMPARE(ackServingEvents(client), int64_t(command.size() + 1));
    QCOMPARE(f.model->rowCount(), 2);
    QVERIFY(f.model->getItem(f.at(1, 0))->isVirtual());
    QVERIFY(run.Stop());
    zynplot::ForgetOwnRegions(this);
    RemoteMemProcessed.acquire(RemoteMemProcessed.available());
  }

  // A double click starts a file afresh; the replot button does so for
  // every item with the defaults, as one batch that redraws once.
  void reinitiating() {
    Fixture f;
    f.model->AppendRows(f.files(3));
    QVERIFY(f.settled(3));
    QTRY_COMPARE_WITH_TIMEOUT(f.results, 3, zyntest::kHungMs);
    const QModelIndex first = f.at(0, 0);
    QVERIFY(f.model->setData(first.sibling(0, 5), qint64(10), Qt::EditRole));
    QVERIFY(f.model->setData(first.sibling(0, 6), qint64(5), Qt::EditRole));
    // A read overtaken by the next edit may be dropped: wait for the data.
    QTRY_COMPARE_WITH_TIMEOUT(f.model->getItem(first)->sampleCount(), quint64(5), zyntest::kHungMs);
    QSignalSpy reads(f.model, &QtVarnPlotItemsModel::itemChanged);
    f.model->ReInitiateItem(first);
    QCOMPARE(reads.count(), 1);
    QCOMPARE(reads.at(0).at(4).toBool(), true); // ReInit
    QCOMPARE(f.model->data(first.sibling(0, 5), Qt::EditRole).toLongLong(), 0);
    QCOMPARE(f.model->data(first.sibling(0, 6), Qt::EditRole).toLongLong(), 100);
    QTRY_COMPARE_WITH_TIMEOUT(f.model->getItem(first)->sampleCount(), quint64(100), zyntest::kHungMs);

    // The second file grew on disk: its size is taken again.
    QVERIFY(plottest::WriteFile(f.model->getItem(f.at(1, 0))->data(1, Qt::DisplayRole).toString(),
                                plottest::Bytes(std::vector<int16_t>(400, 1))));
    QtVarnPlotItemDefaults d = f.model->plotItemDefaults();
    d.DataOffset = 3;
    d.MaxPlotSize = 50;
    f.model->setPlotItemDefaults(d);
    reads.clear();
    // The redraw count at each result of the batch, taken after the model
    // handled it; requests made earlier are answered before these.
    QVector<int> redrawsAt;
    quint64 batch = 0;
    QObject guard; // ends the connection before the two above go
    QObject::connect(f.model->dataReader(), &QtVarnPlotDataReader::itemProcessed, &guard,
                     [&](quint64 id) {
                       if (id == batch)
                         redrawsAt << f.redraws;
                     });
    f.model->ReInitiateAllItems();
    QCOMPARE(reads.count(), 3);
    batch = reads.at(0).at(0).toULongLong();
    for (int r = 0; r < 3; ++r) {
      QCOMPARE(reads.at(r).at(0), reads.at(0).at(0));
      QCOMPARE(reads.at(r).at(4).toBool(), true);
      QCOMPARE(reads.at(r).at(5).toInt(), 3);
      QCOMPARE(f.model->data(f.at(r, 5), Qt::EditRole).toLongLong(), 3);
      QCOMPARE(f.model->data(f.at(r, 6), Qt::EditRole).toLongLong(), 50);
    }
    QCOMPARE(f.model->data(f.at(0, 7), Qt::EditRole).toDouble(), 0.5);
    QCOMPARE(f.model->data(f.at(1, 7), Qt::EditRole).toDouble(), 0.125);
    QCOMPARE(f.model->data(f.at(1, 12), Qt::EditRole).toLongLong(), 800);
    QTRY_COMPARE_WITH_TIMEOUT(redrawsAt.size(), 3, zyntest::kHungMs);
    QCOMPARE(redrawsAt.at(1), redrawsAt.at(0));
    QCOMPARE(redrawsAt.at(2), redrawsAt.at(0) + 1);

    // A virtual item is left as it is by a double click.
    DialogWatcher watcher;
    QSet<QString> texts = {QStringLiteral("999999999, /bin/prog, v, 0x1000, int16, 1, 0, 7, 64, 1000, 16, 2.0, 1.0, 128")};
    f.model->AppendItems(texts, true);
    reads.clear();
    f.model->ReInitiateItem(f.at(3, 0));
    QCOMPARE(reads.count(), 0);
    QCOMPARE(f.model->data(f.at(3, 5), Qt::EditRole).toLongLong(), 7);
  }

  // Spectra without a new read: as many items as curves are plotted (or
  // the target count with the signal plot off), one work id, one redraw.
  void runDspBatches_data() {
    QTest::addColumn<bool>("signalPlot");
    QTest::addColumn<int>("plotted");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("requests");
    QTest::newRow("plotted curves") << true << 2 << 20 << 2;
    QTest::newRow("more plotted than items") << true << 9 << 20 << 4;
    QTest::newRow("signal plot off: target") << false << 4 << 3 << 3;
  }
  void runDspBatches() {
    QFETCH(bool, signalPlot);
    QFETCH(int, plotted);
    QFETCH(int, target);
    QFETCH(int, requests);
    Fixture f;
    f.model->AppendRows(f.files(4));
    QVERIFY(f.settled(4));
    QTRY_COMPARE_WITH_TIMEOUT(f.results, 4, zyntest::kHungMs);
    f.model->setTargetPlotCount(target);
    f.model->UpdatePlottedCurvesCount(uint(plotted));
    f.model->setSignalPlotEnable(signalPlot);
    QSignalSpy asked(f.model, &QtVarnPlotItemsModel::requestDSP);
    QSignalSpy done(f.model, &QtVarnPlotItemsModel::DSPDone);
    f.model->runDSP(QStringLiteral("FFT Magn;Hann"));
    QVERIFY(f.model->dspThread()->isRunning());
    QCOMPARE(asked.count(), requests);
    for (int i = 0; i < requests; ++i) {
      QCOMPARE(asked.at(i).at(0), asked.at(0).at(0));
      QCOMPARE(asked.at(i).at(3).toInt(), requests);
      QCOMPARE(asked.at(i).at(1).value<QtVarnPlotItem*>(), f.model->getItem(f.model->numberingList().at(i)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, zyntest::kHungMs);
    // A second batch would have been queued to the DSP thread by now, and
    // its end reported back here.
    QVERIFY(zyntest::Drain(f.model->dspThread()));
    QVERIFY(zyntest::Drain(f.model->dspThread()));
    QCOMPARE(done.count(), 1);
    for (int i = 0; i < requests; ++i)
      QVERIFY(f.model->getItem(f.model->numberingList().at(i))->dspSampleCount() > 0);
  }

  // The reader's replica comes back as a new file item that reads the same
  // window in the same format ("Double" for text); the defaults stay.
  void replicaAnswer() {
    Fixture f;
    DialogWatcher watcher;
    const QString text = f.dir.filePath("values.txt");
    QVERIFY(plottest::WriteFile(text, "1\n2\n3\n4\n\n5\n6\n"));
    f.model->AppendRows({f.file("a.bin", 400)});
    QVERIFY(f.settled(1));
    QtVarnPlotItemDefaults d = f.model->plotItemDefaults();
    d.Format = QStringLiteral("Ascii");
    f.model->setPlotItemDefaults(d);
    f.model->AppendRows({text});
    QVERIFY(f.settled(2));
    f.model->setPlotItemDefaults(QtVarnPlotItemDefaults());
    QVERIFY(f.model->setData(f.at(0, 2), QStringLiteral("Int32"), Qt::DisplayRole));
    QVERIFY(f.model->setData(f.at(0, 2), 4, Qt::EditRole));
    QVERIFY(f.model->setData(f.at(0, 4), qint64(8), Qt::EditRole));
    QVERIFY(f.model->setData(f.at(0, 5), qint64(2), Qt::EditRole));
    QVERIFY(f.model->setData(f.at(0, 6), qint64(30), Qt::EditRole));
    QTRY_VERIFY_WITH_TIMEOUT(f.model->getItem(f.at(0, 0))->sampleCount() == 30, zyntest::kHungMs);
    const QtVarnPlotItemDefaults before = f.model->plotItemDefaults();
    QSignalSpy defaultsSent(f.model, &QtVarnPlotItemsModel::PlotItemDefaultValueChanged);
    f.view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    f.view.setSelectionBehavior(QAbstractItemView::SelectRows);
    f.view.selectAll();
    f.model->ReplicateToBinFile(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.model->rowCount(), 4, zyntest::kHungMs);
    QVERIFY(f.settled(4));
    QMap<QString, int> row;
    for (int r = 0; r < 4; ++r)
      row[f.model->filePath(f.at(r, 0))] = r;
    const int binary = row.value("a.bin_copy0.bin", -1), fromText = row.value("values.txt_copy0.bin", -1);
    QVERIFY2(binary >= 0 && fromText >= 0, qPrintable(row.keys().join(',')));
    QCOMPARE(f.model->data(f.at(binary, 2), Qt::DisplayRole).toString(), QStringLiteral("Int32"));
    for (int c : {4, 5, 6})
      QCOMPARE(f.model->data(f.at(binary, c), Qt::EditRole), f.model->data(f.at(row.value("a.bin"), c), Qt::EditRole));
    QCOMPARE(f.model->data(f.at(fromText, 2), Qt::DisplayRole).toString(), QStringLiteral("Double"));
    QCOMPARE(f.model->getItem(f.at(fromText, 0))->sampleCount(), quint64(6));
    QCOMPARE(plottest::Published<double>(*f.model->getItem(f.at(fromText, 0))).back(), 6.0);
    QCOMPARE(f.model->plotItemDefaults().Format, before.Format);
    QCOMPARE(f.model->plotItemDefaults().MaxPlotSize, before.MaxPlotSize);
    QCOMPARE(defaultsSent.count(), 0);
  }

  // Column 1 only ever widens to its longest name; column 7 takes a quarter
  // of the view.
  void columnWidths() {
    Fixture f;
    f.view.resize(1000, 300);
    f.model->AppendRows({f.file("short.bin"), f.file(QString(60, QLatin1Char('n')) + ".bin")});
    QVERIFY(f.settled(2));
    const QFontMetrics metrics(QFont(f.view.font().family(), 12));
    const int longest = metrics.horizontalAdvance(QString(60, QLatin1Char('n')) + ".bin") + 70;
    f.view.setColumnWidth(1, 10);
    f.model->refreshViewColumnWidth();
    QCOMPARE(f.view.columnWidth(1), longest);
    QCOMPARE(f.view.columnWidth(7), 250);
    f.view.setColumnWidth(1, longest + 300);
    f.model->refreshViewColumnWidth();
    QCOMPARE(f.view.columnWidth(1), longest + 300);
    QVERIFY(f.view.columnWidth(0) >= 8);
  }
};

QTEST_MAIN(PlotModelTest)
#include "plot_model_test.moc"

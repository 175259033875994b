// The spectrum worker: spectra and differences of every sample format and
// window against numpy on the same samples, the dBFS reference, the cases
// that publish nothing, aborts, and stopping without a consumer.
#include "plot_test_support.h"

#include <plot/PlotLimits.h>
#include <plot/QtVarnDspWorker.h>
#include <plot/QtVarnPlotDataReader.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <limits>

using plottest::ConsumeDsp;
using plottest::PublishedDsp;

namespace {

// An item whose published slot holds these bytes as samples of the format.
struct Samples {
  QByteArray bytes;
  std::unique_ptr<QtVarnPlotItem> item;
  Samples(const QString& format, const QByteArray& data, int resolution = 16) : bytes(data) {
    plottest::ItemSpec spec;
    spec.format = format;
    spec.resolution = resolution;
    item = plottest::MakeItem(spec);
    const int size = zynplot::SampleFormatBytes(static_cast<unsigned>(qMax(0, zynplot::SampleFormatIndex(format))));
    item->advanceDataSlot();
    item->setSlotSampleCount(bytes.size() / size);
    item->setSlotDataPointer(bytes.data());
    item->publishDataSlot();
  }
};

template <typename T>
QByteArray RandomBytes(int count, QRandomGenerator& random) {
  std::vector<T> v(static_cast<size_t>(count));
  for (T& x : v) {
    if constexpr (std::is_floating_point<T>::value)
      x = static_cast<T>(random.bounded(2000.0) - 1000.0);
    else
      x = static_cast<T>(random.generate64()); // whole range: wraps and extremes
  }
  return plottest::Bytes(v);
}

QByteArray RandomSamples(const QString& format, int count, QRandomGenerator& random) {
  QByteArray out;
  zynplot::VisitSampleType(zynplot::SampleFormatIndex(format),
                           [&](auto tag) { out = RandomBytes<decltype(tag)>(count, random); });
  return out;
}

bool Run(QtVarnDspWorker& worker, QtVarnPlotItem& item, const QString& dsp) {
  QSignalSpy done(&worker, &QtVarnDspWorker::DSPDone);
  worker.doDSP(item.dataReadWorkId(), &item, dsp, 1);
  return done.count() == 1;
}

bool Close(double a, double b, double scale) {
  if (std::isinf(a) || std::isinf(b))
    return a == b;
  return std::fabs(a - b) <= 1e-9 * scale;
}

} // namespace

class PlotDspTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_Dir;

private slots:
  void initTestCase() { QVERIFY(m_Dir.isValid()); }

  // Every format with every window and spectrum, and both differences,
  // against numpy; 100 samples (padded to 128) and the 1000-sample Hann case.
  void AgainstNumpy() {
    QRandomGenerator random(93);
    const QStringList windows = {"None", "Blackman", "BlackmanHarris", "Hann", "Hamming", "Flat-Top"};
    const QStringList spectra = {"FFT Magn", "FFT dBFS", "FFT PSD"};
    struct Case {
      QString format, window, op;
      std::unique_ptr<Samples> samples;
      QString input, output;
    };
    std::vector<Case> cases;
    int number = 0;
    const auto add = [&](const QString& format, const QString& window, const QString& op, int count) {
      Case c{format, window, op, std::make_unique<Samples>(format, RandomSamples(format, count, random), 12), {}, {}};
      c.input = m_Dir.filePath(QStringLiteral("in%1.bin").arg(number));
      c.output = m_Dir.filePath(QStringLiteral("out%1.bin").arg(number++));
      plottest::WriteFile(c.input, c.samples->bytes);
      cases.push_back(std::move(c));
    };
    for (const QString& format : zynplot::SampleFormatNames()) {
      for (const QString& window : windows)
        for (const QString& op : spectra)
          add(format, window, op, 100);
      add(format, QStringLiteral("None"), QStringLiteral("Diff Signed"), 100);
      add(format, QStringLiteral("None"), QStringLiteral("Diff Abs"), 100);
    }
    add(QStringLiteral("Int16"), QStringLiteral("Hann"), QStringLiteral("FFT Magn"), 1000);
    QString manifest;
    for (const Case& c : cases)
      manifest += QStringList{c.format, c.window, c.op, QStringLiteral("12"), c.input, c.output}.join(QLatin1Char('\t')) +
                  QLatin1Char('\n');
    const QString manifestPath = m_Dir.filePath(QStringLiteral("manifest.txt"));
    QVERIFY(plottest::WriteFile(manifestPath, manifest.toUtf8()));
    QProcess python;
    python.start(QStringLiteral(UPDATERGUI_PYTHON), {QStringLiteral(PLOT_SPECTRUM_REFERENCE), manifestPath});
    QVERIFY(python.waitForFinished(120000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());

    QtVarnDspWorker worker;
    for (Case& c : cases) {
      const QString what = c.format + QLatin1Char(' ') + c.op + QLatin1Char(';') + c.window;
      QVERIFY2(Run(worker, *c.samples->item, c.op + QLatin1Char(';') + c.window), qPrintable(what));
      QFile f(c.output);
      QVERIFY(f.open(QIODevice::ReadOnly));
      const QByteArray ref = f.readAll();
      const double* expected = reinterpret_cast<const double*>(ref.constData());
      const std::vector<double> got = PublishedDsp(*c.samples->item);
      QVERIFY2(int(got.size() * 8) == ref.size(), qPrintable(what));
      double scale = 1.0;
      for (size_t i = 0; i < got.size(); ++i)
        scale = std::max(scale, std::fabs(expected[i]));
      for (size_t i = 0; i < got.size(); ++i)
        QVERIFY2(Close(got[i], expected[i], scale), qPrintable(what + QStringLiteral(" at %1").arg(i)));
      const bool spectrum = c.op.startsWith(QLatin1String("FFT"));
      const qint64 count = c.samples->item->sampleCount();
      QCOMPARE(c.samples->item->dspFftLength(), spectrum ? (count == 1000 ? 1024 : 128) : 0);
      ConsumeDsp(*c.samples->item);
    }
  }

  void DbfsReference() {
    const auto sine = [](int n, double bin, double amplitude) {
      std::vector<int16_t> v(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * bin * i / n)));
      return v;
    };
    QtVarnDspWorker worker;
    // Full scale on the centre of bin 64 of 1024 reads 0 dBFS; a sine
    // 0.77 dB below it reads -0.77.
    for (const double dbfs : {0.0, -0.77}) {
      Samples s(QStringLiteral("Int16"), plottest::Bytes(sine(1024, 64.0, 32767.0 * std::pow(10.0, dbfs / 20.0))), 16);
      QVERIFY(Run(worker, *s.item, QStringLiteral("FFT dBFS;None")));
      const std::vector<double> db = PublishedDsp(*s.item);
      QCOMPARE(db.size(), size_t(513));
      QVERIFY2(std::fabs(db[64] - dbfs) < 0.01, qPrintable(QString::number(db[64])));
      QCOMPARE(s.item->dspBoundingRect().width(), 512.0);
    }
    {
      // On the edge between bins 1024 and 1025 of 4096 both neighbours show
      // the rectangular window's scalloping, 20·log10(2/pi); and the bins'
      // power (DC and Nyquist whole, the others as sines) is the signal's.
      const std::vector<int16_t> x = sine(4096, 1024.5, 32767.0);
      Samples s(QStringLiteral("Int16"), plottest::Bytes(x), 16);
      QVERIFY(Run(worker, *s.item, QStringLiteral("FFT dBFS;None")));
      const std::vector<double> db = PublishedDsp(*s.item);
      QCOMPARE(db.size(), size_t(2049));
      const double scalloped = 20.0 * std::log10(2.0 / M_PI);
      QVERIFY2(std::fabs(db[1024] - scalloped) < 0.01, qPrintable(QString::number(db[1024])));
      QVERIFY2(std::fabs(db[1025] - scalloped) < 0.01, qPrintable(QString::number(db[1025])));
      double bins = 0.0, signal = 0.0;
      for (size_t k = 0; k < db.size(); ++k)
        bins += std::pow(10.0, db[k] / 10.0) * (k == 0 || k + 1 == db.size() ? 1.0 : 0.5);
      for (int16_t v : x)
        signal += double(v) * v / (32768.0 * 32768.0);
      QVERIFY2(std::fabs(10.0 * std::log10(bins / (signal / 4096.0))) < 0.001, qPrintable(QString::number(bins)));
    }
    {
      // 10 M samples padded to 2^24, on the centre of bin 2^21: the sine's
      // level with every window, however much of the transform is padding
      // and whatever the window's gain.
      const double level = -0.77;
      Samples s(QStringLiteral("Int16"),
                plottest::Bytes(sine(10000000, 10000000.0 / 8, 32768.0 * std::pow(10.0, level / 20.0))), 16);
      for (const char* window : {"None", "Hann", "Flat-Top"}) {
        QVERIFY(Run(worker, *s.item, QStringLiteral("FFT dBFS;") + QLatin1String(window)));
        QCOMPARE(s.item->dspFftLength(), qint64(1) << 24);
        const std::vector<double> db = PublishedDsp(*s.item);
        QCOMPARE(int(std::max_element(db.begin(), db.end()) - db.begin()), 1 << 21);
        QVERIFY2(std::fabs(db[1 << 21] - level) < 0.01, qPrintable(window + QStringLiteral(" %1").arg(db[1 << 21])));
        ConsumeDsp(*s.item);
      }
    }
    const double floor = 20.0 * std::log10(2.2250738585072014e-308 / 32768.0);
    {
      // 64 whole cycles: all bins but the sine's and its harmonics' are
      // exactly 0 and stay at the floor, but the rectangle and the minimum,
      // the plot's automatic scale, span only the bins above it.
      Samples s(QStringLiteral("Int16"), plottest::Bytes(sine(1024, 64.0, 12000.0)), 16);
      QVERIFY(Run(worker, *s.item, QStringLiteral("FFT dBFS;None")));
      const std::vector<double> db = PublishedDsp(*s.item);
      double lowest = 0.0;
      int floored = 0;
      for (double v : db) {
        if (v == floor)
          ++floored;
        else
          lowest = std::min(lowest, v);
      }
      QVERIFY2(floored > 500 && lowest > -200.0, qPrintable(QStringLiteral("%1 %2").arg(floored).arg(lowest)));
      const QRectF r = s.item->dspBoundingRect();
      QCOMPARE(r.top(), lowest);
      QCOMPARE(r.bottom(), db[64]);
      QPointF maxPoint, minPoint;
      s.item->getDspResultInfo(nullptr, nullptr, nullptr, nullptr, &maxPoint, &minPoint);
      QCOMPARE(maxPoint, QPointF(64, db[64]));
      QCOMPARE(minPoint.y(), lowest);
      QVERIFY(db[size_t(minPoint.x())] == lowest);
      ConsumeDsp(*s.item);
    }
    // Silence: every bin is the smallest normal double, not minus infinity.
    Samples zeros(QStringLiteral("Int16"), QByteArray(8, '\0'), 16);
    QVERIFY(Run(worker, *zeros.item, QStringLiteral("FFT dBFS;Hann")));
    for (double v : PublishedDsp(*zeros.item))
      QCOMPARE(v, floor);
    // Constant results: height 1, every extreme at index 0.
    QCOMPARE(zeros.item->dspBoundingRect(), QRectF(0, floor, 2, 1));
    QPointF maxPoint, minPoint;
    zeros.item->getDspResultInfo(nullptr, nullptr, nullptr, nullptr, &maxPoint, &minPoint);
    QVERIFY(maxPoint.x() == 0 && minPoint.x() == 0);
  }

  void SmallAndExactCases() {
    QtVarnDspWorker worker;
    // Uint8 5, 3: a decrease is negative.
    Samples u8(QStringLiteral("Uint8"), QByteArray("\x05\x03", 2));
    QVERIFY(Run(worker, *u8.item, QStringLiteral("Diff Signed;None")));
    QCOMPARE(PublishedDsp(*u8.item), std::vector<double>{-2.0});
    QVERIFY(Run(worker, *u8.item, QStringLiteral("Diff Abs;None")));
    QCOMPARE(PublishedDsp(*u8.item), std::vector<double>{2.0});
    // Uint64 and Int64 extremes: exact signed values, no wrap or overflow.
    const std::vector<uint64_t> wide = {std::numeric_limits<uint64_t>::max(), 0};
    Samples u64(QStringLiteral("Uint64"), plottest::Bytes(wide));
    QVERIFY(Run(worker, *u64.item, QStringLiteral("Diff Signed")));
    QCOMPARE(PublishedDsp(*u64.item), std::vector<double>{-18446744073709551615.0});
    const std::vector<int64_t> signedWide = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    Samples i64(QStringLiteral("Int64"), plottest::Bytes(signedWide));
    QVERIFY(Run(worker, *i64.item, QStringLiteral("Diff Signed")));
    QCOMPARE(PublishedDsp(*i64.item), std::vector<double>{18446744073709551615.0});
    // One sample: one value written, none reported.
    Samples one(QStringLiteral("Double"), QByteArray(8, '\0'));
    QVERIFY(Run(worker, *one.item, QStringLiteral("FFT Magn;Hann")));
    QCOMPARE(one.item->dspSampleCount(), qint64(0));
    QCOMPARE(one.item->dspFftLength(), qint64(0));
    QVERIFY(Run(worker, *one.item, QStringLiteral("Diff Signed;None")));
    QCOMPARE(one.item->dspSampleCount(), qint64(0));
    // No samples at all: an empty result is published.
    Samples none(QStringLiteral("Int16"), QByteArray());
    QVERIFY(Run(worker, *none.item, QStringLiteral("FFT Magn")));
    QCOMPARE(none.item->dspBoundingRect(), QRectF(0, 0, 1, 1));
    // No window part is no window.
    QRandomGenerator random(7);
    Samples r(QStringLiteral("Int32"), RandomSamples(QStringLiteral("Int32"), 50, random));
    QVERIFY(Run(worker, *r.item, QStringLiteral("FFT Magn")));
    const std::vector<double> bare = PublishedDsp(*r.item);
    QVERIFY(Run(worker, *r.item, QStringLiteral("FFT Magn;None")));
    QCOMPARE(PublishedDsp(*r.item), bare);
    QCOMPARE(QtVarnDspWorker::windowKind(QStringLiteral("FFT Magn;;Hann")), uint8_t(3));
    QCOMPARE(QtVarnDspWorker::windowKind(QStringLiteral("FFT Magn;hann")), uint8_t(0));
    QCOMPARE(QtVarnDspWorker::windowValue(3, 0, 1000), 0.0);
  }

  // Requests that must publish nothing, and give every slot back.
  void NothingPublished() {
    QtVarnDspWorker worker;
    Samples s(QStringLiteral("Int16"), QByteArray(64, '\1'));
    QVERIFY(Run(worker, *s.item, QStringLiteral("FFT Magn;Hann")));
    ConsumeDsp(*s.item);
    const double* published = s.item->dspResultPointer();
    const int slot = s.item->dspSlot();
    // "None": the next slot is cleared, not published.
    QVERIFY(!Run(worker, *s.item, QStringLiteral("None;Hann")));
    QCOMPARE(s.item->dspSlot(), (slot + 1) % 5);
    QVERIFY(s.item->dspResultPointer() == published);
    // A stale request: nothing at all, not even the flags.
    s.item->raiseDspAbort();
    worker.doDSP(s.item->dataReadWorkId() + 1, s.item.get(), QStringLiteral("FFT Magn"), 1);
    QVERIFY(s.item->isDspAbortRaised() && s.item->isDspIdle());
    QCOMPARE(s.item->dspSlot(), (slot + 1) % 5);
    // A format outside the table acts as an abort.
    s.item->setData(2, QStringLiteral("Int24"), Qt::DisplayRole);
    QVERIFY(!Run(worker, *s.item, QStringLiteral("FFT Magn")));
    QVERIFY(!Run(worker, *s.item, QStringLiteral("Diff Abs")));
    // A transform past the bound is not planned.
    QByteArray big(static_cast<int>(zynplot::kMaxFftLength) + 1, '\1');
    Samples large(QStringLiteral("Int8"), big);
    QVERIFY(!Run(worker, *large.item, QStringLiteral("FFT Magn")));
    for (QtVarnPlotItem* item : {s.item.get(), large.item.get()}) {
      QCOMPARE(item->freeDspSlots().available(), 4);
      QCOMPARE(item->readyDspSlots().available(), 0);
      QVERIFY(item->isDspIdle());
    }
    QVERIFY(large.item->dspResultPointer() == nullptr);
  }

  // An abort raised while the worker computes: nothing is published.
  void AbortWhileComputing() {
    QByteArray bytes(8 << 21, '\0');
    for (int i = 0; i < bytes.size(); i += 8)
      bytes[i] = static_cast<char>(i);
    Samples s(QStringLiteral("Double"), bytes);
    QThread thread;
    auto* worker = new QtVarnDspWorker;
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    QSignalSpy done(worker, &QtVarnDspWorker::DSPDone);
    thread.start();
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      const quint64 id = s.item->dataReadWorkId();
      QtVarnPlotItem* item = s.item.get();
      QMetaObject::invokeMethod(worker, [worker, id, item]() { worker->doDSP(id, item, QStringLiteral("FFT Magn;Hann"), 1); });
      QElapsedTimer t;
      t.start();
      while ((s.item->isDspIdle() || s.item->freeDspSlots().available() == 4) && t.elapsed() < 30000)
        QThread::yieldCurrentThread();
      s.item->raiseDspAbort();
      QTRY_VERIFY_WITH_TIMEOUT(s.item->isDspIdle() && s.item->freeDspSlots().available() + s.item->readyDspSlots().available() == 4, 30000);
      caught = s.item->readyDspSlots().available() == 0;
      ConsumeDsp(*s.item);
    }
    QVERIFY(caught);
    thread.quit();
    QVERIFY(thread.wait(30000));
    QCOMPARE(s.item->freeDspSlots().available(), 4);
  }

  // Reader and worker chained as the model chains them, and nobody gives a
  // DSP slot back: the reader's abort frees the worker waiting for a slot,
  // and the reader's disable and the worker thread's interruption end both
  // threads within their bounds.
  void NoConsumerStillStops() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("chain.bin"));
    QVERIFY(plottest::WriteFile(file, QByteArray(256, '\3')));
    auto item = plottest::MakeItem(plottest::ItemSpec{file});
    QVERIFY(item->freeDspSlots().tryAcquire(4));
    QThread readerThread, dspThread;
    auto* reader = new QtVarnPlotDataReader(zynplot::SampleFormatNames());
    auto* worker = new QtVarnDspWorker;
    reader->moveToThread(&readerThread);
    worker->moveToThread(&dspThread);
    connect(reader, &QtVarnPlotDataReader::itemProcessed, worker,
            [worker](qulonglong id, QtVarnPlotItem* it, QString dsp, int link) { worker->doDSP(id, it, dsp, link); });
    connect(reader, &QtVarnPlotDataReader::finished, &readerThread, &QThread::quit);
    connect(&readerThread, &QThread::finished, reader, &QObject::deleteLater);
    connect(&dspThread, &QThread::finished, worker, &QObject::deleteLater);
    std::atomic<int> processed{0};
    connect(reader, &QtVarnPlotDataReader::itemProcessed, reader, [&processed]() { ++processed; },
            Qt::DirectConnection);
    readerThread.start();
    dspThread.start();
    const quint64 id = item->dataReadWorkId();
    QtVarnPlotItem* it = item.get();
    QMetaObject::invokeMethod(worker, [worker, it, id]() { worker->doDSP(id, it, QStringLiteral("Diff Signed"), 1); });
    QTRY_VERIFY_WITH_TIMEOUT(!item->isDspIdle(), 30000);
    QMetaObject::invokeMethod(reader, [reader, it, id]() {
      reader->readFile(id, it, QStringLiteral("Diff Signed"), false, false, 1, false);
    });
    QTRY_COMPARE_WITH_TIMEOUT(processed.load(), 1, 30000);
    QCOMPARE(item->readyDataSlots().available(), 1);
    // The chained request waits for a slot again.
    QTRY_VERIFY_WITH_TIMEOUT(!item->isDspIdle(), 30000);
    QMetaObject::invokeMethod(reader, "disable", Qt::DirectConnection);
    QVERIFY(readerThread.wait(30000));
    dspThread.requestInterruption();
    dspThread.quit();
    QVERIFY(dspThread.wait(30000));
    QVERIFY(item->isDspIdle());
    QCOMPARE(item->freeDspSlots().available(), 0);
    QCOMPARE(item->readyDspSlots().available(), 0);
  }
};

QTEST_MAIN(PlotDspTest)
#include "plot_dsp_test.moc"

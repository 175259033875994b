// Curve points from results: whole records, decimation of long records,
// refinement for the visible window, single-sample dots and interpolated
// values; frames far outside a record read nothing outside its buffers.
#include <data/CDblResult.h>
#include <data/CShortResult.h>
#include <graphs/CurveSamples.h>
#include <graphs/SharedChunks.h>
#include <graphs/StridedPoints.h>

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// A ramp: code i % 30000 at sample i, record after record; y = code * 0.5 - 1.
std::unique_ptr<CShortResult> Ramp(long samples, int records = 1, double x0 = 2e-6, double dx = 1e-9) {
  auto r = std::make_unique<CShortResult>();
  r->m_NumSamples.SetValue(samples, true);
  r->m_NumRecords.SetValue(records, true);
  r->m_HorFirstSample.SetValue(x0, true);
  r->m_HorPerSample.SetValue(dx, true);
  r->m_VerAtZero.SetValue(-1.0, true);
  r->m_VerPerCode.SetValue(0.5, true);
  auto& codes = r->Samples();
  for (size_t i = 0; i < codes.size(); ++i)
    codes[i] = int16_t(i % 30000);
  return r;
}

double Code(long i) { return double(i % 30000) * 0.5 - 1.0; }

// Noise over the whole code range, or over a few levels so that equal
// extremes are common.
void Noise(CShortResult& r, int levels) {
  uint32_t state = 12345;
  for (int16_t& code : r.Samples()) {
    state = state * 1664525u + 1013904223u;
    code = int16_t(levels == 0 ? int(state >> 16) - 32768 : int((state >> 16) % uint32_t(levels)) * 1000 - 2000);
  }
}

// Per column (columns part the record evenly): its first, lowest, highest
// and last sample, the first of equal ones, in record order, each once.
// length samples from first, part of the record.
QVector<QPointF> Columns(CShortResult& r, int record, long columns, long first = 0, long length = -1) {
  const long n = r.m_NumSamples.Value();
  if (length < 0)
    length = n;
  const long base = (record - 1) * n;
  const auto& codes = r.Samples();
  const long inside = std::clamp(long(codes.size()) - base, 0L, first + length);
  QVector<QPointF> points;
  for (long c = 0; c < columns; ++c) {
    const long a = first + c * length / columns;
    const long b = std::min(first + (c + 1) * length / columns, inside);
    if (a >= b)
      continue;
    long low = a, high = a;
    for (long i = a + 1; i < b; ++i) {
      if (codes[size_t(base + i)] < codes[size_t(base + low)])
        low = i;
      if (codes[size_t(base + i)] > codes[size_t(base + high)])
        high = i;
    }
    for (long i : std::set<long>{a, low, high, b - 1})
      points.append(QPointF(i * r.m_HorPerSample.Value() + r.m_HorFirstSample.Value(),
                            codes[size_t(base + i)] * r.m_VerPerCode.Value() + r.m_VerAtZero.Value()));
  }
  return points;
}

} // namespace

class CurveSamplesTest : public QObject {
  Q_OBJECT
private slots:
  void Decimation_data() {
    QTest::addColumn<long>("samples");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("points");
    QTest::newRow("small record whole") << 1000L << 1 << 1000;
    QTest::newRow("exactly a million whole") << 1000000L << 1 << 1000000;
    QTest::newRow("one more: step 2") << 1000001L << 2 << 500000;
    QTest::newRow("2.5 million: step 3") << 2500000L << 3 << 833333;
  }
  void Decimation() {
    QFETCH(long, samples);
    QFETCH(int, step);
    QFETCH(int, points);
    auto r = Ramp(samples);
    QVector<QPointF> p;
    CurveSamples::FillSamples(r.get(), p, 1);
    QCOMPARE(p.size(), points);
    QCOMPARE(p.front(), QPointF(2e-6, Code(0)));
    const int last = points - 1;
    QCOMPARE(p[last].x(), last * 1e-9 * step + 2e-6);
    QCOMPARE(p[last].y(), Code(long(last) * step));
  }

  // Every step-th code into point arrays at each 8-byte offset from a
  // 32-byte boundary, at steps 1 to 5, with every remainder of four points,
  // too short for the wide steps, long enough, and long enough for the
  // cores to share (chunks and a part of one): each point is the
  // one-point expression, no code past the last is read, and nothing beside
  // the array is written.
  void StridedPointsAtEveryAlignment() {
    for (const int64_t step : {1, 2, 3, 4, 5}) {
      const CurveSamples::StrideScale scale{1e-9, double(step), 4.5e-7, 2e-6, 2.5 / 32768, -0.125};
      for (const int64_t count : std::vector<int64_t>{1, 5, 9, 64, 65, 66, 67, 70000, 70003, 300003}) {
        // Exactly the codes the points read: a load past them is a fault.
        std::vector<int16_t> codes(size_t((count - 1) * step + 1));
        for (size_t i = 0; i < codes.size(); ++i)
          codes[i] = int16_t(int(i * 7919 % 65536) - 32768);
        for (int offset = 0; offset < 4; ++offset) {
          std::vector<double> block(2 * size_t(count) + 16, 7.0);
          double* base = block.data() + 1;
          while (reinterpret_cast<uintptr_t>(base) % 32 != 0)
            ++base;
          double* out = base + offset;
          CurveSamples::WriteStrided(codes.data(), count, step, scale, out);
          for (int64_t j = 0; j < count; ++j) {
            const double x = double(j) * scale.dx * scale.step + scale.offset + scale.x0;
            const double y = codes[size_t(j * step)] * scale.k + scale.y0;
            if (out[2 * j] != x || out[2 * j + 1] != y)
              QFAIL(qPrintable(QStringLiteral("step %1, count %2, offset %3: point %4")
                                   .arg(step)
                                   .arg(count)
                                   .arg(offset)
                                   .arg(j)));
          }
          QCOMPARE(out[-1], 7.0);
          QCOMPARE(out[2 * count], 7.0);
        }
      }
    }
  }

  // A shared loop runs every index exactly once, in ranges that start at a
  // multiple of the chunk, also while a second thread runs one at the same
  // time.
  void SharedChunksRunEveryIndexOnce() {
    constexpr int64_t kChunk = 1000;
    for (const int64_t count : std::vector<int64_t>{1, kChunk - 1, kChunk, kChunk + 1, 40 * kChunk + 3}) {
      std::vector<std::atomic<int>> a(static_cast<size_t>(count)), b(static_cast<size_t>(count));
      std::atomic<bool> misplaced{false};
      const auto mark = [&](std::vector<std::atomic<int>>& runs) {
        return [&](int64_t from, int64_t to) {
          if (from % kChunk != 0 || to - from > kChunk || to > count)
            misplaced = true;
          for (int64_t i = from; i < to; ++i)
            runs[size_t(i)].fetch_add(1);
        };
      };
      std::thread other([&] { CurveSamples::ShareChunks(count, kChunk, mark(b)); });
      CurveSamples::ShareChunks(count, kChunk, mark(a));
      other.join();
      QVERIFY(!misplaced);
      for (int64_t i = 0; i < count; ++i)
        if (a[size_t(i)] != 1 || b[size_t(i)] != 1)
          QFAIL(qPrintable(QStringLiteral("count %1: index %2 ran %3 and %4 times")
                               .arg(count)
                               .arg(i)
                               .arg(a[size_t(i)].load())
                               .arg(b[size_t(i)].load())));
    }
  }

  // Long records drawn across pixel columns keep every column's extremes:
  // the same points as the plain reference, for lengths that are and are
  // not a multiple of the column count, a later record, and a buffer that
  // ends inside the record.
  void ColumnExtremes_data() {
    QTest::addColumn<long>("samples");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("record");
    QTest::addColumn<long>("cut");
    QTest::newRow("one column") << 1000001L << 1 << 0 << 1 << 0L;
    QTest::newRow("7 columns") << 1000001L << 7 << 0 << 1 << 0L;
    QTest::newRow("2.5 M over 1000: a multiple") << 2500000L << 1000 << 0 << 1 << 0L;
    QTest::newRow("2.5 M over 1920") << 2500000L << 1920 << 0 << 1 << 0L;
    QTest::newRow("1234567 over 1280, few levels") << 1234567L << 1280 << 5 << 1 << 0L;
    QTest::newRow("columns of one sample and none") << 1000003L << 249999 << 0 << 1 << 0L;
    // Columns about as long as the 32 samples the extremes are sought in at
    // a time (64 with AVX2): whole steps, a step and a sample, a step less a
    // sample.
    QTest::newRow("32 samples a column, few levels") << 1000032L << 31251 << 3 << 1 << 0L;
    QTest::newRow("33 samples a column, few levels") << 1000032L << 30304 << 3 << 1 << 0L;
    QTest::newRow("31 samples a column") << 1000029L << 32259 << 0 << 1 << 0L;
    QTest::newRow("63 samples a column, few levels") << 1000125L << 15875 << 2 << 1 << 0L;
    QTest::newRow("64 samples a column, few levels") << 1000064L << 15626 << 3 << 1 << 0L;
    QTest::newRow("65 samples a column, few levels") << 1000025L << 15385 << 2 << 1 << 0L;
    QTest::newRow("127 samples a column") << 1000125L << 7875 << 0 << 1 << 0L;
    QTest::newRow("second record") << 1000001L << 999 << 3 << 2 << 0L;
    QTest::newRow("buffer ends inside the record") << 1100000L << 1280 << 0 << 2 << 333333L;
  }
  void ColumnExtremes() {
    QFETCH(long, samples);
    QFETCH(int, columns);
    QFETCH(int, levels);
    QFETCH(int, record);
    QFETCH(long, cut);
    auto r = Ramp(samples, record);
    Noise(*r, levels);
    if (cut > 0)
      r->Samples().resize(r->Samples().size() - size_t(cut));
    const QVector<QPointF> reference = Columns(*r, record, columns);
    QVector<QPointF> p;
    CurveSamples::FillSamples(r.get(), p, record, columns);
    QCOMPARE(p.size(), reference.size());
    QVERIFY(p == reference);
    QVERIFY(p.size() <= 4 * columns);
    // The whole record again after a zoom: the same curve.
    QVector<QPointF> whole;
    QVERIFY(CurveSamples::RefineVisibleWindow(r.get(), record, 0, 0, true, whole, columns));
    QVERIFY(whole == reference);
  }

  // A zoom that still shows over a million samples: the window and one
  // width on either side, across the columns of the window spread over all
  // three.
  void ColumnExtremesOfAWideWindow() {
    auto r = Ramp(4000000);
    Noise(*r, 0);
    const double x0 = 2e-6, dx = 1e-9;
    QVector<QPointF> p;
    QVERIFY(CurveSamples::RefineVisibleWindow(r.get(), 1, x0 + 1.5e6 * dx, x0 + 3e6 * dx, false, p, 1280));
    QVERIFY(p == Columns(*r, 1, 2560, 750000, 3000000));
    // Beyond both ends: the whole record across the columns.
    QVERIFY(CurveSamples::RefineVisibleWindow(r.get(), 1, -DBL_MAX, DBL_MAX, false, p, 1280));
    QVERIFY(p == Columns(*r, 1, 1280));
  }

  // A short record is drawn whole, columns or not.
  void ColumnsLeaveShortRecordsWhole() {
    auto r = Ramp(1000000);
    QVector<QPointF> p;
    CurveSamples::FillSamples(r.get(), p, 1, 1280);
    QCOMPARE(p.size(), 1000000);
    QCOMPARE(p[999999].y(), Code(999999));
  }

  void RecordIndexSelectsAndStaysInside() {
    auto r = Ramp(100, 3);
    QVector<QPointF> p;
    CurveSamples::FillSamples(r.get(), p, 3);
    QCOMPARE(p.size(), 100);
    QCOMPARE(p[0].y(), Code(200));
    // A record beyond those held, or one the buffer does not hold whole.
    CurveSamples::FillSamples(r.get(), p, 4);
    QCOMPARE(p.size(), 0);
    r->Samples().resize(250);
    CurveSamples::FillSamples(r.get(), p, 3);
    QCOMPARE(p.size(), 50);
  }

  void SpectrumPoints() {
    CDblResult d;
    d.m_NumSamples.SetValue(1024L, true);
    d.m_NumRecords.SetValue(2, true);
    for (size_t i = 0; i < d.Axis().size(); ++i)
      d.Axis()[i] = double(i) * 0.5;
    for (size_t i = 0; i < d.Values().size(); ++i)
      d.Values()[i] = -double(i);
    QVector<QPointF> p;
    CurveSamples::FillSamples(&d, p, 2);
    QCOMPARE(p.size(), 512);
    QCOMPARE(p[0], QPointF(0, -1024));
    QCOMPARE(p[511], QPointF(255.5, -1535));
    // The shorter array ends the points.
    d.Axis().resize(100);
    CurveSamples::FillSamples(&d, p, 2);
    QCOMPARE(p.size(), 100);
  }

  // A 4,000,000-sample record refined for windows given in x; the frames
  // reach the full double range.
  void Refine_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("count");
    QTest::addColumn<long>("first");
    QTest::addColumn<int>("step");
    const double x0 = 2e-6, dx = 1e-9;
    QTest::newRow("30 samples: one width each side")
        << x0 + 1000.5 * dx << x0 + 1030.5 * dx << false << 90 << 970L << 1;
    QTest::newRow("whole record") << 0.0 << 0.0 << true << 1000000 << 0L << 4;
    QTest::newRow("window beyond both ends") << -DBL_MAX << DBL_MAX << false << 1000000 << 0L << 4;
    QTest::newRow("window far right") << DBL_MAX << DBL_MAX << false << 20 << 3999980L << 1;
    QTest::newRow("window far left") << -DBL_MAX << -DBL_MAX << false << 20 << 0L << 1;
    QTest::newRow("not a number") << qQNaN() << qQNaN() << false << 20 << 0L << 1;
  }
  void Refine() {
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, whole);
    QFETCH(int, count);
    QFETCH(long, first);
    QFETCH(int, step);
    auto r = Ramp(4000000);
    QVector<QPointF> p;
    QVERIFY(CurveSamples::RefineVisibleWindow(r.get(), 1, from, to, whole, p));
    QCOMPARE(p.size(), count);
    QCOMPARE(p[0].y(), Code(first));
    QVERIFY(std::fabs(p[1].x() - p[0].x() - step * 1e-9) < 1e-15);
    QCOMPARE(p.back().y(), Code(first + long(count - 1) * step));
  }

  void RefineLeavesShortRecordsAlone() {
    auto r = Ramp(1000000);
    QVector<QPointF> p;
    QVERIFY(!CurveSamples::RefineVisibleWindow(r.get(), 1, 2e-6, 3e-6, false, p));
    // A window past the records held reads nothing.
    auto two = Ramp(2000000, 1);
    QVERIFY(!CurveSamples::RefineVisibleWindow(two.get(), 2, 2e-6, 3e-6, false, p));
    QVERIFY(p.isEmpty());
  }

  void Dots_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("dots");
    const double x0 = 2e-6, dx = 1e-9;
    QTest::newRow("30 samples") << x0 + 10.5 * dx << x0 + 40.5 * dx << true << 30;
    QTest::newRow("50 samples") << x0 + 10.5 * dx << x0 + 60.5 * dx << true << 50;
    QTest::newRow("51 samples: too wide") << x0 + 10.5 * dx << x0 + 61.5 * dx << false << 0;
    QTest::newRow("clipped at the end") << x0 + 990.5 * dx << x0 + 1020.5 * dx << true << 10;
    QTest::newRow("before the curve") << 0.0 << 1e-6 << false << 0;
    QTest::newRow("reaching far left stays wide") << -DBL_MAX << x0 + 5 * dx << false << 0;
  }
  void Dots() {
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, shown);
    QFETCH(int, dots);
    auto r = Ramp(1000);
    QVector<QPointF> p;
    CurveSamples::FillSamples(r.get(), p, 1);
    QwtPointSeriesData curve(p);
    QVector<QPointF> d;
    QCOMPARE(CurveSamples::SampleDots(r.get(), 1, curve, from, to, d), shown);
    QCOMPARE(d.size(), dots);
  }

  void ValueAt() {
    auto r = Ramp(1000);
    QVector<QPointF> p;
    CurveSamples::FillSamples(r.get(), p, 1);
    QwtPointSeriesData curve(p);
    double y = 99;
    QVERIFY(CurveSamples::ValueAt(r.get(), 1, curve, 2e-6 + 10.25e-9, y));
    QCOMPARE(y, Code(10) + 0.25 * 0.5);
    QVERIFY(CurveSamples::ValueAt(r.get(), 1, curve, 2e-6 + 999e-9, y));
    QCOMPARE(y, Code(999));
    y = 99;
    QVERIFY(!CurveSamples::ValueAt(r.get(), 1, curve, 1.9e-6, y));
    QVERIFY(!CurveSamples::ValueAt(r.get(), 1, curve, 2e-6 + 1000e-9, y));
    QCOMPARE(y, 99.0);
    r->m_HorPerSample.SetValue(0.0, true);
    QVERIFY(!CurveSamples::ValueAt(r.get(), 1, curve, 2e-6, y));

    CDblResult d;
    d.m_NumSamples.SetValue(8L, true);
    d.m_HorPerSample.SetValue(1.0, true);
    for (int i = 0; i < 8; ++i) {
      d.Axis()[size_t(i)] = i;
      d.Values()[size_t(i)] = 10 * i;
    }
    CurveSamples::FillSamples(&d, p, 1);
    QwtPointSeriesData spectrum(p);
    QVERIFY(CurveSamples::ValueAt(&d, 1, spectrum, 1.5, y));
    QCOMPARE(y, 15.0);
    QVERIFY(CurveSamples::ValueAt(&d, 1, spectrum, 3, y));
    QCOMPARE(y, 30.0);
  }
};

QTEST_MAIN(CurveSamplesTest)
#include "curve_samples_test.moc"

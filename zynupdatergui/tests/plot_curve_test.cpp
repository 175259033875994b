// The curve of a plot item: binding by plot and format, titles, samples,
// work ids, the weed pass, the markers, the profile and persistence
// switches.
#include "plot_test_support.h"

#include <plots/QtVarnPlotCurve.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>

#include <memory>
#include <vector>

namespace {

// Publishes v as the item's samples, as the reader does.
template <typename T> void Publish(QtVarnPlotItem& item, std::vector<T>& v) {
  // The slot is advanced first, filled while still unpublished, and published last, so the
  // pointer, the count and the statistics come into use together. T must match the item's format.
  item.advanceDataSlot();
  item.setSlotDataPointer(v.data());
  item.setSlotSampleCount(qint64(v.size()));
  item.computeSlotStatistics<T>(v.data());
  item.publishDataSlot();
}

// Linear map from the scale interval s1..s2 to the paint interval p1..p2. Passing p1 greater than
// p2 turns the axis round, as the 200 x 100 view further down does for its rows.
QwtScaleMap Map(double s1, double s2, double p1, double p2) {
  QwtScaleMap m;
  m.setScaleInterval(s1, s2);
  m.setPaintInterval(p1, p2);
  return m;
}

// Index i at pixel column 10 + round(i / 5), value v at pixel row v.
const QwtScaleMap kX = Map(0, 5, 10, 11), kY = Map(0, 100, 0, 100);

// One published item with a curve bound to it. Members are destroyed in reverse order, so the
// curve goes before the item it was built on, and the directory with the file goes last.
struct Bound {
  QTemporaryDir dir;
  std::unique_ptr<QtVarnPlotItem> item;
  std::unique_ptr<QtVarnPlotCurve> curve;
  std::vector<short> samples;
  Bound(std::vector<short> v, int index = 0, const char* title = "Signal") : samples(std::move(v)) {
    const QString path = dir.filePath("a.bin");
    plottest::WriteFile(path, plottest::Bytes(samples));
    item = plottest::MakeItem({path});
    // Published before the curve is made: the final true binds the curve to the item's data in its
    // constructor, so the samples have to be in place by then.
    Publish(*item, samples);
    curve = std::make_unique<QtVarnPlotCurve>(QString::fromLatin1(title), index, item.get(), true);
  }
  // Lists every sample, as a full view does.
  void listAll() {
    // With four samples the rectangle spans x from -1 to 4 and y from -1000 to 1000, so indices 0
    // to 3 lie strictly inside. Test values have to stay within that y range.
    const QRectF all(-1, -1000, double(samples.size()) + 1, 2000);
    curve->setRectOfInterest(all);
    curve->setLodWorkId(42);
    // A failed QVERIFY returns from this helper only: the list is then left unpublished and the
    // calling test carries on, with the failure recorded.
    QVERIFY(curve->updateLodData(all, 42));
    curve->publishLodData();
  }
};

} // namespace

// Qt Test runs each slot once per row of the slot with the same name and the suffix _data, or just
// once where there is none.
class PlotCurveTest : public QObject {
  Q_OBJECT
private slots:
  void bindingAndTitles_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("plot");
    QTest::addColumn<int>("curveFormat");
    QTest::newRow("Int16 signal") << "Int16" << "Signal" << 1;
    QTest::newRow("Ascii signal: doubles") << "Ascii" << "Signal" << 6;
    QTest::newRow("Uint8 in the DSP plot: doubles") << "Uint8" << "DSP" << 5;
  }
  void bindingAndTitles() {
    QFETCH(QString, format);
    QFETCH(QString, plot);
    QFETCH(int, curveFormat);
    QTemporaryDir dir;
    const QString path = dir.filePath("a.bin");
    QVERIFY(plottest::WriteFile(path, "12345678"));
    plottest::ItemSpec spec{path};
    spec.format = format;
    auto item = plottest::MakeItem(spec);
    // The index counts from zero while titles count from one, so index 2 gives "3.". The final
    // false leaves the curve without series data until setPlotItem.
    QtVarnPlotCurve curve(plot, 2, item.get(), false);
    QVERIFY(curve.seriesData() == nullptr);
    // Set beforehand to show that binding an item clears the highlight.
    curve.setHighlighted(true);
    curve.setPlotItem(item.get());
    QCOMPARE(curve.format(), curveFormat);
    QCOMPARE(curve.title().text(), QStringLiteral("3. a.bin"));
    QVERIFY(!curve.isHighlighted());
    QVERIFY(curve.seriesData() != nullptr);
    // gone.bin is never written. The curve still takes the item, and only the title tells that its
    // file is missing.
    auto gone = plottest::MakeItem({dir.filePath("gone.bin")});
    curve.setPlotItem(gone.get());
    QCOMPARE(curve.title().text(), QStringLiteral("3. File Not Found!"));
    QCOMPARE(curve.plotItem(), gone.get());
  }

  void samplesAndIds() {
    QTemporaryDir dir;
    plottest::ItemSpec spec{dir.filePath("u.bin")};
    spec.format = QStringLiteral("Uint64");
    auto item = plottest::MakeItem(spec);
    // 1ull << 63 is one above the largest signed 64-bit value. Read as signed it would come out
    // negative, which the check on y below would catch.
    std::vector<unsigned long long> v = {1ull << 63, 7};
    Publish(*item, v);
    QtVarnPlotCurve curve(QStringLiteral("Signal"), 0, item.get(), true);
    QVERIFY(curve.sampleAt(0).y() > 0);
    QCOMPARE(curve.sampleAt(1), QPointF(1, 7));
    // Index 2 is one past the two samples and yields the point (-1, -1) instead of a read beyond
    // the data.
    QCOMPARE(curve.sampleAt(2), QPointF(-1, -1));

    const quint64 fresh = curve.curveWorkId();
    // A new curve's id starts at its own address, so two curves alive together start from
    // different ids. Cancelling adds one, and nextCurveWorkId adds one and returns the new value.
    QCOMPARE(fresh, quint64(reinterpret_cast<uintptr_t>(&curve)));
    curve.cancelLodWeed();
    QCOMPARE(curve.curveWorkId(), fresh + 1);
    QCOMPARE(curve.nextCurveWorkId(), fresh + 2);
    // A request for another series data: refused, the id stays.
    int other = 0;
    QVERIFY(!curve.buildLodWeedData(&other, curve.curveWorkId(), kX, kY, QSize(50, 50)));
    QCOMPARE(curve.curveWorkId(), fresh + 2);
    QVERIFY(curve.isLodWeedIdle());
    // A request runs once.
    const quint64 id = curve.curveWorkId();
    // The id is read once and used for both calls, so the second brings an id that has already run
    // and is refused. No index list was built here, yet the first call still returns true.
    QVERIFY(curve.buildLodWeedData(curve.seriesData(), id, kX, kY, QSize(50, 50)));
    QVERIFY(!curve.buildLodWeedData(curve.seriesData(), id, kX, kY, QSize(50, 50)));
  }

  void weedPass_data() {
    QTest::addColumn<QVector<short>>("values");
    QTest::addColumn<QVector<QPointF>>("want");
    using P = QVector<QPointF>;
    // Pixels: (10, v0), (10, v1), (10, v2), (11, v3) for four values.
    QTest::newRow("one column, then the next") << QVector<short>{5, 3, 7, 4} << P{{10, 3}, {10, 7}, {11, 4}};
    // Indices 0 and 1 map to 10.0 and 10.2, both column 10, so the column's lowest and highest
    // rows remain, 5 and 8.
    QTest::newRow("two in a column") << QVector<short>{5, 8} << P{{10, 5}, {10, 8}};
    // Indices 0 to 2 share column 10 and row 5, where lowest and highest coincide and give one
    // point. Index 3 maps to 10.6 and rounds to column 11.
    QTest::newRow("same row, next column") << QVector<short>{5, 5, 5, 5} << P{{10, 5}, {11, 5}};
    QTest::newRow("one pixel twice") << QVector<short>{5, 5} << P{{10, 5}};
  }
  void weedPass() {
    QFETCH(QVector<short>, values);
    QFETCH(QVector<QPointF>, want);
    Bound b(std::vector<short>(values.begin(), values.end()));
    // The weed pass works on the listed indices, so the list is built first.
    b.listAll();
    // A red pen, so that the black pixel checked below cannot come from the curve's own colour.
    b.curve->setPen(QColor(Qt::red), 1);
    QVERIFY(b.curve->buildLodWeedData(b.curve->seriesData(), b.curve->curveWorkId(), kX, kY, QSize(40, 40)));
    QCOMPARE(b.curve->lodWeedPoints(), want);
    const QImage image = b.curve->highlightImage();
    QCOMPARE(image.size(), QSize(40, 40));
    // The black line runs through the first point.
    QCOMPARE(QColor(image.pixel(int(want.first().x()), int(want.first().y()))).rgb(), QColor(Qt::black).rgb());
  }

  // A single index makes no line: the request still returns true, but the points are emptied and
  // the earlier image stays.
  void weedOfOneIndexKeepsTheImage() {
    Bound b({5, 3, 7, 4});
    b.listAll();
    QVERIFY(b.curve->buildLodWeedData(b.curve->seriesData(), b.curve->curveWorkId(), kX, kY, QSize(40, 40)));
    const QImage before = b.curve->highlightImage();
    // Images live across bindings: bound to a one-sample item.
    std::vector<short> lone = {5};
    auto item = plottest::MakeItem({b.dir.filePath("a.bin")});
    Publish(*item, lone);
    b.curve->setPlotItem(item.get());
    // Spans x from -1 to 2 and y from 0 to 10, which takes in the lone sample at (0, 5).
    const QRectF all(-1, 0, 3, 10);
    b.curve->setRectOfInterest(all);
    b.curve->setLodWorkId(43);
    QVERIFY(b.curve->updateLodData(all, 43));
    QCOMPARE(b.curve->latestLodIndices()->size(), size_t(1));
    QVERIFY(b.curve->buildLodWeedData(b.curve->seriesData(), b.curve->curveWorkId(), kX, kY, QSize(40, 40)));
    QVERIFY(b.curve->lodWeedPoints().isEmpty());
    QCOMPARE(b.curve->highlightImage(), before);
  }

  // The maximum's marker is centred above its point and the minimum's below: 7 rows away without a
  // symbol (80 - 7 = 73, 2 + 7 = 9), 21 with the 9 x 9 one (80 - 21 = 59, 2 + 21 = 23). QRect's
  // corner points are inclusive, so 11 - 5 to 11 + 6 is 12 pixels wide.
  void markers_data() {
    QTest::addColumn<int>("symbol"); // 0: none
    QTest::addColumn<QRect>("maxRect");
    QTest::addColumn<QRect>("minRect");
    // Maximum 80 at index 3 (pixel 10.6 -> 11), minimum 2 at index 0.
    QTest::newRow("no symbol") << 0 << QRect(QPoint(11 - 5, 73 - 5), QPoint(11 + 6, 73 + 6))
                               << QRect(QPoint(10 - 5, 9 - 5), QPoint(10 + 6, 9 + 6));
    QTest::newRow("9 x 9 symbol") << 9 << QRect(QPoint(11 - 10, 59 - 10), QPoint(11 + 10, 59 + 10))
                                  << QRect(QPoint(10 - 10, 23 - 10), QPoint(10 + 10, 23 + 10));
  }
  void markers() {
    QFETCH(int, symbol);
    QFETCH(QRect, maxRect);
    QFETCH(QRect, minRect);
    Bound b({2, 40, 50, 80});
    // The curve takes ownership of the symbol, so the test doesn't delete it.
    if (symbol > 0)
      b.curve->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(Qt::red), QPen(Qt::black), QSize(symbol, symbol)));
    b.curve->updateMarkers(kX, kY);
    QCOMPARE(b.curve->maxMarkerRect(), maxRect);
    QCOMPARE(b.curve->minMarkerRect(), minRect);
  }

  void profileAndPovSwitches() {
    Bound b({1, 2, 3});
    // The profile is off and id 5 was never added, so the update returns false, yet it leaves a
    // transparent image of the requested size.
    QVERIFY(!b.curve->updateProfilePixmap(QRectF(0, 0, 3, 3), 5, {QwtScaleMap(), QwtScaleMap(), QSize(30, 20), {}}));
    const QImage profile = b.curve->profileImage();
    QCOMPARE(profile.size(), QSize(30, 20));
    QCOMPARE(qAlpha(profile.pixel(3, 3)), 0);

    b.curve->setProfileEnable(true, false);
    b.curve->addProfileWorkId(5);
    b.curve->addProfileWorkId(6);
    QCOMPARE(b.curve->profileWorkIds(), (QVector<quint64>{5, 6}));
    // Switching off drops the waiting ids 5 and 6, and id 7 is ignored while the profile stays
    // off.
    b.curve->setProfileEnable(false, false);
    b.curve->addProfileWorkId(7);
    QVERIFY(b.curve->profileWorkIds().isEmpty());

    b.listAll(); // a completed build calls the POV update: off, so nulled
    QVERIFY(b.curve->povImage().isNull());
    QCOMPARE(b.curve->povRect(), QRectF(0, 0, 0, 0));
    QCOMPARE(int(b.curve->dataSize()), 3);
  }

  // A list far longer than the canvas is wide is drawn through each
  // column's first, lowest, highest and last sample: the same columns are
  // painted as by drawing every point, and a short list is drawn as it is.
  void longListsAreDrawnThroughColumns_data() {
    // On a canvas 200 pixels wide these counts give 100, about 61.7 and 7.5 samples per column.
    // The second makes column borders fall between whole indices.
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("reduced");
    QTest::newRow("long") << 20000 << true;
    QTest::newRow("uneven columns") << 12345 << true;
    QTest::newRow("short") << 1500 << false;
  }
  void longListsAreDrawnThroughColumns() {
    QFETCH(int, count);
    QFETCH(bool, reduced);
    std::vector<short> v(static_cast<size_t>(count));
    // A fixed seed gives the same samples on every run. Values lie in 5..94, inside the 0..100
    // scale, and the unsigned arithmetic wraps by definition.
    unsigned seed = 7;
    for (short& s : v) {
      seed = seed * 1103515245u + 12345u;
      s = short((seed >> 16) % 90 + 5);
    }
    Bound b(v);
    const QSize size(200, 100);
    QtVarnCanvasView view;
    view.xMap = Map(0, count, 0, size.width());
    view.yMap = Map(0, 100, size.height(), 0);
    view.size = size;
    // drawnIndices takes no map or size, so the curve has to hold the view whose columns the
    // checks below use.
    b.curve->setCanvasView(view);
    b.listAll();
    const QtVarnLodIndices drawn = b.curve->drawnIndices();
    // An empty result means that the list is drawn as it is.
    QCOMPARE(!drawn.empty(), reduced);
    if (reduced) {
      // Rounding puts the samples in columns 0 to 200, which is 201 columns, so four indices each
      // allow at most 804.
      QVERIFY(drawn.size() <= 4 * size_t(size.width() + 1));
      QVERIFY(std::is_sorted(drawn.begin(), drawn.end()));
      // Every column keeps its extremes and its ends.
      std::map<int, std::pair<short, short>> all, kept;
      std::map<int, std::pair<quint64, quint64>> ends;
      auto add = [&](std::map<int, std::pair<short, short>>& m, quint64 i) {
        const int c = int(std::floor(view.xMap.transform(double(i)) + 0.5));
        // emplace leaves an existing entry alone, so a column's first sample sets both bounds and
        // later ones only widen them.
        auto it = m.emplace(c, std::make_pair(v[i], v[i])).first;
        it->second.first = std::min(it->second.first, v[i]);
        it->second.second = std::max(it->second.second, v[i]);
        return c;
      };
      for (quint64 i = 0; i < v.size(); ++i) {
        const int c = add(all, i);
        // The first index stays from the insertion, while the second is overwritten on each visit
        // and ends as the column's last.
        auto it = ends.emplace(c, std::make_pair(i, i)).first;
        it->second.second = i;
      }
      for (quint64 i : drawn)
        add(kept, i);
      // Equality covers the set of columns too, so a column without any drawn sample fails here.
      QVERIFY(all == kept);
      for (const auto& e : ends) {
        QVERIFY(std::binary_search(drawn.begin(), drawn.end(), e.second.first));
        QVERIFY(std::binary_search(drawn.begin(), drawn.end(), e.second.second));
      }
    }
    auto render = [&](bool every) {
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      // The qualified call bypasses the override and draws every point. The end index -1 stands
      // for the last sample.
      if (every)
        b.curve->QwtPlotCurve::drawSeries(&painter, view.xMap, view.yMap, QRectF(QPointF(0, 0), size), 0, -1);
      else
        b.curve->drawSeries(&painter, view.xMap, view.yMap, QRectF(QPointF(0, 0), size), 0, -1);
      return image;
    };
    const QImage want = render(true), got = render(false);
    // Per column, the painted rows span the same range, to a pixel.
    for (int x = 0; x < size.width(); ++x) {
      // A column with nothing painted keeps 100 and -1, so two blank columns agree, while a blank
      // one against a painted one differs by more than the allowed pixel.
      int w0 = size.height(), w1 = -1, g0 = size.height(), g1 = -1;
      for (int y = 0; y < size.height(); ++y) {
        if (want.pixel(x, y) != qRgb(255, 255, 255)) {
          w0 = std::min(w0, y);
          w1 = std::max(w1, y);
        }
        if (got.pixel(x, y) != qRgb(255, 255, 255)) {
          g0 = std::min(g0, y);
          g1 = std::max(g1, y);
        }
      }
      QVERIFY2(std::abs(w0 - g0) <= 1 && std::abs(w1 - g1) <= 1, qPrintable(QString("column %1: %2-%3, %4-%5").arg(x).arg(w0).arg(w1).arg(g0).arg(g1)));
    }
  }
};

QTEST_MAIN(PlotCurveTest)
#include "plot_curve_test.moc"

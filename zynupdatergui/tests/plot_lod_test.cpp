// Typed series data and the level-of-detail build: which samples a rect of
// interest lists, per sample type; the zoom history; work ids, aborts and
// the two buffers; the settings record of a plot.
#include <MonitorTestSupport.h>
#include <plots/QtVarnPlotSettings.h>
#include <plots/QtVarnSeriesData.h>

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Hooks : QtVarnLodHooks {
  void lodPassStarted(const quint64&) override {}
  void addProfileWorkId(const quint64& id) override {
    ++profiles;
    lastProfileId = id;
  }
  void updatePovPixmap(const QwtSeriesData<QPointF>*) override { ++povs; }
  void abortRendering(const quint64&) override { ++aborts; }
  std::atomic<int> profiles{0}, povs{0}, aborts{0};
  std::atomic<quint64> lastProfileId{0};
};

QRectF Bounds(const std::vector<double>& v) {
  const auto mm = std::minmax_element(v.begin(), v.end());
  return QRectF(0, *mm.first, double(v.size() - 1), *mm.second - *mm.first);
}

// A series over its own samples, and the build as a plot runs it: the
// rect forwarded, a fresh work id, the build, the publication.
const QRectF kFromValues(-7, -7, -7, -7);

template <typename T> struct Series {
  explicit Series(std::vector<T> v, QRectF bounds = kFromValues) : values(std::move(v)), pointer(values.data()) {
    count = values.size();
    if (bounds == kFromValues) {
      std::vector<double> d(values.begin(), values.end());
      bounds = Bounds(d);
    }
    data = std::make_unique<QtVarnSeriesData<T>>(pointer, count, bounds);
  }
  bool build(const QRectF& rect, bool publish = true) {
    data->setRectOfInterest(rect);
    const quint64 id = ++nextId;
    data->setLodWorkId(id);
    const bool ok = data->updateLodData(rect, &hooks, id);
    if (ok && publish)
      data->publishLodData();
    return ok;
  }
  QtVarnLodIndices shown() const {
    QtVarnLodIndices out;
    for (size_t i = 0; i < data->size(); ++i)
      out.push_back(quint64(data->sample(i).x()));
    return out;
  }
  std::vector<T> values;
  const T* pointer;
  quint64 count;
  std::unique_ptr<QtVarnSeriesData<T>> data;
  Hooks hooks;
  quint64 nextId = 100;
};

using Indices = QtVarnLodIndices;

// Window [18, 72] for y = 20, h = 50; every value fits every sample type.
struct RuleCase {
  const char* name;
  std::vector<double> values;
  QRectF rect;
  Indices want;
};
const QRectF kWindow(0, 20, 1000, 50);

const RuleCase kRules[] = {
    {"crossing: up and down", {0, 100, 0}, kWindow, {0, 1, 2}},
    {"all above", {100, 120, 100}, kWindow, {}},
    {"edges of the window listed", {18, 100, 100, 72, 100, 100}, QRectF(0, 20, 5, 50), {0, 1, 2, 3, 4}},
    {"first above, next inside", {100, 50}, kWindow, {0, 1}},
    {"first above, next above", {100, 100, 50}, kWindow, {1, 2}},
    {"last below, previous above", {50, 100, 0}, kWindow, {0, 1, 2}},
    {"last below, previous below", {50, 0, 0}, kWindow, {0, 1}},
    {"lone sample outside", {0}, kWindow, {}},
    {"lone sample inside", {50}, kWindow, {0}},
    {"left of the rect", std::vector<double>(100, 50), QRectF(-5.3, 20, 10, 50), {0, 1, 2, 3, 4, 5}},
    {"inside the range only", std::vector<double>(100, 50), QRectF(10.5, 20, 3.2, 50), {10, 11, 12, 13, 14}},
};

// Runs every rule case over one sample type.
template <typename T> void CheckRules(const char* type) {
  for (const RuleCase& c : kRules) {
    Series<T> s(std::vector<T>(c.values.begin(), c.values.end()), QRectF(0, 0, 1000, 120));
    QVERIFY2(s.build(c.rect), c.name);
    const Indices got = s.shown();
    QVERIFY2(got == c.want, qPrintable(QStringLiteral("%1, %2").arg(type, c.name)));
  }
}

qint64 AvailableBytes() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  qint64 kb = 0;
  std::string unit;
  while (in >> key >> kb >> unit)
    if (key == "MemAvailable:")
      return kb * 1024;
  return 0;
}

} // namespace

class PlotLodTest : public QObject {
  Q_OBJECT
private slots:
  void settingsRecord() {
    QtVarnPlotSettings a;
    const QVariantList got = {a.LegendEnable,      a.LegendPosition,       a.LegendItemEnable,
                              a.LegendItemNofColumns, a.LegendItemAlignment, a.LegendItemBackground,
                              a.LegendItemSize,    a.NewCurveZoomReset,    a.VisRescale,
                              a.RePlotZoomReset,   a.ShowMaxMin,           a.LineWidth,
                              a.SymbolSize};
    const QVariantList want = {false, 2, false, 1, 2, 0, 8, true, false, true, true, 1, 5};
    QCOMPARE(got, want);
    RegisterPlotSettingsType();
    a.LegendPosition = 4;
    a.LineWidth = 3;
    const QVariant v = QVariant::fromValue(a);
    QtVarnPlotSettings b = v.value<QtVarnPlotSettings>();
    a.LineWidth = 9;
    QCOMPARE(b.LegendPosition, 4);
    QCOMPARE(b.LineWidth, 3);
    QCOMPARE(QMetaType::type("QtVarnPlotSettings"), qMetaTypeId<QtVarnPlotSettings>());
  }

  void rulesForEveryType() {
    CheckRules<signed char>("Int8");
    CheckRules<short>("Int16");
    CheckRules<int>("Int32");
    CheckRules<long long>("Int64");
    CheckRules<float>("Float");
    CheckRules<double>("Double");
    CheckRules<unsigned char>("Uint8");
    CheckRules<unsigned short>("Uint16");
    CheckRules<unsigned int>("Uint32");
    CheckRules<unsigned long long>("Uint64");
    // Worked figures: y = 50, h = 100 is the window [46, 154].
    Series<short> a({0, 200, 0}), b({200, 300, 200});
    QVERIFY(a.build(QRectF(0, 50, 2, 100)) && b.build(QRectF(0, 50, 2, 100)));
    QCOMPARE(a.shown(), (Indices{0, 1, 2}));
    QCOMPARE(b.shown(), Indices{});
  }

  // Values as their nearest doubles: Uint64 from 2^63 stays positive,
  // Int64 past 2^53 rounds; a NaN is listed only beside a listed value.
  void valuesAsDoubles() {
    const unsigned long long big = 1ull << 63;
    Series<unsigned long long> u({big, big + 2048, 5}, QRectF(0, 0, 2, 1e19));
    QVERIFY(u.build(QRectF(0, double(big) - 1, 2, 10000)));
    QCOMPARE(u.shown(), (Indices{0, 1, 2}));
    QVERIFY(u.data->sample(0).y() > 0);
    QCOMPARE(u.data->sample(1).y(), double(big + 2048));

    const long long p53 = 1ll << 53;
    // 2^53 + 9 is above the window [2^53 + 2, 2^53 + 8], its double is not.
    Series<long long> i({p53 + 9}, QRectF(0, 0, 1, 1e16));
    QVERIFY(i.build(QRectF(0, double(p53 + 2), 1, 6)));
    QCOMPARE(i.shown(), Indices{0});

    const double nan = std::numeric_limits<double>::quiet_NaN();
    Series<double> n({0, nan, 50, nan, nan, 0}, QRectF(0, 0, 5, 100));
    QVERIFY(n.build(QRectF(0, 20, 5, 50)));
    QCOMPARE(n.shown(), (Indices{1, 2, 3}));
  }

  void boundingRects() {
    Series<short> fresh({1, 2, 3});
    QCOMPARE(fresh.data->size(), size_t(0));
    // Constant: a band of height 1 centred on the value, drawn at all.
    Series<short> flat(std::vector<short>(10, 7), QRectF(0, 7, 9, 0));
    QVERIFY(flat.build(QRectF(0, 0, 9, 10)));
    QCOMPARE(flat.shown().size(), size_t(10));
    const QRectF r = flat.data->boundingRect();
    QCOMPARE(r.height(), 1.0);
    QCOMPARE(r.center().y(), 7.0);
    QCOMPARE(r.width(), 9.0);
    // A degenerate item rect: the published list gives it, once there is
    // one; a single point is a one-unit square at its index.
    Series<short> one({9}, QRectF(0, 9, 0, 0));
    QVERIFY(!one.data->boundingRect().isValid());
    QVERIFY(!one.data->boundingRect().isValid());
    QVERIFY(one.build(QRectF(-0.5, 8, 2, 2)));
    QCOMPARE(one.shown(), Indices{0});
    QCOMPARE(one.data->boundingRect(), QRectF(0, 8.5, 1, 1));
  }

  void rectOfInterest() {
    Series<short> s({1, 2, 3});
    const QRectF a(0, 0, 5, 5), b(1, 1, 5, 5);
    s.data->setRectOfInterest(a);
    s.data->setRectOfInterest(b);
    QCOMPARE(s.data->prevRectOfInterest(), a);
    QVERIFY(s.build(b));
    QVERIFY(s.data->isLodValid());
    s.data->setRectOfInterest(b);
    QCOMPARE(s.data->prevRectOfInterest(), a);
    QVERIFY(s.data->isLodValid());
    s.data->setRectOfInterest(a);
    QVERIFY(!s.data->isLodValid());
  }

  // Whole data already listed, nothing visible, stale and repeated ids, a
  // rect with no finite window.
  void shortCuts() {
    Series<short> s({10, 20, 30, 40});
    const QRectF all(-1, 0, 10, 100);
    QVERIFY(s.build(all));
    QCOMPARE(s.shown().size(), size_t(4));
    const int povs = s.hooks.povs, profiles = s.hooks.profiles;
    QVERIFY(s.build(QRectF(-2, -1, 12, 102)));
    QCOMPARE(s.hooks.povs, povs + 1);
    QCOMPARE(s.hooks.profiles, profiles + 1);
    QCOMPARE(s.data->roiHistory().size(), 1);

    QVERIFY(s.build(QRectF(0, 500, 3, 10), false)); // above all values
    QVERIFY(s.data->backLodIndices().empty());
    QCOMPARE(s.hooks.lastProfileId.load(), s.nextId);
    QCOMPARE(s.hooks.povs, povs + 1);
    QCOMPARE(s.data->roiHistory().size(), 1);
    QCOMPARE(s.shown().size(), size_t(4)); // what is drawn stays until published

    const quint64 id = ++s.nextId;
    s.data->setLodWorkId(id);
    const QRectF pan(1, 0, 2, 100);
    s.data->setRectOfInterest(pan);
    QVERIFY(s.data->updateLodData(pan, &s.hooks, id));
    const int aborts = s.hooks.aborts;
    QVERIFY(!s.data->updateLodData(pan, &s.hooks, id)); // consumed
    QCOMPARE(s.hooks.aborts, aborts + 1);
    s.data->cancelLod();
    QVERIFY(!s.data->updateLodData(pan, &s.hooks, s.data->lodWorkId() - 1));

    const double inf = std::numeric_limits<double>::infinity();
    for (const QRectF& bad : {QRectF(0, 0, inf, 10), QRectF(std::nan(""), 0, 1, 1), QRectF(0, -inf, 1, inf)}) {
      QVERIFY(!s.build(bad));
      QVERIFY(s.data->isLodIdle());
    }
  }

  // Zooming in pushes, zooming back out reuses the stored list without a
  // scan; a rect not in the history starts it over; a full history drops
  // its oldest entry.
  void zoomHistory() {
    Series<short> s(std::vector<short>(1000, 50), QRectF(0, 0, 999, 100));
    const QRectF first(0, 0, 1000, 100);
    QVERIFY(s.build(first));
    const Indices firstList = s.shown();
    QCOMPARE(firstList.size(), size_t(1000));
    QVERIFY(s.build(QRectF(100, 0, 500, 100)));
    QVERIFY(s.build(QRectF(200, 0, 200, 100)));
    QVERIFY(s.build(QRectF(250, 0, 50, 100)));
    QCOMPARE(s.data->roiHistory().size(), 4);
    std::fill(s.values.begin(), s.values.end(), short(0)); // a scan would list nothing now
    QVERIFY(s.build(first));
    QCOMPARE(s.shown(), firstList);
    QCOMPARE(s.data->roiHistory(), QVector<QRectF>{first});

    // Out to a rect not stored, holding all data: listed without a look.
    QVERIFY(s.build(QRectF(-10, -50, 2000, 300)));
    QCOMPARE(s.data->roiHistory().size(), 1);
    QCOMPARE(s.shown().size(), size_t(1000));

    for (int k = 0; k < 8; ++k)
      QVERIFY(s.build(QRectF(10 + k, -50, 100, 300)));
    const QVector<QRectF> h = s.data->roiHistory();
    QCOMPARE(h.size(), QtVarnSeriesDataBase::kHistoryDepth);
    QCOMPARE(h.last(), QRectF(17, -50, 100, 300));
    QCOMPARE(h.first(), QRectF(12, -50, 100, 300));
    QCOMPARE(*s.data->latestLodIndices(), s.data->backLodIndices());
  }

  // Builds that are not published never touch the list that is drawn.
  void frontListUntouched() {
    std::vector<short> v(200);
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = short(i);
    Series<short> s(v);
    QVERIFY(s.build(QRectF(10, 10, 20, 10)));
    const Indices drawn = s.shown();
    QVERIFY(!drawn.empty());
    for (int k = 0; k < 3; ++k) {
      QVERIFY(s.build(QRectF(50 + 10 * k, 50 + 10 * k, 20, 10), false));
      QCOMPARE(s.shown(), drawn);
    }
    QVERIFY(s.data->publishLodData());
    QCOMPARE(s.shown(), s.data->backLodIndices());
  }

  // A cancel while the scan runs: false, nothing listed, the buffer index
  // back, idle, the renderers told. The scan may win the race; it is tried
  // again with a new id until a cancel lands.
  void abortDuringScan() {
    Series<short> s(std::vector<short>(20000000, 50), QRectF(0, 0, 2e7, 100));
    QVERIFY(s.build(QRectF(0, 0, 10, 100)));
    bool aborted = false;
    for (int round = 0; round < 50 && !aborted; ++round) {
      const int backBefore = s.data->backIndex();
      const int abortsBefore = s.hooks.aborts;
      const QRectF pan(round + 1, 0, 2e7, 100);
      s.data->setRectOfInterest(pan);
      const quint64 id = ++s.nextId;
      s.data->setLodWorkId(id);
      std::atomic<int> result{-1};
      std::thread worker([&] { result = s.data->updateLodData(pan, &s.hooks, id) ? 1 : 0; });
      while (s.data->isLodIdle() && result.load() < 0)
        std::this_thread::yield();
      s.data->raiseLodAbort();
      worker.join();
      if (result.load() == 0) {
        aborted = true;
        QVERIFY(s.data->isLodIdle());
        QVERIFY(s.data->backLodIndices().empty());
        QCOMPARE(s.data->backIndex(), backBefore);
        QCOMPARE(s.hooks.aborts, abortsBefore + 1);
      }
    }
    QVERIFY(aborted);
  }

  // A worker builds while this thread publishes, cancels, moves the rect
  // and reads what is drawn, as the plot's threads do: every index drawn
  // names a sample, and every build ends idle.
  void buildsAgainstTheGuiThread() {
    std::vector<short> v(200000);
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = short((i * 37) % 2000);
    Series<short> s(v);
    std::atomic<bool> stop{false};
    std::atomic<quint64> id{1};
    std::atomic<int> builds{0};
    std::thread worker([&] {
      for (int k = 0; !stop.load(); ++k) {
        const QRectF rect(k % 7 * 1000.0, double(k % 5 * 100), 150000.0, 800.0);
        const quint64 mine = id.load();
        s.data->updateLodData(rect, &s.hooks, mine);
        ++builds;
      }
    });
    QTRY_VERIFY_WITH_TIMEOUT(builds.load() > 0, zyntest::kHungMs); // the worker runs before the rounds start
    for (int round = 0; round < 1000; ++round) {
      const QRectF rect(round % 7 * 1000.0, double(round % 5 * 100), 150000.0, 800.0);
      s.data->setRectOfInterest(rect);
      if (round % 3 == 0)
        s.data->cancelLod();
      const quint64 next = id.fetch_add(1) + 1;
      s.data->setLodWorkId(next);
      s.data->publishLodData();
      const size_t n = s.data->size();
      for (size_t i = 0; i < n; i += 997)
        QVERIFY(s.data->sample(i).x() < double(v.size()));
      if (s.data->latestLodIndices())
        QVERIFY(s.data->latestLodIndices()->size() <= v.size());
    }
    stop = true;
    worker.join();
    QVERIFY(s.data->isLodIdle());
  }

  // 499,999,999 Int8 samples at full view: 500 M indices, beyond what a
  // Qt 5 container holds.
  void fullViewOfTheLargestItem() {
    qint64 need = qint64(5) << 30;
#if defined(__SANITIZE_ADDRESS__)
    need = qint64(7) << 30;
#elif defined(__SANITIZE_THREAD__)
    need = qint64(40) << 30; // shadow memory of several times the 4.5 GB
#endif
    if (AvailableBytes() < need)
      QSKIP(qPrintable(QStringLiteral("needs %1 GiB of free memory").arg(need >> 30)));
    const quint64 n = 499999999;
    std::unique_ptr<signed char[]> samples(new signed char[n]);
    std::memset(samples.get(), 1, n);
    const signed char* p = samples.get();
    QtVarnSeriesData<signed char> s(p, n, QRectF(0, 1, double(n - 1), 0));
    Hooks hooks;
    const QRectF all(-1, -10, double(n) + 1, 20);
    s.setRectOfInterest(all);
    s.setLodWorkId(7);
    QVERIFY(s.updateLodData(all, &hooks, 7));
    QVERIFY(s.publishLodData());
    QCOMPARE(quint64(s.size()), n);
    QCOMPARE(s.sample(n - 1), QPointF(double(n - 1), 1.0));
  }
};

QTEST_GUILESS_MAIN(PlotLodTest)
#include "plot_lod_test.moc"

// The max and min profiles of a curve: folds over renders, growth and
// shrinkage, NaN, the waits for the build of the same replot and the ways
// a render gives up; rebinding and symbol changes while renders run. The
// persistence-of-vision trace.
#include "plot_test_support.h"

#include <plots/QtVarnPlotCurve.h>

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

using plottest::ScaleMap;

// A clock that never moves: a wait that relies on its bound never ends.
// It counts the looks: a second one is a wait round that went on.
struct StillClock : zynmon::MonitorClock {
  int64_t NowMs() override {
    ++looks;
    return 0;
  }
  std::atomic<int> looks{0};
};

template <typename T> struct Profiled {
  QTemporaryDir dir;
  std::unique_ptr<QtVarnPlotItem> item;
  std::unique_ptr<QtVarnPlotCurve> curve;
  std::vector<T> samples;
  quint64 id = 0;
  QtVarnCanvasView view{ScaleMap(0, 1000, 0, 200), ScaleMap(-200, 200, 100, 0), QSize(200, 100), {0.0, 99.9, 500.0}};
  QRectF all{0, -200, 1000, 400};

  Profiled(std::vector<T> v, const char* format) : samples(std::move(v)) {
    const QString path = dir.filePath("p.bin");
    plottest::WriteFile(path, plottest::Bytes(samples));
    plottest::ItemSpec spec{path};
    spec.format = QString::fromLatin1(format);
    item = plottest::MakeItem(spec);
    publish();
    curve = std::make_unique<QtVarnPlotCurve>(QStringLiteral("Signal"), 0, item.get(), true);
    curve->setProfileEnable(true, true);
  }
  void publish() {
    item->advanceDataSlot();
    item->setSlotDataPointer(samples.data());
    item->setSlotSampleCount(qint64(samples.size()));
    item->computeSlotStatistics<T>(samples.data());
    item->publishDataSlot();
  }
  void rebind(std::vector<T> v) {
    samples = std::move(v);
    publish();
    curve->setPlotItem(item.get());
  }
  // One replot as the pipeline runs it: the build ends (and queues its id)
  // before the render.
  bool replot() {
    curve->setLodWorkId(++id);
    curve->updateLodData(all, id);
    return curve->updateProfilePixmap(all, id, view);
  }
  // A render of the current id on its own thread, handed back once it
  // waits for its build (or has ended).
  std::thread waitingRender(StillClock& clock, std::atomic<int>& result) {
    std::thread render([this, &clock, &result] { result = curve->updateProfilePixmap(all, id, view, clock) ? 1 : 0; });
    while (clock.looks.load() < 2 && result.load() < 0)
      std::this_thread::yield();
    return render;
  }
  std::vector<T> profile(bool max) const {
    const QByteArray b = max ? curve->maxProfile() : curve->minProfile();
    std::vector<T> out(size_t(b.size()) / sizeof(T));
    std::memcpy(out.data(), b.constData(), out.size() * sizeof(T));
    return out;
  }
};

// The faintest painted pixel: one stroke's alpha.
int MinAlpha(const QImage& image) {
  int a = 256;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0)
        a = std::min(a, qAlpha(image.pixel(x, y)));
  return a;
}

std::vector<short> Ramp(size_t n, int offset) {
  std::vector<short> v(n);
  for (size_t k = 0; k < n; ++k)
    v[k] = short(int(k % 200) - 100 + offset);
  return v;
}

// Three renders of a profile of 1.2 MB and more: the first copies, the
// second grows it, the third shrinks the samples; each profile against
// the select s > c ? s : c (s < c ? s : c), byte for byte.
template <typename T, typename Make> void LongFold(const char* format, Make make) {
  const size_t n = 600001;
  const std::vector<T> first = make(n, 0), grown = make(n + 4099, 7), shrunk = make(n - 5, 50);
  Profiled<T> p(first, format);
  QVERIFY(p.replot());
  std::vector<T> max(first), min(first);
  const auto same = [](const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
  };
  QVERIFY(same(p.profile(true), max));
  for (const std::vector<T>* samples : {&grown, &shrunk}) {
    const std::vector<T>& v = *samples;
    const size_t known = max.size();
    max.resize(std::max(known, v.size()));
    min.resize(max.size());
    for (size_t k = 0; k < v.size(); ++k) {
      max[k] = k < known ? (v[k] > max[k] ? v[k] : max[k]) : v[k];
      min[k] = k < known ? (v[k] < min[k] ? v[k] : min[k]) : v[k];
    }
    p.rebind(v);
    QVERIFY(p.replot());
    QVERIFY(same(p.profile(true), max));
    QVERIFY(same(p.profile(false), min));
  }
}

} // namespace

class PlotProfileTest : public QObject {
  Q_OBJECT
private slots:
  // Both off: a clear image, the profiles as they were.
  void switchedOff() {
    Profiled<short> p(Ramp(1000, 0), "Int16");
    QVERIFY(p.replot());
    p.curve->setProfileEnable(false, false);
    QVERIFY(!p.replot());
    QCOMPARE(p.curve->profileImage().size(), QSize(200, 100));
    QCOMPARE(plottest::MaxAlpha(p.curve->profileImage()), 0);
    QCOMPARE(p.profile(true), p.samples);
  }

  // The first render copies the samples; later ones only move outward;
  // growth copies the new tail, shrinkage keeps the old length.
  void foldsGrowthAndShrinkage() {
    Profiled<short> p(Ramp(1000, 0), "Int16");
    QVERIFY(p.replot());
    QCOMPARE(p.profile(true), p.samples);
    QCOMPARE(p.profile(false), p.samples);
    const QImage first = p.curve->profileImage();
    QCOMPARE(first.size(), QSize(200, 100));
    QCOMPARE(plottest::MaxAlpha(first), 50); // no symbols: alpha 50

    const std::vector<short> low = Ramp(1000, 0), high = Ramp(1200, 7);
    p.rebind(high);
    QVERIFY(p.replot());
    std::vector<short> max = p.profile(true), min = p.profile(false);
    QCOMPARE(max.size(), size_t(1200));
    for (size_t k = 0; k < 1200; ++k) {
      QCOMPARE(max[k], k < 1000 ? std::max(low[k], high[k]) : high[k]);
      QCOMPARE(min[k], k < 1000 ? std::min(low[k], high[k]) : high[k]);
    }
    p.rebind(Ramp(1000, 50));
    QVERIFY(p.replot());
    max = p.profile(true);
    QCOMPARE(max.size(), size_t(1200));
    QCOMPARE(max[1100], high[1100]); // beyond the samples: not folded
    QCOMPARE(max[10], short(-40)); // the last samples, the largest so far
  }

  // A profile long enough to be streamed out of the cache folds as a short
  // one does: growth by a length that is neither whole blocks nor whole
  // 16-byte stores, then shrinkage; NaN on either side keeps the profile.
  void longProfilesFoldTheSame() {
    LongFold<short>("Int16", [](size_t n, int offset) { return Ramp(n, offset); });
    if (QTest::currentTestFailed())
      return;
    LongFold<double>("Double", [](size_t n, int offset) {
      std::vector<double> v(n);
      const double nan = std::numeric_limits<double>::quiet_NaN();
      for (size_t k = 0; k < n; ++k)
        v[k] = (k + size_t(offset)) % 13 == 0 ? nan : double(int(k % 200) - 100 + offset);
      return v;
    });
  }

  void nanNeverFolds() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Profiled<double> p({1.0, nan, 3.0}, "Double");
    QVERIFY(p.replot());
    p.rebind({nan, 5.0, -1.0});
    QVERIFY(p.replot());
    const std::vector<double> max = p.profile(true), min = p.profile(false);
    QCOMPARE(max[0], 1.0);
    QVERIFY(std::isnan(max[1]));
    QCOMPARE(max[2], 3.0);
    QCOMPARE(min[2], -1.0);
  }

  // A tick line runs from the profile value to the sample at the tick's
  // index (99.9 lands on 99); a lone sample outside the band keeps no point.
  void ticksAndOneSample() {
    std::vector<short> v(200, 0);
    Profiled<short> p(v, "Int16");
    p.view.xTicks = {99.9};
    p.view.xMap = plottest::ScaleMap(0, 200, 0, 200); // one pixel per index
    v[99] = 150;
    p.rebind(v); // the max profile reaches 150 at 99
    QVERIFY(p.replot());
    v[99] = 0;
    p.rebind(v);
    QVERIFY(p.replot());
    const QImage image = p.curve->profileImage();
    const auto column = [&](int x) {
      int n = 0;
      for (int y = 0; y < image.height(); ++y)
        n += qAlpha(image.pixel(x, y)) > 0;
      return n;
    };
    QVERIFY(column(99) >= 30); // value 150 to 0 spans 37 rows
    QVERIFY(column(50) <= 2);

    Profiled<short> one({190}, "Int16");
    one.all = QRectF(0, -100, 10, 200); // 190 lies above the band
    one.view.xTicks = {};
    QVERIFY(one.replot());
    QCOMPARE(plottest::MaxAlpha(one.curve->profileImage()), 0);
  }

  // A view beyond the data draws nothing and still publishes.
  void emptyIndexRange() {
    Profiled<short> p(Ramp(100, 0), "Int16");
    p.all = QRectF(100, -200, 50, 400);
    QVERIFY(p.replot());
    QCOMPARE(plottest::MaxAlpha(p.curve->profileImage()), 0);
    p.all = QRectF(-60, -200, 58.5, 400); // right edge below -1
    QVERIFY(p.replot());
    QCOMPARE(plottest::MaxAlpha(p.curve->profileImage()), 0);
  }

  // Given up: an abandoned build with nothing queued, another replot's id
  // queued, a stale claim. Nothing published.
  void givingUp() {
    Profiled<short> p(Ramp(100, 0), "Int16");
    QVERIFY(p.replot());
    const std::vector<short> before = p.profile(true);
    p.rebind(Ramp(100, 30));

    StillClock clock;
    p.curve->setLodWorkId(++p.id);
    std::atomic<int> result{-1};
    std::thread render([&] { result = p.curve->updateProfilePixmap(p.all, p.id, p.view, clock) ? 1 : 0; });
    while (result.load() < 0) {
      p.curve->abortRendering(p.id); // while it runs: the claim clears the flag
      std::this_thread::yield();
    }
    render.join();
    QCOMPARE(result.load(), 0);
    QCOMPARE(p.profile(true), before);

    // Only a newer replot's id queued: given up, the id left for its own
    // render.
    p.curve->setLodWorkId(++p.id);
    p.curve->addProfileWorkId(p.id + 1);
    QVERIFY(!p.curve->updateProfilePixmap(p.all, p.id, p.view));
    QCOMPARE(p.curve->profileWorkIds(), QVector<quint64>{p.id + 1});
    QCOMPARE(p.profile(true), before);

    QVERIFY(!p.curve->updateProfilePixmap(p.all, p.id + 5, p.view)); // not claimed

    // The id of a build whose render never ran is dropped, not taken for
    // the next render's: kept, every later render would fail.
    p.curve->setLodWorkId(p.id += 2);
    p.curve->updateLodData(p.all, p.id);
    QCOMPARE(p.curve->profileWorkIds(), (QVector<quint64>{p.id - 1, p.id}));
    QVERIFY(p.curve->updateProfilePixmap(p.all, p.id, p.view));
    QVERIFY(p.curve->profileWorkIds().isEmpty());

    // A newer replot took the curve over before its build ran: the build
    // of this id never comes, and the render does not wait for it.
    p.curve->setLodWorkId(++p.id);
    p.curve->cancelLodWork();
    QVERIFY(!p.curve->updateProfilePixmap(p.all, p.id, p.view, clock));
  }

  // A started build moves the curve's id on before it queues its own: the
  // render waits for it and publishes.
  void waitsForARunningBuild() {
    Profiled<short> p(Ramp(1000, 0), "Int16");
    StillClock clock;
    p.curve->setLodWorkId(++p.id);
    p.curve->lodLock()->lockForRead(); // the build stops at the lists
    std::thread build([&] { p.curve->updateLodData(p.all, p.id); });
    while (p.curve->lodWorkId() == p.id)
      std::this_thread::yield();
    std::atomic<int> result{-1};
    std::thread render = p.waitingRender(clock, result);
    const int whileBuilding = result.load();
    p.curve->lodLock()->unlock();
    build.join();
    render.join();
    QCOMPARE(whileBuilding, -1);
    QCOMPARE(result.load(), 1);
    QCOMPARE(p.profile(true), p.samples);
  }

  // While a render waits for its build: the build of an older replot,
  // overtaken between the worker's id check and its own, reports its
  // abandonment; the curve gets a new symbol, as a resize gives it. Neither
  // stops the render: it took the symbol at its claim, waits on and
  // publishes.
  void waitsOnThroughOtherChanges() {
    using Change = std::function<bool(Profiled<short>&, quint64 older)>;
    const std::vector<std::pair<const char*, Change>> changes{
        {"older build abandoned",
         [](Profiled<short>& p, quint64 older) { return !p.curve->updateLodData(p.all, older); }},
        {"new symbol",
         [](Profiled<short>& p, quint64) {
           p.curve->setSymbol(new QwtSymbol(QwtSymbol::Rect, QBrush(Qt::red), QPen(Qt::red), QSize(5, 5)));
           return true;
         }},
    };
    for (const auto& change : changes) {
      Profiled<short> p(Ramp(100, 0), "Int16");
      StillClock clock;
      const quint64 older = ++p.id;
      p.curve->setLodWorkId(++p.id);
      std::atomic<int> result{-1};
      std::thread render = p.waitingRender(clock, result);
      const bool changed = change.second(p, older);
      // Two more rounds: one of them began after the change.
      const int looks = clock.looks.load();
      while (clock.looks.load() < looks + 2 && result.load() < 0)
        std::this_thread::yield();
      const int afterChange = result.load();
      p.curve->updateLodData(p.all, p.id);
      render.join();
      QVERIFY2(changed, change.first);
      QVERIFY2(afterChange == -1, change.first);
      QVERIFY2(result.load() == 1, change.first);
      QVERIFY2(p.profile(true) == p.samples, change.first);
    }
  }

  // A render waiting for its build while profiles are switched off ends
  // when that build ends without queueing its id, without the clock.
  void switchedOffDuringTheWait() {
    Profiled<short> p(Ramp(100, 0), "Int16");
    StillClock clock;
    p.curve->setLodWorkId(++p.id);
    std::atomic<int> result{-1};
    std::thread render([&] { result = p.curve->updateProfilePixmap(p.all, p.id, p.view, clock) ? 1 : 0; });
    p.curve->setProfileEnable(false, false);
    p.curve->updateLodData(p.all, p.id);
    render.join();
    QCOMPARE(result.load(), 0);
  }

  // Persistence of vision: traces add up for one view, restart for a new
  // one, are dropped when switched off; no canvas, no painting.
  void persistence() {
    Profiled<short> p(Ramp(1000, 0), "Int16");
    p.curve->setPen(QColor(Qt::blue));
    p.curve->setCanvasView(p.view);
    p.curve->setPovEnable(true);
    const auto build = [&](const QRectF& r) {
      p.curve->setRectOfInterest(r);
      p.curve->setLodWorkId(++p.id);
      return p.curve->updateLodData(r, p.id);
    };
    QVERIFY(build(p.all));
    QCOMPARE(MinAlpha(p.curve->povImage()), 30); // no symbols
    QVERIFY(build(p.all));
    QVERIFY(MinAlpha(p.curve->povImage()) > 30); // painted over
    QCOMPARE(p.curve->povRect(), p.all);

    const QRectF other(0, -200, 500, 400);
    QVERIFY(build(other));
    QCOMPARE(MinAlpha(p.curve->povImage()), 30);
    QCOMPARE(p.curve->povImage().size(), p.view.size);

    p.curve->setSymbol(new QwtSymbol(QwtSymbol::Rect, QBrush(Qt::red), QPen(Qt::red), QSize(5, 5)));
    QVERIFY(build(QRectF(0, -200, 400, 400)));
    QVERIFY(plottest::MaxAlpha(p.curve->povImage()) >= 190);

    p.curve->setPovEnable(false);
    QVERIFY(build(p.all));
    QVERIFY(p.curve->povImage().isNull());
    QCOMPARE(p.curve->povRect(), QRectF(0, 0, 0, 0));

    p.curve->setPovEnable(true);
    p.curve->setCanvasView({p.view.xMap, p.view.yMap, QSize(0, 100), {}});
    QVERIFY(build(p.all));
    QVERIFY(p.curve->povImage().isNull());
    QCOMPARE(p.curve->povRect(), QRectF(0, 0, 0, 0));
  }

  // Rebinding stops the renders that read the old samples; symbol changes
  // run beside them (ASan, TSan).
  void rebindWhileRendering() {
    Profiled<short> p(Ramp(4000, 0), "Int16");
    std::vector<std::vector<short>> buffers{Ramp(4000, 1), Ramp(3000, 2)};
    std::atomic<bool> stop{false};
    std::atomic<int> renders{0};
    std::thread worker([&] {
      quint64 id = 1000;
      while (!stop.load()) {
        if (!p.curve->curveLock()->tryLockForWrite())
          continue;
        p.curve->setLodWorkId(++id);
        p.curve->updateLodData(p.all, id);
        p.curve->curveLock()->unlock();
        if (p.curve->updateProfilePixmap(p.all, id, p.view))
          ++renders;
      }
    });
    for (int round = 0; round < 1000; ++round) {
      p.curve->curveLock()->lockForWrite();
      if (round % 2 == 0) {
        std::vector<short>& next = buffers[size_t(round / 2) % 2];
        p.item->advanceDataSlot();
        p.item->setSlotDataPointer(next.data());
        p.item->setSlotSampleCount(qint64(next.size()));
        p.item->publishDataSlot();
        p.curve->setPlotItem(p.item.get());
      } else {
        p.curve->setSymbol(new QwtSymbol(QwtSymbol::Style(round % 15), QBrush(Qt::red), QPen(Qt::black), QSize(5, 5)));
      }
      p.curve->curveLock()->unlock();
    }
    stop = true;
    worker.join();
    QVERIFY(renders.load() >= 0);
  }
};

QTEST_MAIN(PlotProfileTest)
#include "plot_profile_test.moc"

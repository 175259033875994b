// The level-of-detail build over 100 M Int16 samples (200 MB, a slow sine):
// a vertical window holding about 1 % of them over the whole x range beside
// memcpy of the 200 MB; the full view (an 800 MB index list, a fresh series
// each time) beside memcpy of 800 MB; a 1 % zoom in x from the full view and
// a pan of that window, each beside memcpy of the 8 MB index list it
// writes; the repaint of a plot at full view beside memcpy of the 800 MB
// list it walks. All in the same run; each figure is printed with min / median /
// max of its repetitions and its ratio to its reference.
#include <plot/QtVarnPlotItem.h>
#include <plots/QtVarnPlot.h>
#include <plots/QtVarnPlotCurve.h>
#include <plots/QtVarnSeriesData.h>

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include "MedianRatioSummary.h"
#include "MemcpyReference.h"
#include "PairRatioSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr quint64 kSamples = 100000000;
constexpr double kAmplitude = 30000;
// A sine spends 2/pi * asin(a/A) of its time within +-a: 1 % for this a.
const double kHalfWindow = kAmplitude * std::sin(0.01 * M_PI / 2);

struct NoHooks : QtVarnLodHooks {
  void lodPassStarted(const quint64&) override {}
  void addProfileWorkId(const quint64&) override {}
  void updatePovPixmap(const QwtSeriesData<QPointF>*) override {}
  void abortRendering(const quint64&) override {}
};

std::vector<short>* g_Samples = nullptr;
// The longest single replot on the GUI thread, over every repetition.
double g_LongestHoldMs = 0;

struct Build {
  Build() : pointer(g_Samples->data()), count(g_Samples->size()) {
    data = std::make_unique<QtVarnSeriesData<short>>(pointer, count,
                                                    QRectF(0, -kAmplitude, double(count - 1), 2 * kAmplitude));
  }
  bool run(const QRectF& rect) {
    data->setRectOfInterest(rect);
    data->setLodWorkId(++id);
    const bool ok = data->updateLodData(rect, &hooks, id);
    data->publishLodData();
    return ok;
  }
  const short* pointer;
  quint64 count;
  std::unique_ptr<QtVarnSeriesData<short>> data;
  NoHooks hooks;
  quint64 id = 1;
};

// The window's rect: the build widens it by 4 % of its height on each side.
QRectF VerticalWindow(double shift) {
  const double h = 2 * kHalfWindow / 1.08;
  return QRectF(0, -h / 2 + shift, double(kSamples), h);
}
const QRectF kFull(-1, -kAmplitude - 1, double(kSamples) + 1, 2 * kAmplitude + 2);

void BM_Window1Percent(benchmark::State& state) {
  Build b;
  int k = 0;
  for (auto _ : state) {
    // Equal areas, a new y: a pan, scanned every time.
    if (!b.run(VerticalWindow((k++ & 1) ? 0.5 : -0.5)))
      state.SkipWithError("build failed");
  }
  state.counters["listed %"] = 100.0 * double(b.data->size()) / double(kSamples);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSamples * sizeof(short)));
}

void BM_FullView(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<Build>();
    state.ResumeTiming();
    if (!b->run(kFull) || b->data->size() != kSamples)
      state.SkipWithError("no full list");
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSamples * sizeof(quint64)));
}

QRectF ZoomWindow(double left) { return QRectF(left, -kAmplitude - 1, kSamples / 100.0, 2 * kAmplitude + 2); }

void BM_Zoom1Percent(benchmark::State& state) {
  Build b;
  b.run(kFull);
  for (auto _ : state) {
    if (!b.run(ZoomWindow(kSamples * 0.4)))
      state.SkipWithError("build failed");
    state.PauseTiming();
    b.run(kFull); // back out: the stored list, no scan
    state.ResumeTiming();
  }
  state.counters["indices"] = double(kSamples / 100);
}

void BM_Pan(benchmark::State& state) {
  Build b;
  b.run(kFull);
  b.run(ZoomWindow(kSamples * 0.4));
  int k = 0;
  for (auto _ : state) {
    if (!b.run(ZoomWindow(kSamples * 0.4 + (++k % 50) * kSamples / 1000.0)))
      state.SkipWithError("build failed");
  }
}

void Memcpy(benchmark::State& state, size_t bytes) {
  benchsummary::CopyBytes(state, bytes);
}
void BM_Memcpy200MB(benchmark::State& state) { Memcpy(state, kSamples * sizeof(short)); }
void BM_Memcpy800MB(benchmark::State& state) { Memcpy(state, kSamples * sizeof(quint64)); }
void BM_Memcpy8MB(benchmark::State& state) { Memcpy(state, kSamples / 100 * sizeof(quint64)); }

// A plot of one curve over all samples at full view, its list published:
// the time of one repaint (Qwt walks the 100 M listed points).
void BM_ReplotFullView(benchmark::State& state) {
  auto item = std::make_unique<QtVarnPlotItem>(QVector<QVariant>(QtVarnPlotItem::kColumnCount));
  item->setData(2, QStringLiteral("Int16"), Qt::DisplayRole);
  item->setData(2, 2, Qt::EditRole);
  item->advanceDataSlot();
  item->setSlotDataPointer(g_Samples->data());
  item->setSlotSampleCount(qint64(kSamples));
  item->computeSlotStatistics<short>(g_Samples->data());
  item->publishDataSlot();
  QtVarnPlot plot(QStringLiteral("Signal"), nullptr);
  plot.resize(1200, 600);
  plot.addCurve(item.get());
  const QtVarnCurveRef curve = plot.curves().first();
  curve->setPlotItem(item.get());
  plot.show(); // painted only when shown
  QApplication::processEvents();
  // The workers build for the canvas the batch names: laid out, whatever
  // the events shown so far did.
  plot.updateLayout();
  QtVarnCanvasView view;
  view.xMap = plot.canvasMap(QwtPlot::xBottom);
  view.yMap = plot.canvasMap(QwtPlot::yLeft);
  view.size = plot.canvas()->size();
  curve->setCanvasView(view);
  curve->setRectOfInterest(kFull);
  curve->setLodWorkId(7);
  if (!curve->updateLodData(kFull, 7)) {
    state.SkipWithError("no full list");
    return;
  }
  curve->publishLodData();
  QApplication::processEvents();
  QElapsedTimer t;
  for (auto _ : state) {
    t.start();
    plot.doReplot();
    g_LongestHoldMs = std::max(g_LongestHoldMs, double(t.nsecsElapsed()) / 1e6);
  }
  state.counters["points"] = double(curve->dataSize());
  state.counters["drawn"] = double(curve->drawnIndices().size());
}

BENCHMARK(BM_Window1Percent)->Iterations(5)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy200MB)->Iterations(5)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullView)->Iterations(2)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy800MB)->Iterations(2)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zoom1Percent)->Iterations(20)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pan)->Iterations(20)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy8MB)->Iterations(20)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplotFullView)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  // The plot is a widget: an application, without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  std::vector<short> samples(kSamples);
  // A slow sine: lines rarely cross the window, as in a real record.
  for (quint64 i = 0; i < kSamples; ++i)
    samples[i] = short(std::lround(kAmplitude * std::sin(double(i) * 2 * M_PI / 100000.0)));
  g_Samples = &samples;
  benchsummary::PairRatioSummary summary({{"BM_Window1Percent", "BM_Memcpy200MB"},
                                         {"BM_FullView", "BM_Memcpy800MB"},
                                         {"BM_Zoom1Percent", "BM_Memcpy8MB"},
                                         {"BM_Pan", "BM_Memcpy8MB"},
                                         {"BM_ReplotFullView", "BM_Memcpy800MB"}});
  benchsummary::RunReported(summary, [&] {
    summary.Print();
    std::printf("  longest GUI-thread hold (one replot at full view): %.1f ms (goal <= 50)\n", g_LongestHoldMs);
  });
  benchmark::Shutdown();
  return 0;
}

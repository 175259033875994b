// The max profile fold of a curve over 100 M Int16 samples (200 MB): each
// render copies the current profile into its back buffer and folds the
// samples in, then paints a narrow view; beside memcpy of the same 200 MB in
// the same run. Printed with min / median / max and the ratio of medians.
//
// The fold reads two streams (profile and samples) and writes a third,
// where memcpy reads one and writes one, so 1.5 is its floor. Its stores
// go past the caches; the back buffer is kept between renders, in huge
// pages, so that only the first fold of a curve faults it in. That fold
// is timed apart and printed after the summary, as memcpy's blocks are
// filled before they are timed. Faulting a fresh buffer in 4 KiB pages had
// cost about five times the fold itself.
#include <plot/QtVarnPlotItem.h>
#include <plots/QtVarnPlotCurve.h>

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include "MedianRatioSummary.h"
#include "MemcpyReference.h"
#include "PairRatioSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr quint64 kSamples = 100000000;
std::vector<short>* g_Samples = nullptr;
std::vector<double> g_FirstFoldMs;

QwtScaleMap Map(double s1, double s2, double p1, double p2) {
  QwtScaleMap m;
  m.setScaleInterval(s1, s2);
  m.setPaintInterval(p1, p2);
  return m;
}

void BM_MaxProfileFold(benchmark::State& state) {
  auto item = std::make_unique<QtVarnPlotItem>(QVector<QVariant>(QtVarnPlotItem::kColumnCount));
  item->setData(2, QStringLiteral("Int16"), Qt::DisplayRole);
  item->setData(2, 2, Qt::EditRole);
  item->advanceDataSlot();
  item->setSlotDataPointer(g_Samples->data());
  item->setSlotSampleCount(qint64(kSamples));
  item->computeSlotStatistics<short>(g_Samples->data());
  item->publishDataSlot();
  QtVarnPlotCurve curve(QStringLiteral("Signal"), 0, item.get(), true);
  curve.setProfileEnable(true, false);
  // A narrow view: the paint is small beside the fold over every sample.
  const QRectF view(0, -32768, 1000, 65536);
  const QtVarnCanvasView canvas{Map(0, 1000, 0, 400), Map(-32768, 32768, 300, 0), QSize(400, 300), {}};
  quint64 id = 0;
  const auto render = [&] {
    curve.setLodWorkId(++id);
    curve.addProfileWorkId(id); // the build of this id has ended
    return curve.updateProfilePixmap(view, id, canvas);
  };
  render(); // the first render only copies
  // The first fold faults its fresh back buffer in: timed apart, as the
  // reference's blocks are filled before it is timed.
  QElapsedTimer first;
  first.start();
  if (!render())
    state.SkipWithError("render gave up");
  g_FirstFoldMs.push_back(double(first.nsecsElapsed()) / 1e6);
  for (auto _ : state)
    if (!render())
      state.SkipWithError("render gave up");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSamples * sizeof(short)));
}

void BM_Memcpy200MB(benchmark::State& state) { benchsummary::CopyBytes(state, kSamples * sizeof(short)); }

BENCHMARK(BM_MaxProfileFold)->Iterations(5)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy200MB)->Iterations(5)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  std::vector<short> samples(kSamples);
  for (quint64 i = 0; i < kSamples; ++i)
    samples[i] = short(std::lround(30000 * std::sin(double(i) * 2 * M_PI / 100000.0)) + int(i % 7));
  g_Samples = &samples;
  benchsummary::PairRatioSummary summary(
      std::vector<std::pair<const char*, const char*>>{{"BM_MaxProfileFold", "BM_Memcpy200MB"}});
  benchsummary::RunReported(summary, [&] {
    summary.Print();
    std::sort(g_FirstFoldMs.begin(), g_FirstFoldMs.end());
    if (!g_FirstFoldMs.empty())
      std::printf("  first fold of a curve (fresh back buffer): %.2f %.2f %.2f ms\n", g_FirstFoldMs.front(),
                  g_FirstFoldMs[g_FirstFoldMs.size() / 2], g_FirstFoldMs.back());
  });
  benchmark::Shutdown();
  return 0;
}

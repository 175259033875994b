// A graph's curve update of one 2,500,000-sample record: the decimation into
// curve points (every step-th sample, and the extremes of two columns to each
// pixel of a 1920-pixel screen as the plot draws it), and with the redraw of
// the plot; beside memcpy of the same sample bytes in the same run, with the
// speed of each decimation as a share of memcpy's at the end.
//
// The column extremes are SSE2 (AVX2 where the processor has it) min/max
// and compares: GCC at -O2 judged the plain per-sample loop "Loop costings
// not worthwhile" and left it scalar.
// -fopt-info-vec-missed on CurveSamples.cpp and StridedPoints.cpp at -O2
// now names only the loops written in intrinsics already and those that go
// sample by sample on purpose (the search inside a step that holds an
// extreme, columns shorter than one step, the last points of a record).
//
// Every step-th sample writes the 833,333 points the curve update asks for
// a record this long: 13 MB of points for 5 MB read. They are made four at
// a time (AVX2 where the processor has it) and streamed in aligned stores,
// by the calling thread and up to three helpers in chunks: one core alone
// could neither convert nor store them at a third of memcpy's speed. The
// memset of the same 13 MB beside it is one core's store bound in the same
// run. The plot on screen draws long records through its columns, a few
// thousand points.
#include "MedianRatioSummary.h"

#include <data/CShortResult.h>
#include <graphs/CurveSamples.h>

#include <QApplication>
#include <QImage>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr long kSamples = 2500000;
constexpr int kColumns = 1920 * 2;

std::unique_ptr<CShortResult> Record() {
  auto r = std::make_unique<CShortResult>();
  r->m_NumSamples.SetValue(kSamples, true);
  r->m_HorPerSample.SetValue(1e-9, true);
  r->m_VerPerCode.SetValue(2.5 / 32768, true);
  auto& codes = r->Samples();
  for (size_t i = 0; i < codes.size(); ++i)
    codes[i] = int16_t(int(i % 65536) - 32768);
  return r;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<int16_t> from(kSamples, 7), to(kSamples);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(int16_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSamples * 2);
}
BENCHMARK(BM_Memcpy)->Repetitions(5)->UseRealTime();

void BM_Decimation(benchmark::State& state) {
  auto r = Record();
  QVector<QPointF> points;
  for (auto _ : state) {
    CurveSamples::FillSamples(r.get(), points, 1);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSamples * 2);
  state.counters["points"] = double(points.size());
}
BENCHMARK(BM_Decimation)->Repetitions(5)->UseRealTime();

// Storing the points' bytes alone: what every step-th sample cannot beat.
void BM_PointStores(benchmark::State& state) {
  QVector<QPointF> points(int(kSamples / 3));
  for (auto _ : state) {
    std::memset(static_cast<void*>(points.data()), 0, size_t(points.size()) * sizeof(QPointF));
    benchmark::DoNotOptimize(points.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSamples * 2);
}
BENCHMARK(BM_PointStores)->Repetitions(5)->UseRealTime();

void BM_ColumnDecimation(benchmark::State& state) {
  auto r = Record();
  QVector<QPointF> points;
  for (auto _ : state) {
    CurveSamples::FillSamples(r.get(), points, 1, kColumns);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSamples * 2);
  state.counters["points"] = double(points.size());
}
BENCHMARK(BM_ColumnDecimation)->Repetitions(5)->UseRealTime();

// Decimation, the curve's new samples and a redraw of the plot as on screen:
// antialiased lines on the black canvas.
void CurveUpdateAndRedraw(benchmark::State& state, int columns) {
  auto r = Record();
  QwtPlot plot;
  plot.resize(1280, 720);
  plot.setCanvasBackground(Qt::black);
  plot.setAxisScale(QwtPlot::xBottom, 0, kSamples * 1e-9);
  plot.setAxisScale(QwtPlot::yLeft, -2.5, 2.5);
  auto* curve = new QwtPlotCurve();
  curve->setPen(QColor(QStringLiteral("#ffff00")), 1);
  curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
  curve->attach(&plot);
  QImage image(plot.size(), QImage::Format_RGB32);
  QVector<QPointF> points;
  for (auto _ : state) {
    CurveSamples::FillSamples(r.get(), points, 1, columns);
    curve->setSamples(points);
    plot.replot();
    plot.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSamples * 2);
}
void BM_CurveUpdateAndRedraw(benchmark::State& state) { CurveUpdateAndRedraw(state, 0); }
BENCHMARK(BM_CurveUpdateAndRedraw)->Unit(benchmark::kMillisecond);
void BM_ColumnCurveUpdateAndRedraw(benchmark::State& state) { CurveUpdateAndRedraw(state, kColumns); }
BENCHMARK(BM_ColumnCurveUpdateAndRedraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Reference time over the figure's: each decimation's speed as a share of memcpy's.
  benchsummary::MedianRatioSummary summary("BM_Memcpy/", "BM_Decimation/", "strided / memcpy");
  summary.AddPair("BM_Memcpy/", "BM_ColumnDecimation/", "columns / memcpy");
  summary.AddPair("BM_PointStores/", "BM_Decimation/", "strided / storing its points");
  return benchsummary::RunWithSummary(argc, argv, summary, {""});
}

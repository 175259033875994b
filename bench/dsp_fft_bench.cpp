// The program's real and complex FFTs beside FFTW plans of the same size on
// the same data (planned with FFTW_MEASURE outside the timed loops), a math
// node's whole spectrum of a 2^17-sample record beside the same FFTW plan,
// and a running average of 2,500,000 samples beside memcpy of their bytes.
// Each figure carries the reference time measured in the same run and the
// ratio.
#include <data/CShortResult.h>
#include <math/CAverage.h>
#include <math/CFFT.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <math/Dsp.h>

#include <QApplication>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<double> Noise(size_t count) {
  std::vector<double> v(count);
  uint64_t s = 12345;
  for (double& x : v) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    x = static_cast<double>(s >> 11) / 4503599627370496.0 - 1.0;
  }
  return v;
}

// Best of three rounds of at least 30 ms each.
template <typename F>
double NsPerCall(F&& f) {
  double best = 0.0;
  for (int round = 0; round < 3; ++round) {
    uint64_t calls = 0;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::nanoseconds spent{0};
    do {
      f();
      ++calls;
      spent = std::chrono::steady_clock::now() - start;
    } while (spent < std::chrono::milliseconds(30));
    const double ns = static_cast<double>(spent.count()) / static_cast<double>(calls);
    if (round == 0 || ns < best)
      best = ns;
  }
  return best;
}

// Runs `ours` in the benchmark's loop and `reference` beside it; reports both.
template <typename Ours, typename Reference>
void Compare(benchmark::State& state, Ours&& ours, Reference&& reference) {
  const double referenceNs = NsPerCall(reference);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    ours();
  const double oursNs =
      static_cast<double>((std::chrono::steady_clock::now() - start).count()) / static_cast<double>(state.iterations());
  state.counters["reference_ns"] = referenceNs;
  state.counters["ratio"] = oursNs / referenceNs;
}

void BM_RealFft(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  const auto in = Noise(n);
  std::vector<double> out(n + 2);
  DspFftPlan plan;
  DspFftPlanCreate(&plan, n);

  std::vector<double> fin(n);
  auto* fout = fftw_alloc_complex(n / 2 + 1);
  fftw_plan ref = fftw_plan_dft_r2c_1d(static_cast<int>(n), fin.data(), fout, FFTW_MEASURE);
  fin = in;  // planning may overwrite the arrays
  Compare(
      state,
      [&] {
        DspRealFft(&plan, out.data(), in.data());
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        fftw_execute(ref);
        benchmark::DoNotOptimize(fout);
      });
  fftw_destroy_plan(ref);
  fftw_free(fout);
  DspFftPlanFree(&plan);
}
BENCHMARK(BM_RealFft)->RangeMultiplier(2)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMicrosecond);

// A plan of size n serves n/2 complex points.
void BM_ComplexFft(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  const auto in = Noise(n);
  std::vector<double> out(n);
  DspFftPlan plan;
  DspFftPlanCreate(&plan, n);

  auto* fin = fftw_alloc_complex(n / 2);
  auto* fout = fftw_alloc_complex(n / 2);
  fftw_plan ref = fftw_plan_dft_1d(static_cast<int>(n / 2), fin, fout, FFTW_BACKWARD, FFTW_MEASURE);
  for (uint64_t i = 0; i < n / 2; ++i) {
    fin[i][0] = in[2 * i];
    fin[i][1] = in[2 * i + 1];
  }
  Compare(
      state,
      [&] {
        DspComplexFft(&plan, out.data(), in.data());
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        fftw_execute(ref);
        benchmark::DoNotOptimize(fout);
      });
  fftw_destroy_plan(ref);
  fftw_free(fin);
  fftw_free(fout);
  DspFftPlanFree(&plan);
}
BENCHMARK(BM_ComplexFft)->RangeMultiplier(2)->Range(1 << 10, 1 << 18)->Unit(benchmark::kMicrosecond);

struct Bag : SBag<ISBag, IBag> {
  explicit Bag(const QString& name) : SBag(name) {}
};

struct Source : SBag<ISBag, IBag>, IResultContainer {
  explicit Source(long samples) : SBag(QStringLiteral("Src")) {
    InsertObject(&m_Result, -1);
    ResultHeader h;
    h.m_NumSamples = samples;
    h.m_NumRecords = 1;
    h.m_VerPerCode = 1.0;
    h.m_HorPerSample = 4e-10;
    m_Result.SetHeader(h);
    uint64_t s = 99;
    for (int16_t& c : m_Result.Samples()) {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      c = static_cast<int16_t>(s >> 48);
    }
  }
  ~Source() override { RemoveObject(&m_Result); }
  int NumResult() override { return 1; }
  CResult* Result(int) override { return &m_Result; }
  CShortResult m_Result;
};

// A root with "Math" and the source; one node on it with the given operator.
struct Tree {
  explicit Tree(long samples, int kind) : src(samples) {
    root.InsertObject(&src, -1);
    root.InsertObject(&math, -1);
    node = math.AddMath();
    node->m_Source.SetValue(QStringLiteral("Src"));
    if (kind != CMath::Fft)
      node->m_Operator.SetValue(kind);
  }
  ~Tree() {
    root.RemoveObject(&math);
    root.RemoveObject(&src);
  }
  Bag root{QStringLiteral("Root")};
  Source src;
  CMathManager math{nullptr};
  CMath* node = nullptr;
};

// Window, transform, levels, axis and harmonic markers at 2^17.
void BM_FftOperator(benchmark::State& state) {
  constexpr int n = 1 << 17;
  Tree t(n, CMath::Fft);
  CFFT* fft = t.node->GetFft();
  fft->m_MaxSize.SetValue(QStringLiteral("131072"));
  fft->m_Window.SetValue(QStringLiteral("BlackmanHarris"));
  fft->m_EnableMarker.SetValue(true);
  std::vector<double> fin(n);
  auto* fout = fftw_alloc_complex(n / 2 + 1);
  fftw_plan ref = fftw_plan_dft_r2c_1d(n, fin.data(), fout, FFTW_MEASURE);
  const auto noise = Noise(n);
  std::copy(noise.begin(), noise.end(), fin.begin());  // the plan holds fin's buffer: keep it
  Compare(
      state, [&] { benchmark::DoNotOptimize(fft->Calculate(true)); },
      [&] {
        fftw_execute(ref);
        benchmark::DoNotOptimize(fout);
      });
  state.counters["size"] = static_cast<double>(fft->GetSize());
  fftw_destroy_plan(ref);
  fftw_free(fout);
}
BENCHMARK(BM_FftOperator)->Unit(benchmark::kMicrosecond);

void BM_Average(benchmark::State& state) {
  constexpr long samples = 2500000;
  Tree t(samples, CMath::Average);
  CAverage* average = t.node->GetAverage();
  std::vector<int16_t> from(samples, 7), to(samples);
  Compare(
      state, [&] { benchmark::DoNotOptimize(average->Calculate()); },
      [&] {
        std::memcpy(to.data(), from.data(), samples * sizeof(int16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * samples * 2);
}
BENCHMARK(BM_Average)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The program's real and complex FFTs beside FFTW plans of the same size on
// the same data (planned with FFTW_MEASURE outside the timed loops). Each
// figure carries the reference time measured in the same run and the ratio.
#include <math/Dsp.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cstdint>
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
  state.counters["fftw_ns"] = referenceNs;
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

}  // namespace

BENCHMARK_MAIN();

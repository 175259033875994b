// The large transforms' kernels of each instruction set the processor has,
// against a plain DFT: the program uses only one of them on a given
// machine, so the others are reached here directly. The transforms' file
// is compiled into this test for its internal kernels.
#include "math/Dsp.cpp"

#include <QtTest>

#include <cmath>
#include <vector>

namespace {

struct KernelSet {
  const char* name;
  const Kernels* kernels;
};

std::vector<KernelSet> Available() {
  std::vector<KernelSet> sets = {{"base", &kBaseKernels}};
#if defined(DSP_HAVE_AVX2)
  if (HasAvx2())
    sets.push_back({"avx2", &kAvx2Kernels});
#endif
  return sets;
}

std::vector<double> Noise(uint64_t count, uint64_t seed) {
  std::vector<double> v(count);
  uint64_t s = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  for (double& x : v) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    x = static_cast<double>(s >> 11) / 4503599627370496.0 - 1.0;
  }
  return v;
}

// X[k] = scale · Σ z[j]·e^(+2πijk/m) over m interleaved complex values, in
// long double with each angle reduced exactly.
std::vector<double> PlainDft(const std::vector<double>& z, uint64_t m, long double scale) {
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<long double> c(m), s(m);
  for (uint64_t t = 0; t < m; ++t) {
    c[t] = std::cos(2.0L * pi * static_cast<long double>(t) / static_cast<long double>(m));
    s[t] = std::sin(2.0L * pi * static_cast<long double>(t) / static_cast<long double>(m));
  }
  std::vector<double> out(2 * m);
  for (uint64_t k = 0; k < m; ++k) {
    long double re = 0, im = 0;
    for (uint64_t j = 0; j < m; ++j) {
      const uint64_t t = (j * k) % m;
      re += z[2 * j] * c[t] - z[2 * j + 1] * s[t];
      im += z[2 * j] * s[t] + z[2 * j + 1] * c[t];
    }
    out[2 * k] = static_cast<double>(re * scale);
    out[2 * k + 1] = static_cast<double>(im * scale);
  }
  return out;
}

// The conjugate-convention real DFT, 2/N scaled, N/2 + 1 bins.
std::vector<double> PlainRealDft(const std::vector<double>& x) {
  const uint64_t n = x.size();
  std::vector<double> z(2 * n);
  for (uint64_t j = 0; j < n; ++j)
    z[2 * j] = x[j];
  auto full = PlainDft(z, n, 2.0L / static_cast<long double>(n));
  full.resize(n + 2);
  return full;
}

double MaxError(const std::vector<double>& got, const std::vector<double>& want) {
  double worst = 0.0;
  for (size_t i = 0; i < want.size(); ++i)
    worst = std::max(worst, std::abs(got[i] - want[i]));
  return worst;
}

struct Plan {
  explicit Plan(uint64_t n) { DspFftPlanCreate(&plan, n); }
  ~Plan() { DspFftPlanFree(&plan); }
  DspFftPlan plan;
};

}  // namespace

class DspKernelsTest : public QObject {
  Q_OBJECT
private slots:
  // The smallest matrix (8 × 8), odd powers (radix-2 last passes in the
  // rows or in both), and a square one.
  void EachKernelSetMatchesThePlainDft() {
    for (const KernelSet& set : Available()) {
      for (uint64_t n : {128ULL, 256ULL, 2048ULL, 4096ULL}) {
        Plan p(n);
        const auto real = Noise(n, n);
        std::vector<double> out(n + 2, 7.0);
        RealFft(&p.plan, out.data(), real.data(), *set.kernels);
        const double realError = MaxError(out, PlainRealDft(real));
        QVERIFY2(realError < 1e-14, qPrintable(QStringLiteral("%1 real N=%2: error %3").arg(set.name).arg(n).arg(realError)));
        QCOMPARE(out[1], 0.0);
        QCOMPARE(out[n + 1], 0.0);

        const auto cplx = Noise(n, n + 1);
        std::vector<double> cout(n + 2, 7.0);
        ComplexFft(&p.plan, cout.data(), cplx.data(), *set.kernels);
        const double complexError = MaxError(cout, PlainDft(cplx, n / 2, 2.0L / static_cast<long double>(n)));
        QVERIFY2(complexError < 1e-14,
                 qPrintable(QStringLiteral("%1 complex N=%2: error %3").arg(set.name).arg(n).arg(complexError)));
        QCOMPARE(cout[n], 7.0);  // nothing beyond its N/2 points
      }
    }
  }

  // At the sizes a plain DFT takes too long for, the sets agree with each
  // other (the chosen one is checked against numpy in the Dsp test).
  void KernelSetsAgreeAtLargeSizes() {
    const auto sets = Available();
    if (sets.size() < 2)
      QSKIP("one instruction set only");
    for (uint64_t n : {1ULL << 15, 1ULL << 18}) {
      Plan p(n);
      const auto in = Noise(n, 7);
      std::vector<double> first(n + 2), second(n + 2);
      RealFft(&p.plan, first.data(), in.data(), *sets[0].kernels);
      RealFft(&p.plan, second.data(), in.data(), *sets[1].kernels);
      QVERIFY2(MaxError(first, second) < 1e-15, qPrintable(QString::number(MaxError(first, second))));
      ComplexFft(&p.plan, first.data(), in.data(), *sets[0].kernels);
      ComplexFft(&p.plan, second.data(), in.data(), *sets[1].kernels);
      QVERIFY2(MaxError(first, second) < 1e-15, qPrintable(QString::number(MaxError(first, second))));
    }
  }
};

QTEST_GUILESS_MAIN(DspKernelsTest)
#include "dsp_kernels_test.moc"

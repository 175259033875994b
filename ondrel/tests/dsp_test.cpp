// The FFTs, windows and vector routines: hand-computed cases, and a check
// of the transforms and windows against numpy over every size up to 2^18.
#include "math/Dsp.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace {

// Feeds the transforms, windows and vector routines inputs with known results, and leaves the
// broad comparison to a Python script. A transform that should succeed runs through a Plan owned
// by its scope. Guarded output buffers start at 7.0, so a slot that is wrongly written or wrongly
// left alone shows up. For the numpy comparison, inputs and outputs go to a temporary folder as
// raw doubles, the script starts once the last file is closed, and its exit code and report decide
// the result. No state passes from one test slot to the next.
constexpr double kPi = 3.14159265358979323846;

// Frees the plan by scope, because a failing QCOMPARE or QVERIFY returns from the test at once and
// would skip a free written at the end. It holds a raw plan, so a copy would free the same data
// twice.
struct Plan {
  explicit Plan(uint64_t n) { DspFftPlanCreate(&plan, n); }
  ~Plan() { DspFftPlanFree(&plan); }
  DspFftPlan plan;
};

std::vector<double> RealFft(uint64_t n, const std::vector<double>& in) {
  Plan p(n);
  // A real transform of n samples gives n/2 + 1 complex bins, which is n + 2 doubles: 18 for n =
  // 16.
  std::vector<double> out(n + 2, 7.0);
  DspRealFft(&p.plan, out.data(), in.data());
  return out;
}

// Deterministic samples in [-1, 1).
std::vector<double> Noise(uint64_t count, uint64_t seed) {
  std::vector<double> v(count);
  uint64_t s = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  for (double& x : v) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the top 53 bits, which a double holds exactly. Dividing by 2^52 gives [0,
    // 2), and subtracting 1 centres the range on zero.
    x = static_cast<double>(s >> 11) / 4503599627370496.0 - 1.0;
  }
  return v;
}

bool WriteDoubles(const QString& path, const std::vector<double>& v) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  const qint64 bytes = static_cast<qint64>(v.size() * sizeof(double));
  // The file is bare doubles in the machine's byte order with no header, so the reader must know
  // the type and take the count from the size. A short write counts as failure.
  return f.write(reinterpret_cast<const char*>(v.data()), bytes) == bytes;
}

}  // namespace

class DspTest : public QObject {
  Q_OBJECT
private slots:
  void PlanRefusesSizesThatAreNotPowersOfTwoFromFour() {
    // 0, 1 and 2 lie below the smallest size, 6, 12 and 1000 are even without being powers of two,
    // and the last is one past a power.
    for (uint64_t n : {0ULL, 1ULL, 2ULL, 3ULL, 6ULL, 12ULL, 1000ULL, (1ULL << 20) + 1}) {
      DspFftPlan plan;
      DspFftPlanCreate(&plan, n);
      QCOMPARE(plan.size, uint64_t{0});
      // An empty plan leaves the output alone.
      std::vector<double> in(32, 1.0), out(32, 7.0);
      DspRealFft(&plan, out.data(), in.data());
      DspComplexFft(&plan, out.data(), in.data());
      QCOMPARE(out, std::vector<double>(32, 7.0));
      DspFftPlanFree(&plan);
      // The second free checks that freeing leaves the plan in a state where freeing it again is
      // harmless.
      DspFftPlanFree(&plan);
      QCOMPARE(plan.data, nullptr);
    }
    for (uint64_t n : {4ULL, 8ULL, 1ULL << 18}) {
      Plan p(n);
      QCOMPARE(p.plan.size, n);
    }
  }

  // Each row: size, input, expected complex bins (bins not listed are 0).
  void HandComputedTransforms() {
    using C = std::complex<double>;
    struct Row {
      const char* name;
      bool complexInput;
      // Counts doubles, not points: the complex rows have n = 16 for 8 complex points and so 8
      // expected bins, while a real row of 8 has 5.
      uint64_t n;
      std::vector<double> in;
      std::vector<C> expected;
    };
    auto sine8 = std::vector<double>(8);
    for (int j = 0; j < 8; ++j)
      sine8[j] = std::sin(2.0 * kPi * j / 8.0);
    auto rotating = [](double sign) {
      std::vector<double> v;
      for (int j = 0; j < 8; ++j) {
        v.push_back(std::cos(sign * 2.0 * kPi * j / 8.0));
        v.push_back(std::sin(sign * 2.0 * kPi * j / 8.0));
      }
      return v;
    };
    // The transforms scale by 2/N and use the exponent e^(+2πijk/N). The impulse therefore gives
    // 2/8 = 0.25 in each bin, the constant 8 · 2/8 = 2 at DC, and the sine +i on bin 1. For the
    // same reason e^(-2πij/8) lands on bin 1 and e^(+2πij/8) on bin 7, with height 8 · 2/16 = 1.
    const std::vector<Row> rows = {
        {"impulse", false, 8, {1, 0, 0, 0, 0, 0, 0, 0}, std::vector<C>(5, C(0.25, 0))},
        {"sine on bin 1", false, 8, sine8, {C(0, 0), C(0, 1), C(0, 0), C(0, 0), C(0, 0)}},
        {"constant", false, 8, std::vector<double>(8, 1.0), {C(2, 0), C(0, 0), C(0, 0), C(0, 0), C(0, 0)}},
        {"constant N=4", false, 4, std::vector<double>(4, 1.0), {C(2, 0), C(0, 0), C(0, 0)}},
        {"alternating N=4", false, 4, {1, -1, 1, -1}, {C(0, 0), C(0, 0), C(2, 0)}},
        {"e^(-2πij/8)", true, 16, rotating(-1.0), {C(0, 0), C(1, 0), C(0, 0), C(0, 0), C(0, 0), C(0, 0), C(0, 0), C(0, 0)}},
        {"e^(+2πij/8)", true, 16, rotating(+1.0), {C(0, 0), C(0, 0), C(0, 0), C(0, 0), C(0, 0), C(0, 0), C(0, 0), C(1, 0)}},
    };
    for (const Row& row : rows) {
      Plan p(row.n);
      // Two spare doubles follow the expected bins, and the first is checked after the loop. For
      // the impulse that is out[10], behind 5 bins.
      std::vector<double> out(2 * row.expected.size() + 2, 7.0);
      if (row.complexInput)
        DspComplexFft(&p.plan, out.data(), row.in.data());
      else
        DspRealFft(&p.plan, out.data(), row.in.data());
      for (size_t k = 0; k < row.expected.size(); ++k) {
        const C got(out[2 * k], out[2 * k + 1]);
        QVERIFY2(std::abs(got - row.expected[k]) < 1e-15,
                 qPrintable(QStringLiteral("%1 bin %2: (%3, %4)").arg(QLatin1String(row.name)).arg(k).arg(got.real()).arg(got.imag())));
      }
      // Nothing beyond the transform's own output.
      QCOMPARE(out[2 * row.expected.size()], 7.0);
    }
    // A real transform's DC and Nyquist bins carry no imaginary part at all.
    const auto out = RealFft(16, Noise(16, 3));
    // Bins are interleaved, so index 1 is the imaginary part of DC and index 17 that of bin 8, the
    // Nyquist bin. Against 0.0 the fuzzy QCOMPARE accepts nothing but zero.
    QCOMPARE(out[1], 0.0);
    QCOMPARE(out[17], 0.0);
  }

  void MagnitudesWindowsAndVectors() {
    const double in[] = {0, 0, 1, 0, 3, 4, 0, -0.5};
    double db[4], mag[4];
    DspMagnitudeDb(db, in, 4);
    DspMagnitude(mag, in, 4);
    QCOMPARE(db[0], -std::numeric_limits<double>::infinity());
    QCOMPARE(db[1], 0.0);
    // The expected value is computed in float and then widened, so the routine has to return the
    // single-precision result for |3 + 4i| = 5.
    QCOMPARE(db[2], static_cast<double>(20.0f * std::log10(5.0f)));
    QCOMPARE(mag[2], 5.0);
    QCOMPARE(mag[3], 0.5);

    double w[4];
    DspWindowHanning(w, 4);
    // These are the periodic window's values, dividing by n. The symmetric form dividing by n - 1
    // would give 0, 0.75, 0.75, 0.
    const double hanning4[] = {0, 0.5, 1, 0.5};
    for (int i = 0; i < 4; ++i)
      QVERIFY(std::abs(w[i] - hanning4[i]) < 1e-15);
    // Each window's mean over a period is its constant term; the flat top peaks at 4.636.
    struct Window {
      void (*fill)(double*, uint64_t);
      double mean;
      double peak;
    };
    const Window windows[] = {{DspWindowHanning, 0.5, 1.0},          {DspWindowHamming, 0.54, 1.0},
                              {DspWindowBlackman, 0.42659, 0.999999}, {DspWindowBlackmanHarris, 0.35875, 1.0},
                              {DspWindowFlatTop, 1.0, 4.636},         {DspWindowRectangular, 1.0, 1.0}};
    std::vector<double> v(1024);
    for (const Window& win : windows) {
      win.fill(v.data(), v.size());
      QVERIFY(std::abs(DspMean(v.data(), v.size()) - win.mean) < 1e-12);
      // With an even length of 1024, index 512 is exactly half a period, where the peak lies.
      QVERIFY(std::abs(v[512] - win.peak) < 1e-12);
    }

    // Both extremes occur twice, and the first occurrence must win: index 1 for the value 1 and
    // index 3 for the value 5. The indices start at 9, outside the array, so an unwritten one is
    // noticed.
    const double x[] = {3, 1, 1, 5, 5};
    uint64_t minAt = 9, maxAt = 9;
    double lo = 0, hi = 0;
    DspMinMaxIndex(&minAt, &maxAt, &lo, &hi, x, 5);
    QCOMPARE(minAt, uint64_t{1});
    QCOMPARE(maxAt, uint64_t{3});
    QCOMPARE(lo, 1.0);
    QCOMPARE(hi, 5.0);
    DspMinMax(&lo, &hi, x + 1, 1);
    QCOMPARE(lo, 1.0);
    QCOMPARE(hi, 1.0);

    QVERIFY(std::isnan(DspMean(x, 0)));
    std::vector<double> a = {1, 2, 3}, out(3, 0.0);
    // Adding 1 gives {2, 3, 4}, multiplying by {3, 1, 1} gives {6, 3, 4}, and scaling with a count
    // of 0 must change nothing.
    DspAddConstInPlace(a.data(), 1.0, 3);
    DspMulInPlace(a.data(), x, 3);
    DspScaleInPlace(a.data(), 0.5, 0);
    QCOMPARE(a, (std::vector<double>{6, 3, 4}));
    DspScale(out.data(), a.data(), -2.0, 3);
    QCOMPARE(out, (std::vector<double>{-12, -6, -8}));
    QCOMPARE(DspMean(a.data(), 3), 13.0 / 3.0);
  }

  void TransformsAndWindowsMatchNumpy() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int bits = 2; bits <= 18; ++bits) {
      const uint64_t n = uint64_t{1} << bits;
      const QString base = dir.filePath(QString::number(n));
      const auto real = Noise(n, bits);
      QVERIFY(WriteDoubles(base + QStringLiteral(".real.in"), real));
      QVERIFY(WriteDoubles(base + QStringLiteral(".real.out"), RealFft(n, real)));

      const auto cplx = Noise(n, 100 + bits);  // n/2 complex points
      Plan p(n);
      std::vector<double> out(n);
      DspComplexFft(&p.plan, out.data(), cplx.data());
      QVERIFY(WriteDoubles(base + QStringLiteral(".complex.in"), cplx));
      QVERIFY(WriteDoubles(base + QStringLiteral(".complex.out"), out));

      // Picks bits 2, 6, 10, 14 and 18: five sizes with six windows each make the 30 windows the
      // report must name.
      if (bits % 4 == 2) {
        const std::pair<const char*, void (*)(double*, uint64_t)> windows[] = {
            {"hanning", DspWindowHanning}, {"hamming", DspWindowHamming},   {"blackman", DspWindowBlackman},
            {"blackmanharris", DspWindowBlackmanHarris}, {"flattop", DspWindowFlatTop},
            {"rectangular", DspWindowRectangular}};
        std::vector<double> w(n);
        for (const auto& win : windows) {
          win.second(w.data(), n);
          QVERIFY(WriteDoubles(base + QStringLiteral(".window.") + QLatin1String(win.first), w));
        }
      }
    }
    QProcess python;
    // Merging the channels puts a Python traceback into the report that the failure message
    // prints.
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(DSP_NUMPY_CHECK), dir.path()});
    QVERIFY2(python.waitForFinished(120000), "python3 did not finish");
    const QByteArray report = python.readAll();
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0, report.constData());
    // An exit code of 0 alone would also pass a script that found too few files, so the counts are
    // checked too. A change to the size loop or the window list has to be carried into this text.
    QVERIFY2(report.contains("checked 17 real, 17 complex, 30 windows"), report.constData());
  }
};

QTEST_GUILESS_MAIN(DspTest)
#include "dsp_test.moc"

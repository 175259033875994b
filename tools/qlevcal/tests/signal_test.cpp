// The range-extension signal routines on small records with known answers.
#include "QlevSignal.h"

#include "TempDirFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

using namespace qlev;

namespace {

std::vector<double> Iota(int n) {
  std::vector<double> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), 0.0);
  return v;
}

// Output k takes input k - shift modulo the length, so a positive shift moves samples later. A
// record of n samples takes shifts from -n to n - 1; outside that range the result is -12 and the
// destination keeps its contents.
TEST(QlevSignal, RotateRecordShiftsCircularlyInPlaceOrNot) {
  const std::vector<double> in = Iota(25600);
  const struct {
    int shift, rc;
  } cases[] = {{-24, 0}, {24, 0}, {-25600, 0}, {25599, 0}, {25600, -12}, {-25601, -12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shift);
    std::vector<double> out(in.size(), -1.0), same = in;
    EXPECT_EQ(RotateRecord(in.data(), 25600, c.shift, out.data()), c.rc);
    EXPECT_EQ(RotateRecord(same.data(), 25600, c.shift, same.data()), c.rc);
    if (c.rc != 0) {
      EXPECT_EQ(out, std::vector<double>(in.size(), -1.0)) << "output untouched";
      EXPECT_EQ(same, in);
      continue;
    }
    for (int k : {0, 1, 25575, 25576, 25599}) {
      // C++ keeps the dividend's sign in %, hence the second step: for k = 0 and shift 24, -24 %
      // 25600 stays -24 and becomes 25576 once the length is added.
      const double want = in[size_t(((k - c.shift) % 25600 + 25600) % 25600)];
      EXPECT_EQ(out[size_t(k)], want) << k;
      EXPECT_EQ(same[size_t(k)], want) << k;
    }
  }
  std::vector<double> out(25600);
  RotateRecord(in.data(), 25600, -24, out.data());
  EXPECT_EQ(out[0], 24.0);
  EXPECT_EQ(out[25576], 0.0);
  // No shift is in range for length 0, yet 5 gives 0 here: emptiness is decided before the range.
  EXPECT_EQ(RotateRecord(nullptr, 0, 5, nullptr), 0) << "an empty record";
}

TEST(QlevSignal, AcCompensationFilter) {
  const std::vector<double> x = {1.0, 0.0, 0.0, 2.0, -1.0};
  std::vector<double> y(x.size());
  // A zero of 0.0 is a case of its own: the recursion below with a = 0 and b = 0.5 would scale by
  // 1.5, not copy.
  for (double pole : {0.0, 0.5, 0.9990234375}) {
    RunAcCompensationFilter(x.data(), 5, y.data(), 0.0, pole);
    EXPECT_EQ(y, x) << "zero 0.0 copies whatever the pole " << pole;
  }
  // g makes the gain 1 at half the sampling rate. Here g = 1.25 / 1.5 = 0.8333, so the first two
  // outputs are 0.8333 and -0.8333 * 0.5 + 0.25 * 0.8333 = -0.2083.
  const double a = 0.5, b = 0.25, g = (b + 1) / (1 + a);
  RunAcCompensationFilter(x.data(), 5, y.data(), a, b);
  double x1 = 0, y1 = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double want = g * x[i] - g * a * x1 + b * y1;
    EXPECT_DOUBLE_EQ(y[i], want) << i;
    x1 = x[i];
    y1 = want;
  }
  // Unity gain at Nyquist: an alternating input comes out alternating at the same size.
  std::vector<double> alternating(2000), out(2000);
  for (size_t i = 0; i < alternating.size(); ++i)
    alternating[i] = (i % 2) ? -1.0 : 1.0;
  // The start-up transient begins near 0.047 and shrinks as 0.99^n; at sample 1999 it is below
  // 1e-10, hence the long record for a tolerance of 1e-9.
  RunAcCompensationFilter(alternating.data(), 2000, out.data(), 0.9, 0.99);
  EXPECT_NEAR(std::fabs(out[1999]), 1.0, 1e-9);
}

// The count passed is the filter order, so order 2 reads three coefficients and order 0 reads one.
// With h = 1, -1, 0.5 the third output is 3 - 2 + 0.5 * 1 = 1.5. A negative order gives -4 and
// writes nothing.
TEST(QlevSignal, FirFilter) {
  const std::vector<double> x = {1, 2, 3, 4};
  std::vector<double> y(4);
  const double h0[] = {2.5};
  EXPECT_EQ(RunFirFilter(x.data(), 4, h0, 0, y.data()), 0);
  EXPECT_EQ(y, (std::vector<double>{2.5, 5, 7.5, 10}));
  const double h[] = {1, -1, 0.5};
  EXPECT_EQ(RunFirFilter(x.data(), 4, h, 2, y.data()), 0);
  EXPECT_EQ(y, (std::vector<double>{1, 1, 1.5, 2})) << "zero state before sample 0";
  y.assign(4, 9.0);
  EXPECT_EQ(RunFirFilter(x.data(), 4, h, -1, y.data()), -4);
  EXPECT_EQ(y, std::vector<double>(4, 9.0));
}

TEST(QlevSignal, EstimateBaseline) {
  // The 64-value average of the decimated record fills after 64 x 256 samples.
  const std::vector<double> constant(25600, 0.25);
  std::vector<double> base(25600, 0.0);
  EXPECT_EQ(EstimateBaseline(constant.data(), 25600, base.data()), 0);
  for (int i = 17000; i < 25600; i += 37)
    EXPECT_NEAR(base[size_t(i)], 0.25, 1e-12) << i;
  EXPECT_LT(base[300], 0.01) << "the zero-state filters start from 0";
  std::vector<double> out(300, 7.0);
  EXPECT_EQ(EstimateBaseline(std::vector<double>(300, 1.0).data(), 300, out.data()), -5);
  EXPECT_EQ(out, std::vector<double>(300, 7.0));
}

// In the two long cases the 2 at index 1 is dropped when the 5 stands at index 16, 15 samples on,
// and kept when it stands at index 18.
TEST(QlevSignal, FindPeaks) {
  const struct {
    const char* what;
    std::vector<double> x;
    double level;
    std::vector<int> peaks;
  } cases[] = {
      {"single maximum", {0, 1, 3, 1, 0}, 0.5, {2}},
      {"plateau reports its first sample", {0, 1, 3, 3, 1, 0}, 0.5, {2}},
      {"below the level", {0, 1, 3, 1, 0}, 3.5, {}},
      {"at the level counts", {0, 1, 3, 1, 0}, 3.0, {2}},
      {"last sample never", {0, 1, 2, 3}, 0.5, {}},
      {"first sample never", {5, 1, 0, 0}, 0.5, {}},
      {"higher sample within 16 hides it", {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0}, 0.5, {16}},
      {"two maxima 17 apart",
       {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0},
       0.5,
       {1, 18}},
  };
  for (const auto& c : cases) {
    std::vector<int> peaks = {-1};
    EXPECT_EQ(FindPeaks(c.x.data(), int(c.x.size()), peaks, c.level), 0);
    std::vector<int> want = {-1};
    want.insert(want.end(), c.peaks.begin(), c.peaks.end());
    EXPECT_EQ(peaks, want) << c.what << " (appended to the list)";
  }
}

TEST(QlevSignal, HoldPulses) {
  std::vector<double> x(64, 0.0);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = 0.01 * double(i % 3);
  std::vector<double> out(64);
  std::vector<int> ends;
  HoldPulses(x.data(), 64, out.data(), ends, 10.0, 10.0);
  EXPECT_EQ(out, x) << "nothing above level or steepness";
  EXPECT_TRUE(ends.empty());

  // One pulse at 30: the widened mask covers 22 ... 37, so 21 ... 38 hold x[20].
  x[30] = 5.0;
  HoldPulses(x.data(), 64, out.data(), ends, 1.0, 10.0);
  ASSERT_EQ(ends, std::vector<int>{37});
  for (int i = 0; i < 64; ++i) {
    const bool held = i >= 21 && i <= 38;
    EXPECT_EQ(out[size_t(i)], held ? x[20] : x[size_t(i)]) << i;
  }
}

// The expected levels are fraction * (maximum - median), whatever the order of the values: 0.1 *
// (10 - 1.5) = 0.85 and 0.5 * (3 - 2) = 0.5. A single value is its own median and gives 0, as does
// an empty list.
TEST(QlevSignal, LevelFromFraction) {
  const struct {
    std::vector<double> values;
    double fraction, level;
  } cases[] = {{{0, 1, 2, 10}, 0.1, 0.85}, {{10, 2, 0, 1}, 0.1, 0.85}, {{3, 1, 2}, 0.5, 0.5}, {{4}, 0.3, 0.0},
               {{}, 0.5, 0.0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(LevelFromFraction(c.values.data(), int(c.values.size()), c.fraction), c.level);
  const std::vector<double> with_nan = {1, NAN, 2, 3};
  EXPECT_TRUE(std::isnan(LevelFromFraction(with_nan.data(), 4, 0.1))) << "NaN is passed on, not sorted away";
}

// The regularised systems of the calculation against numpy.linalg.solve.
class QlevSolver : public zyntest::TempDirTest {};

void WriteDoubles(const std::string& path, const std::vector<double>& v) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * sizeof(double)));
}

TEST_F(QlevSolver, AgreesWithNumpyOnTheRegularisedSystems) {
  // The equalizer's normal equations of a ringing pulse train, with the
  // calculation's ridge, and the reflection filter's 9 x 9 system.
  const int L = 4096, K = 49;
  std::vector<double> x(L), t(L);
  for (int i = 0; i < L; ++i) {
    const double d = (i % 512) - 100.0;
    x[size_t(i)] = std::exp(-d * d / 32) + (d > 0 ? 0.1 * std::exp(-d / 8) * std::sin(d) : 0.0) +
                   1e-4 * std::sin(0.37 * i * i);
    t[size_t(i)] = std::exp(-d * d / 32);
  }
  std::vector<double> R(K * K), b(K);
  for (int i = 0; i < K; ++i) {
    for (int j = 0; j < K; ++j) {
      double s = 0;
      for (int n = 0; n < L - K; ++n)
        s += x[size_t(n + K - i)] * x[size_t(n + K - j)];
      // The sums alone are only sure to be positive semidefinite; the ridge on the diagonal makes
      // the system positive definite. nextafter gives the largest double below 6.25e-6.
      R[size_t(i * K + j)] = s + (i == j ? std::nextafter(6.25e-6, 0.0) : 0.0);
    }
    double s = 0;
    // t is read at n + 25, where tap 24, the middle of the 49, reads x (K - 24 = 25), so the
    // filter reaches equally far to both sides.
    for (int n = 0; n < L - K; ++n)
      s += x[size_t(n + K - i)] * t[size_t(n + 25)];
    b[size_t(i)] = s;
  }
  std::vector<double> h(K);
  ASSERT_EQ(SolveLinearSystem(R.data(), b.data(), K, h.data()), 0);

  const int M = 9;
  std::vector<double> A(M * M, 0.0), c(M, 0.0), g(M);
  const double phi = 0.3;
  for (int k = 0; k < 100; ++k) {
    const double w = k * 2.827433388230814 / 100;
    for (int i = 0; i < M; ++i) {
      for (int j = 0; j < M; ++j)
        A[size_t(i * M + j)] += 2 * std::cos((i - j) * w);
      // With phi = 0 this would sum to column 4 of A as it stands before the 1.0 is added, which
      // is close to a single tap at 4; phi = 0.3 asks for a shift by a fraction of a sample.
      c[size_t(i)] += 2 * std::cos(w * (phi - 4 + i));
    }
  }
  for (int i = 0; i < M; ++i)
    A[size_t(i * M + i)] += 1.0;
  ASSERT_EQ(SolveLinearSystem(A.data(), c.data(), M, g.data()), 0);

  // Written after both solves, so the script gets the matrices as the solver left them: the check
  // relies on SolveLinearSystem not working in the storage of its inputs.
  WriteDoubles(PathOf("R.bin"), R);
  WriteDoubles(PathOf("b.bin"), b);
  WriteDoubles(PathOf("h.bin"), h);
  WriteDoubles(PathOf("A.bin"), A);
  WriteDoubles(PathOf("c.bin"), c);
  WriteDoubles(PathOf("g.bin"), g);
  const std::string command = std::string(QLEVCAL_PYTHON) + " " + QLEVCAL_SCRIPTS + "/check_solver.py " + PathOf("");
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

} // namespace

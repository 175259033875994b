#include "Dsp.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;

inline void Mul(double& re, double& im, double c, double s) {
  const double r = re * c - im * s;
  im = re * s + im * c;
  re = r;
}

// In-place complex DFT of m points with e^(+2πijk/m), natural order out:
// radix-4 decimation in frequency (two radix-2 stages fused, so the output
// stays bit-reversed), a last radix-2 stage for odd powers, then the
// bit-reversal permutation.
void ComplexCore(double* a, uint64_t m, const double* tw) {
  uint64_t len = m;
  for (; len >= 4; len >>= 2) {
    const uint64_t q = len >> 2;
    const uint64_t stride = m / len;
    for (uint64_t base = 0; base < m; base += len) {
      double* p0 = a + 2 * base;
      double* p1 = p0 + 2 * q;
      double* p2 = p1 + 2 * q;
      double* p3 = p2 + 2 * q;
      for (uint64_t j = 0; j < q; ++j) {
        const double ar = p0[2 * j], ai = p0[2 * j + 1];
        const double br = p1[2 * j], bi = p1[2 * j + 1];
        const double cr = p2[2 * j], ci = p2[2 * j + 1];
        const double dr = p3[2 * j], di = p3[2 * j + 1];
        const double t0r = ar + cr, t0i = ai + ci;
        const double t1r = ar - cr, t1i = ai - ci;
        const double t2r = br + dr, t2i = bi + di;
        const double t3r = -(bi - di), t3i = br - dr;  // i·(b − d)
        double x1r = t0r - t2r, x1i = t0i - t2i;
        double x2r = t1r + t3r, x2i = t1i + t3i;
        double x3r = t1r - t3r, x3i = t1i - t3i;
        p0[2 * j] = t0r + t2r;
        p0[2 * j + 1] = t0i + t2i;
        if (j != 0) {
          // w^j from the table (j·stride < m/4); w^2j and w^3j from it.
          const double c1 = tw[2 * j * stride], s1 = tw[2 * j * stride + 1];
          const double c2 = c1 * c1 - s1 * s1, s2 = 2.0 * c1 * s1;
          const double c3 = c2 * c1 - s2 * s1, s3 = c2 * s1 + s2 * c1;
          Mul(x2r, x2i, c1, s1);
          Mul(x1r, x1i, c2, s2);
          Mul(x3r, x3i, c3, s3);
        }
        p1[2 * j] = x1r;
        p1[2 * j + 1] = x1i;
        p2[2 * j] = x2r;
        p2[2 * j + 1] = x2i;
        p3[2 * j] = x3r;
        p3[2 * j + 1] = x3i;
      }
    }
  }
  if (len == 2) {
    for (uint64_t i = 0; i < 2 * m; i += 4) {
      const double ar = a[i], ai = a[i + 1];
      const double br = a[i + 2], bi = a[i + 3];
      a[i] = ar + br;
      a[i + 1] = ai + bi;
      a[i + 2] = ar - br;
      a[i + 3] = ai - bi;
    }
  }
  uint64_t j = 0;
  for (uint64_t i = 0; i < m; ++i) {
    if (i < j) {
      double t = a[2 * i];
      a[2 * i] = a[2 * j];
      a[2 * j] = t;
      t = a[2 * i + 1];
      a[2 * i + 1] = a[2 * j + 1];
      a[2 * j + 1] = t;
    }
    uint64_t bit = m >> 1;
    while (bit != 0 && (j & bit) != 0) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
}

bool IsPowerOfTwoAtLeast4(uint64_t n) { return n >= 4 && (n & (n - 1)) == 0; }

uint64_t CeilSqrt(uint64_t n) {
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r < n)
    ++r;
  return r;
}

template <typename F>
void FillWindow(double* w, uint64_t n, F f) {
  for (uint64_t i = 0; i < n; ++i)
    w[i] = f(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n));
}

}  // namespace

void DspFftPlanCreate(DspFftPlan* plan, uint64_t n) {
  plan->size = 0;
  if (!IsPowerOfTwoAtLeast4(n))
    return;
  // Keeps the byte counts below from overflowing; no spectrum comes near it.
  if (n > (uint64_t{1} << 40))
    return;
  plan->data = static_cast<double*>(std::malloc(2 * n * sizeof(double)));
  plan->ip = static_cast<int*>(std::malloc((CeilSqrt(n) + 2) * sizeof(int)));
  plan->w = static_cast<double*>(std::malloc((n / 2 + 1) * sizeof(double)));
  if (plan->data == nullptr || plan->ip == nullptr || plan->w == nullptr)
    return;
  const uint64_t m = n / 2;
  const uint64_t quarter = m / 4;  // entries of each table
  double* tw = plan->w;
  double* rt = plan->w + n / 4;
  for (uint64_t k = 0; k < quarter; ++k) {
    tw[2 * k] = std::cos(2.0 * kPi * static_cast<double>(k) / static_cast<double>(m));
    tw[2 * k + 1] = std::sin(2.0 * kPi * static_cast<double>(k) / static_cast<double>(m));
    rt[2 * k] = std::cos(kPi * static_cast<double>(k) / static_cast<double>(m));
    rt[2 * k + 1] = std::sin(kPi * static_cast<double>(k) / static_cast<double>(m));
  }
  plan->w[n / 2] = 0.0;
  plan->ip[0] = static_cast<int>(n / 4);
  plan->ip[1] = static_cast<int>(n / 4);
  plan->size = n;
}

void DspFftPlanFree(DspFftPlan* plan) {
  std::free(plan->data);
  std::free(plan->ip);
  std::free(plan->w);
  plan->data = nullptr;
  plan->ip = nullptr;
  plan->w = nullptr;
  plan->size = 0;
}

void DspRealFft(DspFftPlan* plan, double* out, const double* in) {
  const uint64_t n = plan->size;
  if (n == 0)
    return;
  const uint64_t m = n / 2;
  const double scale = 2.0 / static_cast<double>(n);
  double* a = plan->data;
  for (uint64_t j = 0; j < n; ++j)
    a[j] = in[j] * scale;
  // The even samples as real parts, the odd ones as imaginary parts.
  ComplexCore(a, m, plan->w);

  out[0] = a[0] + a[1];
  out[1] = 0.0;
  out[2 * m] = a[0] - a[1];
  out[2 * m + 1] = 0.0;
  const double* rt = plan->w + n / 4;
  const uint64_t quarter = m / 4;
  const double half = std::sqrt(0.5);
  for (uint64_t k = 1; k <= m / 2; ++k) {
    double c, s;  // e^(+iπk/m)
    if (k == m / 2) {
      c = 0.0;
      s = 1.0;
    } else if (k == quarter) {
      c = half;
      s = half;
    } else if (k < quarter) {
      c = rt[2 * k];
      s = rt[2 * k + 1];
    } else {
      c = rt[2 * (m / 2 - k) + 1];
      s = rt[2 * (m / 2 - k)];
    }
    const uint64_t l = m - k;
    const double ar = a[2 * k], ai = a[2 * k + 1];
    const double br = a[2 * l], bi = a[2 * l + 1];
    const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
    const double orr = 0.5 * (ai + bi), oi = -0.5 * (ar - br);
    const double pr = c * orr - s * oi, pi = c * oi + s * orr;
    out[2 * k] = er + pr;
    out[2 * k + 1] = ei + pi;
    out[2 * l] = er - pr;
    out[2 * l + 1] = -(ei - pi);
  }
}

void DspComplexFft(DspFftPlan* plan, double* out, const double* in) {
  const uint64_t n = plan->size;
  if (n == 0)
    return;
  const double scale = 2.0 / static_cast<double>(n);
  double* a = plan->data;
  for (uint64_t j = 0; j < n; ++j)
    a[j] = in[j] * scale;
  ComplexCore(a, n / 2, plan->w);
  std::memcpy(out, a, n * sizeof(double));
}

void DspMagnitude(double* out, const double* in, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i)
    out[i] = std::sqrt(in[2 * i] * in[2 * i] + in[2 * i + 1] * in[2 * i + 1]);
}

void DspMagnitudeDb(double* out, const double* in, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    const float magnitude = static_cast<float>(std::sqrt(in[2 * i] * in[2 * i] + in[2 * i + 1] * in[2 * i + 1]));
    out[i] = static_cast<double>(20.0f * std::log10(magnitude));
  }
}

void DspWindowHanning(double* w, uint64_t n) {
  FillWindow(w, n, [](double x) { return 0.5 - 0.5 * std::cos(x); });
}

void DspWindowHamming(double* w, uint64_t n) {
  FillWindow(w, n, [](double x) { return 0.54 - 0.46 * std::cos(x); });
}

void DspWindowBlackman(double* w, uint64_t n) {
  FillWindow(w, n, [](double x) { return 0.42659 - 0.49656 * std::cos(x) + 0.076849 * std::cos(2.0 * x); });
}

void DspWindowBlackmanHarris(double* w, uint64_t n) {
  FillWindow(w, n, [](double x) {
    return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) - 0.01168 * std::cos(3.0 * x);
  });
}

void DspWindowFlatTop(double* w, uint64_t n) {
  FillWindow(w, n, [](double x) {
    return 1.0 - 1.93 * std::cos(x) + 1.29 * std::cos(2.0 * x) - 0.388 * std::cos(3.0 * x) +
           0.028 * std::cos(4.0 * x);
  });
}

void DspWindowRectangular(double* w, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i)
    w[i] = 1.0;
}

void DspMinMax(double* min, double* max, const double* x, uint64_t n) {
  double lo = x[0], hi = x[0];
  for (uint64_t i = 1; i < n; ++i) {
    if (x[i] < lo)
      lo = x[i];
    if (x[i] > hi)
      hi = x[i];
  }
  *min = lo;
  *max = hi;
}

void DspMinMaxIndex(uint64_t* minIndex, uint64_t* maxIndex, double* min, double* max, const double* x, uint64_t n) {
  double lo = x[0], hi = x[0];
  uint64_t loAt = 0, hiAt = 0;
  for (uint64_t i = 1; i < n; ++i) {
    if (x[i] < lo) {
      lo = x[i];
      loAt = i;
    }
    if (x[i] > hi) {
      hi = x[i];
      hiAt = i;
    }
  }
  *minIndex = loAt;
  *maxIndex = hiAt;
  *min = lo;
  *max = hi;
}

void DspAddConstInPlace(double* a, double c, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i)
    a[i] += c;
}

void DspMulInPlace(double* a, const double* b, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i)
    a[i] *= b[i];
}

void DspScaleInPlace(double* a, double c, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i)
    a[i] *= c;
}

void DspScale(double* out, const double* a, double c, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i)
    out[i] = a[i] * c;
}

double DspMean(const double* a, uint64_t n) {
  // What 0/0 gives, without dividing by zero.
  if (n == 0)
    return std::numeric_limits<double>::quiet_NaN();
  double sum = 0.0;
  for (uint64_t i = 0; i < n; ++i)
    sum += a[i];
  return sum / static_cast<double>(n);
}

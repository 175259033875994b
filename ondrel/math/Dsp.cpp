#include "Dsp.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define DSP_HAVE_AVX2 1
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;

// The complex DFT of m points with e^(+2πijk/m) is computed self-sorting
// (Stockham): every pass reads one buffer and writes another, both in
// order, so no bit-reversal permutation scatters the data across the cache.
// A pass splits sub-transforms of length len, taken at stride s (len·s = m),
// by radix-4 decimation in frequency; a last radix-2 pass serves odd powers
// of two. The twiddle table holds w^k = e^(+2πik/m) for k < m/4; a pass on
// length len uses every (m/len)th entry.

// One radix-4 butterfly on the values at x0…x3 (kScale: multiplied by scale
// first), written to y0…y3 in output order, the last three turned by w^p,
// w^2p and w^3p unless kTurn is false (p = 0, where turning could only make
// an infinite input NaN). Both forms round alike: the vector one does the
// same products and sums, one complex value a register.
#if defined(__SSE2__)
// (re·c − im·s, im·c + re·s), the sums in the scalar form's order.
inline __m128d Turn(__m128d v, __m128d c, __m128d s) {
  const __m128d negLow = _mm_set_pd(0.0, -0.0);
  const __m128d swapped = _mm_shuffle_pd(v, v, 1);
  return _mm_add_pd(_mm_mul_pd(v, c), _mm_xor_pd(_mm_mul_pd(swapped, s), negLow));
}

template <bool kScale, bool kTurn>
inline void Butterfly4(const double* x0, const double* x1, const double* x2, const double* x3, double* y0, double* y1,
                       double* y2, double* y3, double scale, const double (&w)[6]) {
  __m128d a = _mm_loadu_pd(x0), b = _mm_loadu_pd(x1), c = _mm_loadu_pd(x2), d = _mm_loadu_pd(x3);
  if (kScale) {
    const __m128d k = _mm_set1_pd(scale);
    a = _mm_mul_pd(a, k), b = _mm_mul_pd(b, k), c = _mm_mul_pd(c, k), d = _mm_mul_pd(d, k);
  }
  const __m128d t0 = _mm_add_pd(a, c), t1 = _mm_sub_pd(a, c), t2 = _mm_add_pd(b, d);
  // i·(b − d) = (−(bi − di), br − dr)
  const __m128d bd = _mm_sub_pd(b, d);
  const __m128d t3 = _mm_xor_pd(_mm_shuffle_pd(bd, bd, 1), _mm_set_pd(0.0, -0.0));
  __m128d u1 = _mm_add_pd(t1, t3), u2 = _mm_sub_pd(t0, t2), u3 = _mm_sub_pd(t1, t3);
  if (kTurn) {
    u1 = Turn(u1, _mm_set1_pd(w[0]), _mm_set1_pd(w[1]));
    u2 = Turn(u2, _mm_set1_pd(w[2]), _mm_set1_pd(w[3]));
    u3 = Turn(u3, _mm_set1_pd(w[4]), _mm_set1_pd(w[5]));
  }
  _mm_storeu_pd(y0, _mm_add_pd(t0, t2));
  _mm_storeu_pd(y1, u1);
  _mm_storeu_pd(y2, u2);
  _mm_storeu_pd(y3, u3);
}
#else
inline void Mul(double& re, double& im, double c, double s) {
  const double r = re * c - im * s;
  im = re * s + im * c;
  re = r;
}

template <bool kScale, bool kTurn>
inline void Butterfly4(const double* x0, const double* x1, const double* x2, const double* x3, double* y0, double* y1,
                       double* y2, double* y3, double scale, const double (&w)[6]) {
  double ar = x0[0], ai = x0[1], br = x1[0], bi = x1[1];
  double cr = x2[0], ci = x2[1], dr = x3[0], di = x3[1];
  if (kScale) {
    ar *= scale, ai *= scale, br *= scale, bi *= scale;
    cr *= scale, ci *= scale, dr *= scale, di *= scale;
  }
  const double t0r = ar + cr, t0i = ai + ci;
  const double t1r = ar - cr, t1i = ai - ci;
  const double t2r = br + dr, t2i = bi + di;
  const double t3r = -(bi - di), t3i = br - dr;  // i·(b − d)
  double u1r = t1r + t3r, u1i = t1i + t3i;
  double u2r = t0r - t2r, u2i = t0i - t2i;
  double u3r = t1r - t3r, u3i = t1i - t3i;
  if (kTurn) {
    Mul(u1r, u1i, w[0], w[1]);
    Mul(u2r, u2i, w[2], w[3]);
    Mul(u3r, u3i, w[4], w[5]);
  }
  y0[0] = t0r + t2r;
  y0[1] = t0i + t2i;
  y1[0] = u1r;
  y1[1] = u1i;
  y2[0] = u2r;
  y2[1] = u2i;
  y3[0] = u3r;
  y3[1] = u3i;
}
#endif

template <bool kScale>
void Pass4(const double* x, double* y, uint64_t len, uint64_t s, const double* tw, uint64_t m, double scale) {
  const uint64_t q = len / 4;
  const uint64_t stride = m / len;
  // Offsets in doubles: between the four inputs, and between the outputs.
  const uint64_t in = 2 * s * q, out = 2 * s;
  for (uint64_t p = 0; p < q; ++p) {
    const double* x0 = x + 2 * s * p;
    double* y0 = y + 8 * s * p;
    double w[6] = {1.0, 0.0, 1.0, 0.0, 1.0, 0.0};
    if (p == 0) {
      for (uint64_t k = 0; k < 2 * s; k += 2)
        Butterfly4<kScale, false>(x0 + k, x0 + in + k, x0 + 2 * in + k, x0 + 3 * in + k, y0 + k, y0 + out + k,
                                  y0 + 2 * out + k, y0 + 3 * out + k, scale, w);
      continue;
    }
    // w^2p and w^3p from w^p, as products.
    const double c1 = tw[2 * p * stride], s1 = tw[2 * p * stride + 1];
    const double c2 = c1 * c1 - s1 * s1, s2 = 2.0 * c1 * s1;
    w[0] = c1, w[1] = s1, w[2] = c2, w[3] = s2;
    w[4] = c2 * c1 - s2 * s1, w[5] = c2 * s1 + s2 * c1;
    for (uint64_t k = 0; k < 2 * s; k += 2)
      Butterfly4<kScale, true>(x0 + k, x0 + in + k, x0 + 2 * in + k, x0 + 3 * in + k, y0 + k, y0 + out + k,
                               y0 + 2 * out + k, y0 + 3 * out + k, scale, w);
  }
}

// The last pass of an odd power of two: len = 2, s = m/2.
template <bool kScale>
void Pass2(const double* x, double* y, uint64_t s, double scale) {
  for (uint64_t k = 0; k < 2 * s; ++k) {
    double a = x[k], b = x[2 * s + k];
    if (kScale)
      a *= scale, b *= scale;
    y[k] = a + b;
    y[2 * s + k] = a - b;
  }
}

// Transforms m values from `in`, each part multiplied by scale, into `out`
// in natural order, ping-ponging through the two halves of work (2·m
// values). A single pass reads each value before it writes its place, so
// `in` may be `out` then; with more passes only the plan is written between.
void ComplexCore(double* out, const double* in, uint64_t m, const double* tw, double* work, double scale) {
  int passes = 0;
  for (uint64_t len = m; len >= 2; len = len >= 4 ? len / 4 : 1)
    ++passes;
  double* half[2] = {work, work + 2 * m};
  const double* x = in;
  uint64_t len = m, s = 1;
  for (int pass = 0; pass < passes; ++pass) {
    double* y = pass == passes - 1 ? out : half[pass % 2];
    if (len >= 4) {
      if (pass == 0)
        Pass4<true>(x, y, len, s, tw, m, scale);
      else
        Pass4<false>(x, y, len, s, tw, m, scale);
      len /= 4;
      s *= 4;
    } else {
      if (pass == 0)
        Pass2<true>(x, y, s, scale);
      else
        Pass2<false>(x, y, s, scale);
      len = 1;
    }
    x = y;
  }
}

// From m = 64 complex points on (N = 128), the transforms take the
// four-step route of DspKernels.inc; below it the passes above serve.
constexpr uint64_t kFourStepFrom = 64;
constexpr uint64_t kSlot = 8;

// The turns of the radix-4 pass on length len (4 ≤ len), six doubles a p,
// for every len up to the largest, one after the other.
constexpr uint64_t StageOffset(uint64_t len) { return 3 * len / 2 - 6; }

uint64_t RoundUp8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

// The rows of the four-step matrix: 2^⌊log2(m)/2⌋.
uint64_t Rows(uint64_t m) { return uint64_t{1} << (__builtin_ctzll(m) / 2); }

// Where the four-step tables start in the plan's cos/sin array, after the
// two quarter tables (N/2 + 1 doubles), each on a 64-byte boundary.
struct TableLayout {
  explicit TableLayout(uint64_t n) {
    const uint64_t m = n / 2;
    stages = RoundUp8(n / 2 + 1);
    if (m >= kFourStepFrom) {
      turns = stages + RoundUp8(StageOffset(2 * (m / Rows(m))));
      unpack = turns + 2 * m;
      total = unpack + m;
    } else {
      turns = unpack = total = stages;
    }
  }
  uint64_t stages, turns, unpack, total;  // in doubles
};

namespace base {
#if defined(__SSE2__)
struct V {
  __m128d lo, hi;
};
inline V Add(V a, V b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
inline V Sub(V a, V b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
inline V Mul(V a, V b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
inline V MulAdd(V a, V b, V c) { return Add(Mul(a, b), c); }
inline V MulSub(V a, V b, V c) { return Sub(Mul(a, b), c); }
inline V Set1(double x) { return {_mm_set1_pd(x), _mm_set1_pd(x)}; }
inline V Load(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
inline void Store(double* p, V v) {
  _mm_storeu_pd(p, v.lo);
  _mm_storeu_pd(p + 2, v.hi);
}
constexpr int kLane[4] = {0, 1, 2, 3};
inline void LoadComplex4(const double* p, V& re, V& im) {
  const __m128d z0 = _mm_loadu_pd(p), z1 = _mm_loadu_pd(p + 2), z2 = _mm_loadu_pd(p + 4), z3 = _mm_loadu_pd(p + 6);
  re = {_mm_unpacklo_pd(z0, z1), _mm_unpacklo_pd(z2, z3)};
  im = {_mm_unpackhi_pd(z0, z1), _mm_unpackhi_pd(z2, z3)};
}
inline void StoreComplex4(double* p, V re, V im) {
  _mm_storeu_pd(p, _mm_unpacklo_pd(re.lo, im.lo));
  _mm_storeu_pd(p + 2, _mm_unpackhi_pd(re.lo, im.lo));
  _mm_storeu_pd(p + 4, _mm_unpacklo_pd(re.hi, im.hi));
  _mm_storeu_pd(p + 6, _mm_unpackhi_pd(re.hi, im.hi));
}
inline void Transpose4(V& a, V& b, V& c, V& d) {
  const V ta = {_mm_unpacklo_pd(a.lo, b.lo), _mm_unpacklo_pd(c.lo, d.lo)};
  const V tb = {_mm_unpackhi_pd(a.lo, b.lo), _mm_unpackhi_pd(c.lo, d.lo)};
  const V tc = {_mm_unpacklo_pd(a.hi, b.hi), _mm_unpacklo_pd(c.hi, d.hi)};
  const V td = {_mm_unpackhi_pd(a.hi, b.hi), _mm_unpackhi_pd(c.hi, d.hi)};
  a = ta, b = tb, c = tc, d = td;
}
inline V Reverse(V v) { return {_mm_shuffle_pd(v.hi, v.hi, 1), _mm_shuffle_pd(v.lo, v.lo, 1)}; }
#else
struct V {
  double v[4];
};
template <typename F>
inline V Each(F f) {
  V r;
  for (int i = 0; i < 4; ++i)
    r.v[i] = f(i);
  return r;
}
inline V Add(V a, V b) { return Each([&](int i) { return a.v[i] + b.v[i]; }); }
inline V Sub(V a, V b) { return Each([&](int i) { return a.v[i] - b.v[i]; }); }
inline V Mul(V a, V b) { return Each([&](int i) { return a.v[i] * b.v[i]; }); }
inline V MulAdd(V a, V b, V c) { return Add(Mul(a, b), c); }
inline V MulSub(V a, V b, V c) { return Sub(Mul(a, b), c); }
inline V Set1(double x) { return Each([&](int) { return x; }); }
inline V Load(const double* p) { return Each([&](int i) { return p[i]; }); }
inline void Store(double* p, V v) {
  for (int i = 0; i < 4; ++i)
    p[i] = v.v[i];
}
constexpr int kLane[4] = {0, 1, 2, 3};
inline void LoadComplex4(const double* p, V& re, V& im) {
  re = Each([&](int i) { return p[2 * i]; });
  im = Each([&](int i) { return p[2 * i + 1]; });
}
inline void StoreComplex4(double* p, V re, V im) {
  for (int i = 0; i < 4; ++i)
    p[2 * i] = re.v[i], p[2 * i + 1] = im.v[i];
}
inline void Transpose4(V& a, V& b, V& c, V& d) {
  V* rows[4] = {&a, &b, &c, &d};
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      std::swap(rows[i]->v[j], rows[j]->v[i]);
}
inline V Reverse(V v) { return Each([&](int i) { return v.v[3 - i]; }); }
#endif
#include "DspKernels.inc"
}  // namespace base

#if defined(DSP_HAVE_AVX2)
#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace avx2 {
using V = __m256d;
inline V Add(V a, V b) { return _mm256_add_pd(a, b); }
inline V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
inline V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
inline V MulAdd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
inline V MulSub(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
inline V Set1(double x) { return _mm256_set1_pd(x); }
inline V Load(const double* p) { return _mm256_loadu_pd(p); }
inline void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
// The in-lane unpacks leave the values in the order 0, 2, 1, 3.
constexpr int kLane[4] = {0, 2, 1, 3};
inline void LoadComplex4(const double* p, V& re, V& im) {
  const V a = _mm256_loadu_pd(p), b = _mm256_loadu_pd(p + 4);
  re = _mm256_unpacklo_pd(a, b);
  im = _mm256_unpackhi_pd(a, b);
}
inline void StoreComplex4(double* p, V re, V im) {
  _mm256_storeu_pd(p, _mm256_unpacklo_pd(re, im));
  _mm256_storeu_pd(p + 4, _mm256_unpackhi_pd(re, im));
}
inline void Transpose4(V& a, V& b, V& c, V& d) {
  const V t0 = _mm256_unpacklo_pd(a, b), t1 = _mm256_unpackhi_pd(a, b);
  const V t2 = _mm256_unpacklo_pd(c, d), t3 = _mm256_unpackhi_pd(c, d);
  a = _mm256_permute2f128_pd(t0, t2, 0x20);
  b = _mm256_permute2f128_pd(t1, t3, 0x20);
  c = _mm256_permute2f128_pd(t0, t2, 0x31);
  d = _mm256_permute2f128_pd(t1, t3, 0x31);
}
// Lane l to lane 3 − l: with kLane an involution that pairs 1 and 2, it
// reverses the values too.
inline V Reverse(V v) { return _mm256_permute4x64_pd(v, 0x1B); }
#include "DspKernels.inc"
}  // namespace avx2
#pragma GCC pop_options

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}
#endif

// One instruction set's kernels of the large transforms.
struct Kernels {
  void (*fourStep)(double* out, const double* in, uint64_t m, uint64_t m1, const double* stages, const double* turns,
                   double* work, double scale);
  void (*unpack)(double* a, uint64_t m, const double* turns);
};

constexpr Kernels kBaseKernels = {base::FourStep, base::RealUnpack};
#if defined(DSP_HAVE_AVX2)
constexpr Kernels kAvx2Kernels = {avx2::FourStep, avx2::RealUnpack};
#endif

const Kernels& ChosenKernels() {
#if defined(DSP_HAVE_AVX2)
  if (HasAvx2())
    return kAvx2Kernels;
#endif
  return kBaseKernels;
}

// The complex transform of m = n/2 points on a plan of size n.
void Transform(const DspFftPlan* plan, double* out, const double* in, double scale, const Kernels& kernels) {
  const uint64_t n = plan->size, m = n / 2;
  if (m < kFourStepFrom) {
    ComplexCore(out, in, m, plan->w, plan->data, scale);
    return;
  }
  const TableLayout layout(n);
  kernels.fourStep(out, in, m, Rows(m), plan->w + layout.stages, plan->w + layout.turns, plan->data, scale);
}

// The real transform's unpacking of bins 1 … m − 1 on a plan of size n
// from the half-size spectrum in a; false where the vector form does not
// serve.
bool Unpack(const DspFftPlan* plan, double* a, const Kernels& kernels) {
  const uint64_t n = plan->size, m = n / 2;
  if (m < kFourStepFrom)
    return false;
  kernels.unpack(a, m, plan->w + TableLayout(n).unpack);
  return true;
}

// Exact turns, each from its own angle: e^(+2πi·num/den).
void Unit(double* c, double* s, uint64_t num, uint64_t den) {
  const double angle = 2.0 * kPi * static_cast<double>(num % den) / static_cast<double>(den);
  *c = std::cos(angle);
  *s = std::sin(angle);
}

void BuildFourStepTables(double* w, uint64_t n) {
  const uint64_t m = n / 2;
  if (m < kFourStepFrom)
    return;
  const TableLayout layout(n);
  const uint64_t m1 = Rows(m), m2 = m / m1;
  for (uint64_t len = 4; len <= m2; len *= 2) {
    double* t = w + layout.stages + StageOffset(len);
    for (uint64_t p = 0; p < len / 4; ++p)
      for (uint64_t j = 1; j <= 3; ++j)
        Unit(&t[6 * p + 2 * (j - 1)], &t[6 * p + 2 * (j - 1) + 1], j * p, len);
  }
  // w^(k1·j2) in the order the column blocks read them: four columns a row.
  double* t = w + layout.turns;
  for (uint64_t block = 0; block < m2 / 4; ++block)
    for (uint64_t k1 = 0; k1 < m1; ++k1)
      for (uint64_t c = 0; c < 4; ++c, t += 2)
        Unit(&t[0], &t[1], k1 * (4 * block + c), m);
  double* u = w + layout.unpack;
  for (uint64_t k = 1; k <= m / 2; ++k)
    Unit(&u[2 * (k - 1)], &u[2 * (k - 1) + 1], k, 2 * m);
}

// 64-byte aligned, so that no vector load splits a cache line.
void* AllocateAligned(uint64_t bytes) { return std::aligned_alloc(64, (bytes + 63) & ~uint64_t{63}); }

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
  plan->data = static_cast<double*>(AllocateAligned(2 * n * sizeof(double)));
  plan->ip = static_cast<int*>(std::malloc((CeilSqrt(n) + 2) * sizeof(int)));
  // The cos/sin tables, then the large transforms' own turns.
  plan->w = static_cast<double*>(AllocateAligned(TableLayout(n).total * sizeof(double)));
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
  BuildFourStepTables(plan->w, n);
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

namespace {

void RealFft(const DspFftPlan* plan, double* out, const double* in, const Kernels& kernels) {
  const uint64_t n = plan->size;
  if (n == 0)
    return;
  const uint64_t m = n / 2;
  const double scale = 2.0 / static_cast<double>(n);
  // The even samples as real parts, the odd ones as imaginary parts; the
  // half spectrum is unpacked in place, each pair of bins read before it
  // is written.
  double* a = out;
  Transform(plan, a, in, scale, kernels);

  const double dc = a[0], nyquist = a[1];
  out[0] = dc + nyquist;
  out[1] = 0.0;
  out[2 * m] = dc - nyquist;
  out[2 * m + 1] = 0.0;
  if (Unpack(plan, a, kernels))
    return;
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

void ComplexFft(const DspFftPlan* plan, double* out, const double* in, const Kernels& kernels) {
  const uint64_t n = plan->size;
  if (n == 0)
    return;
  Transform(plan, out, in, 2.0 / static_cast<double>(n), kernels);
}

}  // namespace

void DspRealFft(DspFftPlan* plan, double* out, const double* in) { RealFft(plan, out, in, ChosenKernels()); }

void DspComplexFft(DspFftPlan* plan, double* out, const double* in) { ComplexFft(plan, out, in, ChosenKernels()); }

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

#include "StridedPoints.h"
#include "SharedChunks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZYN_STRIDED_AVX2 1
#endif

namespace CurveSamples {
namespace {

// Below this the setting-up costs more than the wider steps save.
constexpr int64_t kAvx2From = 64;
// From this many points on they are streamed past the caches: they
// outgrow a core's own cache, and a store that misses reads its line in
// before it writes it. Writing a long record's 13 MB of points is what
// its decimation costs.
constexpr int64_t kStreamFrom = 65536;
// From this many points on the cores share the work: one core cannot both
// convert them and store them as fast as memory takes them. Chunks are long
// enough that the one line two cores may share at a boundary costs nothing.
constexpr int64_t kShareFrom = 131072;
constexpr int64_t kChunk = 16384;

double X(const StrideScale& s, int64_t j) { return double(j) * s.dx * s.step + s.offset + s.x0; }
double Y(const StrideScale& s, const int16_t* in, int64_t j, int64_t step) { return in[j * step] * s.k + s.y0; }

#if defined(ZYN_STRIDED_AVX2)

// Four codes at step from c, widened to 32 bits: gathered in a general
// register, so that the vector unit only widens them.
__attribute__((target("avx2"))) __m128i Codes4(const int16_t* c, int64_t step) {
  const uint64_t v = uint64_t(uint16_t(c[0])) | uint64_t(uint16_t(c[step])) << 16 |
                     uint64_t(uint16_t(c[2 * step])) << 32 | uint64_t(uint16_t(c[3 * step])) << 48;
  return _mm_cvtepi16_epi32(_mm_cvtsi64_si128(int64_t(v)));
}

// Four points at a time in aligned 32-byte stores, streamed or not.
// Points that start 8 bytes off an alignment are written one double
// shifted: each store holds the y of the point before, so its y values are
// those of the points from one before. Returns the number of points
// written; the caller writes the rest. AVX2 only, not FMA: a fused
// multiply-add rounds differently from the one-point expression.
template <bool Shifted, bool Stream>
__attribute__((target("avx2"))) int64_t Avx2Points(const int16_t* in, int64_t count, int64_t step, const StrideScale& s,
                                                   double* out, int64_t j) {
  const __m256d dx = _mm256_set1_pd(s.dx), by = _mm256_set1_pd(s.step), off = _mm256_set1_pd(s.offset);
  const __m256d x0 = _mm256_set1_pd(s.x0), k = _mm256_set1_pd(s.k), y0 = _mm256_set1_pd(s.y0);
  const __m256d four = _mm256_set1_pd(4);
  constexpr int64_t back = Shifted ? 1 : 0;
  __m256d index = _mm256_set_pd(double(j + 3), double(j + 2), double(j + 1), double(j));
  for (; j + 4 <= count; j += 4) {
    const __m256d x = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(index, dx), by), off), x0);
    const __m256d y = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(Codes4(in + (j - back) * step, step)), k), y0);
    // Pairs within each 16-byte half, then the halves in order.
    const __m256d low = Shifted ? _mm256_unpacklo_pd(y, x) : _mm256_unpacklo_pd(x, y);
    const __m256d high = Shifted ? _mm256_unpackhi_pd(y, x) : _mm256_unpackhi_pd(x, y);
    const __m256d first = _mm256_permute2f128_pd(low, high, 0x20), second = _mm256_permute2f128_pd(low, high, 0x31);
    if (Stream) {
      _mm256_stream_pd(out + 2 * j - back, first);
      _mm256_stream_pd(out + 2 * j - back + 4, second);
    } else {
      _mm256_store_pd(out + 2 * j - back, first);
      _mm256_store_pd(out + 2 * j - back + 4, second);
    }
    index = _mm256_add_pd(index, four);
  }
  if (Shifted)
    out[2 * j - 1] = Y(s, in, j - 1, step);
  if (Stream)
    _mm_sfence(); // streamed stores are weakly ordered: done before the points are handed on
  return j;
}

// Points from..count-1 of the array that starts at out.
int64_t Avx2(const int16_t* in, int64_t from, int64_t count, int64_t step, const StrideScale& s, double* out,
             bool stream) {
  // Doubles before the first 32-byte boundary; an odd number shifts.
  const int64_t lead = int64_t(-reinterpret_cast<uintptr_t>(out + 2 * from) & 31) / 8;
  const int64_t j = from + (lead + 1) / 2;
  const int64_t whole = from + lead / 2;
  for (int64_t i = from; i < whole; ++i) {
    out[2 * i] = X(s, i);
    out[2 * i + 1] = Y(s, in, i, step);
  }
  if (lead % 2 == 0)
    return stream ? Avx2Points<false, true>(in, count, step, s, out, j)
                  : Avx2Points<false, false>(in, count, step, s, out, j);
  out[2 * whole] = X(s, whole);
  return stream ? Avx2Points<true, true>(in, count, step, s, out, j)
                : Avx2Points<true, false>(in, count, step, s, out, j);
}
#endif

} // namespace

bool HasAvx2() {
#if defined(ZYN_STRIDED_AVX2)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

namespace {

// Points from..to-1 of the array that starts at out, each the one-point
// expression of its own index.
void WriteRange(const int16_t* in, int64_t from, int64_t to, int64_t step, const StrideScale& s, double* out,
                bool stream) {
  int64_t j = from;
#if defined(ZYN_STRIDED_AVX2)
  if (to - from >= kAvx2From && HasAvx2())
    j = Avx2(in, from, to, step, s, out, stream);
#endif
#if defined(__SSE2__)
  // Two points at a time, each lane computed as the one-point expression is.
  const __m128d dx = _mm_set1_pd(s.dx), by = _mm_set1_pd(s.step), off = _mm_set1_pd(s.offset);
  const __m128d x0 = _mm_set1_pd(s.x0), k = _mm_set1_pd(s.k), y0 = _mm_set1_pd(s.y0), two = _mm_set1_pd(2);
  __m128d index = _mm_set_pd(double(j + 1), double(j));
  for (; j + 2 <= to; j += 2) {
    const __m128d x = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_mul_pd(index, dx), by), off), x0);
    const __m128i codes = _mm_setr_epi32(in[j * step], in[(j + 1) * step], 0, 0);
    const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(codes), k), y0);
    _mm_storeu_pd(out + 2 * j, _mm_unpacklo_pd(x, y));
    _mm_storeu_pd(out + 2 * j + 2, _mm_unpackhi_pd(x, y));
    index = _mm_add_pd(index, two);
  }
#endif
  for (; j < to; ++j) {
    out[2 * j] = X(s, j);
    out[2 * j + 1] = Y(s, in, j, step);
  }
}

} // namespace

void WriteStrided(const int16_t* in, int64_t count, int64_t step, const StrideScale& s, double* out) {
  const bool stream = count >= kStreamFrom;
  if (count < kShareFrom) {
    WriteRange(in, 0, count, step, s, out, stream);
    return;
  }
  ShareChunks(count, kChunk, [=, &s](int64_t from, int64_t to) { WriteRange(in, from, to, step, s, out, stream); });
}

} // namespace CurveSamples

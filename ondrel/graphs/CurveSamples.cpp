#include "CurveSamples.h"
#include "StridedPoints.h"

#include "data/CDblResult.h"
#include "data/CShortResult.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZYN_EXTENT_AVX2 1
#endif

namespace CurveSamples {
namespace {

enum { kShort = 0, kDouble = 1 };

// A sample position of a frame, clamped in floating point to just outside
// the record before it becomes an integer (frames reach +-1.8e308).
double Clamped(double position, int64_t n) {
  if (!(position > -1))
    return -1;
  return std::min(position, double(n + 1));
}

int64_t Truncated(double position, int64_t n) { return int64_t(std::trunc(Clamped(position, n))); }
int64_t Floored(double position, int64_t n) { return int64_t(std::floor(Clamped(position, n))); }

int64_t Base(int recordIndex, int64_t n) { return recordIndex < 1 ? -1 : (int64_t(recordIndex) - 1) * n; }

struct ShortView {
  CShortResult* result;
  int64_t n;
  int64_t base;
  double x0, dx, y0, k;
  const std::vector<int16_t>& codes;
  bool In(int64_t i) const { return base >= 0 && i >= 0 && base + i < int64_t(codes.size()); }
  double Y(int64_t i) const { return codes[size_t(base + i)] * k + y0; }
};

ShortView Short(CShortResult* r, int recordIndex) {
  const int64_t n = std::max(0L, r->m_NumSamples.Value());
  return {r,
          n,
          Base(recordIndex, n),
          r->m_HorFirstSample.Value(),
          r->m_HorPerSample.Value(),
          r->m_VerAtZero.Value(),
          r->m_VerPerCode.Value(),
          r->Samples()};
}

// The type property decides; the class only supplies the buffers.
CShortResult* AsShort(CResult* r) {
  return r && r->m_Type.Value() == kShort ? dynamic_cast<CShortResult*>(r) : nullptr;
}
CDblResult* AsDouble(CResult* r) { return r && r->m_Type.Value() == kDouble ? dynamic_cast<CDblResult*>(r) : nullptr; }

// How many of count points at step from first lie inside the buffer.
int64_t Inside(const ShortView& s, int64_t first, int64_t count, int64_t step) {
  if (count <= 0 || !s.In(first))
    return 0;
  const int64_t room = (int64_t(s.codes.size()) - s.base - first - 1) / step + 1;
  return std::min(count, room);
}

// count points at step from first, written through a raw pointer: the
// vector's element access checks for sharing on every write.
void Strided(const ShortView& s, int64_t first, int64_t count, int64_t step, QVector<QPointF>& points) {
  points.resize(int(std::max<int64_t>(count, 0)));
  if (count <= 0)
    return;
  static_assert(sizeof(QPointF) == 2 * sizeof(double), "a point is two doubles");
  WriteStrided(s.codes.data() + s.base + first, count, step, {s.dx, double(step), first * s.dx, s.x0, s.k, s.y0},
               reinterpret_cast<double*>(points.data()));
}

// The lowest and highest of a column, then the first index of each. Written
// with SSE2 min/max and compares rather than left to the compiler: at -O2 it
// judged the plain loop not worth vectorising.
struct Span {
  int16_t lowest, highest;
  int64_t low, high; // first indexes of them
};

#if defined(__SSE2__)
int16_t Lowest(__m128i v) {
  v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  v = _mm_min_epi16(v, _mm_srli_epi32(v, 16));
  return int16_t(_mm_cvtsi128_si32(v));
}
int16_t Highest(__m128i v) {
  v = _mm_max_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_max_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  v = _mm_max_epi16(v, _mm_srli_epi32(v, 16));
  return int16_t(_mm_cvtsi128_si32(v));
}

__m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The first of value in in[from, to), or -1.
int64_t Find(const int16_t* in, int64_t from, int64_t to, int16_t value) {
  for (int64_t i = from; i < to; ++i)
    if (in[i] == value)
      return i;
  return -1;
}

Span Extent128(const int16_t* in, int64_t a, int64_t b) {
  // Four vectors a step, so that the dependent min/max chains overlap.
  constexpr int64_t kStep = 32;
  if (b - a < kStep) {
    Span s{in[a], in[a], a, a};
    for (int64_t i = a + 1; i < b; ++i) {
      s.lowest = std::min(s.lowest, in[i]);
      s.highest = std::max(s.highest, in[i]);
    }
    s.low = Find(in, a, b, s.lowest);
    s.high = Find(in, a, b, s.highest);
    return s;
  }
  // The last step of each pass ends at b and overlaps the one before it:
  // that leaves the extremes the same, and what the search finds again in
  // the overlap is not earlier than what the step before missed.
  const auto at = [b](int64_t i) { return std::min(i, b - kStep); };
  __m128i low0 = Load(in + a), low1 = Load(in + a + 8), low2 = Load(in + a + 16), low3 = Load(in + a + 24);
  __m128i high0 = low0, high1 = low1, high2 = low2, high3 = low3;
  for (int64_t i = a + kStep; i < b; i += kStep) {
    const int16_t* p = in + at(i);
    const __m128i v0 = Load(p), v1 = Load(p + 8), v2 = Load(p + 16), v3 = Load(p + 24);
    low0 = _mm_min_epi16(low0, v0);
    low1 = _mm_min_epi16(low1, v1);
    low2 = _mm_min_epi16(low2, v2);
    low3 = _mm_min_epi16(low3, v3);
    high0 = _mm_max_epi16(high0, v0);
    high1 = _mm_max_epi16(high1, v1);
    high2 = _mm_max_epi16(high2, v2);
    high3 = _mm_max_epi16(high3, v3);
  }
  Span s{Lowest(_mm_min_epi16(_mm_min_epi16(low0, low1), _mm_min_epi16(low2, low3))),
         Highest(_mm_max_epi16(_mm_max_epi16(high0, high1), _mm_max_epi16(high2, high3))), -1, -1};
  // Only a step that holds either extreme is searched sample by sample.
  const __m128i lowest = _mm_set1_epi16(s.lowest), highest = _mm_set1_epi16(s.highest);
  const auto hits = [&](__m128i v) { return _mm_or_si128(_mm_cmpeq_epi16(v, lowest), _mm_cmpeq_epi16(v, highest)); };
  for (int64_t i = a; i < b && (s.low < 0 || s.high < 0); i += kStep) {
    const int64_t from = at(i);
    const int16_t* p = in + from;
    const __m128i hit = _mm_or_si128(_mm_or_si128(hits(Load(p)), hits(Load(p + 8))),
                                     _mm_or_si128(hits(Load(p + 16)), hits(Load(p + 24))));
    if (_mm_movemask_epi8(hit) == 0)
      continue;
    if (s.low < 0)
      s.low = Find(in, from, from + kStep, s.lowest);
    if (s.high < 0)
      s.high = Find(in, from, from + kStep, s.highest);
  }
  return s;
}

#if defined(ZYN_EXTENT_AVX2)
// The same in 32-byte vectors, 64 samples a step; the search takes each
// extreme's first place from the compare masks, not sample by sample.
__attribute__((target("avx2"))) __m256i Load256(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The first place of value in in[a, b), b - a at least 64, or -1. Each
// extreme is sought on its own: one found early stops costing compares,
// and four masks stay in registers where eight went through the stack.
__attribute__((target("avx2"))) int64_t First256(const int16_t* in, int64_t a, int64_t b, int16_t value) {
  constexpr int64_t kStep = 64;
  const __m256i v = _mm256_set1_epi16(value);
  for (int64_t i = a; i < b; i += kStep) {
    const int64_t from = std::min(i, b - kStep);
    const int16_t* p = in + from;
    const __m256i m0 = _mm256_cmpeq_epi16(Load256(p), v), m1 = _mm256_cmpeq_epi16(Load256(p + 16), v);
    const __m256i m2 = _mm256_cmpeq_epi16(Load256(p + 32), v), m3 = _mm256_cmpeq_epi16(Load256(p + 48), v);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m2, m3));
    if (_mm256_testz_si256(any, any))
      continue;
    // Two 32-sample halves, each one 64-bit mask of byte lanes.
    const uint64_t lo = uint32_t(_mm256_movemask_epi8(m0)) | uint64_t(uint32_t(_mm256_movemask_epi8(m1))) << 32;
    if (lo != 0)
      return from + __builtin_ctzll(lo) / 2;
    const uint64_t hi = uint32_t(_mm256_movemask_epi8(m2)) | uint64_t(uint32_t(_mm256_movemask_epi8(m3))) << 32;
    return from + 32 + __builtin_ctzll(hi) / 2;
  }
  return -1;
}

__attribute__((target("avx2"))) Span Extent256(const int16_t* in, int64_t a, int64_t b) {
  constexpr int64_t kStep = 64;
  const auto at = [b](int64_t i) { return std::min(i, b - kStep); };
  __m256i low0 = Load256(in + a), low1 = Load256(in + a + 16), low2 = Load256(in + a + 32), low3 = Load256(in + a + 48);
  __m256i high0 = low0, high1 = low1, high2 = low2, high3 = low3;
  for (int64_t i = a + kStep; i < b; i += kStep) {
    const int16_t* p = in + at(i);
    const __m256i v0 = Load256(p), v1 = Load256(p + 16), v2 = Load256(p + 32), v3 = Load256(p + 48);
    low0 = _mm256_min_epi16(low0, v0);
    low1 = _mm256_min_epi16(low1, v1);
    low2 = _mm256_min_epi16(low2, v2);
    low3 = _mm256_min_epi16(low3, v3);
    high0 = _mm256_max_epi16(high0, v0);
    high1 = _mm256_max_epi16(high1, v1);
    high2 = _mm256_max_epi16(high2, v2);
    high3 = _mm256_max_epi16(high3, v3);
  }
  const __m256i low = _mm256_min_epi16(_mm256_min_epi16(low0, low1), _mm256_min_epi16(low2, low3));
  const __m256i high = _mm256_max_epi16(_mm256_max_epi16(high0, high1), _mm256_max_epi16(high2, high3));
  Span s{Lowest(_mm_min_epi16(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1))),
         Highest(_mm_max_epi16(_mm256_castsi256_si128(high), _mm256_extracti128_si256(high, 1))), -1, -1};
  s.low = First256(in, a, b, s.lowest);
  s.high = First256(in, a, b, s.highest);
  return s;
}
#endif

Span Extent(const int16_t* in, int64_t a, int64_t b) {
#if defined(ZYN_EXTENT_AVX2)
  if (b - a >= 64 && HasAvx2())
    return Extent256(in, a, b);
#endif
  return Extent128(in, a, b);
}
#else
Span Extent(const int16_t* in, int64_t a, int64_t b) {
  Span s{in[a], in[a], a, a};
  for (int64_t i = a + 1; i < b; ++i) {
    if (in[i] < s.lowest) {
      s.lowest = in[i];
      s.low = i;
    }
    if (in[i] > s.highest) {
      s.highest = in[i];
      s.high = i;
    }
  }
  return s;
}
#endif

// length samples from first across columns: per column, its first, lowest,
// highest and last sample (the first of equal ones), in record order and
// each once. Columns part the length evenly, so lengths that are not a
// multiple of the column count differ by one sample at most.
void Extremes(const ShortView& s, int64_t first, int64_t length, int64_t columns, QVector<QPointF>& points) {
  const int64_t inside = Inside(s, first, length, 1);
  columns = std::clamp<int64_t>(columns, 1, kMaxPoints / 4);
  points.resize(int(std::min(inside, columns * 4)));
  if (inside <= 0)
    return;
  QPointF* out = points.data();
  const int16_t* in = s.codes.data() + s.base + first;
  // In locals: a store of a point could otherwise be taken to change them.
  const double dx = s.dx, x0 = s.x0, k = s.k, y0 = s.y0;
  // Column c starts at c * length / columns, kept as quotient and remainder
  // from column to column: two divisions a column showed beside its search.
  const int64_t whole = length / columns, part = length % columns;
  int64_t next = 0, rest = 0;
  int64_t made = 0;
  for (int64_t c = 0; c < columns; ++c) {
    const int64_t a = next;
    next += whole;
    rest += part;
    if (rest >= columns) {
      ++next;
      rest -= columns;
    }
    const int64_t b = std::min(next, inside);
    if (a >= inside)
      break;
    if (a >= b)
      continue;
    const Span e = Extent(in, a, b);
    // a and b - 1 bound the others: only the extremes' order is open.
    const int64_t picks[4] = {a, std::min(e.low, e.high), std::max(e.low, e.high), b - 1};
    for (int j = 0; j < 4; ++j) {
      if (j > 0 && picks[j] == picks[j - 1])
        continue;
      const int64_t i = first + picks[j];
      out[made++] = QPointF(i * dx + x0, in[picks[j]] * k + y0);
    }
  }
  points.resize(int(made));
}

} // namespace

void FillSamples(CResult* result, QVector<QPointF>& points, int recordIndex, int columns) {
  if (!result)
    return;
  CReadLocker hold(&result->Lock());
  if (CShortResult* r = AsShort(result)) {
    const ShortView s = Short(r, recordIndex);
    if (s.n == 0)
      return;
    if (s.n > kMaxPoints && columns > 0) {
      Extremes(s, 0, s.n, columns, points);
      return;
    }
    int64_t step = 1;
    int64_t n = s.n;
    if (n > kMaxPoints) {
      step = int64_t(std::ceil(double(n) / 1e6));
      n /= step;
    }
    Strided(s, 0, Inside(s, 0, n, step), step, points);
  } else if (CDblResult* d = AsDouble(result)) {
    const int64_t n = std::max(0L, d->m_NumSamples.Value());
    if (n == 0)
      return;
    const int64_t base = Base(recordIndex, n);
    const auto& values = d->Values();
    const auto& axis = d->Axis();
    int64_t count = 0;
    if (n >= 2 && base >= 0 && !values.empty() && !axis.empty())
      count = std::max<int64_t>(0, std::min({n / 2, int64_t(axis.size()), int64_t(values.size()) - base}));
    points.resize(int(count));
    for (int64_t i = 0; i < count; ++i)
      points[int(i)] = QPointF(axis[size_t(i)], values[size_t(base + i)]);
  } else {
    points.clear();
  }
}

bool RefineVisibleWindow(CResult* result, int recordIndex, double xFrom, double xTo, bool whole,
                         QVector<QPointF>& points, int columns) {
  CShortResult* r = AsShort(result);
  if (!r)
    return false;
  CReadLocker hold(&r->Lock());
  const ShortView s = Short(r, recordIndex);
  const int64_t n = s.n;
  if (n <= kMaxPoints)
    return false;
  int64_t start = 0, step = 1, count = 0;
  // The columns across the visible span, spread over what is refined.
  int64_t spread = columns;
  if (whole) {
    step = int64_t(std::ceil(double(n) / 1e6));
    count = n / step;
  } else if (s.dx == 0) {
    count = 20;
  } else {
    int64_t i0 = Truncated((xFrom - s.x0) / s.dx, n);
    int64_t i1 = Truncated((xTo - s.x0) / s.dx, n);
    int64_t span = 0;
    bool minimum = true;
    const bool before0 = i0 < 0;
    i0 = std::clamp<int64_t>(i0, 0, n);
    if (before0 && i1 > n) {
      i1 = n;
      span = n;
      minimum = false;
    } else {
      i1 = std::clamp<int64_t>(i1, 0, n);
      span = i1 - i0;
      if (span < 0)
        return false;
    }
    if (minimum && span < 10)
      span = 10;
    if (span > kMaxPoints) {
      step = int64_t(std::ceil(double(span) / 1e6));
      span /= step;
    }
    int64_t before = 0;
    start = i0 - span;
    if (start > 0) {
      before = span / step;
    } else {
      start = 0;
      before = i0 / step;
    }
    const int64_t after = i1 + span < n ? span / step : (n - i1) / step;
    count = before + after + span;
    if (start + count > n)
      start = std::max<int64_t>(0, n - count);
    if (span > 0)
      spread = int64_t(std::min(double(columns) * double(count) / double(span), double(kMaxPoints)));
  }
  if (columns > 0 && step > 1) {
    // Whole: every sample up to the end, which every step-th would cut.
    const int64_t length = whole ? n : std::min(count * step, n - start);
    Extremes(s, start, length, spread, points);
    return !points.isEmpty();
  }
  count = Inside(s, start, count, step);
  if (count <= 0)
    return false;
  Strided(s, start, count, step, points);
  return true;
}

bool SampleDots(CResult* result, int recordIndex, const QwtSeriesData<QPointF>& curve, double xFrom, double xTo,
                QVector<QPointF>& dots) {
  dots.clear();
  const size_t size = curve.size();
  if (!result || size == 0)
    return false;
  if (xTo < curve.sample(0).x() || xFrom > curve.sample(size - 1).x())
    return false;
  CReadLocker hold(&result->Lock());
  if (CShortResult* r = AsShort(result)) {
    const ShortView s = Short(r, recordIndex);
    if (s.n == 0)
      return false;
    const double f0 = s.dx == 0 ? 0 : (xFrom - s.x0) / s.dx;
    const double f1 = s.dx == 0 ? 0 : (xTo - s.x0) / s.dx;
    // The width is judged before clamping, so a window reaching far beyond
    // the record stays a wide window.
    if (std::floor(f1) - std::floor(f0) > kMaxDotSamples || std::isnan(f1 - f0))
      return false;
    const int64_t a = std::clamp<int64_t>(Floored(f0, s.n), 0, s.n);
    const int64_t b = std::clamp<int64_t>(Floored(f1, s.n), 0, s.n);
    for (int64_t i = a; i < b && s.In(i); ++i)
      dots.append(QPointF(i * s.dx + s.x0, s.Y(i)));
    return true;
  }
  if (CDblResult* d = AsDouble(result)) {
    const int64_t n = std::max(0L, d->m_NumSamples.Value());
    if (n == 0)
      return false;
    const double dx = d->m_HorPerSample.Value();
    const double x0 = d->m_HorFirstSample.Value();
    const double f0 = dx == 0 ? 0 : (xFrom - x0) / dx;
    const double f1 = dx == 0 ? 0 : (xTo - x0) / dx;
    if (std::floor(f1) - std::floor(f0) > kMaxDotSamples || std::isnan(f1 - f0))
      return false;
    const int64_t last = int64_t(size);
    for (int64_t i = Floored(f0, last); i <= Floored(f1, last); ++i)
      if (i > 0 && i < last)
        dots.append(curve.sample(size_t(i)));
    return true;
  }
  return false;
}

bool SampleAt(CResult* result, int recordIndex, const QwtSeriesData<QPointF>& curve, double x, QPointF& point) {
  if (!result)
    return false;
  CReadLocker hold(&result->Lock());
  // Checked in floating point: a zero step or a far frame gives no index.
  const auto index = [x](double x0, double dx, double count) {
    if (dx == 0)
      return int64_t(-1);
    const double i = std::trunc((x - x0) / dx);
    return std::isfinite(i) && i >= 0 && i < count ? int64_t(i) : int64_t(-1);
  };
  if (CShortResult* r = AsShort(result)) {
    const ShortView s = Short(r, recordIndex);
    const int64_t i = index(s.x0, s.dx, double(s.n));
    if (i < 0 || !s.In(i))
      return false;
    point = QPointF(i * s.dx + s.x0, s.Y(i));
    return true;
  }
  if (CDblResult* d = AsDouble(result)) {
    const int64_t i = index(d->m_HorFirstSample.Value(), d->m_HorPerSample.Value(), double(curve.size()));
    if (i < 0)
      return false;
    point = curve.sample(size_t(i));
    return true;
  }
  return false;
}

bool ValueAt(CResult* result, int recordIndex, const QwtSeriesData<QPointF>& curve, double x, double& y) {
  const size_t size = curve.size();
  if (!result || size == 0 || !(x >= curve.sample(0).x() && x <= curve.sample(size - 1).x()))
    return false;
  CReadLocker hold(&result->Lock());
  if (CShortResult* r = AsShort(result)) {
    const ShortView s = Short(r, recordIndex);
    if (s.dx == 0)
      return false;
    const int64_t i = Floored((x - s.x0) / s.dx, s.n);
    if (i < 0 || i >= s.n || !s.In(i))
      return false;
    const double v = s.Y(i);
    const double xi = i * s.dx + s.x0;
    const double xj = (i + 1) * s.dx + s.x0;
    if (i < s.n - 1 && s.In(i + 1) && xi != xj)
      y = v + (s.Y(i + 1) - v) * (x - xi) / (xj - xi);
    else
      y = v;
    return true;
  }
  if (CDblResult* d = AsDouble(result)) {
    const double dx = d->m_HorPerSample.Value();
    if (dx == 0)
      return false;
    const int64_t last = int64_t(size);
    const int64_t i = Floored((x - d->m_HorFirstSample.Value()) / dx, last);
    if (i < 0 || i >= last)
      return false;
    const QPointF p = curve.sample(size_t(i));
    const QPointF q = i == last - 1 ? p : curve.sample(size_t(i + 1));
    // A bin of no power is -inf dB: the level read there is that of the
    // neighbour with power, not a number made of infinities.
    const bool pFinite = std::isfinite(p.y()), qFinite = std::isfinite(q.y());
    if (!pFinite && !qFinite)
      return false;
    if (!pFinite || !qFinite)
      y = pFinite ? p.y() : q.y();
    else
      y = p.x() == q.x() ? p.y() : p.y() + (q.y() - p.y()) * (x - p.x()) / (q.x() - p.x());
    return true;
  }
  return false;
}

} // namespace CurveSamples

#include "transfer/HostSums.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZYN_HOST_SUMS_X86 1
#include <immintrin.h>
#endif

namespace zyn {

namespace {

// The rule itself, without a branch per word: a sum overflowed when both
// operands share a sign that the wrapped sum lacks, and then it saturates
// towards the operands' sign.
bool SumScalar(int32_t* sum, const int32_t* source, size_t words) {
  uint32_t saturated = 0;
  for (size_t i = 0; i < words; ++i) {
    const uint32_t a = static_cast<uint32_t>(sum[i]);
    const uint32_t b = static_cast<uint32_t>(source[i]);
    const uint32_t s = a + b;
    const uint32_t over = ((a ^ s) & (b ^ s)) >> 31;
    const uint32_t limit = (a >> 31) + 0x7FFFFFFFu; // INT32_MAX, or INT32_MIN for a negative a
    sum[i] = static_cast<int32_t>(over != 0 ? limit : s);
    saturated |= over;
  }
  return saturated != 0;
}

#ifdef ZYN_HOST_SUMS_X86

// Eight words of the rule at once. Only the sign bits of over matter.
__attribute__((target("avx2"))) inline __m256i SaturateAvx2(__m256i a, __m256i s, __m256i over) {
  const __m256i limit = _mm256_add_epi32(_mm256_srli_epi32(a, 31), _mm256_set1_epi32(0x7FFFFFFF));
  return _mm256_blendv_epi8(s, limit, _mm256_srai_epi32(over, 31));
}

// A wrapped sum is below a exactly when b is negative, unless it
// overflowed: two operations instead of three, which matters because the
// loop is bound by its vector operations, not by its loads and stores.
__attribute__((target("avx2"))) inline __m256i OverflowAvx2(__m256i a, __m256i b, __m256i s) {
  return _mm256_xor_si256(_mm256_cmpgt_epi32(a, s), b);
}

// Eight words summed with wrap around at an aligned sum; over gathers
// their overflow marks.
__attribute__((target("avx2"))) inline __m256i AddWrappedAvx2(int32_t* sum, const int32_t* source, __m256i over) {
  const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(sum));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
  const __m256i s = _mm256_add_epi32(a, b);
  _mm256_store_si256(reinterpret_cast<__m256i*>(sum), s);
  return _mm256_or_si256(over, OverflowAvx2(a, b, s));
}

// A record larger than kStreamWords is taken to come from memory rather
// than from a cache, and is fetched kPrefetchWords ahead (1 KiB).
constexpr size_t kStreamWords = (size_t{4} << 20) / 4;
constexpr size_t kPrefetchWords = 256;

// The words before the first vector boundary of the sum, and those after
// its last whole vector, take the scalar loop, so that no load or store of
// the sum straddles two cache lines; Body sums the whole vectors between,
// at an aligned sum.
template <size_t kVectorBytes, bool (*Body)(int32_t*, const int32_t*, size_t)>
bool SumAligned(int32_t* sum, const int32_t* source, size_t words) {
  size_t head = (kVectorBytes - reinterpret_cast<uintptr_t>(sum) % kVectorBytes) % kVectorBytes / 4;
  if (reinterpret_cast<uintptr_t>(sum) % 4 != 0 || head > words)
    head = words;
  const size_t body = (words - head) / (kVectorBytes / 4) * (kVectorBytes / 4);
  const size_t tail = words - head - body;
  // An aligned sum of whole vectors makes no call for its empty head or tail.
  bool saturated = head != 0 && SumScalar(sum, source, head);
  if (body != 0 && Body(sum + head, source + head, body))
    saturated = true;
  return (tail != 0 && SumScalar(sum + head + body, source + head + body, tail)) || saturated;
}

// Sums saturate rarely, so the words are first summed with wrap around,
// which takes half the operations of the rule, and only a record in which
// some word overflowed is mended in a second pass: the wrapped sum less
// the source gives back the word it started from.
__attribute__((target("avx2"))) bool SumAvx2Body(int32_t* s0, const int32_t* b0, size_t body) {
  __m256i over = _mm256_setzero_si256();
  size_t k = 0;
  // From memory, fetching both streams a little ahead keeps more of them
  // in flight than the hardware prefetcher alone does; a cached record
  // only pays for the extra instructions.
  if (body > kStreamWords) {
    for (; k + kPrefetchWords < body; k += 16) {
      __builtin_prefetch(s0 + k + kPrefetchWords, 1);
      __builtin_prefetch(b0 + k + kPrefetchWords);
      for (size_t j = k; j < k + 16; j += 8)
        over = AddWrappedAvx2(s0 + j, b0 + j, over);
    }
  }
#pragma GCC unroll 4
  for (; k < body; k += 8)
    over = AddWrappedAvx2(s0 + k, b0 + k, over);
  if (_mm256_movemask_ps(_mm256_castsi256_ps(over)) == 0)
    return false;
  for (size_t j = 0; j < body; j += 8) {
    const __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(s0 + j));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b0 + j));
    const __m256i a = _mm256_sub_epi32(s, b);
    _mm256_store_si256(reinterpret_cast<__m256i*>(s0 + j), SaturateAvx2(a, s, OverflowAvx2(a, b, s)));
  }
  return true;
}

// Sixteen words of each step above at once. Where a 512-bit operation
// costs no more than a 256-bit one, the sum of a record in the first-level
// cache is bound by its vector operations, and these take half as many.
// Only the sign bits of over matter: (a ^ s) & (b ^ s) in one operation.
__attribute__((target("avx512f"))) inline __m512i OverflowAvx512(__m512i a, __m512i b, __m512i s) {
  return _mm512_ternarylogic_epi32(a, b, s, 0x42);
}

__attribute__((target("avx512f"))) inline __m512i AddWrappedAvx512(int32_t* sum, const int32_t* source, __m512i over) {
  const __m512i a = _mm512_load_si512(sum);
  const __m512i b = _mm512_loadu_si512(source);
  const __m512i s = _mm512_add_epi32(a, b);
  _mm512_store_si512(sum, s);
  return _mm512_or_si512(over, OverflowAvx512(a, b, s));
}

// As SumAvx2Body, sixteen words at a time.
__attribute__((target("avx512f"))) bool SumAvx512Body(int32_t* s0, const int32_t* b0, size_t body) {
  __m512i over = _mm512_setzero_si512();
  size_t k = 0;
  if (body > kStreamWords) {
    for (; k + kPrefetchWords < body; k += 16) {
      __builtin_prefetch(s0 + k + kPrefetchWords, 1);
      __builtin_prefetch(b0 + k + kPrefetchWords);
      over = AddWrappedAvx512(s0 + k, b0 + k, over);
    }
  }
#pragma GCC unroll 4
  for (; k < body; k += 16)
    over = AddWrappedAvx512(s0 + k, b0 + k, over);
  if (_mm512_cmplt_epi32_mask(over, _mm512_setzero_si512()) == 0)
    return false;
  const __m512i max = _mm512_set1_epi32(0x7FFFFFFF);
  for (size_t j = 0; j < body; j += 16) {
    const __m512i s = _mm512_load_si512(s0 + j);
    const __m512i b = _mm512_loadu_si512(b0 + j);
    const __m512i a = _mm512_sub_epi32(s, b);
    // The zero-masked shift: GCC 12 warns of the unmasked one's undefined source.
    const __m512i limit = _mm512_add_epi32(_mm512_maskz_srli_epi32(0xFFFF, a, 31), max);
    const __mmask16 m = _mm512_cmplt_epi32_mask(OverflowAvx512(a, b, s), _mm512_setzero_si512());
    _mm512_store_si512(s0 + j, _mm512_mask_blend_epi32(m, s, limit));
  }
  return true;
}

// Four words at a time with what every x86-64 processor has.
bool SumSse2(int32_t* sum, const int32_t* source, size_t words) {
  const __m128i max = _mm_set1_epi32(0x7FFFFFFF);
  __m128i over_any = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 4 <= words; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const __m128i s = _mm_add_epi32(a, b);
    const __m128i over = _mm_xor_si128(_mm_cmpgt_epi32(a, s), b); // as OverflowAvx2
    const __m128i limit = _mm_add_epi32(_mm_srli_epi32(a, 31), max);
    const __m128i mask = _mm_srai_epi32(over, 31);
    const __m128i out = _mm_or_si128(_mm_and_si128(mask, limit), _mm_andnot_si128(mask, s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + i), out);
    over_any = _mm_or_si128(over_any, over);
  }
  const bool saturated = _mm_movemask_ps(_mm_castsi128_ps(over_any)) != 0;
  return SumScalar(sum + i, source + i, words - i) || saturated;
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}

#endif

} // namespace

bool SaturatingSum(int32_t* sum, const int32_t* source, size_t words) {
  // The processor's best, chosen once.
  static const auto kSum = AvailableSumKernels().back().sum;
  return kSum(sum, source, words);
}

std::vector<SumKernel> AvailableSumKernels() {
  std::vector<SumKernel> kernels{{"scalar", SumScalar}};
#ifdef ZYN_HOST_SUMS_X86
  kernels.push_back({"sse2", SumSse2});
  if (HasAvx2())
    kernels.push_back({"avx2", SumAligned<32, SumAvx2Body>});
  if (HasAvx512())
    kernels.push_back({"avx512", SumAligned<64, SumAvx512Body>});
#endif
  return kernels;
}

} // namespace zyn

// Packed 10-bit samples of the ZYN6 memory to left-aligned 16-bit words.
#include "ZYNApi.h"

#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZYN_WIDTH_CONVERTER_X86 1
#include <immintrin.h>
#endif

namespace {

constexpr unsigned long kGroupBytes = 10;
constexpr unsigned kGroupSamples = 8;

// Sample j of a group occupies stream bits 10j..10j+9: it starts in byte
// 5j/4 at bit 2j mod 8, so the two bytes from there hold all of it, and a
// left shift by 6 minus that bit offset puts it into bits 6..15.
constexpr unsigned FirstByte(unsigned j) { return 5 * j / 4; }
constexpr unsigned LeftShift(unsigned j) { return 6 - 2 * (j % 4); }

inline void UnpackGroup(const uint8_t* group, uint16_t* out, unsigned samples) {
  for (unsigned j = 0; j < samples; ++j) {
    const unsigned pair = group[FirstByte(j)] | unsigned(group[FirstByte(j) + 1]) << 8;
    const uint16_t word = uint16_t((pair << LeftShift(j)) & 0xFFC0u);
    std::memcpy(out + j, &word, sizeof word);
  }
}

#ifdef ZYN_WIDTH_CONVERTER_X86

// The same rule as byte-pair picks and power-of-two factors, per 128-bit lane.
struct Lanes {
  uint8_t shuffle[32];
  uint16_t factor[16];
};
constexpr Lanes MakeLanes() {
  Lanes l{};
  for (unsigned k = 0; k < 16; ++k) {
    const unsigned j = k % kGroupSamples;
    l.shuffle[2 * k] = uint8_t(FirstByte(j));
    l.shuffle[2 * k + 1] = uint8_t(FirstByte(j) + 1);
    l.factor[k] = uint16_t(1u << LeftShift(j));
  }
  return l;
}
constexpr Lanes kLanes = MakeLanes();

// Two groups per 256-bit register; each 16-byte load reads 6 bytes past its
// group, so the caller keeps them inside the input.
constexpr unsigned long kAvx2Groups = 4;
constexpr unsigned long kAvx2Reach = (kAvx2Groups - 1) * kGroupBytes + 16;

__attribute__((target("avx2"))) unsigned long UnpackAvx2(const uint8_t* in, uint16_t* out, unsigned long groups,
                                                         unsigned long packed_bytes) {
  const __m256i shuffle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLanes.shuffle));
  const __m256i factor = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLanes.factor));
  const __m256i mask = _mm256_set1_epi16(int16_t(0xFFC0));
  unsigned long g = 0;
  for (; g + kAvx2Groups <= groups && g * kGroupBytes + kAvx2Reach <= packed_bytes; g += kAvx2Groups) {
    const uint8_t* p = in + g * kGroupBytes;
    for (unsigned long h = 0; h < kAvx2Groups; h += 2) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + h * kGroupBytes));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + (h + 1) * kGroupBytes));
      const __m256i pairs = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1), shuffle);
      const __m256i words = _mm256_and_si256(_mm256_mullo_epi16(pairs, factor), mask);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (g + h) * kGroupSamples), words);
    }
  }
  return g;
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif

} // namespace

ZYN_EXTERN_C_BEGIN

ZYN_EXPORT int unpack10to16(const uint16_t* packed, uint16_t* unpacked, unsigned long packed_bytes,
                            unsigned long unpacked_capacity_bytes) {
  if (packed == nullptr || unpacked == nullptr)
    return 0;
  const unsigned long groups = packed_bytes / kGroupBytes;
  const unsigned long tail = packed_bytes % kGroupBytes;
  // The room asked is what is written: a word for every sample the tail
  // begins. Formed without wrapping, so a huge packed_bytes cannot pass a small capacity.
  const unsigned long tail_words = (8 * tail + 9) / 10;
  if (groups > (ULONG_MAX - 2 * tail_words) / 16 || 16 * groups + 2 * tail_words > unpacked_capacity_bytes)
    return 0;
  const uint8_t* in = reinterpret_cast<const uint8_t*>(packed);
  unsigned long g = 0;
#ifdef ZYN_WIDTH_CONVERTER_X86
  static const bool avx2 = HasAvx2();
  if (avx2)
    g = UnpackAvx2(in, unpacked, groups, packed_bytes);
#endif
  for (; g < groups; ++g)
    UnpackGroup(in + g * kGroupBytes, unpacked + g * kGroupSamples, kGroupSamples);
  if (tail != 0) {
    // Every sample the tail begins, its bits past the input zero.
    uint8_t group[kGroupBytes] = {};
    std::memcpy(group, in + groups * kGroupBytes, tail);
    UnpackGroup(group, unpacked + groups * kGroupSamples, unsigned(tail_words));
  }
  return 1;
}

ZYN_EXTERN_C_END

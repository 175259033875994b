/*
 * Turns received datagram bytes into host-order values, and values back into bytes, by shifts that
 * work at any alignment and on any host byte order. The parsers check pointer and length before
 * they read, and those that answer bool leave their outputs untouched on a refusal. The BigEndian
 * and PutBigEndian helpers check nothing, so their callers must have made sure of the bytes.
 * SwapBytePairs stands apart: its loops share one index, each going on where the wider one
 * stopped.
 */
#include "hwif/EthernetReplies.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zyn {
namespace eth {

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint16_t BigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void PutBigEndian32(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value >> 24);
  p[1] = uint8_t(value >> 16);
  p[2] = uint8_t(value >> 8);
  p[3] = uint8_t(value);
}
void PutBigEndian16(uint8_t* p, uint16_t value) {
  p[0] = uint8_t(value >> 8);
  p[1] = uint8_t(value);
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// 32 bytes at a time on processors that have it: one shuffle per block.
__attribute__((target("avx2"))) size_t SwapAvx2(uint8_t* bytes, size_t length) {
  // The shuffle works within each 128-bit half, so the indices 0 to 15 appear twice instead of
  // running on to 31.
  const __m256i order = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4, 7, 6,
                                         9, 8, 11, 10, 13, 12, 15, 14);
  size_t i = 0;
  for (; i + 32 <= length; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), _mm256_shuffle_epi8(v, order));
  }
  return i;
}
// Set during static initialization; a call made before that reads false and takes the narrower
// loops, with the same result.
const bool g_avx2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

// With 55 bytes, the AVX2 loop swaps 0 to 31, the SSE2 loop 32 to 47 and the last loop 48 to 53.
// Byte 54 has no partner and stays as it is.
void SwapBytePairs(uint8_t* bytes, size_t length) {
  size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (g_avx2)
    i = SwapAvx2(bytes, length);
#endif
#ifdef __SSE2__
  // Sixteen bytes at a time: each 16-bit lane shifted both ways.
  for (; i + 16 <= length; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), v);
  }
#endif
  for (; i + 1 < length; i += 2) {
    const uint8_t b = bytes[i];
    bytes[i] = bytes[i + 1];
    bytes[i + 1] = b;
  }
}

bool IsDiscoveryReply(const uint8_t* bytes, size_t length) {
  return bytes != nullptr && length >= 4 && std::memcmp(bytes, kMagic, 4) == 0;
}

bool ParsePortReply(const uint8_t* bytes, size_t length, UnitPorts* ports) {
  // The length must match exactly, so a longer discovery reply with the same opening bytes is not
  // taken for a port reply.
  if (length != 16 || !IsDiscoveryReply(bytes, length))
    return false;
  ports->command = BigEndian16(bytes + 8);
  ports->fifo = BigEndian16(bytes + 10);
  ports->data = BigEndian16(bytes + 12);
  return true;
}

CommandReply ParseCommandReply(const uint8_t* bytes, size_t length) {
  CommandReply reply;
  if (bytes == nullptr)
    return reply;
  reply.words = length >= 8 ? 2 : length / 4;
  if (reply.words >= 1)
    reply.status = BigEndian32(bytes);
  if (reply.words >= 2)
    reply.data = BigEndian32(bytes + 4);
  // Only a reply of exactly 8 bytes is judged. One of 6 bytes gives words 1 and a status, one of
  // 12 gives both words, yet ack stays kUnknown for either.
  if (length == 8)
    reply.ack = reply.status == 1 ? Ack::kAck : reply.status == 0 ? Ack::kNack : Ack::kUnknown;
  return reply;
}

bool ParseFifoCountReply(const uint8_t* bytes, size_t length, uint32_t* count) {
  if (bytes == nullptr || length < 8)
    return false;
  *count = BigEndian32(bytes);
  return true;
}

bool ParseFifoReadReply(const uint8_t* bytes, size_t length, unsigned int n, uint32_t* words, uint32_t* statuses) {
  // Dividing the length avoids an overflow of 8 * n. For n = 3, 23 bytes give 2 and are refused,
  // while 24 pass.
  if (bytes == nullptr || length / 8 < n)
    return false;
  for (unsigned int i = 0; i < n; ++i) {
    words[i] = BigEndian32(bytes + 8 * size_t(i));
    statuses[i] = BigEndian32(bytes + 8 * size_t(i) + 4);
  }
  return true;
}

bool IsOlderDiscoveryReply(const uint8_t* bytes, size_t length) {
  return bytes != nullptr && length >= 8 && std::memcmp(bytes, kOlderMark, 4) == 0;
}

bool ParseOlderPortReply(const uint8_t* bytes, size_t length, uint16_t* command_port) {
  if (length != 8 || !IsOlderDiscoveryReply(bytes, length))
    return false;
  *command_port = BigEndian16(bytes + 4);
  return true;
}

bool ParseOlderFifoCountReply(const uint8_t* bytes, size_t length, uint32_t* count) {
  if (bytes == nullptr || length != 8)
    return false;
  uint32_t status = BigEndian32(bytes);
  // The second value is a 1 sent low byte first. The count after it is read as big-endian in both
  // cases.
  if (status != 1 && status != 0x01000000u)
    return false;
  *count = BigEndian32(bytes + 4);
  return true;
}

unsigned int ParseOlderFifoData(const uint8_t* bytes, size_t length, unsigned int n, uint32_t* words) {
  if (bytes == nullptr)
    return 0;
  // A short datagram is no failure here: 10 bytes with n = 4 give 2 words, and the odd 2 bytes are
  // dropped.
  size_t got = length / 4 < n ? length / 4 : n;
  for (size_t i = 0; i < got; ++i)
    words[i] = BigEndian32(bytes + 4 * i);
  return unsigned(got);
}

} // namespace eth
} // namespace zyn

/*
 * Computes MD5 digests, in one call through md5 or piecewise through a context that carries the
 * byte count, the four chaining words and a partly filled block. md5_starts must come first;
 * md5_update then feeds whole 64-byte blocks to md5_process and keeps the rest in the buffer.
 * md5_finish pads through md5_update itself, so a context needs md5_starts again before it serves
 * another message.
 */
#include "hwif/Md5.h"

#include <cstring>

namespace zyn {
namespace {

uint32_t LoadLe(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLe(uint32_t v, uint8_t* p) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// n must lie in 1 to 31, as a shift by 32 is undefined; the entries of kShift run from 4 to 23.
uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

constexpr unsigned kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32)
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

} // namespace

void md5_starts(md5_context* ctx) {
  ctx->total[0] = ctx->total[1] = 0;
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
}

void md5_process(md5_context* ctx, const uint8_t data[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = LoadLe(data + 4 * i);
  uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
  for (unsigned i = 0; i < 64; ++i) {
    uint32_t f;
    unsigned g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Each round of 16 steps reads all 16 words once in its own order: here i = 16, 17, 18 take
      // words 1, 6, 11.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    uint32_t next = b + Rotl(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  ctx->state[0] += a;
  ctx->state[1] += b;
  ctx->state[2] += c;
  ctx->state[3] += d;
}

void md5_update(md5_context* ctx, const uint8_t* input, size_t length) {
  if (length == 0)
    return;
  // left is taken from the count before this input is added: 70 bytes so far leave 6 in the buffer
  // and room for 58.
  size_t left = ctx->total[0] & 0x3F;
  size_t fill = 64 - left;
  uint32_t low = ctx->total[0] + uint32_t(length);
  // A wrapped low word comes out smaller than before, which is the carry; widening length first
  // keeps the shift by 32 defined where size_t has 32 bits.
  ctx->total[1] += uint32_t(uint64_t(length) >> 32) + (low < ctx->total[0] ? 1 : 0);
  ctx->total[0] = low;
  if (left && length >= fill) {
    std::memcpy(ctx->buffer + left, input, fill);
    md5_process(ctx, ctx->buffer);
    input += fill;
    length -= fill;
    left = 0;
  }
  while (length >= 64) {
    md5_process(ctx, input);
    input += 64;
    length -= 64;
  }
  if (length)
    std::memcpy(ctx->buffer + left, input, length);
}

void md5_finish(md5_context* ctx, uint8_t output[16]) {
  static const uint8_t kPadding[64] = {0x80};
  uint8_t bits[8];
  // The bit length is stored before the padding goes through md5_update, which adds to total.
  StoreLe(ctx->total[0] << 3, bits);
  StoreLe((ctx->total[1] << 3) | (ctx->total[0] >> 29), bits + 4);
  size_t last = ctx->total[0] & 0x3F;
  // Padding ends at byte 56 of a block, leaving 8 for the length: last = 3 gives 53, last = 60
  // gives 60 and spills into another block. The result is 1 to 64, within kPadding.
  size_t pad = last < 56 ? 56 - last : 120 - last;
  md5_update(ctx, kPadding, pad);
  md5_update(ctx, bits, 8);
  for (int i = 0; i < 4; ++i)
    StoreLe(ctx->state[i], output + 4 * i);
}

void md5(const uint8_t* input, size_t length, uint8_t output[16]) {
  md5_context ctx;
  md5_starts(&ctx);
  md5_update(&ctx, input, length);
  md5_finish(&ctx, output);
}

} // namespace zyn

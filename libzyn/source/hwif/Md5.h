// MD5 (RFC 1321), used to turn the names of the QuickPCIe inter-process
// locks into fixed 16-byte keys. Not for anything that needs a secure hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyn {

struct md5_context {
  uint32_t total[2];  // bytes processed, low and high word
  uint32_t state[4];
  uint8_t buffer[64];
};

void md5_starts(md5_context* ctx);
void md5_update(md5_context* ctx, const uint8_t* input, size_t length);
void md5_finish(md5_context* ctx, uint8_t output[16]);
// One 64-byte block into the state.
void md5_process(md5_context* ctx, const uint8_t data[64]);
void md5(const uint8_t* input, size_t length, uint8_t output[16]);

} // namespace zyn

// unpack10to16 over any packed bytes and a capacity about the one needed:
// it succeeds exactly when the capacity suffices, reads no byte past the
// input (the copy is sized exactly), writes no word past its samples, and
// each word holds its sample's stream bits, zeros past the input.
//
// Input: capacity selector, then the packed bytes.
#include "FuzzInput.h"
#include "ZYNApi.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace zynfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const int slack = int(data[0] % 5) - 2;
  const size_t n = size - 1;
  std::unique_ptr<uint8_t[]> packed(new uint8_t[n > 0 ? n : 1]);
  if (n > 0)
    std::memcpy(packed.get(), data + 1, n);
  const size_t needed = 2 * ((8 * n + 9) / 10); // a word for every sample the bytes begin
  const size_t capacity = int64_t(needed) + slack < 0 ? 0 : size_t(int64_t(needed) + slack);
  constexpr uint16_t kSentinel = 0xAAAA;
  std::vector<uint16_t> out(capacity / 2 + 2, kSentinel);
  const int result = unpack10to16(reinterpret_cast<const uint16_t*>(packed.get()), out.data(), n, capacity);
  if (result != (capacity >= needed ? 1 : 0))
    Violated();
  const size_t samples = result == 1 ? (8 * n + 9) / 10 : 0;
  for (size_t j = 0; j < out.size(); ++j) {
    if (j >= samples) {
      if (out[j] != kSentinel)
        Violated();
      continue;
    }
    unsigned v = 0;
    for (unsigned k = 0; k < 10; ++k) {
      const size_t bit = 10 * j + k;
      if (bit < 8 * n)
        v |= unsigned((packed[bit / 8] >> (bit % 8)) & 1) << k;
    }
    if (out[j] != uint16_t(v << 6))
      Violated();
  }
  return 0;
}

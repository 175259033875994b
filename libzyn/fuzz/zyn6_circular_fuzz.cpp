// The ZYN6 circular-buffer read-out and sort over a damaged record region.
//
// Input: channel mask, channel count (byte mod 10), parallel samples (byte),
// sample skip (byte), chunk size (two bytes), capacity (two bytes),
// pretrigger and samples (two bytes each), then the region.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ZYN6Modules/ZYN6_PacketGen.h"
#include "ZYNApi.h"

#include <vector>

using namespace zynfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t mask = in.Byte();
  const uint32_t channels = in.Byte() % 10;
  const uint32_t parallel = in.Byte();
  const uint32_t skip = in.Byte();
  const uint32_t chunk = uint32_t(in.Le(2));
  const uint32_t capacity = uint32_t(in.Le(2));
  const uint32_t pretrigger = uint32_t(in.Le(2));
  const uint32_t samples = uint32_t(in.Le(2));
  ZYN6_PacketGen gen(nullptr, nullptr, &Logger());
  const uint8_t* bytes = nullptr;
  const uint32_t n = uint32_t(in.Take(in.Remaining(), bytes));
  std::vector<uint8_t> region(bytes, bytes + n);
  std::vector<uint8_t> inter[8], target[8];
  void* buffers[8];
  void* targets[8];
  const void* inters[8];
  for (int c = 0; c < 8; ++c) {
    inter[c].resize(capacity + 1);
    target[c].resize(size_t(samples) * 2 * 2 + 1);
    buffers[c] = inter[c].data();
    inters[c] = inter[c].data();
    targets[c] = target[c].data();
  }
  ZYNRecordHeader headers[2] = {};
  uint64_t timestamps[2] = {};
  uint32_t written[8] = {};
  int32_t trigger[8] = {};
  gen.ParsePacketDataCircularBuffer(region.data(), n, buffers, headers, timestamps, capacity, 2, 1, mask, written,
                                    trigger, channels, parallel, skip, pretrigger, 0, samples, 0, chunk);
  gen.SortCircularBufferData(targets, inters, trigger, written, 1, pretrigger, 2, samples, channels, mask);
  return 0;
}

// The offline parser through its exports: a device structure of any bytes,
// then a recorded stream and raw disk-stream headers.
//
// Input: structure (208 bytes), channel mask, disk channel (byte), buffer
// length in 128-byte units (two bytes, plus one), then the stream, the last
// 64 bytes also read as two raw headers.
#include "FuzzInput.h"
#include "ZYNApi.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace zynfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  uint8_t structure[208];
  in.Copy(structure, sizeof structure);
  const uint8_t mask = in.Byte();
  const uint32_t disk_channel = in.Byte() % 10;
  const size_t buffer = 128 * (1 + in.Le(2) % 256);
  ZYNData* d = nullptr;
  if (!ZYNData_Create(&d))
    return 0;
  uint32_t pid = 0;
  ZYNData_GetDeviceStructPID(structure, nullptr, &pid);
  ZYNData_InitPacketStream(d, structure, nullptr);
  if (in.Remaining() >= 64) {
    ZYNDiskStreamRecordHeader out[2];
    uint32_t converted = 0;
    ZYNData_ParseDiskStreamHeaders(d, in.Rest() + in.Remaining() - 64, 2, out, &converted, disk_channel);
  }
  while (in.Remaining() != 0) {
    const uint8_t* bytes = nullptr;
    const uint32_t n = uint32_t(in.Take(buffer, bytes));
    std::unique_ptr<uint8_t[]> stream(new uint8_t[n]);
    std::memcpy(stream.get(), bytes, n);
    std::vector<std::unique_ptr<uint8_t[]>> out(8);
    std::vector<std::unique_ptr<ZYNRecordHeader[]>> headers(8);
    void* dp[8];
    ZYNRecordHeader* hp[8];
    for (int c = 0; c < 8; ++c) {
      out[c].reset(new uint8_t[n]);
      headers[c].reset(new ZYNRecordHeader[n / 128 + 1]());
      dp[c] = out[c].get();
      hp[c] = headers[c].get();
    }
    uint32_t samples[8], nheaders[8], status[8];
    ZYNData_ParsePacketStream(d, stream.get(), n, dp, hp, samples, nheaders, status, mask);
  }
  ZYNData_Destroy(d);
  return 0;
}

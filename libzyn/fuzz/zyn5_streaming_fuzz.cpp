// The ZYN5 streaming walk into caller buffers of exactly the stated room
// (length data bytes, length / 128 + 1 headers per channel), buffer after
// buffer with the state carried between calls.
//
// Input: channel count (byte mod 10), channel mask, chunk size (two bytes),
// flags (bit 0 FIFO fill, bits 1-2 GP mode), buffer length in 128-byte
// units (two bytes, plus one), then the stream.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYNApi.h"

#include <memory>

using namespace zynfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  ZYN5_PacketGen::DeviceConfiguration k{};
  k.nof_channels = in.Byte() % 10;
  const uint8_t mask = in.Byte();
  k.flush_size = uint32_t(in.Le(2));
  const uint8_t flags = in.Byte();
  const size_t buffer = 128 * (1 + in.Le(2) % 256);
  for (auto& c : k.channels) {
    c.bytes_per_sample = 2;
    c.sample_period = 8;
    c.fifo_fill_supported = flags & 1;
    c.gp_vector_mode = (flags >> 1) & 3;
    c.timestamp_calculation_enabled = true;
  }
  ZYN5_PacketGen::ParserState states[8] = {};
  while (in.Remaining() != 0) {
    const uint8_t* bytes = nullptr;
    const uint32_t n = uint32_t(in.Take(buffer, bytes));
    std::unique_ptr<uint8_t[]> stream(new uint8_t[n]);
    std::memcpy(stream.get(), bytes, n);
    std::unique_ptr<uint8_t[]> out[8];
    std::unique_ptr<ZYNRecordHeader[]> headers[8];
    void* dp[8];
    ZYNRecordHeader* hp[8];
    for (int c = 0; c < 8; ++c) {
      out[c].reset(new uint8_t[n]);
      headers[c].reset(new ZYNRecordHeader[ZYN5_PacketGen::StreamingHeadersFor(n)]());
      dp[c] = out[c].get();
      hp[c] = headers[c].get();
    }
    uint32_t added[8], nheaders[8], status[8];
    ZYN5_PacketGen::ParsePacketDataStreamingInternal2(stream.get(), n, dp, hp, added, nheaders, status, mask, states,
                                                      k, &Logger());
  }
  return 0;
}

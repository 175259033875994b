// The ZYN5 multi-record read-out over a damaged stream: targets, headers
// and timestamps sized as the read asks, the saved packet fed back first
// as the device does.
//
// Input: channel mask, bytes per sample, start record (two bytes), records
// (byte), samples (two bytes), then the stream.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYNApi.h"
#include "Zyn5DataPathStandIn.h"

#include <vector>

using namespace zynfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t mask = in.Byte();
  const uint8_t bps = in.Byte() % 5;
  const uint32_t start = uint32_t(in.Le(2));
  const uint32_t records = 1 + in.Byte() % 16;
  const uint32_t samples = uint32_t(in.Le(2)) % 8192;
  zyntest::Zyn5StandIn device;
  ZYN5_PacketGen gen(&device, nullptr, &Logger());
  const uint8_t* bytes = nullptr;
  const uint32_t n = uint32_t(in.Take(in.Remaining(), bytes));
  std::vector<uint8_t> stream(bytes, bytes + n);
  std::vector<uint8_t> target[4];
  void* targets[8] = {};
  for (int c = 0; c < 4; ++c) {
    target[c].resize(size_t(samples) * records * (bps ? bps : 1) + 1);
    targets[c] = target[c].data();
  }
  std::vector<ZYNRecordHeader> headers(records);
  std::vector<uint64_t> timestamps(records);
  uint32_t offsets[8] = {};
  uint32_t added = 0;
  gen.ParsePacketData(stream.data(), n, targets, headers.data(), timestamps.data(), samples * records, bps, start,
                      records, mask, 0, samples, offsets, &added);
  // The next read starts with the packet kept from this one.
  for (unsigned c = 1; c <= 4; ++c) {
    const unsigned char* saved = nullptr;
    unsigned length = 0, number = 0;
    gen.GetRemainingPacket(c, &saved, &length, &number);
    if (length != 0) {
      std::vector<uint8_t> kept(saved, saved + length);
      gen.ParsePacketData(kept.data(), length, targets, headers.data(), timestamps.data(), samples * records, bps,
                          number, records, mask, 0, samples, offsets, &added);
    }
  }
  return 0;
}

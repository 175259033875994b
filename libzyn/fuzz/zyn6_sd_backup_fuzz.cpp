// The ZYN6 SD-card read-back over a damaged card: its configuration
// sector's checks, the sizes taken from it and the unpack, parse and sort
// of its data sectors into the caller's buffers.
//
// Input: the configuration sector (256 bytes), bytes per sample (byte),
// records (byte), channel mask (byte), samples per record (two bytes), the
// caller's buffer size (three bytes), then the data sectors from sector 2.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ZYN6Modules/ZYN6_PacketGen.h"
#include "ZYNApi.h"
#include "zyn6/ZYN6_SDCardImage.h"

#include <cstring>
#include <vector>

using namespace zynfuzz;

namespace {
// The harness's own bounds on the card and the buffers it builds; the
// library's are the DRAM area and the caller's buffer size.
constexpr uint64_t kMaxCardBytes = 4u << 20;
constexpr uint32_t kMaxTargetBytes = 1u << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  SDCardConfiguration c{};
  in.Copy(&c, sizeof c);
  const unsigned bytes_per_sample = in.Byte();
  const uint32_t records = in.Byte();
  const uint8_t mask = in.Byte();
  const uint32_t samples = uint32_t(in.Le(2));
  const uint32_t target_bytes = uint32_t(in.Le(3)) % (kMaxTargetBytes + 1);
  if (!zyn6sd::ConfigurationValid(c, Logger()))
    return 0;
  std::vector<uint8_t> target[8];
  void* targets[8] = {};
  for (int k = 0; k < 8; ++k)
    if ((mask >> k) & 1u) {
      target[k].resize(target_bytes);
      targets[k] = target[k].data();
    }
  zyn6sd::ReadOut plan;
  if (!zyn6sd::PlanReadOut(c, targets, target_bytes, bytes_per_sample, records, mask, samples, Logger(), &plan))
    return 0;
  if (plan.sectors * zyn6sd::kSectorBytes > kMaxCardBytes)
    return 0;
  std::vector<uint8_t> card(plan.sectors * zyn6sd::kSectorBytes, 0);
  in.Copy(card.data(), card.size());
  std::vector<ZYNRecordHeader> headers(records);
  ZYN6_PacketGen gen(nullptr, nullptr, &Logger());
  zyn6sd::SortReadOut(gen, c, plan, card.data(), targets, headers.data(), bytes_per_sample, records, samples,
                      Logger());
  return 0;
}

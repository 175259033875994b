// Reading a ZYN6 SD-card backup from its bytes: the configuration sector's
// checks, the sizes a read-back derives from it (in 64 bits, bounded by the
// DRAM area and the caller's buffers), and the unpack, parse and sort of the
// packed records into the caller's buffers. Everything here comes from the
// card and is checked before it sizes, indexes or allocates.
#pragma once

#include "ZYNApi.h"

#include <cstdint>

class ZYN6_PacketGen;
class ZYNTraceLogger;

namespace zyn6sd {

constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kSettingsSectors = 2; // the configuration and the settings sector
constexpr uint32_t kConfigVersion = 1;
constexpr uint32_t kConfigMagic = 0xDEAD55AF;
constexpr uint32_t kMaxChannels = 8;
constexpr uint64_t kMemoryAreaLimit = 0x48000000; // bytes the circular buffers may use

// Magic, version and channel count; each failure logged.
bool ConfigurationValid(const SDCardConfiguration& c, ZYNTraceLogger& log);

// What a read-back of a valid configuration needs.
struct ReadOut {
  uint64_t packed = 0;         // packed bytes of all records on the card
  uint64_t sectors = 0;        // data sectors holding them
  uint64_t unpacked_bytes = 0; // room the unpacking needs
  uint64_t record_bytes = 0;   // unpacked bytes of one record's region
  uint64_t capacity = 0;       // intermediate bytes per channel
  uint8_t channel_mask = 0;    // the request's channels among the card's
  unsigned channels = 0;
};

// The request against the card's configuration; false, logged, when it
// cannot be served: more records than the card holds, targets smaller than
// the records, channels the card lacks or none at all, a missing target,
// record sizes of zero or past the memory area.
bool PlanReadOut(const SDCardConfiguration& c, void* const* targets, uint64_t target_bytes,
                 unsigned bytes_per_sample, uint32_t records, uint8_t channel_mask, uint32_t nof_samples,
                 ZYNTraceLogger& log, ReadOut* plan);

// Unpacks plan.packed bytes of `packed` and sorts records 0 to records - 1
// into the targets (and headers, when given).
bool SortReadOut(ZYN6_PacketGen& packet_gen, const SDCardConfiguration& c, const ReadOut& plan, const void* packed,
                 void* const* targets, void* headers, unsigned bytes_per_sample, uint32_t records,
                 uint32_t nof_samples, ZYNTraceLogger& log);

} // namespace zyn6sd

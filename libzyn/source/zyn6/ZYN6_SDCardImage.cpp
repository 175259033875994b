/*
 * Checks a configuration read from the card, works out the sizes of a readout from it, and turns
 * the packed samples into sorted records per channel. The three steps build on each other:
 * ConfigurationValid must have accepted the configuration before PlanReadOut derives sizes, and
 * SortReadOut relies on the plan for its buffer sizes and channel mask. Nothing here talks to the
 * card itself; the caller loads the packed sectors between planning and sorting.
 */
#include "zyn6/ZYN6_SDCardImage.h"

#include "ZYN6Modules/ZYN6_PacketGen.h"
#include "ZYNTraceLogger.h"
#include "transfer/Gen3_ParameterSets.h"

#include <cstring>
#include <memory>
#include <new>

namespace zyn6sd {

namespace {
// These helpers log under the name of the ZYN6 method that calls them.
constexpr const char* kName = "SDCardBackupGetData";
}

// The magic number comes first, since version and channel count mean nothing in a sector that
// holds no configuration. The version must match exactly.
bool ConfigurationValid(const SDCardConfiguration& c, ZYNTraceLogger& log) {
  if (c.magic != kConfigMagic) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read settings from SD Card.\n");
    return false;
  }
  if (c.version != kConfigVersion) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read settings from SD Card. Unsupported version: %d.\n",
                   int(c.version));
    return false;
  }
  // The channel count later bounds indexes into arrays of kMaxChannels entries, so a larger one is
  // refused here.
  if (c.nof_channels > kMaxChannels) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                   "SD Card data is not compatible with current API. Number of channels saved is %u, maximum "
                   "supported is %u.\n",
                   c.nof_channels, kMaxChannels);
    return false;
  }
  return true;
}

// The plan is filled after all checks have passed and stays untouched on failure. The record count
// and length of the first channel stand for the whole card.
bool PlanReadOut(const SDCardConfiguration& c, void* const* targets, uint64_t target_bytes,
                 unsigned bytes_per_sample, uint32_t records, uint8_t channel_mask, uint32_t nof_samples,
                 ZYNTraceLogger& log, ReadOut* plan) {
  if (records > c.nof_records[0]) {
    log.LogMessage(ZYN_TRACE_LEVEL_WARNING,
                   "'number_of_records' parameter (%u) is greater thanrecords parameter read from SD card (%u).\n",
                   records, c.nof_records[0]);
    return false;
  }
  // Both in bytes and in 64 bits: what the card holds per channel, and what
  // the sort writes into each target.
  const uint64_t card_need = uint64_t(c.nof_records[0]) * c.record_length[0];
  const uint64_t sort_need = uint64_t(records) * nof_samples * bytes_per_sample;
  const uint64_t need = card_need > sort_need ? card_need : sort_need;
  if (need > target_bytes) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "target_buffer_size must be >= %llu.\n",
                   static_cast<unsigned long long>(need));
    return false;
  }
  if ((channel_mask & ~c.channel_mask) != 0) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                   "Specified channel(s) are not available on SDcard. Channel mask from SD card 0x%x, specified "
                   "channel mask 0x%x.\n",
                   c.channel_mask, unsigned(channel_mask));
    return false;
  }
  if (channel_mask != c.channel_mask)
    log.LogMessage(ZYN_TRACE_LEVEL_WARNING,
                   "channel_mask parameter (0x%X) is not equal to channel mask read from SD card (0x%x). 0x%X will "
                   "be used.\n",
                   unsigned(channel_mask), c.channel_mask, unsigned(channel_mask));
  // Mask bits past the card's channels name no channel; the parse and sort
  // must not look for buffers there.
  const unsigned top = c.nof_channels < kMaxChannels ? c.nof_channels : kMaxChannels;
  // With two channels on the card the limit mask is 3, so a request of 0x07 becomes 0x03.
  const uint8_t mask = uint8_t(channel_mask & ((1u << top) - 1));
  unsigned channels = 0;
  for (unsigned i = 0; i < top; ++i) {
    if (!((mask >> i) & 1u))
      continue;
    // Targets are checked for selected channels alone; entries of the others may be null.
    if (targets[i] == nullptr) {
      log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid reference to memory for parameter 'target_buffers[%u]'.\n", i);
      return false;
    }
    ++channels;
  }
  // The intermediate buffers divide each record's region among the channels.
  if (channels == 0) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "No channel of the channel mask 0x%X is on the SD card.\n",
                   unsigned(channel_mask));
    return false;
  }
  const uint64_t packed = uint64_t(c.circular_buffer_size) * c.nof_records[0];
  if (packed == 0) {
    log.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                         "Failed to read data from SD card. Circular buffer size from configuration was zero.\n");
    return false;
  }
  // The limit is applied before the sizes below are derived, as it bounds the buffers later
  // allocated from them.
  if (packed > kMemoryAreaLimit) {
    log.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                         "Failed to read data from SD card. %llu bytes of records exceed the 0x%llX byte memory "
                         "area.\n",
                         static_cast<unsigned long long>(packed), static_cast<unsigned long long>(kMemoryAreaLimit));
    return false;
  }
  plan->packed = packed;
  plan->sectors = (packed + kSectorBytes - 1) / kSectorBytes;
  // The unpacking asks for two bytes of room for each byte of a tail group.
  plan->unpacked_bytes = 16 * (packed / 10) + 2 * (packed % 10);
  // Eight 10-bit samples take 10 bytes packed and 16 unpacked. A circular buffer of 1280 bytes
  // becomes 2048 bytes, and with two selected channels each gets a capacity of 1024. In the same
  // way 1283 packed bytes ask for 2048 + 6 bytes of unpacked room.
  plan->record_bytes = uint64_t(c.circular_buffer_size) * 16 / 10;
  plan->capacity = plan->record_bytes / channels;
  plan->channel_mask = mask;
  plan->channels = channels;
  return true;
}

// Unpacks everything once, then handles each record in two steps: the parse spreads its data over
// the intermediate buffers, and the sort moves them into the targets. The buffers are reused, so a
// record must be sorted before the next is parsed. A failure midway leaves earlier records in the
// targets.
bool SortReadOut(ZYN6_PacketGen& packet_gen, const SDCardConfiguration& c, const ReadOut& plan, const void* packed,
                 void* const* targets, void* headers, unsigned bytes_per_sample, uint32_t records,
                 uint32_t nof_samples, ZYNTraceLogger& log) {
  // The size is a sum of even terms, so halving it for 16-bit elements loses nothing; one spare
  // element is added.
  std::unique_ptr<uint16_t[]> unpacked(new (std::nothrow) uint16_t[plan.unpacked_bytes / 2 + 1]);
  if (!unpacked) {
    log.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to allocate memory for data read.\n");
    return false;
  }
  if (!unpack10to16(static_cast<const uint16_t*>(packed), unpacked.get(), plan.packed, plan.unpacked_bytes))
    return false;
  std::unique_ptr<uint8_t[]> intermediate[kMaxChannels];
  // Entries of channels that are not selected stay null in both arrays.
  void* buffers[kMaxChannels] = {};
  const void* sources[kMaxChannels] = {};
  for (unsigned i = 0; i < kMaxChannels; ++i) {
    if (!((plan.channel_mask >> i) & 1u))
      continue;
    // The buffers start zeroed, and the extra byte keeps the size above zero.
    intermediate[i].reset(new (std::nothrow) uint8_t[plan.capacity + 1]());
    if (!intermediate[i]) {
      log.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, kName, __LINE__,
                           "Failed to allocated %d byte buffer for intermediate processing storage.\n",
                           int(plan.record_bytes));
      return false;
    }
    buffers[i] = intermediate[i].get();
    sources[i] = intermediate[i].get();
  }
  // The card's serial field need not end in a zero.
  char serial_text[sizeof c.serial_number + 1] = {};
  std::memcpy(serial_text, c.serial_number, sizeof c.serial_number);
  const uint32_t serial = gen3::SerialNumberOf(serial_text);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(unpacked.get());
  for (uint32_t r = 0; r < records; ++r) {
    // Both arrays start at zero for each record, so no count or trigger position carries over from
    // the one before.
    uint32_t written[kMaxChannels] = {};
    int32_t trigger[kMaxChannels] = {};
    if (!packet_gen.ParsePacketDataCircularBuffer(
            data + r * plan.record_bytes, uint32_t(plan.record_bytes), buffers, static_cast<ZYNRecordHeader*>(headers),
            nullptr, uint32_t(plan.capacity), 2, r, plan.channel_mask, written, trigger, c.nof_channels,
            c.parallel_samples, c.sample_skip[0], c.pretrigger[0], c.trigger_delay[0], c.record_length[0], serial,
            c.chunk_size))
      return false;
    if (!packet_gen.SortCircularBufferData(targets, sources, trigger, written, r, c.pretrigger[0], bytes_per_sample,
                                           nof_samples, c.nof_channels, plan.channel_mask))
      return false;
  }
  return true;
}

} // namespace zyn6sd

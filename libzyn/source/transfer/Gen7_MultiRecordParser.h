// The classic multi-record read-out of the Gen7 devices, in its two forms:
// the direct walk, which copies a window of each record into the caller's
// per-channel targets and fills headers and timestamps by record number,
// and the circular-buffer walk, which appends one record's packets, read
// back from the board memory, to per-channel buffers and notes where each
// trigger lies. Both take what they need of the device in one
// configuration per call, so that they run without a device.
#pragma once

#include "ZYNApi.h"
#include "transfer/Gen7_StreamingParser.h"

#include <array>
#include <cstdint>

struct Gen7RecordConfig {
  unsigned int parallel_samples = 0; // 0 is refused
  uint32_t sample_skip = 1;          // of channel 1; the period of every channel is 32 / P * skip
  uint32_t pretrigger = 0;           // of the first channel, for every channel
  uint32_t trigger_delay = 0;
  std::array<bool, kGen7StreamChannels> barrel_shift{};
  uint32_t serial_number = 0;
  uint32_t chunk_size = 0;    // direct: the remainder kept runs up to a multiple of it
  uint32_t record_length = 0; // circular: the firmware's record length of channel 1
  Gen7TimestampMode timestamp_mode = Gen7TimestampMode::kOffset;
  uint64_t timestamp_reference = 0; // subtracted in the header's time stamp only
};

// Record-number widening and the samples taken of the open record, per
// channel; kept between calls, cleared at the start of an acquisition.
struct Gen7RecordChannelState {
  uint32_t previous = 0;
  uint32_t current = 0;
  uint32_t wraps = 0;
  uint32_t samples = 0;
};
using Gen7RecordState = std::array<Gen7RecordChannelState, kGen7StreamChannels>;

// The caller's side of one direct-walk call.
struct Gen7RecordTargets {
  void* const* targets = nullptr;      // one per channel; every channel of the mask set
  ZYNRecordHeader* headers = nullptr;  // may be null; index record number - start record
  uint64_t* timestamps = nullptr;      // may be null; same index
  uint32_t target_samples = 0;         // capacity of each target
  uint8_t bytes_per_sample = 0;
  uint32_t start_record = 0;
  uint32_t nof_records = 0;
  uint8_t channel_mask = 0;
  uint32_t start_sample = 0;
  uint32_t nof_samples = 0;
  uint32_t* byte_offsets = nullptr;    // eight entries, read and advanced
};

// Bytes of the data that follow a channel's last requested record, to be
// fed first at the next read; length 0 for none.
struct Gen7Remainder {
  uint32_t offset = 0;
  uint32_t length = 0;
};
using Gen7Remainders = std::array<Gen7Remainder, kGen7StreamChannels>;

// 1 when the walk reached the end of the data, 0 on a refused or damaged
// stream (logged at error level under `function`); what was copied before
// stays. *samples_added counts the samples delivered. Packets of channels
// 8 and up are stepped over; a record outside the requested range ends the
// call.
int Gen7ParseMultiRecord(const Gen7RecordConfig& config, Gen7RecordState& state, const uint8_t* data,
                         uint32_t length, const Gen7RecordTargets& targets, uint32_t* samples_added,
                         Gen7Remainders* remainders, ZYNTraceLogger* logger, const char* function);

// The caller's side of one circular-buffer call: one record's packets.
struct Gen7CircularTargets {
  void* const* buffers = nullptr;     // one per channel 0-3 of the mask
  ZYNRecordHeader* headers = nullptr; // may be null; index record_index
  uint64_t* timestamps = nullptr;     // may be null
  uint32_t buffer_samples = 0;        // capacity of each buffer; longer data is cut
  uint8_t bytes_per_sample = 0;
  uint32_t record_index = 0;
  uint8_t channel_mask = 0;           // channels 0-3 only
  uint32_t* bytes_written = nullptr;  // eight entries, read and advanced
  int32_t* trigger_positions = nullptr; // eight entries, written at each start packet
};

// 1 at the end of the data, 0 on a refused mask or an unknown packet type.
int Gen7ParseCircular(const Gen7RecordConfig& config, Gen7RecordState& state, const uint8_t* data, uint32_t length,
                      const Gen7CircularTargets& targets, ZYNTraceLogger* logger, const char* function);

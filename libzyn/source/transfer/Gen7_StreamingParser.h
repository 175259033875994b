// The classic streaming read-out of the Gen7 devices: one walk over a
// transfer buffer of ZYN21 packets that appends each channel's samples to
// its data buffer and writes one record header per record. Everything the
// walk needs of the device comes in one configuration per call, so that it
// runs without a device.
//
// Caller buffers that suffice for a buffer of `length` bytes: `length`
// bytes of data and Gen7StreamHeaderSlots(length) headers for each channel
// in the mask. The walk never writes past them; a stream that would needs
// more headers than packets fit in the buffer and is refused.
#pragma once

#include "ZYNApi.h"

#include <array>
#include <cstdint>

class ZYNTraceLogger;

constexpr unsigned int kGen7StreamChannels = 8;
constexpr uint32_t kGen7StreamPacketAlign = 128;

constexpr uint32_t Gen7StreamHeaderSlots(uint32_t length) { return length / kGen7StreamPacketAlign + 1; }

// What the packet generator does to a packet's time stamp.
enum class Gen7TimestampMode : uint8_t {
  kRaw,      // calculation off: the packet's value
  kOffset,   // module 1.0 and later: raw + offset - reference
  kMultiply, // older modules: offset + raw * multiplier - reference
};

struct Gen7StreamConfig {
  unsigned int parallel_samples = 0; // 0 is refused
  unsigned int chunk_size = 0;       // low 16 bits: the size of an empty flush packet
  Gen7TimestampMode timestamp_mode = Gen7TimestampMode::kOffset;
  uint64_t timestamp_reference = 0;
  uint32_t serial_number = 0;
  std::array<uint32_t, kGen7StreamChannels> sample_skip{};
  std::array<uint32_t, kGen7StreamChannels> pretrigger{};
  std::array<uint32_t, kGen7StreamChannels> trigger_delay{};
  std::array<bool, kGen7StreamChannels> barrel_shift{};
};

// What survives between calls, per channel.
struct Gen7StreamChannelState {
  bool open = false;
  uint32_t samples = 0;
  uint32_t previous = 0;
  uint32_t current = 0;
  uint32_t wraps = 0;
};
using Gen7StreamState = std::array<Gen7StreamChannelState, kGen7StreamChannels>;

// Outputs per channel of one call.
struct Gen7StreamOutputs {
  uint32_t* bytes_added;
  uint32_t* headers_added;
  uint32_t* header_status;
};

// Sample start of a record relative to its trigger, in ticks of the period.
int64_t Gen7RecordStart(double fraction, unsigned int period, unsigned int pretrigger, unsigned int delay,
                        bool barrel_shift);

// 1 when the walk reached the end of the data, 0 on a refused or damaged
// stream (logged at error level under `function`). Packets of channels
// outside the mask, or of channels 8 and up, are stepped over.
int Gen7ParseStreaming(const Gen7StreamConfig& config, Gen7StreamState& state, const uint8_t* data, uint32_t length,
                       void** data_buffers, void** header_buffers, const Gen7StreamOutputs& out,
                       unsigned int channel_mask, ZYNTraceLogger* logger, const char* function);
